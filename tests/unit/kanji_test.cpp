#include "core/kanji.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string kKanjiIn = "\x1b$B";
const std::string kAsciiIn = "\x1b(B";

struct Result {
    std::string out;
    size_t consumed;
};

using Converter = void (*)(const char*, size_t&, char*, size_t&);

// The output buffer has 16 guard bytes after `capacity`: nothing at or past
// capacity - 1 may be written (the output is at most capacity - 1 bytes, so a
// terminating NUL always fits).
Result Convert(Converter f, std::string_view src, size_t capacity) {
    constexpr size_t kGuard = 16;
    constexpr char kPoison = '\xA5';
    std::unique_ptr<char[]> buf(new char[capacity + kGuard]);
    std::fill_n(buf.get(), capacity + kGuard, kPoison);
    size_t srcLen = src.size();
    size_t outSize = capacity;
    f(src.data(), srcLen, buf.get(), outSize);
    EXPECT_LE(srcLen, src.size());
    EXPECT_LE(outSize, capacity > 0 ? capacity - 1 : 0);
    for (size_t k = capacity > 0 ? capacity - 1 : 0; k < capacity + kGuard; ++k)
        if (buf[k] != kPoison) {
            ADD_FAILURE() << "byte " << k << " written, capacity " << capacity;
            break;
        }
    return {std::string(buf.get(), outSize), srcLen};
}

void SjisToJisOn(const char* s, size_t& n, char* o, size_t& m) {
    SjisToJis(s, n, o, m, true);
}
void SjisToJisOff(const char* s, size_t& n, char* o, size_t& m) {
    SjisToJis(s, n, o, m, false);
}

std::string ToJis(std::string_view sjis, bool kana = true, size_t capacity = 8192) {
    return Convert(kana ? SjisToJisOn : SjisToJisOff, sjis, capacity).out;
}
std::string ToSjis(std::string_view jis, size_t capacity = 8192) {
    return Convert(JisToSjis, jis, capacity).out;
}

std::string Hex(std::string_view s) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        if (!h.empty()) h += ' ';
        h += kDigits[c >> 4];
        h += kDigits[c & 15];
    }
    return h;
}

std::string Bytes(std::initializer_list<unsigned> bytes) {
    std::string s;
    for (unsigned b : bytes) s += static_cast<char>(b);
    return s;
}

// ---------------------------------------------------------------------------
// Table-driven edge cases

struct Case {
    const char* what;
    std::string src;
    std::string out;
};

