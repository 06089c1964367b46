// The conversation in its Qt windows, on the fakes: lines arrive decoded and
// in view, typed Japanese leaves as JIS, an own JOIN opens a channel window
// with its nick list, the menus and the nick list's commands send their
// lines, paste asks first, and placement is kept.
#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/command_table.h"
#include "core_rig.h"
#include "frames/frame.h"
#include "frames/frame_chan.h"
#include "frames/text_view.h"
#include "frames/window_placement.h"
#include "platform/qt/sjis_codec.h"
#include "settings/font_set.h"
#include "ui/channel_list_window.h"
#include "ui/find_bar.h"
#include "ui/frame_widget.h"
#include "ui/input_bar.h"
#include "ui/message_view.h"
#include "ui/nick_list_view.h"
#include "ui/prompts.h"
#include "ui/qt_desktop.h"
#include "widget_fixtures.h"

namespace {

class FrameWidgetTest : public ::testing::Test, protected WidgetFonts, protected CoreRig {
  protected:
    FrameWidgetTest() : CoreRig({.programFolder = ""}) {
        PrepareWindows(*this);
        desktop = &StartDesktop([this](ClientCore& core) {
            return std::make_unique<QtDesktop>(core, &fonts, &profile);
        });
    }

    QtDesktop* desktop = nullptr;

    FrameWidget& MainWidget() { return Widget(core->mainFrame()); }
    static FrameWidget& Widget(CFrame& frame) { return static_cast<FrameWidget&>(frame.window()); }

    void ConnectAndRegister() {
        core->session().ConnectCommand();
        Welcome();
        clock.Advance(5000);
        socket->sent.clear();
    }
    FrameChan& Join() {
        Receive(":taro!t@h JOIN :#seltra\r\n");
        auto* chan = static_cast<FrameChan*>(core->frames().FindRegistered("#seltra"));
        EXPECT_NE(chan, nullptr);
        clock.Advance(10000);  // the channel's own WHO and MODE go out
        socket->sent.clear();
        return *chan;
    }

    // Types text as an input method commits it (keyClicks cannot carry text
    // outside Latin-1), then presses Return.
    static void Type(InputBar* input, const QString& text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(input, &commit);
        QTest::keyClick(input, Qt::Key_Return);
    }

