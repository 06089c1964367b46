/*
 * Checks the byte-string helpers for splitting words, testing nicks and comparing without ASCII
 * case. The word readers share one contract: the position passed in moves past the word and the
 * spaces after it, so repeated calls walk a text. The case and nick checks include bytes above
 * 0x7F, where Shift-JIS characters must not pass for letters.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(NextWord, TakesOneWordAndSkipsTheSpacesAfterIt) {
    struct Case {
        std::string_view text;
        size_t start;
        std::string_view word;
        size_t after;
    };
    const Case cases[] = {
        {"abc def", 0, "abc", 4},
        {"abc   def", 0, "abc", 6},
        {"abc   def", 6, "def", 9},
        {"  abc", 0, "", 2},  // leading spaces give an empty word
        {"abc", 0, "abc", 3},
        {"abc  ", 0, "abc", 5},
        {"", 0, "", 0},
        {"abc", 3, "", 3},
        {"abc", 99, "", 3},  // past the end reads as the end
        {"a\x81@ b", 0, "a\x81@", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" from " << c.start);
        size_t pos = c.start;
        EXPECT_EQ(NextWord(c.text, pos), c.word);
        EXPECT_EQ(pos, c.after);
        // The first call moved pos, so it is reset before the view form is held to the same
        // result.
        pos = c.start;
        EXPECT_EQ(NextWordView(c.text, pos), c.word);
        EXPECT_EQ(pos, c.after);
    }
}

TEST(NextWord, ViewPointsIntoTheText) {
    std::string text = "PRIVMSG #a :hi";
    size_t pos = 8;
    std::string_view word = NextWordView(text, pos);
    // Equal addresses prove that nothing was copied, so the view lasts only as long as the text's
    // buffer.
    EXPECT_EQ(word.data(), text.data() + 8);
    EXPECT_EQ(word, "#a");
}

TEST(SplitWords, FillsMissingWordsWithEmptyTexts) {
    size_t pos = 0;
    auto words = SplitWords<3>("JOIN  #a", &pos);
    EXPECT_EQ(words, (std::array<std::string, 3>{"JOIN", "#a", ""}));
    EXPECT_EQ(pos, 8u);

    // pos still holds 8 here, yet the words start at "a": it is only written, never used as the
    // start.
    auto more = SplitWords<2>("a b c d", &pos);
    EXPECT_EQ(more, (std::array<std::string, 2>{"a", "b"}));
    EXPECT_EQ(pos, 4u);  // the rest starts at "c"

    EXPECT_EQ(SplitWords<2>(" x"), (std::array<std::string, 2>{"", "x"}));
}

TEST(IsValidNick, FollowsTheNickAlphabet) {
    struct Case {
        std::string_view nick;
        bool valid;
    };
    // Digits and "-" are valid except in first place. The NUL row needs its explicit length, or
    // the literal would end at "a" and be valid.
    const Case cases[] = {
        {"taro", true},    {"[x]", true},
        {"^_^", true},     {"\\`{}|", true},
        {"a-1", true},     {"Z9", true},
        {"", false},       {"1abc", false},
        {"-abc", false},   {"a b", false},
        {"a.b", false},    {"a\x8a\xbf", false},  // a Shift-JIS character
        {"\xb1", false},                          // half-width katakana
        {"ab\xff", false}, {std::string_view("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidNick(c.nick), c.valid) << '"' << c.nick << '"';
    }
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(AsciiLowerCopy("Taro[AZ]@Z"), "taro[az]@z");
    EXPECT_TRUE(EqualsNoCase("NickServ", "nickSERV"));
    EXPECT_FALSE(EqualsNoCase("a[", "a{"));              // no bracket folding
    // These bytes lie 0x20 apart, just like an ASCII upper and lower case pair.
    EXPECT_FALSE(EqualsNoCase("\xc1", "\xe1"));          // 8-bit bytes are never letters
    EXPECT_FALSE(EqualsNoCase("\x8a\xbf", "\x8a\xdf"));  // nor halves of double-byte ones
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    // "@" and "[" border A to Z, so a range one too wide would show here.
    EXPECT_EQ(AsciiLower('@'), '@');
    EXPECT_EQ(AsciiLower('['), '[');
}

TEST(AsciiCase, StartsAndEndsWith) {
    EXPECT_TRUE(StartsWithNoCase("Foo.Example.JP", "foo."));
    EXPECT_TRUE(StartsWithNoCase("abc", ""));
    EXPECT_FALSE(StartsWithNoCase("ab", "abc"));
    EXPECT_TRUE(EndsWithNoCase("foo.EXAMPLE.JP", ".jp"));
    EXPECT_TRUE(EndsWithNoCase("jp", "JP"));
    // The text is shorter than the suffix, so subtracting the lengths unchecked would wrap around.
    EXPECT_FALSE(EndsWithNoCase("p", ".jp"));
    EXPECT_FALSE(EndsWithNoCase("foo.jpx", ".jp"));
}

}  // namespace
