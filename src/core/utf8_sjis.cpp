#include "core/utf8_sjis.h"

#include <cstdint>
#include <cstring>

#include "core/cp932_table.h"
#include "core/kanji.h"

namespace {

constexpr uint16_t kGeta = 0x81AC;

// Bytes of the sequence a UTF-8 lead byte opens; 0 for a byte that cannot
// open one (continuation bytes, C0, C1, F5-FF).
constexpr int SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if (c < 0xC2) return 0;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF5) return 4;
    return 0;
}

constexpr bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Reads one multi-byte sequence at p (n bytes available). Returns its length,
// 0 when it is not valid UTF-8; cp is its code point.
int ReadSequence(const unsigned char* p, size_t n, uint32_t& cp) {
    const int len = SequenceLength(p[0]);
    // A length of 1 is refused too, as the callers handle ASCII themselves. The size test must
    // precede the loop, which reads up to p[len - 1].
    if (len < 2 || size_t(len) > n) return 0;
    for (int i = 1; i < len; ++i)
        if (!IsContinuation(p[i])) return 0;
    if (len == 2) {
        cp = (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (len == 3) {
        cp = (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        // Refuses longer-than-needed forms and surrogates: E0 80 80 would give 0, below 0x800.
        // Two-byte forms need no such test because SequenceLength already refuses C0 and C1.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        return 3;
    }
    cp = (uint32_t(p[0] & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) |
         (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
}

// Two-step lookup: the high byte of cp picks a page, the low byte the entry in it. 0 means no code
// page 932 character, which includes everything above U+FFFF.
uint16_t UnicodeToCp932(uint32_t cp) {
    if (cp > 0xFFFF) return 0;
    return kUnicodeToCp932[kUnicodePageIndex[cp >> 8]][cp & 0xFF];
}

size_t LeadIndex(unsigned char lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}
size_t TrailIndex(unsigned char trail) {
    return trail <= 0x7E ? trail - 0x40 : trail - 0x41;
}
unsigned char TrailFromIndex(size_t index) {
    return static_cast<unsigned char>(index < 0x3F ? 0x40 + index : 0x41 + index);
}

// The user-defined area, leads 0xF0-0xF9, and the private use code points
// code page 932 gives it, U+E000-U+E757 in cell order.
constexpr unsigned char kUserLeadFirst = 0xF0, kUserLeadLast = 0xF9;
constexpr uint32_t kUserFirst = 0xE000;
constexpr uint32_t kUserLast = kUserFirst + (kUserLeadLast - kUserLeadFirst + 1) * kCp932Trails - 1;

// The default-ignorable code points, as ICU's converters leave them out
// (IS_DEFAULT_IGNORABLE_CODE_POINT in its ucnv_err.cpp): what the Qt codec
// the desktop used before did with them.
constexpr bool IsDefaultIgnorable(uint32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 ||
           (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
           (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

// What Utf16ToSjis writes for a code point of U+0080 or above: the code (a
// pair or a half-width katakana byte), kDropped or kNoCode ("?").
constexpr uint32_t kDropped = 0, kNoCode = 0x10000;
uint32_t DesktopCode(uint32_t cp) {
    if (const uint16_t code = UnicodeToCp932(cp)) return code;
    if (cp >= kUserFirst && cp <= kUserLast) {
        const uint32_t cell = cp - kUserFirst;
        return ((kUserLeadFirst + cell / kCp932Trails) << 8) | TrailFromIndex(cell % kCp932Trails);
    }
    // A lone surrogate is not ignorable either.
    return IsDefaultIgnorable(cp) ? kDropped : kNoCode;
}

// The code point of UTF-16 at text[i], i moved past it. A lone surrogate is
// its own value.
uint32_t NextCodePoint(std::u16string_view text, size_t& i) {
    const uint32_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 &&
        text[i] <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[i++] - 0xDC00);
    return unit;
}

// Runs of ASCII are copied eight bytes at a time.
size_t AsciiRun(const unsigned char* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        // A set top bit in any of the eight bytes ends the fast loop; the loop below then finds
        // the exact byte. The mask is the same for every byte, so the machine's byte order does
        // not matter.
        if (word & 0x8080808080808080ull) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// How many bytes at the end of [p, p + n) are the start of a valid sequence
// that the line ends before completing (1 to 3); 0 when there is none. A
// server cuts an overlong line at its byte limit, wherever a character is.
// Only after a whole multi-byte character: a line of Latin-1 or raw
// Shift-JIS may end in a byte that could start one, and its one high byte
// says nothing of UTF-8.
size_t CutLastSequence(const unsigned char* p, size_t n) {
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char lead = p[n - back];
        if (!IsContinuation(lead)) {
            const int len = SequenceLength(lead);
            if (len < 2 || size_t(len) <= back) return 0;
            // The second byte's range rules out overlong forms, surrogates
            // and code points past U+10FFFF before the rest is there.
            if (back >= 2) {
                const unsigned char second = p[n - back + 1];
                if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
                    (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
                    return 0;
            }
            return AsciiRun(p, n - back) < n - back ? back : 0;
        }
    }
    return 0;
}

// cp has to be at most 0xFFFF, since there is no four-byte form here; the 16-bit table entries and
// the constants passed in keep to that.
void AppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool IsUtf8Line(std::string_view line) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    size_t i = AsciiRun(p, line.size());
    if (i == line.size()) return false;
    const size_t n = line.size() - CutLastSequence(p, line.size());
    while (i < n) {
        if (p[i] < 0x80) {
            i += AsciiRun(p + i, n - i);
            continue;
        }
        uint32_t cp;
        const int len = ReadSequence(p + i, n - i, cp);
        if (len == 0) return false;
        i += size_t(len);
    }
    return true;
}

long Utf8ToSjis(std::string_view utf8, char* out, size_t& outSize) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    const size_t capacity = outSize;
    size_t w = 0;
    long geta = 0;
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            size_t run = AsciiRun(p + i, n - i);
            if (run > capacity - w) run = capacity - w;
            std::memcpy(out + w, p + i, run);
            w += run;
            i += run;
            // Without this stop a full buffer would give runs of 0 bytes and the loop would not
            // end.
            if (w == capacity) break;
            continue;
        }
        uint32_t cp;
        const int len = ReadSequence(p + i, n - i, cp);
        if (len == 0) {
            outSize = 0;
            return -1;
        }
        uint16_t code = UnicodeToCp932(cp);
        if (code == 0) {
            code = kGeta;
            ++geta;
        }
        if (code < 0x100) {
            if (w + 1 > capacity) break;
            out[w++] = char(code);
        } else {
            if (w + 2 > capacity) break;
            out[w++] = char(code >> 8);
            out[w++] = char(code & 0xFF);
        }
        i += size_t(len);
    }
    outSize = w;
    return geta;
}

long Utf8ToSjis(std::string_view utf8, std::string& out) {
    // No character grows: two, three or four UTF-8 bytes become at most two, so the input's size
    // is always enough room.
    out.resize(utf8.size());
    size_t written = out.size();
    const long geta = Utf8ToSjis(utf8, out.data(), written);
    out.resize(written);
    return geta;
}

bool Utf8ToMarkedSjis(std::string_view utf8, MarkedSjis& out) {
    out.sjis.clear();
    out.marks.clear();
    if (Utf8ToSjis(utf8, out.sjis) < 0) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp;
        // The conversion above has read the whole text without failure, so len is not 0 here and
        // the loop moves on.
        const auto len = size_t(ReadSequence(p + i, utf8.size() - i, cp));
        const uint16_t code = UnicodeToCp932(cp);
        if (code == 0)
            out.marks.emplace_back(utf8.substr(i, len));
        else if (code == kGeta)
            out.marks.emplace_back();
        i += len;
    }
    return true;
}

std::string MarkedSjisToUtf8(std::string_view sjis, const std::vector<std::string>& marks) {
    std::string out;
    size_t next = 0;   // the mark the next geta stands for
    size_t plain = 0;  // where the run not yet converted starts
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const auto flush = [&](size_t end) {
        std::string part;
        SjisToUtf8(sjis.substr(plain, end - plain), part);
        out += part;
    };
    for (size_t i = 0; i < sjis.size();) {
        // Steps over whole pairs so that a trail byte is never taken for the start of a geta mark.
        if (IsSjisLead(p[i]) && i + 1 < sjis.size() && IsSjisTrail(p[i + 1])) {
            // Geta marks beyond the end of marks stay in the plain run, and SjisToUtf8 converts
            // them through the table.
            if (((p[i] << 8) | p[i + 1]) == kGeta && next < marks.size()) {
                flush(i);
                const std::string& mark = marks[next++];
                out += mark.empty() ? "\xE3\x80\x93" : mark;
                plain = i + 2;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    flush(sjis.size());
    return out;
}

void SjisToUtf8(std::string_view sjis, std::string& out) {
    out.clear();
    out.reserve(sjis.size() * 3 / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const size_t n = sjis.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            const size_t run = AsciiRun(p + i, n - i);
            out.append(sjis.data() + i, run);
            i += run;
        } else if (IsHalfWidthKana(c)) {
            AppendUtf8(0xFF61 + (c - 0xA1), out);
            ++i;
        } else if (IsSjisLead(c) && i + 1 < n && IsSjisTrail(p[i + 1])) {
            const uint16_t cp = kCp932ToUnicode[LeadIndex(c) * kCp932Trails + TrailIndex(p[i + 1])];
            AppendUtf8(cp ? cp : 0x3013, out);
            i += 2;
        } else {
            AppendUtf8(0xFFFD, out);
            ++i;
        }
    }
}

std::string SjisToUtf8(std::string_view sjis) {
    std::string out;
    SjisToUtf8(sjis, out);
    return out;
}

size_t SjisToUtf16(std::string_view sjis, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const size_t n = sjis.size();
    size_t w = 0;
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            const size_t run = AsciiRun(p + i, n - i);
            for (size_t k = 0; k < run; ++k) out[w + k] = p[i + k];
            w += run;
            i += run;
        } else if (IsHalfWidthKana(c)) {
            out[w++] = char16_t(0xFF61 + (c - 0xA1));
            ++i;
        } else if (IsSjisLead(c) && i + 1 < n && IsSjisTrail(p[i + 1])) {
            const size_t cell = LeadIndex(c) * kCp932Trails + TrailIndex(p[i + 1]);
            char16_t cp = kCp932ToUnicode[cell];
            if (cp == 0) {
                cp = c >= kUserLeadFirst && c <= kUserLeadLast
                         ? char16_t(kUserFirst + cell - LeadIndex(kUserLeadFirst) * kCp932Trails)
                         : char16_t(0xFFFD);
            }
            out[w++] = cp;
            i += 2;
        } else {
            out[w++] = 0xFFFD;
            ++i;
        }
    }
    return w;
}

size_t Utf16ToSjis(std::u16string_view text, char* out) {
    size_t w = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] < 0x80) {
            out[w++] = char(text[i++]);
            continue;
        }
        const uint32_t code = DesktopCode(NextCodePoint(text, i));
        if (code == kDropped) continue;
        if (code == kNoCode) {
            out[w++] = '?';
        } else if (code < 0x100) {
            out[w++] = char(code);
        } else {
            out[w++] = char(code >> 8);
            out[w++] = char(code & 0xFF);
        }
    }
    return w;
}