    // The texts of the lines the window's view shows now.
    static QStringList Shown(FrameWidget& w) {
        QStringList out;
        CTextView& view = w.view()->textView();
        for (size_t i = view.topLine(); i < view.endLine(); ++i)
            out << SjisToUnicode(w.frame().text().line(i).text());
        return out;
    }
    static bool Shows(FrameWidget& w, const QString& part) {
        for (const QString& line : Shown(w))
            if (line.contains(part)) return true;
        return false;
    }
    std::string Sent() {
        clock.Advance(20000);
        std::string sent = socket->sent;
        socket->sent.clear();
        return sent;
    }
};

TEST_F(FrameWidgetTest, MainWindowShowsServerLinesAndRunsTypedCommands) {
    ConnectAndRegister();
    EXPECT_TRUE(Shows(MainWidget(), "Welcome"));
    // In the main window every typed line is a command.
    Type(MainWidget().input(), "JOIN #seltra");
    EXPECT_EQ(Sent(), "JOIN #seltra\r\n");
    EXPECT_TRUE(MainWidget().input()->text().isEmpty());
}

TEST_F(FrameWidgetTest, ChannelWindowTalksJapaneseBothWays) {
    ConnectAndRegister();
    FrameWidget& widget = Widget(Join());
    EXPECT_TRUE(widget.isVisible());
    EXPECT_TRUE(widget.windowTitle().contains("#seltra"));
    ASSERT_NE(widget.nickList(), nullptr);

    Receive(":hanako!h@host PRIVMSG #seltra :\x1b$BF|K\\8l\x1b(B!\r\n");
    EXPECT_TRUE(Shows(widget, QString::fromUtf8("日本語!")));

    Type(widget.input(),
         QString::fromUtf8("こんにちは〜"));  // the wave dash of Linux input methods
    EXPECT_NE(Sent().find("PRIVMSG #seltra :\x1b$B$3$s$K$A$O!A\x1b(B\r\n"), std::string::npos);
    // Echoed as code page 932 has it: the full-width tilde.
    EXPECT_TRUE(Shows(widget, QString::fromUtf8("こんにちは\uFF5E")));
    EXPECT_TRUE(widget.input()->text().isEmpty());
}

// The Sending code menu's radio items choose the channel's code; a
// typed line then leaves in it, while the view shows the same text.
// /topic in a channel window: the window's topic, unless the first word
// names a channel, this one or another.
TEST_F(FrameWidgetTest, TopicInAChannelWindowTakesAChannelNameFirst) {
    ConnectAndRegister();
    FrameWidget& chan = Widget(Join());
    Type(chan.input(), "/topic plain words");
    EXPECT_EQ(Sent(), "TOPIC #seltra :plain words\r\n");
    Type(chan.input(), "/topic #Seltra named here");
    EXPECT_EQ(Sent(), "TOPIC #seltra :named here\r\n");
    Type(chan.input(), "/topic #other elsewhere");
    EXPECT_EQ(Sent(), "TOPIC #other :elsewhere\r\n");
}

TEST_F(FrameWidgetTest, TheSendingCodeMenuChoosesTheChannelsCode) {
    ConnectAndRegister();
    FrameWidget& widget = Widget(Join());
    QMenu* codes = nullptr;
    for (QAction* action : widget.menuBar()->actions())
        if (action->text() == "Sendin&g code") codes = action->menu();
    ASSERT_NE(codes, nullptr);
    emit codes->aboutToShow();
    const QList<QAction*> items = codes->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[2]->isChecked());  // Automatic, a new profile's code
    ASSERT_NE(items[1]->actionGroup(), nullptr);
    EXPECT_TRUE(items[1]->actionGroup()->isExclusive());
    items[1]->trigger();
    emit codes->aboutToShow();
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_FALSE(items[2]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    Type(widget.input(), QString::fromUtf8("日本語①"));
    EXPECT_NE(Sent().find("PRIVMSG #seltra :\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE2\x91\xA0\r\n"),
              std::string::npos);
    EXPECT_TRUE(Shows(widget, QString::fromUtf8("日本語①")));
    // An emoji has no Shift-JIS code: in UTF-8 it goes as written and is
    // shown as the geta mark...
    Type(widget.input(), QString::fromUtf8("寿司🍣"));
    EXPECT_EQ(Sent(), "PRIVMSG #seltra :\xE5\xAF\xBF\xE5\x8F\xB8\xF0\x9F\x8D\xA3\r\n");
    EXPECT_TRUE(Shows(widget, QString::fromUtf8("寿司〓")));
    EXPECT_TRUE(widget.input()->text().isEmpty());
    // The history gives it back as written.
    QTest::keyClick(widget.input(), Qt::Key_Up);
    EXPECT_EQ(widget.input()->text(), QString::fromUtf8("寿司🍣"));
    widget.input()->clear();
    // ...in JIS the line is kept and the user told, instead of "?" going out.
    items[0]->trigger();
    Type(widget.input(), QString::fromUtf8("寿司🍣"));
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(widget.input()->text(), QString::fromUtf8("寿司🍣"));
    EXPECT_TRUE(Shows(widget, "U+1F363"));
    widget.input()->clear();
    // Someone else's UTF-8 reads the same as their JIS.
    Receive(":hanako!h@host PRIVMSG #seltra :\xE5\xAF\xBF\xE5\x8F\xB8\r\n");
    EXPECT_TRUE(Shows(widget, QString::fromUtf8("寿司")));
}

// A private message from somebody new opens a talk window that leaves the
// keyboard where the user is typing; the user's own /talk takes it. (The
// offscreen platform activates every window it shows, so the window's own
// choice is what is checked.)
TEST_F(FrameWidgetTest, ATalkWindowOpenedByAMessageDoesNotTakeTheKeyboard) {
    ConnectAndRegister();
    FrameWidget& channel = Widget(Join());
    channel.activateWindow();
    QApplication::processEvents();
    ASSERT_NE(QApplication::activeWindow(), nullptr);

    Receive(":hanako!h@host PRIVMSG taro :hello\r\n");
    CFrame* talk = core->frames().FindFrame("hanako");
    ASSERT_NE(talk, nullptr);
    EXPECT_TRUE(Widget(*talk).isVisible());
    EXPECT_TRUE(Widget(*talk).openedQuietly());
    EXPECT_FALSE(Widget(*talk).testAttribute(Qt::WA_ShowWithoutActivating));

    Type(channel.input(), "/talk jiro");
    CFrame* mine = core->frames().FindFrame("jiro");
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(Widget(*mine).openedQuietly());
}

TEST_F(FrameWidgetTest, ACompositionInProgressIsNeverSent) {
    ConnectAndRegister();
    FrameWidget& widget = Widget(Join());
    QInputMethodEvent preedit(QString::fromUtf8("にほん"), {});
    QApplication::sendEvent(widget.input(), &preedit);
    QTest::keyClick(widget.input(), Qt::Key_Return);
    EXPECT_EQ(Sent(), "");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("日本"));
    QApplication::sendEvent(widget.input(), &commit);
    QTest::keyClick(widget.input(), Qt::Key_Return);
    EXPECT_NE(Sent().find("PRIVMSG #seltra :\x1b$BF|K\\\x1b(B\r\n"), std::string::npos);
}

