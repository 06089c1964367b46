#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp932_table.h"
#include "core/utf8_sjis.h"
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

// ---- the keyboard and the wire ------------------------------------------
// What a character typed, pasted or shown goes through (this boundary) and
// what a UTF-8 line from the wire goes through (core/utf8_sjis) are one
// converter: for every code page 932 character they give the same bytes and
// read them back as the same character.

std::string Hex(std::string_view bytes) {
    std::string out;
    char b[4];
    for (const unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

std::string CodeName(char32_t cp) {
    char b[12];
    std::snprintf(b, sizeof b, "U+%04X", unsigned(cp));
    return b;
}

std::string Utf8Of(char32_t cp) {
    return QString::fromUcs4(&cp, 1).toUtf8().toStdString();
}

// Every character the table defines: the single bytes (ASCII and half-width
// katakana) and every lead/trail pair with a code point.
std::vector<std::string> EveryCp932Character() {
    std::vector<std::string> all;
    for (int c = 0x00; c <= 0x7F; ++c) all.emplace_back(1, char(c));
    for (int c = 0xA1; c <= 0xDF; ++c) all.emplace_back(1, char(c));
    for (size_t lead = 0; lead < kCp932Leads; ++lead) {
        for (size_t trail = 0; trail < kCp932Trails; ++trail) {
            if (kCp932ToUnicode[lead * kCp932Trails + trail] == 0) continue;
            all.push_back({char(lead < 31 ? 0x81 + lead : 0xE0 + lead - 31),
                           char(trail < 0x3F ? 0x40 + trail : 0x41 + trail)});
        }
    }
    return all;
}

TEST(SjisCodec, KeyboardAndWireGiveTheSameBytesForEveryCp932Character) {
    const std::vector<std::string> all = EveryCp932Character();
    ASSERT_EQ(all.size(), 128u + 63u + 7724u);
    std::vector<std::string> differ;
    for (const std::string& sjis : all) {
        const QString unicode = SjisToUnicode(sjis);  // as shown, copied, edited
        const std::string utf8 = SjisToUtf8(sjis);    // as a UTF-8 peer sends it
        ASSERT_EQ(unicode.size(), 1) << Hex(sjis);
        ASSERT_EQ(unicode.toUtf8().toStdString(), utf8) << Hex(sjis);
        EXPECT_TRUE(FirstCharOutsideSjis(unicode).isEmpty()) << Hex(sjis);
        const std::string keyboard = UnicodeToSjis(unicode);
        std::string wire;
        ASSERT_EQ(Utf8ToSjis(utf8, wire), 0) << Hex(sjis);
        if (keyboard != wire)
            differ.push_back(Hex(sjis) + ": " + Hex(keyboard) + " / " + Hex(wire));
        // Both read back as the character they came from (the NEC-selected
        // and IBM duplicates fold to one code of the same character).
        EXPECT_EQ(SjisToUnicode(keyboard), unicode) << Hex(sjis);
        EXPECT_EQ(SjisToUtf8(wire), utf8) << Hex(sjis);
    }
    EXPECT_TRUE(differ.empty()) << differ.size() << " differ (keyboard / wire), first "
                                << (differ.empty() ? "" : differ.front());
}

// The invisible format characters input methods and web pages leave in text:
// they have no code, and the keyboard drops them unseen.
bool IsDefaultIgnorable(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 ||
           (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
           (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

// Every code point, typed, against the same code point from the wire: the
// same code where Shift-JIS holds it. Where it does not, the wire shows the
// geta mark and the keyboard "?" (FirstCharOutsideSjis names it first), but
// for the user-defined area, which the keyboard takes as private use, and the
// format characters it drops.
TEST(SjisCodec, EveryCodePointTypedMapsAsFromTheWire) {
    int held = 0, outside = 0;
    std::vector<std::string> differ;
    for (char32_t cp = 1; cp <= 0x10FFFF; cp = cp == 0x3FFFF ? 0xE0000 : cp + 1) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const QString typed = QString::fromUcs4(&cp, 1);
        const std::string keyboard = UnicodeToSjis(typed);
        std::string wire;
        const long geta = Utf8ToSjis(Utf8Of(cp), wire);
        if (cp >= 0xE000 && cp <= 0xE757) {  // user-defined area
            const unsigned k = unsigned(cp - 0xE000), trail = k % 188;
            EXPECT_EQ(keyboard, (std::string{char(0xF0 + k / 188),
                                             char(trail < 0x3F ? 0x40 + trail : 0x41 + trail)}))
                << CodeName(cp);
            EXPECT_EQ(SjisToUnicode(keyboard), typed) << CodeName(cp);
            EXPECT_TRUE(FirstCharOutsideSjis(typed).isEmpty()) << CodeName(cp);
        } else if (geta == 0) {
            ++held;
            if (keyboard != wire)
                differ.push_back(CodeName(cp) + ": " + Hex(keyboard) + " / " + Hex(wire));
            EXPECT_TRUE(FirstCharOutsideSjis(typed).isEmpty()) << CodeName(cp);
        } else if (IsDefaultIgnorable(cp)) {
            EXPECT_EQ(keyboard, "") << CodeName(cp);
            EXPECT_TRUE(FirstCharOutsideSjis(typed).isEmpty()) << CodeName(cp);
        } else {
            ++outside;
            EXPECT_EQ(wire, "\x81\xAC") << CodeName(cp);
            EXPECT_EQ(keyboard, "?") << CodeName(cp);
            EXPECT_EQ(FirstCharOutsideSjis(typed), typed) << CodeName(cp);
        }
    }
    EXPECT_TRUE(differ.empty()) << differ.size() << " differ (keyboard / wire), first "
                                << (differ.empty() ? "" : differ.front()) << ", last "
                                << (differ.empty() ? "" : differ.back());
    EXPECT_GT(held, 7000);
    EXPECT_GT(outside, 50000);
}

// The code points Unicode-to-CP932 tables disagree on, each with the one
// code both paths give it and the code point that code reads back as.
TEST(SjisCodec, DisputedCodePointsHaveOneMapping) {
    const struct {
        char32_t typed;
        const char* sjis;
        char32_t read;
    } cases[] = {
        {0x301C, "\x81\x60", 0xFF5E},  // WAVE DASH
        {0xFF5E, "\x81\x60", 0xFF5E},  // FULLWIDTH TILDE
        {0x2016, "\x81\x61", 0x2225},  // DOUBLE VERTICAL LINE
        {0x2225, "\x81\x61", 0x2225},  // PARALLEL TO
        {0x2212, "\x81\x7C", 0xFF0D},  // MINUS SIGN
        {0xFF0D, "\x81\x7C", 0xFF0D},  // FULLWIDTH HYPHEN-MINUS
        {0x2014, "\x81\x5C", 0x2015},  // EM DASH
        {0x2015, "\x81\x5C", 0x2015},  // HORIZONTAL BAR
        {0x00A2, "\x81\x91", 0xFFE0},  // CENT SIGN
        {0xFFE0, "\x81\x91", 0xFFE0},  // FULLWIDTH CENT SIGN
        {0x00A3, "\x81\x92", 0xFFE1},  // POUND SIGN
        {0xFFE1, "\x81\x92", 0xFFE1},  // FULLWIDTH POUND SIGN
        {0x00AC, "\x81\xCA", 0xFFE2},  // NOT SIGN
        {0xFFE2, "\x81\xCA", 0xFFE2},  // FULLWIDTH NOT SIGN
        // The broken bar is in no JIS X 0208 row: its code is the NEC-selected
        // cell, as for every IBM extension with one (not the IBM cell 0xFA55,
        // which reads as the same character).
        {0x00A6, "\xEE\xFA", 0xFFE4},  // BROKEN BAR
        {0xFFE4, "\xEE\xFA", 0xFFE4},  // FULLWIDTH BROKEN BAR
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUcs4(&c.typed, 1);
        std::string wire;
        EXPECT_EQ(Hex(UnicodeToSjis(typed)), Hex(c.sjis)) << CodeName(c.typed);
        EXPECT_EQ(Utf8ToSjis(Utf8Of(c.typed), wire), 0) << CodeName(c.typed);
        EXPECT_EQ(Hex(wire), Hex(c.sjis)) << CodeName(c.typed);
        EXPECT_EQ(SjisToUnicode(c.sjis), QString::fromUcs4(&c.read, 1)) << c.sjis;
        EXPECT_EQ(SjisToUtf8(c.sjis), Utf8Of(c.read)) << c.sjis;
    }
    // The IBM cells of the broken bar and the not sign read as the same.
    EXPECT_EQ(SjisToUnicode("\xFA\x55"), QString(QChar(0xFFE4)));
    EXPECT_EQ(SjisToUnicode("\xFA\x54"), QString(QChar(0xFFE2)));
    EXPECT_EQ(SjisToUnicode("\xEE\xF9"), QString(QChar(0xFFE2)));
}

// What the boundary does with what is not a code page 932 character.
TEST(SjisCodec, WhatShiftJisCannotHold) {
    const QString sushi = QString::fromUtf8("\xF0\x9F\x8D\xA3");
    // Written as "?", one for each code point, a lone surrogate too.
    EXPECT_EQ(UnicodeToSjis(QStringLiteral("a") + sushi + QString::fromUtf8("\xE4\xB8\x82") +
                            QStringLiteral("b")),
              "a??b");
    EXPECT_EQ(UnicodeToSjis(QString(QChar(0xD83C)) + QStringLiteral("x")), "?x");
    EXPECT_EQ(FirstCharOutsideSjis(QString::fromUtf8("a\xE3\x81\x82") + sushi + "b"), sushi);
    EXPECT_EQ(FirstCharOutsideSjis(QString(QChar(0xDC00))), QString(QChar(0xDC00)));
    EXPECT_EQ(OutsideSjisReason(sushi),
              "U+1F363 has no Shift-JIS code and would reach the others as \"?\".");
    // Invisible format characters are dropped: a variation selector after
    // a symbol, a zero-width space, a joiner.
    const QString male = QString::fromUtf8("\xE2\x99\x82\xEF\xB8\x8F\xE2\x80\x8B\xE2\x80\x8D");
    EXPECT_EQ(UnicodeToSjis(male), "\x81\x89");
    EXPECT_TRUE(FirstCharOutsideSjis(male).isEmpty());
    // The geta mark typed is the geta mark.
    EXPECT_EQ(UnicodeToSjis(QString(QChar(0x3013))), "\x81\xAC");
}

TEST(SjisCodec, EveryByteIsOneCharacterOrPartOfOne) {
    // A lead byte with no trail, at the end or before a line end, and the
    // bytes no character starts with read as U+FFFD.
    EXPECT_EQ(SjisToUnicode("a\x82"), QString::fromUtf8("a\xEF\xBF\xBD"));
    EXPECT_EQ(SjisToUnicode("\x82\r\n"), QString::fromUtf8("\xEF\xBF\xBD\r\n"));
    EXPECT_EQ(SjisToUnicode("\x80\xA0\xFD\xFE\xFF"), QString(5, QChar(0xFFFD)));
    // Control codes are themselves (the old codec took 0x1A, 0x1C and 0x7F
    // for one another).
    for (int c = 0; c < 0x80; ++c) {
        const std::string one(1, char(c));
        EXPECT_EQ(SjisToUnicode(one), QString(QChar(c))) << c;
        EXPECT_EQ(UnicodeToSjis(QString(QChar(c))), one) << c;
    }
    EXPECT_TRUE(SjisToUnicode("").isEmpty());
    EXPECT_EQ(UnicodeToSjis(QString()), "");
}

// The user-defined area is private use, there and back, as code page 932
// has it: such a character in a profile or a log survives an edit.
TEST(SjisCodec, UserDefinedAreaIsPrivateUse) {
    const QChar units[] = {QChar(0xE000), QChar(0xE03E), QChar(0xE03F), QChar(0xE757)};
    const QString privateUse(units, 4);
    EXPECT_EQ(SjisToUnicode("\xF0\x40\xF0\x7E\xF0\x80\xF9\xFC"), privateUse);
    EXPECT_EQ(UnicodeToSjis(privateUse), "\xF0\x40\xF0\x7E\xF0\x80\xF9\xFC");
    EXPECT_EQ(UnicodeToSjis(QString(QChar(0xE758))), "?");
}

}  // namespace