size_t FirstUtf16OutsideSjis(std::u16string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (text[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (DesktopCode(NextCodePoint(text, i)) == kNoCode) return start;
    }
    return text.size();
}

bool HasCharOutsideJis(std::string_view sjis) {
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const size_t n = sjis.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (IsSjisLead(c) && i + 1 < n && IsSjisTrail(p[i + 1])) {
            if (c == 0x87 || c == 0xED || c == 0xEE || c >= 0xF0) return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

DecodedLine DecodeReceivedLine(const char* src, size_t length, char* out, size_t capacity) {
    DecodedLine line;
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    if (AsciiRun(p, length) < length && capacity > 0) {
        // The character a cut line ends in is lost: it shows as a geta mark.
        const size_t cut = CutLastSequence(p, length);
        size_t written = capacity - 1;
        long geta = Utf8ToSjis(std::string_view(src, length - cut), out, written);
        if (geta >= 0) {
            if (cut > 0 && written + 2 <= capacity - 1) {
                out[written++] = char(kGeta >> 8);
                out[written++] = char(kGeta & 0xFF);
                ++geta;
            }
            line.length = written;
            line.code = WireCode::kUtf8;
            line.geta = geta;
            return line;
        }
    }
    size_t srcLen = length;
    size_t written = capacity;
    JisToSjis(src, srcLen, out, written);
    line.length = written;
    return line;
}