TEST_F(FrameWidgetTest, TypedCommandWhileNotConnectedStaysInTheInput) {
    auto& main = MainWidget();
    Type(main.input(), "/JOIN #nowhere");
    EXPECT_TRUE(socket->sent.empty());
    EXPECT_EQ(main.input()->text(), "/JOIN #nowhere");
}

TEST_F(FrameWidgetTest, PasteOfSeveralLinesAsksFirst) {
    ConnectAndRegister();
    FrameWidget& widget = Widget(Join());
    QGuiApplication::clipboard()->setText("one\ntwo\n");
    // Answered by whoever is asked: the box the window opens.
    auto answer = [](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [button] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(button)->click();
        });
    };
    answer(QMessageBox::No);
    EXPECT_TRUE(widget.RunCommand(Cmd::kPaste));
    EXPECT_EQ(Sent(), "");
    answer(QMessageBox::Yes);
    EXPECT_TRUE(widget.RunCommand(Cmd::kPaste));
    EXPECT_EQ(Sent(), "PRIVMSG #seltra :one\r\nPRIVMSG #seltra :two\r\n");
    // Without ConfirmPaste nothing is asked; one line goes into the input.
    settings.Options.ConfirmPaste = 0;
    EXPECT_TRUE(widget.RunCommand(Cmd::kPaste));
    EXPECT_EQ(Sent(), "PRIVMSG #seltra :one\r\nPRIVMSG #seltra :two\r\n");
    QGuiApplication::clipboard()->setText("single");
    EXPECT_TRUE(widget.RunCommand(Cmd::kPaste));
    EXPECT_EQ(widget.input()->text(), "single");
    EXPECT_EQ(Sent(), "");
    // A character Shift-JIS cannot hold reaches the input bar as it is.
    widget.input()->clear();
    QGuiApplication::clipboard()->setText(QString::fromUtf8("寿司🍣"));
    EXPECT_TRUE(widget.RunCommand(Cmd::kPaste));
    EXPECT_EQ(widget.input()->text(), QString::fromUtf8("寿司🍣"));
}

