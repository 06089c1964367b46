// The keyword search, at each scan level the processor has, against the
// search as the rule states it: every character start from the start of
// the text, each keyword tried there, the longest at the earliest place.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_stores.h"
#include "fuzz_check.h"
#include "notify/keywords.h"

namespace {

constexpr size_t kMaxKeywords = 48;

std::optional<KeywordMatch> PlainFind(const std::vector<std::string>& keywords,
                                      std::string_view text, size_t from) {
    auto charLength = [&](size_t i) -> size_t {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (!lead || i + 1 >= text.size()) return 1;
        const auto t = static_cast<unsigned char>(text[i + 1]);
        return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC) ? 2 : 1;
    };
    std::vector<bool> starts(text.size() + 1, false);
    for (size_t i = 0; i < text.size(); i += charLength(i)) starts[i] = true;
    starts[text.size()] = true;
    for (size_t at = from; at < text.size(); ++at) {
        if (!starts[at]) continue;
        std::optional<KeywordMatch> best;
        for (const std::string& k : keywords) {
            if (k.empty() || text.compare(at, k.size(), k) != 0 || !starts[at + k.size()]) continue;
            if (!best || k.size() > best->length) best = KeywordMatch{at, k.size()};
        }
        if (best) return best;
    }
    return std::nullopt;
}

}  // namespace

// The input: keywords, each ending at a line end (LF), then the text. The first
// byte chooses where the search starts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> keywords;
    std::string file;
    for (size_t end; keywords.size() < kMaxKeywords && (end = rest.find('\n')) != rest.npos;) {
        keywords.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    const std::string_view text = rest;
    for (const std::string& k : keywords) file += k + "\r\n";
    const size_t from = data[0] % (text.size() + 1);

    // Read from a file, so that the keywords may hold a CR or be empty.
    MemoryFiles files;
    files.files["/seltra/keyword.txt"] = file;
    KeywordList list(files, "/seltra/keyword.txt", {});
    list.LoadKeywordList();
    FUZZ_CHECK(list.Keywords() == keywords);

    const std::optional<KeywordMatch> expected = PlainFind(keywords, text, from);
    std::vector<KeywordMatch> expectedMarks;
    for (size_t at = 0;;) {
        const auto m = PlainFind(keywords, text, at);
        if (!m) break;
        expectedMarks.push_back(*m);
        at = m->position + m->length;
    }
    for (int level = 0; level <= 2; ++level) {
        if (!list.UseScanLevel(level)) continue;
        FUZZ_CHECK(list.FindKeyword(text, from) == expected);
        FUZZ_CHECK(list.MarkKeywords(text) == expectedMarks);
    }
    return 0;
}