TEST(SjisToJis, EdgeCases) {
    const Case cases[] = {
        {"empty", "", ""},
        {"pure ASCII", "PRIVMSG #a :hello, world\r\n", "PRIVMSG #a :hello, world\r\n"},
        {"two kanji then CR LF", "\x8A\xBF\x8E\x9A\r\n",
         kKanjiIn + "\x34\x41\x3B\x7A" + kAsciiIn + "\r\n"},
        {"ASCII between kanji",
         "\x8A\xBF"
         "a\x8E\x9A",
         kKanjiIn + "\x34\x41" + kAsciiIn + "a" + kKanjiIn + "\x3B\x7A"},
        {"half-width A", "\xB1", kKanjiIn + "\x25\x22"},
        {"half-width shares the kanji run",
         "\x8A\xBF\xB1"
         "a",
         kKanjiIn + "\x34\x41\x25\x22" + kAsciiIn + "a"},
        {"voiced mark stays separate", "\xB6\xDE", kKanjiIn + "\x25\x2B\x21\x2B"},
        {"ends inside a kanji run", "\x8A\xBF", kKanjiIn + "\x34\x41"},
        {"lead byte then CR", "\x8A\r\n", "\x8A\r\n"},
        {"lead byte then CR inside a run", "\x8A\xBF\x8A\r\n",
         kKanjiIn +
             "\x34\x41"
             "\x8A" +
             kAsciiIn + "\r\n"},
        {"lead byte then NUL",
         "\x8A"
         "\0"
         "a"s,
         "\x8A"
         "\0"
         "a"s},
        {"lead byte then DEL", "\x8A\x7F", "\x8A\x7F"},
        {"lead byte then 0xFD", "\x8A\xFD", "\x8A\xFD"},
        {"lead byte then ESC", "\x8A\x1B", "\x8A\x1B"},
        {"lead byte then 0x3F", "\x8A?", "\x8A?"},
        {"lead byte as trail byte", "\x8A\x8A", kKanjiIn + "\x33\x6A"},
        {"lead byte at the end is dropped", "ab\x8A", "ab"},
        {"lead byte at the end of a run is dropped", "\x8A\xBF\x8A", kKanjiIn + "\x34\x41"},
        {"8-bit single bytes pass", "\x80\xA0\xFD\xFE\xFF", "\x80\xA0\xFD\xFE\xFF"},
        {"8-bit single byte closes a run", "\x8A\xBF\xFF",
         kKanjiIn + "\x34\x41" + kAsciiIn + "\xFF"},
        {"ESC in the source is a single byte", "\x1b$B", "\x1b$B"},
        {"first and last cells", "\x81\x40\xEF\xFC\x9F\xFC\xE0\x40",
         kKanjiIn + "\x21\x21\x7E\x7E\x5E\x7E\x5F\x21"},
        {"trail 0x7E, 0x80, 0x9E, 0x9F", "\x88\x7E\x88\x80\x88\x9E\x88\x9F",
         kKanjiIn + "\x2F\x5F\x2F\x60\x2F\x7E\x30\x21"},
        // Lead bytes 0xF0-0xFC: IBM extensions are sent as the NEC-selected
        // or NEC row 13 or JIS row 2 equivalent, the rest as the geta mark.
        {"IBM FA40 small roman one = EEEF", "\xFA\x40", kKanjiIn + "\x7C\x71"},
        {"IBM FA4A roman one = 8754", "\xFA\x4A", kKanjiIn + "\x2D\x35"},
        {"IBM FA54 not sign = 81CA", "\xFA\x54", kKanjiIn + "\x22\x4C"},
        {"IBM FA58 stock = 878A", "\xFA\x58", kKanjiIn + "\x2D\x6A"},
        {"IBM FA5B because = 81E6", "\xFA\x5B", kKanjiIn + "\x22\x68"},
        {"IBM FA5C first kanji = ED40", "\xFA\x5C", kKanjiIn + "\x79\x21"},
        {"IBM FC4B last kanji = EEEC", "\xFC\x4B", kKanjiIn + "\x7C\x6E"},
        {"IBM FC4C unmapped", "\xFC\x4C", kKanjiIn + "\x22\x2E"},
        {"IBM FCFC unmapped", "\xFC\xFC", kKanjiIn + "\x22\x2E"},
        {"user-defined F040", "\xF0\x40", kKanjiIn + "\x22\x2E"},
        {"user-defined F9FC", "\xF9\xFC", kKanjiIn + "\x22\x2E"},
        {"no NUL for a high pair", "\xF0\x40\xFC\xFC\r\n",
         kKanjiIn + "\x22\x2E\x22\x2E" + kAsciiIn + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Convert(SjisToJisOn, c.src, 4096);
        EXPECT_EQ(Hex(r.out), Hex(c.out));
        EXPECT_EQ(r.consumed, c.src.size());
    }
}

TEST(SjisToJis, Kana1ByteConvOff) {
    const Case cases[] = {
        {"raw half-width", "\xB1", "\xB1"},
        {"closes a run first", "\x8A\xBF\xB1\r\n", kKanjiIn + "\x34\x41" + kAsciiIn + "\xB1\r\n"},
        {"all half-width pass", "\xA1\xDF\xC0", "\xA1\xDF\xC0"},
        {"lead then half-width is a pair", "\x8A\xB1", kKanjiIn + "\x34\x33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Hex(ToJis(c.src, false)), Hex(c.out));
    }
}

TEST(JisToSjis, EdgeCases) {
    const Case cases[] = {
        {"empty", "", ""},
        {"pure ASCII", "PRIVMSG #a :hello", "PRIVMSG #a :hello"},
        {"ESC $ B ... ESC ( B", kKanjiIn + "\x30\x21" + kAsciiIn, "\x88\x9F"},
        {"ESC $ @ is kanji", "\x1b$@\x30\x21\x1b(Bz", "\x88\x9Fz"},
        {"ESC ( J is ASCII", kKanjiIn + "\x30\x21\x1b(Jz", "\x88\x9Fz"},
        {"two kanji", kKanjiIn + "\x34\x41\x3B\x7A" + kAsciiIn + "\r\n", "\x8A\xBF\x8E\x9A\r\n"},
        // ESC ( I: half-width katakana as 7-bit bytes, as several Japanese
        // clients send them; the 8-bit form passes as it is.
        {"ESC ( I kana", "\x1b(I\x31\x32\x33\x34\x1b(Bz", "\xB1\xB2\xB3\xB4z"},
        {"ESC ( I first and last", "\x1b(I\x21\x5F\x60\x20", "\xA1\xDF\x60\x20"},
        {"ESC ( I 8-bit", "\x1b(I\xB1", "\xB1"},
        {"kana, kanji, ASCII", "\x1b(I\x31\x1b$B\x30\x21\x1b(Bz", "\xB1\x88\x9Fz"},
        {"kana to the end", "PRIVMSG #a :\x1b(I\x36\x40\x37", "PRIVMSG #a :\xB6\xC0\xB7"},
        {"ESC $ A passes", "\x1b$A", "\x1b$A"},
        {"ESC ( X passes", "\x1b(X", "\x1b(X"},
        {"ESC x passes", "\x1bx", "\x1bx"},
        {"ESC ESC $ B", "\x1b\x1b$B\x30\x21", "\x1b\x88\x9F"},
        {"ESC $ ESC $ B", "\x1b$\x1b$B\x30\x21", "\x1b$\x88\x9F"},
        {"ESC ( ESC ( B", kKanjiIn + "\x30\x21\x1b(\x1b(Bz", "\x88\x9F\x1b(z"},
        {"ESC $ ( B", "\x1b$(B", "\x1b$(B"},
        {"failed escape in kanji mode, then a pair", kKanjiIn + "\x1b$\x30\x21", "\x1b$\x88\x9F"},
        {"ESC at the end is dropped", "ab\x1b", "ab"},
        {"ESC $ at the end is dropped", "ab\x1b$", "ab"},
        {"ESC ( at the end is dropped", "ab\x1b(", "ab"},
        {"first byte at the end is dropped", kKanjiIn + "\x30\x21\x30", "\x88\x9F"},
        {"8-bit bytes pass in ASCII mode", "\x8A\xBF\xB1\xFF", "\x8A\xBF\xB1\xFF"},
        {"first and last cells", kKanjiIn + "\x21\x21\x7E\x7E\x5E\x7E\x5F\x21",
         "\x81\x40\xEF\xFC\x9F\xFC\xE0\x40"},
        {"second byte 0x5F, 0x60", kKanjiIn + "\x21\x5F\x21\x60", "\x81\x7E\x81\x80"},
        // Any two bytes form a pair in kanji mode; a byte outside 0x21-0x7E
        // gives the geta mark, never a NUL.
        {"CR LF in kanji mode", kKanjiIn + "\r\n", "\x81\xAC"},
        {"NUL pair", kKanjiIn + "\0\0"s, "\x81\xAC"},
        {"space", kKanjiIn + "\x20\x30", "\x81\xAC"},
        {"DEL", kKanjiIn + "\x30\x7F", "\x81\xAC"},
        {"8-bit", kKanjiIn + "\xB0\xA1\x30\xFF", "\x81\xAC\x81\xAC"},
        {"ESC as a second byte", kKanjiIn + "\x30\x1b(Bz", "\x81\xAC\x84\xC0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Convert(JisToSjis, c.src, 4096);
        EXPECT_EQ(Hex(r.out), Hex(c.out));
        EXPECT_EQ(r.consumed, c.src.size());
    }
}

TEST(KanjiConversion, EveryCallStartsInAsciiMode) {
    EXPECT_EQ(Hex(ToSjis(kKanjiIn + "\x30\x21")), "88 9F");
    EXPECT_EQ(ToSjis("ab"), "ab");
    EXPECT_EQ(Hex(ToJis("\x8A\xBF")), Hex(kKanjiIn + "\x34\x41"));
    EXPECT_EQ(ToJis("ab"), "ab");
}

// ---------------------------------------------------------------------------
// Output bound

struct BoundCase {
    const char* what;
    Converter f;
    std::string src;
    size_t capacity;
    std::string out;
    size_t consumed;
};

TEST(KanjiConversion, OutputBound) {
    const std::string kanji2 = "\x8A\xBF\x8E\x9A";
    const BoundCase cases[] = {
        {"capacity 0", SjisToJisOn, "abc", 0, "", 0},
        {"capacity 5", SjisToJisOn, "abc", 5, "", 0},
        {"capacity 6 takes one byte", SjisToJisOn, "abc", 6, "a", 1},
        {"capacity 7", SjisToJisOn, "abc", 7, "ab", 2},
        {"a pair may fill the last 5", SjisToJisOn, kanji2, 6, kKanjiIn + "\x34\x41", 2},
        {"a pair after one byte", SjisToJisOn, "a" + kanji2, 6, "a", 1},
        {"a pair after one byte, capacity 7", SjisToJisOn, "a" + kanji2, 7,
         "a" + kKanjiIn + "\x34\x41", 3},
        // A lead byte writes nothing, so its trail byte is always taken
        // with it: a pair is never split by the bound.
        {"stops before a pair", SjisToJisOn, "a\x8A\xBF", 6, "a", 1},
        {"no room for close and byte", SjisToJisOn, kanji2 + "a", 12, kKanjiIn + "\x34\x41\x3B\x7A",
         4},
        {"close and byte", SjisToJisOn, kanji2 + "a", 13,
         kKanjiIn + "\x34\x41\x3B\x7A" + kAsciiIn + "a", 5},
        // The largest output of one source byte: 5 bytes, up to capacity - 1.
        {"raw lead, close and byte", SjisToJisOn, "\x8A\xBF\x8A\ra", 11,
         kKanjiIn + "\x34\x41\x8A" + kAsciiIn + "\r", 4},
        {"JIS capacity 0", JisToSjis, "abc", 0, "", 0},
        {"JIS capacity 6", JisToSjis, "abc", 6, "a", 1},
        // Escape bytes write nothing, so they are taken at the same count.
        {"escape taken at the bound", JisToSjis, "a" + kKanjiIn + "\x30\x21", 7, "a\x88\x9F", 6},
        // ESC $ 0 fails in kanji mode: ESC $ is written and 0x30 becomes the
        // first byte; the second byte is taken only if the output is still
        // below the bound.
        {"failed escape, then bound", JisToSjis, kKanjiIn + "\x1b$\x30\x21", 7, "\x1b$", 6},
        {"failed escape, pair fits", JisToSjis, kKanjiIn + "\x1b$\x30\x21", 8, "\x1b$\x88\x9F", 7},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Convert(c.f, c.src, c.capacity);
        EXPECT_EQ(Hex(r.out), Hex(c.out));
        EXPECT_EQ(r.consumed, c.consumed);
    }
}

TEST(KanjiConversion, LongLineIsCutAtTheCallersCapacities) {
    std::string ascii(3000, 'x');
    for (size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>('a' + i % 26);
    std::string kanji;  // Shift-JIS: runs of kanji and ASCII
    while (kanji.size() < 3000) kanji += "\x8A\xBF\x8E\x9A\x82\xA0 ab";
    const std::string jis = ToJis(kanji);

    for (size_t capacity : {1049u, 1022u, 1024u, 2048u}) {
        SCOPED_TRACE(capacity);
        Result r = Convert(JisToSjis, ascii, capacity);
        EXPECT_EQ(r.out, ascii.substr(0, capacity - 5));
        EXPECT_EQ(r.consumed, capacity - 5);

        r = Convert(SjisToJisOn, ascii, capacity);
        EXPECT_EQ(r.out, ascii.substr(0, capacity - 5));

        for (auto [f, src] : {std::pair<Converter, const std::string&>{SjisToJisOn, kanji},
                              std::pair<Converter, const std::string&>{JisToSjis, jis}}) {
            r = Convert(f, src, capacity);
            EXPECT_LE(r.out.size(), capacity - 1);
            EXPECT_GE(r.out.size(), capacity - 5);
            EXPECT_LT(r.consumed, src.size());
            // The output is what the consumed part converts to on its own.
            EXPECT_EQ(r.out, Convert(f, src.substr(0, r.consumed), 1 << 16).out);
        }
    }
}

// ---------------------------------------------------------------------------
// Exhaustive round trip over JIS X 0208

// JisToSjis has a block path for lines that fit well within the capacity and
// a byte-at-a-time one for the rest; capacity 16 takes the second.
TEST(KanjiConversion, RoundTripEveryJisCell) {
    std::set<std::string> seen;
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            const std::string jisPair = Bytes({j1, j2});
            const std::string sjis = ToSjis(kKanjiIn + jisPair + kAsciiIn);
            ASSERT_EQ(Hex(ToSjis(kKanjiIn + jisPair + kAsciiIn, 16)), Hex(sjis));
            ASSERT_EQ(sjis.size(), 2u) << Hex(jisPair);
            ASSERT_TRUE(IsSjisLead(sjis[0]) && static_cast<unsigned char>(sjis[0]) <= 0xEF)
                << Hex(jisPair);
            ASSERT_TRUE(IsSjisTrail(sjis[1])) << Hex(jisPair);
            ASSERT_EQ(Hex(ToJis(sjis)), Hex(kKanjiIn + jisPair)) << Hex(sjis);
            seen.insert(sjis);
        }
    }
    EXPECT_EQ(seen.size(), 94u * 94u);
}

// Every Shift-JIS pair gives one JIS pair in 0x21-0x7E: lead bytes up to
// 0xEF by the arithmetic (so 0x81-0xEF are exactly the 94x94 cells above),
// 0xF0-0xFC through the IBM mapping or the geta mark.
TEST(SjisToJis, EveryPairGivesOneJisPair) {
    for (unsigned s1 = 0x80; s1 <= 0xFF; ++s1) {
        if (!IsSjisLead(s1)) continue;
        for (unsigned s2 = 0; s2 <= 0xFF; ++s2) {
            if (!IsSjisTrail(s2)) continue;
            const std::string jis = ToJis(Bytes({s1, s2}));
            ASSERT_EQ(jis.size(), 5u);
            ASSERT_EQ(jis.substr(0, 3), kKanjiIn);
            for (int k = 3; k < 5; ++k) ASSERT_TRUE(jis[k] >= 0x21 && jis[k] <= 0x7E) << Hex(jis);
            if (s1 <= 0xEF) {
                ASSERT_EQ(Hex(ToSjis(jis)), Hex(Bytes({s1, s2})));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Cross-check against glibc iconv

class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts all of `in` and flushes the shift state; false when iconv
    // rejects the input.
    bool Convert(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buf[256];
        char* ip = const_cast<char*>(in.data());
        size_t il = in.size();
        char* op = buf;
        size_t ol = sizeof buf;
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return false;
        if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return false;
        out.assign(buf, static_cast<size_t>(op - buf));
        return true;
    }

  private:
    iconv_t cd_;
};

// The CP932 code CP932 itself encodes a character to (its preferred code).
// A pair whose character has another preferred code is a duplicate.
bool IsCp932Duplicate(Iconv& toUtf8, Iconv& fromUtf8, const std::string& sjis) {
    std::string u, back;
    return toUtf8.Convert(sjis, u) && fromUtf8.Convert(u, back) && back != sjis;
}

// SjisToJis of each Shift-JIS pair against iconv CP932 -> ISO-2022-JP.
//
// Skipped, because the two converters cannot agree there by design:
// - pairs iconv rejects: CP932 characters outside JIS X 0208 (NEC row 13
//   circled numbers etc., NEC-selected and IBM extension kanji, the small
//   roman numerals, the user-defined area decoded to private use) and the
//   rows 9-15, 85-94 left empty in both; also 0x8160 0x8161 0x817C 0x8191
//   0x8192 0x81CA, which CP932 decodes to U+FF5E U+2225 U+FF0D U+FFE0
//   U+FFE1 U+FFE2 while glibc's JIS X 0208 has U+301C U+2016 U+2212 U+00A2
//   U+00A3 U+00AC for the same cells (our arithmetic maps them cell to cell);
// - CP932 duplicates (NEC row 13 copies of row 2 math signs such as 0x8790
//   = 0x81E0): iconv goes through Unicode and lands on the row 2 cell, the
//   arithmetic keeps row 13. The IBM extensions are not skipped: they are
//   mapped to a CP932 code of the same character, so where iconv accepts
//   one (0xFA5B BECAUSE) the results agree.
TEST(IconvCrossCheck, SjisToJisMatchesCp932ToIso2022Jp) {
    Iconv toJis("ISO-2022-JP", "CP932");
    Iconv toUtf8("UTF-8", "CP932");
    Iconv fromUtf8("CP932", "UTF-8");
    ASSERT_TRUE(toJis.ok() && toUtf8.ok() && fromUtf8.ok());
    int agreed = 0, rejected = 0, duplicates = 0;
    std::vector<std::string> mismatches;
    for (unsigned s1 = 0x81; s1 <= 0xFC; ++s1) {
        if (!IsSjisLead(s1)) continue;
        for (unsigned s2 = 0x40; s2 <= 0xFC; ++s2) {
            if (!IsSjisTrail(s2)) continue;
            const std::string src = Bytes({s1, s2}) + "A\r\n";
            std::string expected;
            if (!toJis.Convert(src, expected)) {
                ++rejected;
                continue;
            }
            if (s1 < 0xFA && IsCp932Duplicate(toUtf8, fromUtf8, Bytes({s1, s2}))) {
                ++duplicates;
                continue;
            }
            const std::string ours = ToJis(src);
            if (ours == expected)
                ++agreed;
            else
                mismatches.push_back(Hex(Bytes({s1, s2})) + ": " + Hex(ours) + " / iconv " +
                                     Hex(expected));
        }
    }
    EXPECT_TRUE(mismatches.empty())
        << mismatches.size() << " mismatches, first " << mismatches.front();
    // JIS X 0208 has 6879 characters: all but the six above, plus 0xFA5B.
    EXPECT_EQ(agreed, 6879 - 6 + 1);
    EXPECT_EQ(duplicates, 9);
    RecordProperty("agreed", agreed);
    RecordProperty("rejected", rejected);
    RecordProperty("duplicates", duplicates);
}

// JisToSjis of each JIS X 0208 cell against iconv ISO-2022-JP -> CP932.
// Skipped: cells iconv rejects (the empty cells of JIS X 0208).
TEST(IconvCrossCheck, JisToSjisMatchesIso2022JpToCp932) {
    Iconv toSjis("CP932", "ISO-2022-JP");
    ASSERT_TRUE(toSjis.ok());
    int agreed = 0;
    std::vector<std::string> mismatches;
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            const std::string src = "a" + kKanjiIn + Bytes({j1, j2}) + kAsciiIn + "b";
            std::string expected;
            if (!toSjis.Convert(src, expected)) continue;
            const std::string ours = ToSjis(src);
            if (ours == expected)
                ++agreed;
            else
                mismatches.push_back(Hex(Bytes({j1, j2})) + ": " + Hex(ours) + " / iconv " +
                                     Hex(expected));
        }
    }
    EXPECT_TRUE(mismatches.empty())
        << mismatches.size() << " mismatches, first " << mismatches.front();
    EXPECT_EQ(agreed, 6879);
}

// The IBM extension 0xFA40-0xFC4B is sent as a code that CP932 decodes to the
// same character; the unmapped rest of 0xFA-0xFC and the user-defined area
// 0xF0-0xF9 become the geta mark.
TEST(IconvCrossCheck, IbmExtensionsMapToTheSameCharacter) {
    Iconv toUtf8("UTF-8", "CP932");
    ASSERT_TRUE(toUtf8.ok());
    const std::string geta = kKanjiIn + "\x22\x2E";
    int mapped = 0;
    for (unsigned s1 = 0xF0; s1 <= 0xFC; ++s1) {
        for (unsigned s2 = 0x40; s2 <= 0xFC; ++s2) {
            if (!IsSjisTrail(s2)) continue;
            const std::string ibm = Bytes({s1, s2});
            const std::string jis = ToJis(ibm);
            const unsigned code = s1 << 8 | s2;
            if (code < 0xFA40 || code > 0xFC4B) {
                EXPECT_EQ(Hex(jis), Hex(geta)) << Hex(ibm);
                continue;
            }
            SCOPED_TRACE(Hex(ibm));
            const std::string nec = ToSjis(jis);
            ASSERT_EQ(nec.size(), 2u);
            EXPECT_LT(static_cast<unsigned char>(nec[0]), 0xF0);
            std::string want, got;
            ASSERT_TRUE(toUtf8.Convert(ibm, want));
            ASSERT_TRUE(toUtf8.Convert(nec, got)) << Hex(nec);
            EXPECT_EQ(Hex(got), Hex(want)) << "via " << Hex(nec);
            ++mapped;
        }
    }
    EXPECT_EQ(mapped, 388);
}

// Full-width forms of U+FF61-U+FF9F: the <narrow> compatibility
// decompositions from the Unicode data (generated with Python's unicodedata,
// Unicode 14), except the last two. HALFWIDTH KATAKANA (SEMI-)VOICED SOUND
// MARK decompose to the combining marks U+3099 U+309A, which JIS X 0208 does
// not have; its 0x814A 0x814B are the spacing marks U+309B U+309C (whose
// compatibility decompositions are SPACE + U+3099 / U+309A): the spacing
// marks are the ones sent.
constexpr char32_t kFullWidth[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3,  //
    0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC,  //
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF,  //
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF,  //
    0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,  //
    0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF,  //
    0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA,  //
    0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};

std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(IconvCrossCheck, HalfWidthKanaBecomeTheirFullWidthForms) {
    Iconv sjisToUtf8("UTF-8", "CP932");
    Iconv jisToUtf8("UTF-8", "ISO-2022-JP");
    ASSERT_TRUE(sjisToUtf8.ok() && jisToUtf8.ok());
    for (unsigned c = 0xA1; c <= 0xDF; ++c) {
        SCOPED_TRACE(Hex(Bytes({c})));
        std::string half, viaJis, viaSjis;
        ASSERT_TRUE(sjisToUtf8.Convert(Bytes({c}), half));
        ASSERT_EQ(half, Utf8(0xFF61 + (c - 0xA1)));  // the half-width character itself
        const std::string jis = ToJis(Bytes({c}));
        ASSERT_TRUE(jisToUtf8.Convert(jis, viaJis));
        EXPECT_EQ(Hex(viaJis), Hex(Utf8(kFullWidth[c - 0xA1])));
        ASSERT_TRUE(sjisToUtf8.Convert(ToSjis(jis), viaSjis));
        EXPECT_EQ(Hex(viaSjis), Hex(Utf8(kFullWidth[c - 0xA1])));
    }
    // Rows that tell a wrong table at once.
    const std::pair<unsigned, unsigned> rows[] = {
        {0xA1, 0x8142}, {0xA2, 0x8175}, {0xA3, 0x8176}, {0xA4, 0x8141}, {0xA5, 0x8145},
        {0xA6, 0x8392}, {0xA7, 0x8340}, {0xAF, 0x8362}, {0xB0, 0x815B}, {0xB1, 0x8341},
        {0xDD, 0x8393}, {0xDE, 0x814A}, {0xDF, 0x814B},
    };
    for (auto [half, full] : rows)
        EXPECT_EQ(Hex(ToSjis(ToJis(Bytes({half})))), Hex(Bytes({full >> 8, full & 0xFF})));
}

// ---------------------------------------------------------------------------
// The converters against a plain transcription of their byte-at-a-time state
// machines, on random input and capacities. The transcriptions take the
// conversion of one character from the converters (checked above), once, into
// tables, and do everything else, mode, escapes, pending bytes and the bound,
// byte by byte.

struct CharTables {
    std::string sjisPair[256][256];  // JIS bytes of a Shift-JIS lead + trail pair
    std::string kana[256];           // JIS bytes of a half-width katakana
    std::string jisPair[256][256];   // Shift-JIS bytes of any two bytes in kanji mode
    CharTables() {
        for (unsigned a = 0; a < 256; ++a) {
            if (IsHalfWidthKana(a)) kana[a] = ToJis(Bytes({a}), true, 64).substr(3);
            for (unsigned b = 0; b < 256; ++b) {
                if (IsSjisLead(a) && IsSjisTrail(b))
                    sjisPair[a][b] = ToJis(Bytes({a, b}), false, 64).substr(3);
                jisPair[a][b] = ToSjis(kKanjiIn + Bytes({a, b}), 64);
            }
        }
    }
};

const CharTables& Chars() {
    static const CharTables* tables = new CharTables;
    return *tables;
}

Result ReferenceSjisToJis(std::string_view src, size_t capacity, bool kana) {
    std::string out;
    bool kanji = false;
    int pending = -1;
    auto writeDouble = [&](const std::string& jisPair) {
        if (!kanji) out += kKanjiIn;
        kanji = true;
        out += jisPair;
    };
    size_t i = 0;
    for (; i < src.size(); ++i) {
        if (out.size() + 5 >= capacity) break;  // written >= capacity - 5
        const unsigned char c = src[i];
        if (pending >= 0) {
            const char lead = static_cast<char>(pending);
            pending = -1;
            if (IsSjisTrail(c)) {
                writeDouble(Chars().sjisPair[static_cast<unsigned char>(lead)][c]);
                continue;
            }
            out += lead;
        }
        if (IsSjisLead(c)) {
            pending = c;
        } else if (kana && IsHalfWidthKana(c)) {
            writeDouble(Chars().kana[c]);
        } else {
            if (kanji) out += kAsciiIn;
            kanji = false;
            out += static_cast<char>(c);
        }
    }
    return {out, i};
}

Result ReferenceJisToSjis(std::string_view src, size_t capacity) {
    enum { kNone, kEsc, kEscDollar, kEscParen } esc = kNone;
    std::string out;
    bool kanji = false, kana = false;
    int pending = -1;
    size_t i = 0;
    for (; i < src.size(); ++i) {
        if (out.size() + 5 >= capacity) break;
        const unsigned char c = src[i];
        if (pending >= 0) {
            out += Chars().jisPair[pending][c];
            pending = -1;
            continue;
        }
        if (esc == kEsc) {
            esc = kNone;
            if (c == '$') {
                esc = kEscDollar;
                continue;
            }
            if (c == '(') {
                esc = kEscParen;
                continue;
            }
            out += '\x1b';
        } else if (esc == kEscDollar) {
            esc = kNone;
            if (c == 'B' || c == '@') {
                kanji = true;
                kana = false;
                continue;
            }
            out += "\x1b$";
        } else if (esc == kEscParen) {
            esc = kNone;
            if (c == 'B' || c == 'J' || c == 'I') {
                kanji = false;
                kana = c == 'I';
                continue;
            }
            out += "\x1b(";
        }
        if (c == 0x1B)
            esc = kEsc;
        else if (kanji)
            pending = c;
        else if (kana && c >= 0x21 && c <= 0x5F)
            out += static_cast<char>(c + 0x80);
        else
            out += static_cast<char>(c);
    }
    return {out, i};
}

// Random text that hits every path: runs of ASCII (short and long), Shift-JIS
// pairs, stray lead bytes, half-width kana, escapes whole and broken.
std::string RandomText(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {
        "\x1b$B",
        "\x1b$@",
        "\x1b(B",
        "\x1b(J",
        "\x1b(I",
        "\x1b$",
        "\x1b(",
        "\x1b",
        "$",
        "(",
        "B",
        "@",
        "J",
        "\r\n",
        "\r",
        "\x8A\xBF",
        "\x88\x9F",
        "\x81\x40",
        "\xEF\xFC",
        "\xFA\x5C",
        "\xF0\x40",
        "\xFC\xFC",
        "\x8A",
        "\xB1",
        "\xDE",
        "\x80",
        "\xFF",
        "\x7F",
        std::string(1, '\0'),
        "0!",
        "4A",
    };
    std::uniform_int_distribution<int> kind(0, 9), len(0, 40), byte(0, 255);
    std::string s;
    const int parts = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int p = 0; p < parts; ++p) {
        const int k = kind(rng);
        if (k < 4) {
            const int n = k == 0 ? len(rng) * 8 : len(rng);
            for (int j = 0; j < n; ++j) s += static_cast<char>(0x20 + byte(rng) % 0x5F);
        } else if (k < 8) {
            s += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
        } else {
            const int n = len(rng) / 4;
            for (int j = 0; j < n; ++j) s += static_cast<char>(byte(rng));
        }
    }
    return s;
}

size_t RandomCapacity(std::mt19937& rng, size_t srcSize) {
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            return std::uniform_int_distribution<size_t>(0, 12)(rng);
        case 1:
            return std::uniform_int_distribution<size_t>(0, srcSize * 2 + 8)(rng);
        case 2: {
            const size_t caps[] = {1049, 1022, 1024, 2048};
            return caps[std::uniform_int_distribution<int>(0, 3)(rng)];
        }
        default:
            return srcSize * 5 + 8;
    }
}

void CheckBound(const Result& r, size_t srcSize, size_t capacity) {
    EXPECT_LE(r.out.size(), capacity > 0 ? capacity - 1 : 0);
    if (r.consumed < srcSize) {
        EXPECT_GE(r.out.size() + 5, capacity);
    }
}

TEST(KanjiConversion, MatchesTheStateMachinesOnRandomInput) {
    Chars();
    std::mt19937 rng(20240611);
    for (int iter = 0; iter < 15000; ++iter) {
        const std::string src = RandomText(rng);
        const size_t capacity = RandomCapacity(rng, src.size());
        auto where = [&](const char* what) {
            return testing::Message()
                   << what << ", capacity " << capacity << ", source " << Hex(src);
        };
        for (bool kana : {true, false}) {
            const Result got = Convert(kana ? SjisToJisOn : SjisToJisOff, src, capacity);
            const Result want = ReferenceSjisToJis(src, capacity, kana);
            ASSERT_TRUE(got.out == want.out && got.consumed == want.consumed)
                << where(kana ? "SjisToJis" : "SjisToJis, Kana1ByteConv off") << "\n got "
                << Hex(got.out) << " (" << got.consumed << " taken)\nwant " << Hex(want.out) << " ("
                << want.consumed << ")";
            CheckBound(got, src.size(), capacity);
        }
        const Result got = Convert(JisToSjis, src, capacity);
        const Result want = ReferenceJisToSjis(src, capacity);
        ASSERT_TRUE(got.out == want.out && got.consumed == want.consumed)
            << where("JisToSjis") << "\n got " << Hex(got.out) << " (" << got.consumed
            << " taken)\nwant " << Hex(want.out) << " (" << want.consumed << ")";
        CheckBound(got, src.size(), capacity);
    }
}

}  // namespace