TEST_F(FrameWidgetTest, TheNickListFollowsTheChannelAndItsMenuSendsLines) {
    ConnectAndRegister();
    FrameChan& chan = Join();
    FrameWidget& widget = Widget(chan);
    NickListView& list = *widget.nickList();
    Receive(
        ":irc.test 352 taro #seltra t h irc.test taro H@ :0 Taro\r\n"
        ":irc.test 352 taro #seltra b b.example irc.test bob H :0 Bob\r\n"
        ":irc.test 315 taro #seltra :End of WHO list\r\n"
        ":ann!a@a.example JOIN :#seltra\r\n");
    EXPECT_EQ(list.model()->rowCount(), 3);
    Receive(":bob!b@b.example NICK :robert\r\n:ann!a@a.example PART #seltra :bye\r\n");
    EXPECT_EQ(list.model()->rowCount(), 2);
    EXPECT_TRUE(chan.nickList().ContainsNick("robert"));

    // Select robert and give him op through the nick list's menu command.
    const auto row = chan.nickList().RowOf("robert");
    ASSERT_TRUE(row.has_value());
    list.selectionModel()->select(list.model()->index(int(*row), 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(list.SelectedNicks(), std::vector<std::string>{"robert"});
    EXPECT_TRUE(widget.RunCommand(Cmd::kGiveOp));
    EXPECT_TRUE(widget.RunCommand(Cmd::kKick));
    EXPECT_EQ(Sent(), "MODE #seltra +o robert\r\nKICK #seltra robert\r\n");
}

// A click on a nick leaves the keyboard in the list; what the user types next
// is words for the input line, never the list's menu and its Kick.
// Tab after the start of a member's nick completes it, the last speaker
// first; again cycles; elsewhere Tab moves between the input and the list.
TEST_F(FrameWidgetTest, TabCompletesTheNicksOfTheChannel) {
    ConnectAndRegister();
    FrameChan& chan = Join();
    FrameWidget& widget = Widget(chan);
    widget.show();
    QApplication::setActiveWindow(&widget);
    Receive(
        ":irc.test 352 taro #seltra t h irc.test taro H@ :0 Taro\r\n"
        ":irc.test 352 taro #seltra b b.example irc.test bob H :0 Bob\r\n"
        ":irc.test 352 taro #seltra b b.example irc.test bea H :0 Bea\r\n"
        ":irc.test 352 taro #seltra c c.example irc.test carol H :0 Carol\r\n"
        ":irc.test 315 taro #seltra :End of WHO list\r\n"
        ":bea!b@b.example PRIVMSG #seltra :hi\r\n");
    InputBar& input = *widget.input();
    input.setFocus();
    const auto tab = [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
    QTest::keyClicks(&input, "b");
    tab();
    EXPECT_EQ(input.text(), "bea: ");
    tab();
    EXPECT_EQ(input.text(), "bob: ");
    tab();
    EXPECT_EQ(input.text(), "bea: ");
    QTest::keyClick(&input, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(input.text(), "bob: ");
    QTest::keyClicks(&input, "hello CA");
    tab();
    EXPECT_EQ(input.text(), "bob: hello carol ");
    EXPECT_EQ(input.cursorPosition(), input.text().size());
    tab();  // the one nick that fits, again
    EXPECT_EQ(input.text(), "bob: hello carol ");
    EXPECT_TRUE(input.hasFocus());
    // After a space, or a word no member's nick begins with: the focus move.
    QTest::keyClicks(&input, "x ");
    tab();
    EXPECT_TRUE(widget.nickList()->hasFocus());
    tab();
    EXPECT_TRUE(input.hasFocus());
    QTest::keyClicks(&input, "zz");
    tab();
    EXPECT_TRUE(widget.nickList()->hasFocus());
    EXPECT_EQ(input.text(), "bob: hello carol x zz");
}

// Ctrl+F: the find bar; a search starts at the newest line, Enter goes
// back through the hits, each drawn marked; Esc gives the keyboard back.
TEST_F(FrameWidgetTest, TheFindBarGoesThroughTheHitsAndMarksThem) {
    ConnectAndRegister();
    FrameChan& chan = Join();
    FrameWidget& widget = Widget(chan);
    widget.resize(500, 300);
    widget.show();
    QApplication::setActiveWindow(&widget);
    Receive(":bea!b@b.example PRIVMSG #seltra :an apple a day\r\n");
    for (int i = 0; i < 60; ++i) Receive(":bob!b@b.example PRIVMSG #seltra :filler\r\n");
    Receive(":bea!b@b.example PRIVMSG #seltra :APPLE pie\r\n");
    const size_t first = chan.text().size() - 62, last = chan.text().size() - 1;
    MessageView& view = *widget.view();
    widget.input()->setFocus();
    QTest::keyClick(widget.input(), Qt::Key_F, Qt::ControlModifier);
    FindBar& bar = *widget.findBar();
    ASSERT_TRUE(bar.isVisible());
    ASSERT_TRUE(bar.field()->hasFocus());
    QTest::keyClicks(bar.field(), "apple");
    ASSERT_TRUE(view.currentHit().has_value());
    EXPECT_EQ(view.currentHit()->start.line, last);
    // The hit is drawn marked, in the current hit's colour.
    QCoreApplication::processEvents();
    const QImage shot = view.viewport()->grab().toImage();
    bool marked = false;
    for (int y = 0; y < shot.height() && !marked; ++y)
        for (int x = 0; x < shot.width() && !marked; ++x)
            marked = shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).blue() < 120 &&
                     shot.pixelColor(x, y).green() > 100;
    EXPECT_TRUE(marked);

    QTest::keyClick(bar.field(), Qt::Key_Return);
    EXPECT_EQ(view.currentHit()->start.line, first);
    EXPECT_LE(view.textView().topLine(), first);  // scrolled back to it
    QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view.currentHit()->start.line, last);
    bar.matchCase()->setChecked(true);
    EXPECT_EQ(view.currentHit()->start.line, first);
    QTest::keyClicks(bar.field(), "s");
    EXPECT_FALSE(view.currentHit().has_value());
    EXPECT_EQ(bar.findChild<QLabel*>("findStatus")->text(), "Not found");
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(widget.input()->hasFocus());
    EXPECT_EQ(Sent().find("apple"), std::string::npos);
}

TEST_F(FrameWidgetTest, KeysTypedInTheNickListGoToTheInputLine) {
    ConnectAndRegister();
    FrameChan& chan = Join();
    FrameWidget& widget = Widget(chan);
    widget.show();
    QApplication::setActiveWindow(&widget);
    NickListView& list = *widget.nickList();
    Receive(
        ":irc.test 352 taro #seltra t h irc.test taro H@ :0 Taro\r\n"
        ":irc.test 352 taro #seltra b b.example irc.test bob H :0 Bob\r\n"
        ":irc.test 315 taro #seltra :End of WHO list\r\n");
    clock.Advance(10000);
    socket->sent.clear();
    const int row = int(*chan.nickList().RowOf("bob"));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualRect(list.model()->index(row, 0)).center());
    list.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(list.hasFocus());
    QTest::keyClick(&list, Qt::Key_Space);
    QTest::keyClicks(&list, "kick");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K);
    EXPECT_EQ(widget.input()->text(), " kickk");
    EXPECT_TRUE(widget.input()->hasFocus());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(Sent(), "");

    // Reached by Tab, Enter and Space are the list's again.
    widget.input()->clear();
    static_cast<ChanPanes&>(widget).FocusNickList();
    list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                           QItemSelectionModel::NoUpdate);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(widget.input()->text(), "bob: ");
    EXPECT_EQ(Sent(), "");
}

