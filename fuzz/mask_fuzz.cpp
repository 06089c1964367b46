// The operator mask matcher against the rule written out plainly: nick up
// to the first "!", user up to the first "@" after it, each part compared
// whole, as a prefix or as a suffix, ignoring ASCII case. A mask's text
// reads back as the same mask.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/mask.h"
#include "fuzz_check.h"

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool PlainPartMatch(const MaskPart& part, std::string_view text) {
    const size_t n = part.text.size();
    switch (part.kind) {
        case MaskPart::kAny:
            return true;
        case MaskPart::kExact:
            return SameNoCase(text, part.text);
        case MaskPart::kPrefix:
            return text.size() >= n && SameNoCase(text.substr(0, n), part.text);
        case MaskPart::kSuffix:
            return text.size() >= n && SameNoCase(text.substr(text.size() - n), part.text);
        default:
            return false;
    }
}

bool PlainMatch(const UserMask& mask, std::string_view full) {
    std::string_view nick, rest = full;
    if (const size_t bang = full.find('!'); bang != std::string_view::npos) {
        nick = full.substr(0, bang);
        rest = full.substr(bang + 1);
    }
    std::string_view user, host = rest;
    if (const size_t at = rest.find('@'); at != std::string_view::npos) {
        user = rest.substr(0, at);
        host = rest.substr(at + 1);
    }
    return PlainPartMatch(mask.nick, nick) && PlainPartMatch(mask.user, user) &&
           PlainPartMatch(mask.host, host);
}

bool Identical(const MaskPart& a, const MaskPart& b) {
    return a.kind == b.kind && a.text == b.text;
}

bool Identical(const UserMask& a, const UserMask& b) {
    return Identical(a.nick, b.nick) && Identical(a.user, b.user) && Identical(a.host, b.host);
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

// The input is the mask, a line end, then the nick!user@host it is tried on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const std::string_view maskText = input.substr(0, split);
    const std::string_view full =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const UserMask mask = ParseUserMask(maskText);
    FUZZ_CHECK(MatchUserMask(mask, full) == PlainMatch(mask, full));
    FUZZ_CHECK(AnyMaskMatches({mask}, full) == MatchUserMask(mask, full));
    FUZZ_CHECK(SameUserMask(mask, mask));

    for (const MaskPart* part : {&mask.nick, &mask.user, &mask.host}) {
        FUZZ_CHECK(Identical(ParseMaskPart(MaskPartText(*part)), *part));
        FUZZ_CHECK(MatchMaskPart(*part, full) == PlainPartMatch(*part, full));
    }

    // A mask's text gives the same mask again, whatever its length.
    const std::string text = UserMaskText(mask);
    const UserMask again = ParseUserMask(text);
    FUZZ_CHECK(Identical(again, mask));
    FUZZ_CHECK(MatchUserMask(again, full) == MatchUserMask(mask, full));
    FUZZ_CHECK(SameUserMask(ParseUserMask(Upper(text)), mask));
    FUZZ_CHECK(FindUserMask({mask}, again) != nullptr);
    return 0;
}
