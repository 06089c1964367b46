// Both kanji converters on any bytes and any capacity: they stay inside
// the caller's buffer and the documented bound, consume no more than they
// were given, and stop early only when the buffer is full. Shift-JIS text
// made of characters both sides know (ASCII and the JIS X 0208 cells)
// comes back from the wire form unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/kanji.h"
#include "fuzz_check.h"

namespace {

using Converter = void (*)(const char*, size_t&, char*, size_t&);

constexpr size_t kGuard = 16;
constexpr char kPoison = '\xA5';

// The converter on src into a buffer of capacity bytes followed by guard
// bytes; nothing at or past capacity - 1 may change.
std::string Convert(Converter convert, std::string_view src, size_t capacity) {
    std::vector<char> buffer(capacity + kGuard, kPoison);
    size_t srcLen = src.size();
    size_t outSize = capacity;
    convert(src.data(), srcLen, buffer.data(), outSize);
    FUZZ_CHECK(srcLen <= src.size());
    FUZZ_CHECK(outSize <= (capacity > 0 ? capacity - 1 : 0));
    for (size_t k = capacity > 0 ? capacity - 1 : 0; k < buffer.size(); ++k)
        FUZZ_CHECK(buffer[k] == kPoison);
    // Stopping before the end of the source is allowed only once the
    // output has reached capacity - 5.
    if (srcLen < src.size()) FUZZ_CHECK(outSize + 5 >= capacity);
    return std::string(buffer.data(), outSize);
}

void ToJisKana(const char* s, size_t& n, char* o, size_t& m) {
    SjisToJis(s, n, o, m, true);
}
void ToJisNoKana(const char* s, size_t& n, char* o, size_t& m) {
    SjisToJis(s, n, o, m, false);
}

// Shift-JIS text from the bytes: printable ASCII and tab as they are, any
// other byte b with the next one as a JIS X 0208 cell (lead 0x81-0x9F or
// 0xE0-0xEF with a trail byte), so that every character has one wire form.
std::string RoundTrippable(std::string_view bytes) {
    static constexpr char kLeads[] = "\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E"
                                     "\x8F\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C"
                                     "\x9D\x9E\x9F\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA"
                                     "\xEB\xEC\xED\xEE\xEF";
    constexpr size_t kLeadCount = sizeof(kLeads) - 1;
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c >= 0x20 && c <= 0x7E) || c == '\t') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (i + 1 >= bytes.size()) break;
        const auto t = static_cast<unsigned char>(bytes[++i]);
        // 188 trail bytes: 0x40-0x7E and 0x80-0xFC.
        const unsigned index = t % 188;
        const unsigned trail = index < 63 ? 0x40 + index : 0x80 + (index - 63);
        out.push_back(kLeads[c % kLeadCount]);
        out.push_back(static_cast<char>(trail));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the capacity: small ones reach the
    // byte-at-a-time paths and the cut at the end of the buffer.
    const size_t pick = data[0] | (data[1] << 8);
    const std::string_view src(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t capacity = pick % 4 == 0 ? src.size() * 5 + 8 : (pick >> 2) % (src.size() * 2 + 16);

    Convert(ToJisKana, src, capacity);
    Convert(ToJisNoKana, src, capacity);
    Convert(JisToSjis, src, capacity);

    const std::string sjis = RoundTrippable(src);
    const size_t room = sjis.size() * 5 + 8;
    for (Converter toJis : {ToJisKana, ToJisNoKana}) {
        const std::string jis = Convert(toJis, sjis, room);
        for (char c : jis) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
        FUZZ_CHECK(Convert(JisToSjis, jis, room) == sjis);
    }
    return 0;
}
