#include "core/utf8_sjis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/kanji.h"

namespace {

using namespace std::string_literals;

struct DecodeCase {
    const char* name;
    std::string wire;
    WireCode code;
    std::string sjis;
    long geta;
};

std::string Decode(std::string_view wire, DecodedLine& info, size_t capacity = 1049) {
    std::vector<char> out(capacity);
    info = DecodeReceivedLine(wire.data(), wire.size(), out.data(), capacity);
    return std::string(out.data(), info.length);
}

TEST(ReceivedLine, EachLineIsReadByWhatItIs) {
    const DecodeCase cases[] = {
        {"ascii", "PRIVMSG #a :hello", WireCode::kJis, "PRIVMSG #a :hello", 0},
        // あ漢 in UTF-8
        {"utf8 kana and kanji", "x :\xE3\x81\x82\xE6\xBC\xA2", WireCode::kUtf8,
         "x :\x82\xA0\x8A\xBF", 0},
        // half-width katakana ｱ
        {"utf8 half-width kana", "\xEF\xBD\xB1", WireCode::kUtf8, "\xB1", 0},
        // 😀 and the hanzi 这 (not in CP932) between kana
        {"utf8 emoji and hanzi", "\xE3\x81\x82\xF0\x9F\x98\x80\xE8\xBF\x99!", WireCode::kUtf8,
         "\x82\xA0\x81\xAC\x81\xAC!", 2},
        // ① (NEC row 13) and 髙 (an IBM extension, in its NEC-selected cell) decode; the
        // wave dash takes its CP932 form
        {"utf8 nec ibm wave dash", "\xE2\x91\xA0\xE9\xAB\x99\xE3\x80\x9C\xEF\xBD\x9E",
         WireCode::kUtf8, "\x87\x40\xEE\xE0\x81\x60\x81\x60", 0},
        {"utf8 minus and double bar", "\xE2\x88\x92\xE2\x80\x96", WireCode::kUtf8,
         "\x81\x7C\x81\x61", 0},
        {"utf8 cent pound not", "\xC2\xA2\xC2\xA3\xC2\xAC", WireCode::kUtf8,
         "\x81\x91\x81\x92\x81\xCA", 0},
        {"jis", "a \x1b$B4A;z\x1b(B b", WireCode::kJis, "a \x8A\xBF\x8E\x9A b", 0},
        // A UTF-8 line that holds ESC $ B: valid UTF-8, so the escape stays a control code.
        {"utf8 with escape", "\x1b$B\xE3\x81\x82", WireCode::kUtf8, "\x1b$B\x82\xA0", 0},
        // Latin-1 "café" and raw CP932 "漢字" are not UTF-8: they pass as before.
        {"latin-1 raw", "caf\xE9", WireCode::kJis, "caf\xE9", 0},
        {"cp932 raw", "\x8A\xBF\x8E\x9A", WireCode::kJis, "\x8A\xBF\x8E\x9A", 0},
        // Overlong, surrogate, past U+10FFFF: not UTF-8.
        {"overlong", "\xC0\xAF", WireCode::kJis, "\xC0\xAF", 0},
        {"surrogate", "\xED\xA0\x80", WireCode::kJis, "\xED\xA0\x80", 0},
        {"too high", "\xF4\x90\x80\x80", WireCode::kJis, "\xF4\x90\x80\x80", 0},
    };
    for (const auto& c : cases) {
        DecodedLine info;
        EXPECT_EQ(Decode(c.wire, info), c.sjis) << c.name;
        EXPECT_EQ(info.code, c.code) << c.name;
        EXPECT_EQ(info.geta, c.geta) << c.name;
        EXPECT_EQ(IsUtf8Line(c.wire), c.code == WireCode::kUtf8) << c.name;
    }
}

// Servers cut an overlong line at 512 bytes, wherever a character is: the
// rest of the line is still UTF-8, and the lost character is one geta mark.
TEST(ReceivedLine, ALastCharacterCutShortIsOneGetaMark) {
    const std::string a = "\xE3\x81\x82";          // あ
    const std::string sushi = "\xF0\x9F\x8D\xA3";  // 🍣, not in CP932 even when whole
    const std::string geta = "\x81\xAC";
    const DecodeCase cases[] = {
        {"3-byte cut after 1", "x :" + a + a.substr(0, 1), WireCode::kUtf8, "x :\x82\xA0" + geta,
         1},
        {"3-byte cut after 2", "x :" + a + a.substr(0, 2), WireCode::kUtf8, "x :\x82\xA0" + geta,
         1},
        {"4-byte cut after 1", "x :" + a + sushi.substr(0, 1), WireCode::kUtf8,
         "x :\x82\xA0" + geta, 1},
        {"4-byte cut after 2", "x :" + a + sushi.substr(0, 2), WireCode::kUtf8,
         "x :\x82\xA0" + geta, 1},
        {"4-byte cut after 3", "x :" + a + sushi.substr(0, 3), WireCode::kUtf8,
         "x :\x82\xA0" + geta, 1},
        {"4-byte whole", "x :" + a + sushi, WireCode::kUtf8, "x :\x82\xA0" + geta, 1},
        {"cut after an emoji", "x :" + sushi + a.substr(0, 2), WireCode::kUtf8, "x :" + geta + geta,
         2},
        // What no character can start with, or a cut that is broken already,
        // is no cut character: the line is not UTF-8.
        {"invalid in the middle", "x :\xE3\x81 " + a + a.substr(0, 2), WireCode::kJis,
         "x :\xE3\x81 \xE3\x81\x82\xE3\x81", 0},
        {"stray continuation at the end", "x :" + a + "\x81", WireCode::kJis, "x :\xE3\x81\x82\x81",
         0},
        {"overlong start", "x :" + a + "\xE0\x80", WireCode::kJis, "x :\xE3\x81\x82\xE0\x80", 0},
        {"surrogate start", "x :" + a + "\xED\xA0", WireCode::kJis, "x :\xE3\x81\x82\xED\xA0", 0},
        {"past U+10FFFF start", "x :" + a + "\xF4\x90\x80", WireCode::kJis,
         "x :\xE3\x81\x82\xF4\x90\x80", 0},
        {"lead that opens nothing", "x :" + a + "\xF5", WireCode::kJis, "x :\xE3\x81\x82\xF5", 0},
        // A cut character alone says nothing of UTF-8: "café" in Latin-1
        // ends in a byte that could start one.
        {"only the cut character", "ok " + a.substr(0, 2), WireCode::kJis, "ok \xE3\x81", 0},
        {"two cut characters", "x :" + a.substr(0, 2) + a.substr(0, 2), WireCode::kJis,
         "x :\xE3\x81\xE3\x81", 0},
    };
    for (const auto& c : cases) {
        DecodedLine info;
        EXPECT_EQ(Decode(c.wire, info), c.sjis) << c.name;
        EXPECT_EQ(info.code, c.code) << c.name;
        EXPECT_EQ(info.geta, c.geta) << c.name;
        EXPECT_EQ(IsUtf8Line(c.wire), c.code == WireCode::kUtf8) << c.name;
    }
    // A line cut by the wire limit itself: 510 bytes before CR LF, the last
    // two of them the start of a kana.
    std::string cut = "xy :";
    for (int i = 0; i < 168; ++i) cut += a;
    cut += a.substr(0, 2);
    ASSERT_EQ(cut.size(), 510u);
    DecodedLine info;
    const std::string sjis = Decode(cut, info);
    EXPECT_EQ(info.code, WireCode::kUtf8);
    EXPECT_EQ(info.geta, 1);
    EXPECT_EQ(sjis.size(), 4u + 168 * 2 + 2);
    EXPECT_EQ(sjis.substr(sjis.size() - 4), "\x82\xA0" + geta);
}

TEST(ReceivedLine, FullOutputStopsAtACharacterAndLeavesRoomForNul) {
    std::string wire;
    for (int i = 0; i < 600; ++i) wire += "\xE3\x81\x82";  // 1800 bytes, 1200 of Shift-JIS
    DecodedLine info;
    const std::string sjis = Decode(wire, info, 1049);
    EXPECT_EQ(info.code, WireCode::kUtf8);
    EXPECT_EQ(sjis.size(), 1048u);
    for (size_t i = 0; i < sjis.size(); i += 2) ASSERT_EQ(sjis.substr(i, 2), "\x82\xA0");
}

TEST(Utf8Sjis, EveryCp932CharacterRoundTrips) {
    // Every pair that decodes comes back as a pair that decodes to the same
    // character (the NEC-selected and IBM duplicates fold to one of them).
    int pairs = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        if (lead >= 0xF0 && lead <= 0xF9) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string sjis{char(lead), char(trail)};
            const std::string utf8 = SjisToUtf8(sjis);
            if (utf8 == "\xE3\x80\x93" && sjis != "\x81\xAC") continue;  // no character there
            ++pairs;
            std::string back;
            ASSERT_EQ(Utf8ToSjis(utf8, back), 0) << std::hex << lead << ' ' << trail;
            ASSERT_EQ(SjisToUtf8(back), utf8) << std::hex << lead << ' ' << trail;
        }
    }
    EXPECT_GT(pairs, 7700);
    for (int c = 0xA1; c <= 0xDF; ++c) {
        std::string back;
        Utf8ToSjis(SjisToUtf8(std::string(1, char(c))), back);
        EXPECT_EQ(back, std::string(1, char(c)));
    }
}