// The commands act on what the user clicked in the list, and a refill of
// the list (a click on a member known only from JOIN starts one) keeps the
// choice, highlighted where the members land.
TEST_F(FrameWidgetTest, NickCommandsActOnTheMembersClickedInTheList) {
    ConnectAndRegister();
    FrameChan& chan = Join();
    FrameWidget& widget = Widget(chan);
    NickListView& list = *widget.nickList();
    Receive(
        ":irc.test 352 taro #seltra t h irc.test taro H@ :0 Taro\r\n"
        ":irc.test 352 taro #seltra b b.example irc.test bob H :0 Bob\r\n"
        ":irc.test 352 taro #seltra a a.example irc.test ann H :0 Ann\r\n"
        ":irc.test 315 taro #seltra :End of WHO list\r\n");
    QWidget* port = list.viewport();
    const auto rowPoint = [&](std::string_view nick) {
        const int row = int(*chan.nickList().RowOf(nick));
        return list.visualRect(list.model()->index(row, 0)).center();
    };
    using Nicks = std::vector<std::string>;
    const auto highlighted = [&] {
        std::vector<int> rows;
        for (const QModelIndex& index : list.selectionModel()->selectedRows(0))
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        Nicks nicks;
        for (int row : rows) nicks.push_back(chan.nickList().EntryAt(size_t(row))->nick);
        return nicks;
    };

    EXPECT_FALSE(widget.RunCommand(Cmd::kKick));  // nobody chosen yet
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, rowPoint("bob"));
    QTest::mouseClick(port, Qt::LeftButton, Qt::ControlModifier, rowPoint("ann"));
    EXPECT_EQ(chan.SelectedNicks(), (Nicks{"ann", "bob"}));
    EXPECT_TRUE(widget.RunCommand(Cmd::kGiveOp));
    EXPECT_EQ(Sent(), "MODE #seltra +oo ann bob\r\n");
    // The chosen member changes nick: the command follows him.
    Receive(":bob!b@b.example NICK :robert\r\n");
    EXPECT_TRUE(widget.RunCommand(Cmd::kKick));
    EXPECT_EQ(Sent(), "KICK #seltra ann\r\nKICK #seltra robert\r\n");

    // A newcomer is known from his JOIN only: clicking him asks WHO again,
    // and the list stays as it is meanwhile.
    Receive(":ken!k@k.example JOIN :#seltra\r\n");
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, rowPoint("ken"));
    EXPECT_EQ(Sent(), "WHO #seltra\r\n");
    EXPECT_EQ(highlighted(), (Nicks{"ken"}));
    Receive(
        ":irc.test 352 taro #seltra k k.example irc.test ken H :0 Ken\r\n"
        ":irc.test 352 taro #seltra t h irc.test taro H@ :0 Taro\r\n"
        ":irc.test 352 taro #seltra b b.example irc.test robert H :0 Bob\r\n"
        ":irc.test 315 taro #seltra :End of WHO list\r\n");
    EXPECT_EQ(list.model()->rowCount(), 4);  // ann too: WHO adds, it never takes away
    EXPECT_EQ(highlighted(), (Nicks{"ken"}));
    EXPECT_EQ(chan.SelectedNicks(), (Nicks{"ken"}));
    EXPECT_TRUE(widget.RunCommand(Cmd::kNickVersion));
    EXPECT_EQ(Sent(), "PRIVMSG ken :\x01VERSION\x01\r\n");

    // The Refresh command the same way, with the rows in a new order.
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, rowPoint("robert"));
    EXPECT_TRUE(widget.RunCommand(Cmd::kRefresh));
    Receive(
        ":irc.test 352 taro #seltra b b.example irc.test robert H :0 Bob\r\n"
        ":irc.test 352 taro #seltra k k.example irc.test ken H :0 Ken\r\n"
        ":irc.test 352 taro #seltra t h irc.test taro H@ :0 Taro\r\n"
        ":irc.test 315 taro #seltra :End of WHO list\r\n");
    EXPECT_EQ(Sent(), "NAMES #seltra\r\nWHO #seltra\r\n");
    EXPECT_EQ(chan.nickList().RowOf("robert"), 2u);
    EXPECT_EQ(highlighted(), (Nicks{"robert"}));
    EXPECT_TRUE(widget.RunCommand(Cmd::kStripOp));
    EXPECT_EQ(Sent(), "MODE #seltra -o robert\r\n");
}

