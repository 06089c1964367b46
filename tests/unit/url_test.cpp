/*
 * Percent-encoding is checked in both directions, from one pair of hex digits up to whole strings.
 * Encoded text is compared with literals and decoded back to its source. Malformed escapes go to
 * the decoder, which is expected to copy them through instead of failing.
 */
#include "core/url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, EncodesAFileNameAndDecodesItBack) {
    const std::string name = "my file\x8a\xbf+100%.txt";
    const std::string encoded = UrlEncode(name);
    EXPECT_EQ(encoded, "my+file%8A%BF%2B100%25.txt");
    EXPECT_EQ(UrlDecode(encoded), name);
}

TEST(Url, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string encoded = UrlEncode(all);
    for (char c : encoded) {
        // Where char is signed, bytes from 0x80 up would compare as negative numbers; the cast
        // gives the range test their real values.
        auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u > ' ' && u < 0x7F) << "unsafe byte " << int(u) << " in the encoded form";
    }
    EXPECT_EQ(UrlDecode(encoded), all);
    EXPECT_EQ(UrlEncode("Az09_.-"), "Az09_.-");
}

TEST(Url, HexPairNeedsTwoHexDigits) {
    EXPECT_EQ(HexPair('4', '1'), 0x41);
    EXPECT_EQ(HexPair('a', 'F'), 0xAF);
    // Zero is a valid result, so failure has to be nullopt and not 0.
    EXPECT_EQ(HexPair('0', '0'), 0x00);
    EXPECT_EQ(HexPair('g', '0'), std::nullopt);
    EXPECT_EQ(HexPair('0', 'G'), std::nullopt);
    EXPECT_EQ(HexPair('0', '\0'), std::nullopt);
    EXPECT_EQ(HexPair(' ', '1'), std::nullopt);
}

TEST(Url, DecodeLeavesStrayPercentSigns) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"a+b", "a b"},
        {"%8a%BF", "\x8a\xbf"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"%%41", "%A"},
        {"%4%41", "%4A"},
        {"%2B", "+"},  // a decoded "+" stays a plus
        {"%00", std::string_view("\0", 1)},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
    }
    // Digits beyond the end of the text given do not count.
    EXPECT_EQ(UrlDecode(std::string_view("%4142", 2)), "%4");
    // Length 3 takes in "%41", which is 0x41 or "A", and leaves the 2 outside.
    EXPECT_EQ(UrlDecode(std::string_view("%4142", 3)), "A");
}

}  // namespace
