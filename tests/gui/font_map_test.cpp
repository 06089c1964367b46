#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "fake_stores.h"
#include "irc/basic_session.h"
#include "ui/font_map.h"
#include "ui/main_window.h"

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

TEST(FontMap, WindowDrawsLineKindsInTheirColours) {
    ManualClock clock;
    FakeResolver resolver;
    CServerSock sock(clock, clock, resolver, std::make_unique<ScriptedSocket>());
    struct NoView : SessionView {
        void ShowLine(int, std::string_view) override {}
        void SetStatus(std::string_view) override {}
        void ConnectionChanged(bool) override {}
    } none;
    BasicSession session(sock, none);
    MainWindow window(session);
    MemoryProfile profile;
    FontSet fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
    fonts.back = 0xE0FFFF;
    window.ApplyFonts(fonts);
    window.ShowLine(LineKind::kError, "Cannot write file: x");
    window.ShowLine(LineKind::kNotice, "notice");
    window.FlushLines();
    const QTextBlock error = window.view()->document()->firstBlock();
    EXPECT_EQ(error.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(error.next().begin().fragment().charFormat().foreground().color(), QColor(0, 128, 0));
    EXPECT_EQ(window.view()->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
}

}  // namespace