TEST_F(FrameWidgetTest, EveryMenuCommandIsThereAndGreyedByTheTable) {
    FrameWidget& main = MainWidget();
    QStringList titles;
    for (QAction* action : main.menuBar()->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Se&rver", "&Command", "&View", "Wind&ow", "Hel&p"}));
    QMenu* server = main.menuBar()->actions().front()->menu();
    ASSERT_NE(server, nullptr);
    emit server->aboutToShow();
    for (QAction* action : server->actions()) {
        const int id = action->data().toInt();
        if (id == Cmd::kConnect) {
            EXPECT_TRUE(action->isEnabled());
            EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+A"));
        }
        if (id == Cmd::kDisconnect) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
}

TEST_F(FrameWidgetTest, ClosingAChannelWindowPartsDropsTheFrameAndKeepsItsPlace) {
    ConnectAndRegister();
    FrameChan& chan = Join();
    FrameWidget& widget = Widget(chan);
    // With nothing kept, the main window opens centred and the channel's
    // at the same size: 60% of the screen's work area either way.
    const QRect work = MainWidget().screen()->availableGeometry();
    const QSize fit(work.width() * 3 / 5, work.height() * 3 / 5);
    EXPECT_EQ(MainWidget().size(), fit);
    EXPECT_LE(std::abs(MainWidget().geometry().center().x() - work.center().x()), 2);
    EXPECT_LE(std::abs(MainWidget().geometry().center().y() - work.center().y()), 2);
    EXPECT_EQ(widget.size(), fit);
    widget.resize(520, 330);
    widget.close();
    EXPECT_NE(Sent().find("PART #seltra"), std::string::npos);
    // The frame, and with it the window, goes once the close event is over.
    QCoreApplication::processEvents();
    EXPECT_EQ(core->frames().FindRegistered("#seltra"), nullptr);
    const std::optional<std::string> saved = profile.GetString("Window", "Chan-#seltra");
    ASSERT_TRUE(saved.has_value());
    const auto numbers = ParsePlacement8(*saved);
    ASSERT_TRUE(numbers.has_value()) << *saved;
    EXPECT_EQ((*numbers)[2] - (*numbers)[0], 520);
    EXPECT_EQ((*numbers)[3] - (*numbers)[1], 330);
    EXPECT_GT((*numbers)[6], 0);  // the nick list pane's width
    // The server's echo of the PART lands in the main window, not in a
    // frame that is gone; the next window of the channel opens where this
    // one was.
    Receive(":taro!t@h PART #seltra\r\n");
    FrameWidget& again = Widget(Join());
    EXPECT_EQ(again.size(), QSize(520, 330));
}

}  // namespace

namespace {

// Window accelerators win over the line edit's own keys, but not over the
// input bar's.
TEST_F(FrameWidgetTest, AcceleratorsWinOverTheLineEditsOwnKeys) {
    FrameWidget& main = MainWidget();
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    main.input()->setFocus();
    main.input()->SetText("text");
    ASSERT_TRUE(socket->connects.empty());
    QTest::keyClick(main.input(), Qt::Key_A, Qt::ControlModifier);  // Connect, not select-all
    EXPECT_EQ(socket->connects.size(), 1u);
    EXPECT_FALSE(main.input()->hasSelectedText());
    QTest::keyClick(main.input(), Qt::Key_B, Qt::ControlModifier);  // the bar's bold shorthand
    EXPECT_EQ(main.input()->text(), "text!B");
}

}  // namespace

namespace {

// Members dragged out of the channel window are kicked; dropped on another
// channel's window they are invited there.
TEST_F(FrameWidgetTest, DraggedMembersAreKickedOrInvitedByWhereTheyLand) {
    ConnectAndRegister();
    FrameChan& chan = Join();
    Receive(
        ":irc.test 315 taro #seltra :End of WHO list\r\n"
        ":bob!b@b.example JOIN :#seltra\r\n:taro!t@h JOIN :#other\r\n");
    clock.Advance(10000);
    socket->sent.clear();
    FrameWidget& window = Widget(chan);
    FrameWidget& other = Widget(*core->frames().FindRegistered("#other"));
    window.setGeometry(0, 0, 400, 250);
    other.setGeometry(600, 300, 400, 250);
    NickListView& list = *window.nickList();
    const auto drag = [&](QPoint global) {
        const int row = int(*chan.nickList().RowOf("bob"));
        list.selectionModel()->select(
            list.model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QWidget* port = list.viewport();
        const QPoint start = list.visualRect(list.model()->index(row, 0)).center();
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(port, start + QPoint(4, 4));
        QTest::mouseMove(port, start + QPoint(30, 30));
        EXPECT_TRUE(list.dragging());
        QTest::mouseMove(port, port->mapFromGlobal(global));
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, port->mapFromGlobal(global));
    };
    drag(QPoint(700, 400));
    EXPECT_EQ(Sent(), "INVITE bob #other\r\n");
    drag(QPoint(1200, 50));
    EXPECT_EQ(Sent(), "KICK #seltra bob\r\n");
}

}  // namespace

namespace {

// Every key of a window runs exactly one command: no key is bound twice.
TEST_F(FrameWidgetTest, NoKeyIsBoundTwice) {
    ConnectAndRegister();
    Join();
    CFrame* talk = core->frames().OpenTalk("hanako");
    ASSERT_NE(talk, nullptr);
    for (FrameWidget* window :
         {&MainWidget(), &Widget(*core->frames().FindRegistered("#seltra")), &Widget(*talk)}) {
        QList<QKeySequence> keys;
        for (QAction* action : window->findChildren<QAction*>())
            if (!action->shortcut().isEmpty()) keys << action->shortcut();
        for (QShortcut* shortcut : window->findChildren<QShortcut*>()) keys << shortcut->key();
        for (const QKeySequence& key : keys)
            EXPECT_EQ(keys.count(key), 1) << key.toString().toStdString();
    }
}

}  // namespace

namespace {

// Answers the next QInputDialog with text (or cancels it when none).
void AnswerNextPrompt(std::optional<QString> text) {
    QTimer::singleShot(0, [text] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* list = qobject_cast<ListChannelsDialog*>(w); list && list->isVisible()) {
                if (text) list->maskEdit()->setText(*text);
                text ? list->accept() : list->reject();
                return;
            }
            if (auto* dialog = qobject_cast<QInputDialog*>(w); dialog && dialog->isVisible()) {
                if (!text) {
                    dialog->reject();
                    return;
                }
                dialog->setTextValue(*text);
                dialog->accept();
                return;
            }
        }
    });
}

