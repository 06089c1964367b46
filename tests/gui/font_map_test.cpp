#include <QFontInfo>

#include <gtest/gtest.h>

#include "ui/font_map.h"

namespace {

TEST(FontMap, StoredAttributesBecomeQtFonts) {
    FontAttributes a;
    a.height = -16;
    a.weight = 700;
    a.italic = 1;
    QFont f = ToQFont(a);
    EXPECT_EQ(f.pixelSize(), 16);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.italic());
    // No face: a Japanese family comes first, and one is installed.
    EXPECT_EQ(f.families().value(0), "IPAGothic");
    EXPECT_TRUE(QFontInfo(f).family().contains("IPA")) << QFontInfo(f).family().toStdString();

    a.faceName = "\x82\x6c\x82\x72 Gothic";  // "ＭＳ Gothic" in Shift-JIS
    f = ToQFont(a);
    EXPECT_EQ(f.families().value(0), QString::fromUtf8("ＭＳ Gothic"));
    EXPECT_EQ(f.families().value(1), "IPAGothic");  // when that face is missing
}

TEST(FontMap, ColoursAreBlueGreenRedValues) {
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(0x800000), QColor(0, 0, 128));
    EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412u);
}

}  // namespace
