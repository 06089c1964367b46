// The conversation in its Qt windows, on the fakes: lines arrive decoded,
// typed Japanese leaves as JIS, an own JOIN opens a channel window.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "core_rig.h"
#include "frames/frame.h"
#include "settings/font_set.h"
#include "ui/frame_widget.h"

namespace {

// The fonts the windows draw with; they outlive the core and its windows.
struct WidgetFonts {
    FontSet fonts;
};

class FrameWidgetTest : public ::testing::Test, protected WidgetFonts, protected CoreRig {
  protected:
    FrameWidgetTest() : CoreRig({.programFolder = ""}) {
        fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
        Start(std::make_unique<QtWindowMaker>(&fonts)).SetCore(core.get());
    }

    FrameWidget& MainWidget() { return static_cast<FrameWidget&>(core->mainFrame().window()); }

    void ConnectAndRegister() {
        core->session().ConnectCommand();
        Welcome();
        clock.Advance(5000);
        socket->sent.clear();
    }

    // Types text as an input method commits it (keyClicks cannot carry text
    // outside Latin-1), then presses Return.
    static void Type(QLineEdit* input, const QString& text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(input, &commit);
        QTest::keyClick(input, Qt::Key_Return);
    }

    static QString Shown(FrameWidget& w) {
        w.FlushLines();
        return w.view()->toPlainText();
    }
};

TEST_F(FrameWidgetTest, MainWindowShowsServerLinesAndRunsTypedCommands) {
    ConnectAndRegister();
    EXPECT_TRUE(Shown(MainWidget()).contains("Welcome"));
    // In the main window every typed line is a command.
    Type(MainWidget().input(), "JOIN #seltra");
    clock.Advance(2000);
    EXPECT_EQ(socket->sent, "JOIN #seltra\r\n");
    EXPECT_TRUE(MainWidget().input()->text().isEmpty());
}

TEST_F(FrameWidgetTest, OwnJoinOpensAChannelWindowThatTalksJapanese) {
    ConnectAndRegister();
    Receive(":taro!t@h JOIN :#seltra\r\n");
    CFrame* chan = core->frames().FindRegistered("#seltra");
    ASSERT_NE(chan, nullptr);
    auto& widget = static_cast<FrameWidget&>(chan->window());
    EXPECT_TRUE(widget.isVisible());
    EXPECT_TRUE(widget.windowTitle().contains("#seltra"));

    Receive(":hanako!h@host PRIVMSG #seltra :\x1b$BF|K\\8l\x1b(B!\r\n");
    EXPECT_TRUE(Shown(widget).contains(QString::fromUtf8("日本語!")));

    Type(widget.input(),
         QString::fromUtf8("こんにちは〜"));  // the wave dash of Linux input methods
    clock.Advance(10000);                     // after the channel's own MODE and WHO
    EXPECT_NE(socket->sent.find("PRIVMSG #seltra :\x1b$B$3$s$K$A$O!A\x1b(B\r\n"), std::string::npos)
        << socket->sent;
    // Echoed as code page 932 has it: the full-width tilde.
    EXPECT_TRUE(Shown(widget).contains(QString::fromUtf8("こんにちは\uFF5E")));
}

TEST_F(FrameWidgetTest, TypedCommandWhileNotConnectedStaysInTheInput) {
    Receive("");
    auto& main = MainWidget();
    Type(main.input(), "/JOIN #nowhere");
    EXPECT_TRUE(socket->sent.empty());
    // A slash command waits for a connection: the text stays.
    EXPECT_EQ(main.input()->text(), "/JOIN #nowhere");
}

TEST_F(FrameWidgetTest, LineKindsAreDrawnInTheirColours) {
    auto& main = MainWidget();
    settings.Messages.Time = 0;  // the time stamp has a colour of its own
    core->mainFrame().PrintLine({}, "Cannot write file: x", LineKind::kError, true);
    core->mainFrame().PrintLine({}, "notice", LineKind::kNotice, true);
    main.FlushLines();
    QTextBlock block = main.view()->document()->firstBlock();
    while (block.isValid() && !block.text().contains("Cannot write")) block = block.next();
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(block.next().begin().fragment().charFormat().foreground().color(), QColor(0, 128, 0));
}

}  // namespace

namespace {

TEST_F(FrameWidgetTest, ClosingAChannelWindowPartsAndDropsTheFrame) {
    ConnectAndRegister();
    Receive(":taro!t@h JOIN :#seltra\r\n");
    CFrame* chan = core->frames().FindRegistered("#seltra");
    ASSERT_NE(chan, nullptr);
    clock.Advance(10000);
    socket->sent.clear();
    static_cast<FrameWidget&>(chan->window()).close();
    clock.Advance(2000);
    EXPECT_NE(socket->sent.find("PART #seltra"), std::string::npos) << socket->sent;
    // The frame, and with it the window, goes once the close event is over.
    QCoreApplication::processEvents();
    EXPECT_EQ(core->frames().FindRegistered("#seltra"), nullptr);
    // The server's echo of the PART lands in the main window, not in a
    // frame that is gone.
    Receive(":taro!t@h PART #seltra\r\n");
    QCoreApplication::processEvents();
}

}  // namespace