// Answers the next nick prompt with text (or cancels it when none).
// Answers the nick prompt that is open now; false when none is.
bool AnswerOpenNickPrompt(std::optional<QString> text) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<NickPrompt*>(w); dialog && dialog->isVisible()) {
            if (!text) {
                dialog->reject();
                return true;
            }
            dialog->nick()->setText(*text);
            dialog->accept();
            return true;
        }
    return false;
}

// The prompts the session opens: the nick when the server refused every
// fall-back, and the List command's mask.
TEST_F(FrameWidgetTest, TheSessionsPromptsAskAndSend) {
    settings.UserInfo.Nick2.clear();
    core->session().ConnectCommand();
    socket->FireConnect(0);
    clock.Advance(5000);
    socket->sent.clear();
    // The prompt is up while the server's lines go on being handled: a PING
    // is answered before the user has chosen.
    Receive(":irc.test 433 * taro :Nickname is already in use\r\n");
    Receive("PING :still-there\r\n");
    EXPECT_EQ(Sent(), "PONG :still-there\r\n");
    EXPECT_TRUE(AnswerOpenNickPrompt(QString("taro_")));
    EXPECT_EQ(Sent(), "NICK taro_\r\n");
    Receive(":irc.test 433 * taro_ :Nickname is already in use\r\n");
    EXPECT_TRUE(AnswerOpenNickPrompt(std::nullopt));  // cancelled: nothing is sent
    EXPECT_EQ(Sent(), "");

    Receive(":irc.test 001 taro_ :Welcome\r\n:irc.test 376 taro_ :End of MOTD\r\n");
    Sent();
    AnswerNextPrompt(QString("*seltr*"));
    EXPECT_TRUE(MainWidget().RunCommand(Cmd::kList));
    EXPECT_EQ(Sent(), "LIST *seltr*\r\n");
}

}  // namespace

