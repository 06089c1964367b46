// The reading of a received line as UTF-8: IsUtf8Line and the line decoder
// agree on every line; the decoder stays inside the caller's buffer and
// leaves room for the NUL; a UTF-8 line cut anywhere after a character of
// 0x80 or above stays a UTF-8 line, its lost character one geta mark; and the typed-line forms give
// one mark per geta mark and valid UTF-8 back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/kanji.h"
#include "core/utf8_sjis.h"
#include "fuzz_check.h"

namespace {

constexpr size_t kGuard = 16;
constexpr char kPoison = '\xA5';

DecodedLine Decode(std::string_view line, size_t capacity, std::string& out) {
    std::vector<char> buffer(capacity + kGuard, kPoison);
    const DecodedLine decoded =
        DecodeReceivedLine(line.data(), line.size(), buffer.data(), capacity);
    FUZZ_CHECK(decoded.length <= (capacity > 0 ? capacity - 1 : 0));
    for (size_t k = capacity > 0 ? capacity - 1 : 0; k < buffer.size(); ++k)
        FUZZ_CHECK(buffer[k] == kPoison);
    FUZZ_CHECK(decoded.geta >= 0);
    FUZZ_CHECK(decoded.code == WireCode::kUtf8 || decoded.geta == 0);
    out.assign(buffer.data(), decoded.length);
    return decoded;
}

bool HasHighByte(std::string_view text) {
    for (const char c : text)
        if (uint8_t(c) >= 0x80) return true;
    return false;
}

// Geta marks at the character boundaries of Shift-JIS text.
size_t GetaMarks(std::string_view sjis) {
    size_t marks = 0;
    for (size_t i = 0; i < sjis.size();) {
        const auto c = uint8_t(sjis[i]);
        if (IsSjisLead(c) && i + 1 < sjis.size() && IsSjisTrail(uint8_t(sjis[i + 1]))) {
            if (c == 0x81 && uint8_t(sjis[i + 1]) == 0xAC) ++marks;
            i += 2;
        } else {
            ++i;
        }
    }
    return marks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose a cut and a small capacity.
    const size_t pick = data[0] | (data[1] << 8);
    const std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);

    const bool utf8 = IsUtf8Line(line);
    std::string sjis;
    const DecodedLine whole = Decode(line, line.size() + 2, sjis);
    FUZZ_CHECK((whole.code == WireCode::kUtf8) == utf8);
    if (utf8) {
        // Never longer than the line, every character shown.
        FUZZ_CHECK(sjis.size() <= line.size() + 1);
        FUZZ_CHECK(GetaMarks(sjis) >= size_t(whole.geta));
    }
    std::string small;
    Decode(line, (pick >> 4) % (line.size() + 3), small);

    // A valid line cut anywhere: one that holds a whole character of 0x80
    // or above before the cut is still UTF-8, with one geta mark more when
    // the cut split a character.
    std::string converted;
    if (Utf8ToSjis(line, converted) >= 0 && !line.empty()) {
        const size_t cut = pick % (line.size() + 1);
        const std::string_view part = line.substr(0, cut);
        const bool split = cut < line.size() && (uint8_t(line[cut]) & 0xC0) == 0x80;
        size_t lead = cut;
        if (split)
            while (lead > 0 && (uint8_t(line[lead]) & 0xC0) == 0x80) --lead;
        if (HasHighByte(part.substr(0, lead))) {
            FUZZ_CHECK(IsUtf8Line(part));
            std::string partSjis;
            const DecodedLine decoded = Decode(part, part.size() + 3, partSjis);
            FUZZ_CHECK(decoded.code == WireCode::kUtf8);
            std::string full;
            const long fullGeta = Utf8ToSjis(part, full);
            if (split) {
                FUZZ_CHECK(fullGeta < 0);
                FUZZ_CHECK(partSjis.size() >= 2 &&
                           partSjis.substr(partSjis.size() - 2) == "\x81\xAC");
            } else {
                FUZZ_CHECK(fullGeta == decoded.geta && full == partSjis);
            }
        }

        // A typed line: one remembered mark per geta mark, valid UTF-8 back.
        MarkedSjis marked;
        FUZZ_CHECK(Utf8ToMarkedSjis(line, marked));
        FUZZ_CHECK(marked.sjis == converted);
        FUZZ_CHECK(marked.marks.size() == GetaMarks(marked.sjis));
        const std::string back = MarkedSjisToUtf8(marked.sjis, marked.marks);
        std::string again;
        FUZZ_CHECK(Utf8ToSjis(back, again) >= 0);
    }
    return 0;
}
