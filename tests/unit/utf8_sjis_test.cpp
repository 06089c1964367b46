#include "core/utf8_sjis.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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
        // Overlong, surrogate, past U+10FFFF, truncated: not UTF-8.
        {"overlong", "\xC0\xAF", WireCode::kJis, "\xC0\xAF", 0},
        {"surrogate", "\xED\xA0\x80", WireCode::kJis, "\xED\xA0\x80", 0},
        {"too high", "\xF4\x90\x80\x80", WireCode::kJis, "\xF4\x90\x80\x80", 0},
        {"truncated", "ok \xE3\x81", WireCode::kJis, "ok \xE3\x81", 0},
    };
    for (const auto& c : cases) {
        DecodedLine info;
        EXPECT_EQ(Decode(c.wire, info), c.sjis) << c.name;
        EXPECT_EQ(info.code, c.code) << c.name;
        EXPECT_EQ(info.geta, c.geta) << c.name;
        EXPECT_EQ(IsUtf8Line(c.wire), c.code == WireCode::kUtf8) << c.name;
    }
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

}  // namespace