namespace {

// An invitation opens one prompt per channel however many arrive, without
// taking the focus; Join joins with the key. A refused join shows its box.
TEST_F(FrameWidgetTest, InvitationsAndRefusedJoinsOpenTheirWindows) {
    ConnectAndRegister();
    QtDesktop& desktop = *this->desktop;
    for (int i = 0; i < 50; ++i) Receive(":hanako!h@host INVITE taro :#secret\r\n");
    Receive(":jiro!j@elsewhere INVITE taro :#other\r\n");
    EXPECT_EQ(desktop.invitations().openCount(), 2u);
    QDialog* prompt = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w);
            d && d->isVisible() && d->windowTitle() == "Join Channel")
            for (QLabel* label : d->findChildren<QLabel*>())
                if (label->text().contains("#secret")) prompt = d;
    ASSERT_NE(prompt, nullptr);
    prompt->findChild<QLineEdit*>()->setText("k3y");
    for (QPushButton* button : prompt->findChildren<QPushButton*>())
        if (button->text() == "&Join") button->click();
    EXPECT_EQ(Sent(), "JOIN #secret k3y\r\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.invitations().openCount(), 1u);

    // Invitations to ever new channels open a few prompts, no more.
    for (int i = 0; i < 100; ++i)
        Receive(":spam" + std::to_string(i) + "!s@h" + std::to_string(i) + " INVITE taro :#c" +
                std::to_string(i) + "\r\n");
    EXPECT_EQ(desktop.invitations().openCount(), QtInvitations::kMaxOpen);

    Receive(":irc.test 471 taro #full :Cannot join channel (+l)\r\n");
    ASSERT_NE(desktop.notice().box(), nullptr);
    EXPECT_EQ(desktop.notice().box()->text(), "Cannot join #full (Full).");
    EXPECT_EQ(desktop.notice().box()->textFormat(), Qt::PlainText);
}

}  // namespace