TEST(Utf8Sjis, SendingForms) {
    EXPECT_EQ(SjisToUtf8("a\x82\xA0\x8A\xBF\xB1"), "a\xE3\x81\x82\xE6\xBC\xA2\xEF\xBD\xB1");
    EXPECT_EQ(SjisToUtf8("\x81\x60"), "\xEF\xBD\x9E");      // the wave dash as CP932 reads it
    EXPECT_EQ(SjisToUtf8("\xF0\x40"), "\xE3\x80\x93");      // user-defined: the geta mark
    EXPECT_EQ(SjisToUtf8("\x82"), "\xEF\xBF\xBD");          // a lead byte alone
    EXPECT_EQ(SjisToUtf8("\x82\r\n"), "\xEF\xBF\xBD\r\n");  // a lead byte before a line end
}

// A typed line with characters Shift-JIS cannot hold keeps them through an
// edit of its Shift-JIS form; a geta mark typed as such stays one.
TEST(Utf8Sjis, MarkedLinesGiveTheirCharactersBack) {
    const std::string sushi = "\xF0\x9F\x8D\xA3", geta = "\xE3\x80\x93", hanzi = "\xE4\xB8\x82";
    MarkedSjis marked;
    ASSERT_TRUE(Utf8ToMarkedSjis("a" + sushi + geta + "\xE3\x81\x82" + hanzi + "!", marked));
    EXPECT_EQ(marked.sjis, "a\x81\xAC\x81\xAC\x82\xA0\x81\xAC!");
    EXPECT_EQ(marked.marks, (std::vector<std::string>{sushi, "", hanzi}));
    // The Shift-JIS edited around the marks (a shorthand turned into a byte).
    const std::string edited = "\x02" + marked.sjis.substr(0, 5) + "\x02" + marked.sjis.substr(5);
    EXPECT_EQ(MarkedSjisToUtf8(edited, marked.marks),
              std::string("\x02") + "a" + sushi + geta + "\x02\xE3\x81\x82" + hanzi + "!");
    // 0x81 0xAC that is the trail of one character and a half-width kana is
    // no mark: "\x90\x81" is one kanji, "\xAC" one kana.
    EXPECT_EQ(MarkedSjisToUtf8("\x90\x81\xAC\x81\xAC", {sushi}),
              "\xE5\x90\xB9\xEF\xBD\xAC" + sushi);
    EXPECT_FALSE(Utf8ToMarkedSjis("\xC3", marked));
}

