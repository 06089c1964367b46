// A frame's lines as its Qt window draws them: keyword marks from
// keyword.txt stand out, bold and reverse runs are drawn so, and every
// attribute lands on its own characters although the Shift-JIS offsets of
// the model are not those of the Unicode text.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include "core_rig.h"
#include "frames/frame.h"
#include "settings/font_set.h"
#include "ui/font_map.h"
#include "ui/frame_widget.h"

namespace {

// The fonts the windows draw with; they outlive the core and its windows.
struct ViewFonts {
    FontSet fonts;
};

class MessageViewTest : public ::testing::Test, protected ViewFonts, protected CoreRig {
  protected:
    MessageViewTest() : CoreRig({.serverAddress = false}) {
        settings.Messages.Time = 0;
        settings.Messages.NickFormat = "<%s> ";
        files.files["/seltra/keyword.txt"] = "\x93\xfa\x96\x7b\r\n";  // 日本
        fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
        Start(std::make_unique<QtWindowMaker>(&fonts), ClientPlatform{&files, {}})
            .SetCore(core.get());
    }

    FrameWidget& Main() { return static_cast<FrameWidget&>(core->mainFrame().window()); }

    // The last block of the view, once the pending lines are drawn.
    QTextBlock LastBlock() {
        Main().FlushLines();
        return Main().view()->document()->lastBlock();
    }
    // The format of the character at offset in block.
    static QTextCharFormat FormatAt(const QTextBlock& block, int offset) {
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + offset + 1);
        return cursor.charFormat();
    }
    QColor Colour(FontKind kind) const { return ToQColor(fonts[kind].colour); }
};

TEST_F(MessageViewTest, KeywordIsHighlightedAndBoldIsBold) {
    ASSERT_NE(Colour(FontKind::kKeyword), Colour(FontKind::kMessage));
    // Two kanji before the bold run put every Unicode position two before
    // its byte offset.
    core->mainFrame().ShowMessage("hanako",
                                  "\x8a\xbf\x8e\x9a \x02"
                                  "bold\x02 \x93\xfa\x96\x7b\x8c\xea end");
    const QTextBlock block = LastBlock();
    const QString expected = QString::fromUtf8("<hanako> 漢字 bold 日本語 end");
    ASSERT_EQ(block.text(), expected);

    const int nick = expected.indexOf("hanako");
    const int bold = expected.indexOf("bold");
    const int keyword = expected.indexOf(QString::fromUtf8("日本"));
    const int after = expected.indexOf(QString::fromUtf8("語"));
    EXPECT_EQ(FormatAt(block, nick).foreground().color(), Colour(FontKind::kNick));

    EXPECT_EQ(FormatAt(block, bold).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(block, bold + 3).fontWeight(), QFont::Bold);
    EXPECT_NE(FormatAt(block, bold - 1).fontWeight(), QFont::Bold);
    EXPECT_NE(FormatAt(block, bold + 4).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(block, bold).foreground().color(), Colour(FontKind::kMessage));

    EXPECT_EQ(FormatAt(block, keyword).foreground().color(), Colour(FontKind::kKeyword));
    EXPECT_EQ(FormatAt(block, keyword + 1).foreground().color(), Colour(FontKind::kKeyword));
    EXPECT_EQ(FormatAt(block, after).foreground().color(), Colour(FontKind::kMessage));
    EXPECT_EQ(FormatAt(block, keyword - 1).foreground().color(), Colour(FontKind::kMessage));
}

TEST_F(MessageViewTest, UnderlineReverseAndWholeLineKeyword) {
    settings.Keyword.WholeLine = 1;
    core->mainFrame().ShowMessage("hanako",
                                  "see http://example.jp/ \x16rev\x16 \x93\xfa\x96\x7b plain");
    const QTextBlock block = LastBlock();
    const QString text = block.text();
    const int address = text.indexOf("http");
    const int reverse = text.indexOf("rev");
    const int plain = text.indexOf("plain");
    EXPECT_TRUE(FormatAt(block, address).fontUnderline());
    EXPECT_FALSE(FormatAt(block, address - 1).fontUnderline());
    // Reverse video: the back colour on the text's colour, which on a
    // keyword line is the keyword's.
    EXPECT_EQ(FormatAt(block, reverse).foreground().color(), ToQColor(fonts.back));
    EXPECT_EQ(FormatAt(block, reverse).background().color(), Colour(FontKind::kKeyword));
    EXPECT_EQ(FormatAt(block, plain).foreground().color(), Colour(FontKind::kKeyword));
    EXPECT_EQ(FormatAt(block, 1).foreground().color(), Colour(FontKind::kNick));

    // No keyword: the line keeps its own colours.
    core->mainFrame().ShowMessage("hanako", "plain");
    EXPECT_EQ(FormatAt(LastBlock(), 10).foreground().color(), Colour(FontKind::kMessage));
}

}  // namespace
