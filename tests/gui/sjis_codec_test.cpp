#include <gtest/gtest.h>

#include "platform/qt/sjis_codec.h"

namespace {

TEST(SjisCodec, DecodesCodePage932WithItsExtensions) {
    const struct {
        const char* sjis;
        char16_t unicode;
    } cases[] = {
        {"\x88\x9f", 0x4E9C},  // the first kanji of level 1
        {"\x81\x60", 0xFF5E},  // full-width tilde, what the wave dash is in this code
        {"\x87\x40", 0x2460},  // circled one (NEC special row)
        {"\xed\x40", 0x7E8A},  // NEC-selected IBM extension
        {"\xfa\x40", 0x2170},  // IBM extension
        {"\xb1", 0xFF71},      // half-width katakana A
        {"\x5c", 0x005C},
    };
    for (const auto& c : cases) {
        const QString text = SjisToUnicode(c.sjis);
        ASSERT_EQ(text.size(), 1) << c.sjis;
        EXPECT_EQ(text[0].unicode(), c.unicode) << c.sjis;
    }
}

TEST(SjisCodec, InvalidBytesAreMarkedNotDropped) {
    const QString text = SjisToUnicode("a\x85\x40z");  // an unassigned cell
    ASSERT_GE(text.size(), 3);
    EXPECT_EQ(text.front(), QChar('a'));
    EXPECT_EQ(text.back(), QChar('z'));
    EXPECT_TRUE(text.contains(QChar(0xFFFD)));
    EXPECT_FALSE(text.contains(QChar(0x1A)));
}

TEST(SjisCodec, CodePointsInputMethodsProduceAreKept) {
    const struct {
        char16_t unicode;
        const char* sjis;
    } cases[] = {
        {0x301C, "\x81\x60"},  // wave dash
        {0xFF5E, "\x81\x60"},  // full-width tilde
        {0x2016, "\x81\x61"},  // double vertical line
        {0x2212, "\x81\x7c"},  // minus sign
        {0x2014, "\x81\x5c"},  // em dash
        {0x00A2, "\x81\x91"},  // cent
        {0x00A3, "\x81\x92"},  // pound
        {0x00AC, "\x81\xca"},  // not
        {0x3042, "\x82\xa0"},  // hiragana A
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnicodeToSjis(QString(QChar(c.unicode))), c.sjis) << std::hex << int(c.unicode);
    }
}

TEST(SjisCodec, RoundTripsEveryDoubleByteCharacterItDecodes) {
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[3] = {char(lead), char(trail), 0};
            const QString text = SjisToUnicode(bytes);
            if (text.size() != 1 || text[0] == QChar(0xFFFD)) continue;
            // Duplicates (NEC-selected and IBM rows) come back as one of
            // their codes; decoding that gives the same character.
            EXPECT_EQ(SjisToUnicode(UnicodeToSjis(text)), text) << std::hex << lead << " " << trail;
            ++checked;
        }
    }
    EXPECT_GT(checked, 7000);
}

}  // namespace