TEST(Utf8Sjis, CharactersOutsideJis) {
    EXPECT_FALSE(HasCharOutsideJis("abc \x82\xA0\x8A\xBF\xB1"));
    EXPECT_TRUE(HasCharOutsideJis("\x87\x40"));   // circled one
    EXPECT_TRUE(HasCharOutsideJis("\xFB\xFC"));   // IBM extension
    EXPECT_TRUE(HasCharOutsideJis("\xED\x40"));   // NEC-selected IBM extension
    EXPECT_TRUE(HasCharOutsideJis("\xF0\x40"));   // user-defined
    EXPECT_FALSE(HasCharOutsideJis("\x88\x87"));  // 0x87 as a trail byte
}

// ---- the desktop's UTF-16 forms ---------------------------------------------

// The code points of UTF-8 (valid, as SjisToUtf8 and the tests write it).
std::u32string CodePoints(std::string_view utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += cp;
        i += n;
    }
    return out;
}

std::u16string Utf16Of(char32_t cp) {
    if (cp < 0x10000) return std::u16string(1, char16_t(cp));
    cp -= 0x10000;
    return {char16_t(0xD800 + (cp >> 10)), char16_t(0xDC00 + (cp & 0x3FF))};
}

std::string Utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

std::u16string ToUtf16(std::string_view sjis) {
    std::u16string out(sjis.size(), u'\0');
    out.resize(SjisToUtf16(sjis, out.data()));
    return out;
}

std::string FromUtf16(std::u16string_view text) {
    std::string out(text.size() * 2, '\0');
    out.resize(Utf16ToSjis(text, out.data()));
    return out;
}

// Every two bytes read as UTF-16 as they read as UTF-8, but where the UTF-8
// form gives the geta mark for a pair with no code point: the user-defined
// area is then private use, any other pair U+FFFD.
TEST(Utf16Sjis, EveryTwoBytesReadAsTheUtf8FormReadsThem) {
    int pairs = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string sjis{char(first), char(second)};
            const std::u16string utf16 = ToUtf16(sjis);
            std::u32string expected = CodePoints(SjisToUtf8(sjis));
            const bool pair = IsSjisLead(first) && IsSjisTrail(second);
            if (pair && expected == U"\u3013" && sjis != "\x81\xAC") {
                const size_t trail = second <= 0x7E ? second - 0x40 : second - 0x41;
                expected = first >= 0xF0 && first <= 0xF9
                               ? std::u32string(1, char32_t(0xE000 + (first - 0xF0) * 188 + trail))
                               : U"\uFFFD";
            }
            ASSERT_EQ(utf16, std::u16string(expected.begin(), expected.end()))
                << std::hex << first << ' ' << second;
            pairs += pair;
        }
    }
    EXPECT_EQ(pairs, 60 * 188);
}

// Every code point Shift-JIS holds is written as its UTF-8 form is; the
// rest is "?" (where the UTF-8 form has the geta mark), but the private use
// code points of the user-defined area and the default-ignorable ones,
// which are dropped.
TEST(Utf16Sjis, EveryCodePointIsWrittenAsItsUtf8FormIs) {
    int held = 0, dropped = 0, user = 0;
    for (char32_t cp = 1; cp <= 0x10FFFF; cp = cp == 0x3FFFF ? 0xE0000 : cp + 1) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::u16string text = Utf16Of(cp);
        const std::string sjis = FromUtf16(text);
        std::string wire;
        const long geta = Utf8ToSjis(Utf8Of(cp), wire);
        const size_t outside = FirstUtf16OutsideSjis(text);
        if (geta == 0) {
            ++held;
            ASSERT_EQ(sjis, wire) << std::hex << unsigned(cp);
            ASSERT_EQ(outside, text.size()) << std::hex << unsigned(cp);
        } else if (sjis.empty()) {
            ++dropped;
            ASSERT_EQ(outside, text.size()) << std::hex << unsigned(cp);
        } else if (sjis != "?") {
            ++user;
            ASSERT_TRUE(cp >= 0xE000 && cp <= 0xE757) << std::hex << unsigned(cp);
            ASSERT_EQ(ToUtf16(sjis), text) << std::hex << unsigned(cp);
            ASSERT_EQ(outside, text.size()) << std::hex << unsigned(cp);
        } else {
            ASSERT_EQ(outside, 0u) << std::hex << unsigned(cp);
        }
    }
    EXPECT_GT(held, 7000);
    EXPECT_EQ(user, 1880);
    // The ICU list: U+00AD, U+034F, U+061C, U+115F-1160, U+17B4-17B5,
    // U+180B-180F, U+200B-200F, U+202A-202E, U+2060-206F, U+3164, U+FE00-FE0F,
    // U+FEFF, U+FFA0, U+FFF0-FFF8, U+1BCA0-1BCA3, U+1D173-1D17A, U+E0000-E0FFF.
    EXPECT_EQ(dropped, 1 + 1 + 1 + 2 + 2 + 5 + 5 + 5 + 16 + 1 + 16 + 1 + 1 + 9 + 4 + 8 + 4096);
    // Lone surrogates, either half, are "?" too.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, u'c', 0xDC00, 0xD800};
    EXPECT_EQ(FromUtf16({lone, 7}), "a?b?c??");
    EXPECT_EQ(FirstUtf16OutsideSjis(u"ab\xDC00"), 2u);
    EXPECT_EQ(FirstUtf16OutsideSjis(u"\u3042\u6F22\uFF71"), 3u);  // あ漢ｱ: all held
}

// Any bytes: one unit a character (a lead byte with its trail, or any other
// byte), so never more units than bytes (the message view counts on it); any
// units: at most two bytes each.
TEST(Utf16Sjis, StaysWithinItsBounds) {
    std::mt19937 random(932);
    constexpr char16_t kPoison = 0xA5A5;
    for (int round = 0; round < 20000; ++round) {
        const size_t n = random() % 24;
        std::string sjis(n, '\0');
        for (char& c : sjis) c = char(round % 2 ? 0x80 | random() : random());
        std::vector<char16_t> out(n + 8, kPoison);
        const size_t written = SjisToUtf16(sjis, out.data());
        size_t chars = 0;
        for (size_t i = 0; i < n; ++chars) {
            const bool pair = IsSjisLead(static_cast<unsigned char>(sjis[i])) && i + 1 < n &&
                              IsSjisTrail(static_cast<unsigned char>(sjis[i + 1]));
            i += pair ? 2 : 1;
        }
        ASSERT_EQ(written, chars);
        ASSERT_TRUE(
            std::all_of(out.begin() + long(n), out.end(), [](char16_t u) { return u == kPoison; }));

        std::u16string text(n, u'\0');
        for (char16_t& u : text) u = char16_t(round % 3 ? 0xD000 + random() % 0x3000 : random());
        std::vector<char> bytes(2 * n + 8, '\xA5');
        const size_t length = Utf16ToSjis(text, bytes.data());
        ASSERT_LE(length, 2 * n);
        ASSERT_TRUE(std::all_of(bytes.begin() + long(2 * n), bytes.end(),
                                [](char b) { return b == '\xA5'; }));
        // No "?" but for what it names, up to where it names the first.
        const size_t first = FirstUtf16OutsideSjis(text);
        ASSERT_LE(first, n);
        const std::u16string held = text.substr(0, first);
        const std::string heldSjis = FromUtf16(held);
        ASSERT_EQ(std::count(held.begin(), held.end(), u'?'),
                  std::count(heldSjis.begin(), heldSjis.end(), '?'));
    }
}

}  // namespace
