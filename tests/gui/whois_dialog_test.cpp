// The WhoIs windows filled by the replies as ngIRCd sends them, through the
// real dispatcher and numerics of a core on the fakes; and once the whole
// program, where /whois of a second client on a real ngIRCd opens the
// filled window.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/seltr_app.h"
#include "client/client_core.h"
#include "core_rig.h"
#include "frames/frame.h"
#include "frames/text_view.h"
#include "mnemonics.h"
#include "platform/qt/sjis_codec.h"
#include "program_rig.h"
#include "settings/font_set.h"
#include "ui/frame_widget.h"
#include "ui/input_bar.h"
#include "ui/message_view.h"
#include "ui/qt_desktop.h"
#include "ui/whois_dialog.h"
#include "widget_fixtures.h"

namespace {

// What ngIRCd answers to "WHOIS Hanako" for a user in two channels who is
// away (313 only comes for an operator, in ngIRCd's words).
const std::string kUser = ":irc.seltra.test 311 taro Hanako ~hanako 127.0.0.1 * :Real Hanako\r\n";
// The 312 reply fills the server and serverInfo fields, and the Use button is enabled by the
// server name it gives.
const std::string kServer =
    ":irc.seltra.test 312 taro Hanako irc.seltra.test :Seltra local IRC server\r\n";
// The channels come in reverse order on purpose, so a test can tell the sorted list apart from the
// selection, which follows the reply's own order.
const std::string kChannels = ":irc.seltra.test 319 taro Hanako :@#b @#a\r\n";
// The second number, the signon time, has no place in the expected idle text; just the seconds and
// the trailing words appear there.
const std::string kIdle =
    ":irc.seltra.test 317 taro Hanako 90061 1798216135 :seconds idle, signon time\r\n";
const std::string kAway = ":irc.seltra.test 301 taro Hanako :out to lunch\r\n";
const std::string kOperator = ":irc.seltra.test 313 taro Hanako :is an IRC operator\r\n";
const std::string kEnd = ":irc.seltra.test 318 taro Hanako :End of WHOIS list\r\n";

class WhoisDialogTest : public ::testing::Test, protected WidgetFonts, protected CoreRig {
  protected:
    WhoisDialogTest() : CoreRig({.programFolder = ""}) {
        PrepareWindows(*this);
        desktop = &StartDesktop([this](ClientCore& core) {
            return std::make_unique<ToolRecordingDesktop>(core, &fonts);
        });
    }
    ~WhoisDialogTest() override { core.reset(); }

    QtWhoisWindows& windows() { return desktop->whoisWindows(); }
    WhoisDialog* Window(std::string_view nick) { return windows().Find(nick); }
    // Looks the field up by Qt object name. The result is not checked for null, so the name must
    // match one the dialog sets.
    static QString Field(WhoisDialog* w, const char* name) {
        return w->findChild<QLineEdit*>(name)->text();
    }
    static QPushButton* Button(WhoisDialog* w, const char* name) {
        return w->findChild<QPushButton*>(name);
    }
    // Returns the entries in the order the combo box shows them, so comparisons also check the
    // sorting.
    static QStringList Channels(WhoisDialog* w) {
        auto* combo = w->findChild<QComboBox*>("channels");
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        return items;
    }
    // Searches the main window's stored lines one at a time, decoded from Shift_JIS. Earlier lines
    // stay in the text, so a positive check needs wording that nothing before it in the same test
    // has printed.
    bool MainShows(const QString& part) {
        auto& widget = static_cast<FrameWidget&>(core->mainFrame().window());
        CTextView& view = widget.view()->textView();
        for (size_t i = view.topLine(); i < view.endLine(); ++i)
            if (SjisToUnicode(core->mainFrame().text().line(i).text()).contains(part)) return true;
        return false;
    }
    // The lines sent since the last call.
    std::vector<std::string> TakeSent() {
        // The lines are copied out before the socket's record is cleared. Calling this and
        // ignoring the result discards what was sent so far.
        std::vector<std::string> lines = Sent();
        socket->sent.clear();
        return lines;
    }
    static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The closed windows are deleted once the loop gets to them.
    static void DeleteClosed() {
        // The null receiver means all objects. The event type is named because deferred deletes
        // are otherwise held back until control returns to an event loop, and the tests run none.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Not owned here; it points at the port that was moved into Start.
    ToolRecordingDesktop* desktop = nullptr;
};

TEST_F(WhoisDialogTest, RepliesFillOneWindowWithoutTakingTheKeyboard) {
    ConnectAndRegister();
    auto& main = static_cast<FrameWidget&>(core->mainFrame().window());
    // The main window is made active first, so a dialog that took the activation would show up
    // below.
    main.activateWindow();
    Receive(kUser + kServer + kChannels + kIdle + kAway + kOperator + kEnd);
    WhoisDialog* w = Window("Hanako");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(windows().openCount(), 1u);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NE(QApplication::activeWindow(), w);
    // Without a Qt parent the dialog is not deleted along with the main window.
    EXPECT_EQ(w->parent(), nullptr);
    EXPECT_EQ(MnemonicClashes(w), std::vector<std::string>{});

    EXPECT_EQ(Field(w, "nick"), "Hanako");
    EXPECT_EQ(Field(w, "address"), "~hanako@127.0.0.1");
    EXPECT_EQ(Field(w, "realName"), "Real Hanako");
    EXPECT_EQ(Field(w, "server"), "irc.seltra.test");
    EXPECT_EQ(Field(w, "serverInfo"), "Seltra local IRC server");
    EXPECT_EQ(Field(w, "away"), "out to lunch");
    // 90061 seconds are 86400 + 3600 + 60 + 1, so each unit of the readable form shows a one.
    EXPECT_EQ(Field(w, "idle"), "1 day 01:01:01 / 90061 seconds idle, signon time");
    EXPECT_EQ(Field(w, "moreInfo"), "is an IRC operator");
    EXPECT_EQ(Channels(w), (QStringList{"@#a", "@#b"}));
    // The first word the reply gave is the one selected, wherever it sorted.
    EXPECT_EQ(w->findChild<QComboBox*>("channels")->currentText(), "@#b");
    EXPECT_TRUE(Button(w, "join")->isEnabled());
    EXPECT_TRUE(Button(w, "use")->isEnabled());
    for (const char* name : {"nick", "address", "idle"})
        EXPECT_TRUE(w->findChild<QLineEdit*>(name)->isReadOnly()) << name;
    // None of it went to the main window as lines.
    EXPECT_FALSE(MainShows("is on server"));
    // Both phrases are what these replies print when no window is open for the nick, so their
    // absence shows that the window took the replies.
    EXPECT_FALSE(MainShows("is away"));

    // A second WHOIS overwrites only what 311 says; the rest stays.
    Receive(":irc.seltra.test 311 taro Hanako ~h2 other.example * :Hanako 2\r\n");
    // The window is found again by nick and reused, so the pointer taken above is still good.
    EXPECT_EQ(windows().openCount(), 1u);
    EXPECT_EQ(Field(w, "address"), "~h2@other.example");
    EXPECT_EQ(Field(w, "away"), "out to lunch");
}

TEST_F(WhoisDialogTest, CopyPutsTwoLinesAndOneForEachExtraOnTheClipboard) {
    struct Case {
        std::string replies;
        QString text;
    };
    const QString two =
        "Hanako (Real Hanako) ~hanako@127.0.0.1\r\n"
        "Server: irc.seltra.test (Seltra local IRC server)\r\n";
    // The first case has channels in its replies but none in the text: they are not copied. In the
    // last, idle arrives before away yet is written after it, so the order is fixed and not that
    // of arrival.
    const Case cases[] = {
        {kUser + kServer + kChannels + kEnd, two},
        {kUser + kServer + kOperator, two + "Info: is an IRC operator\r\n"},
        {kUser + kServer + kIdle + kAway + kOperator,
         two + "Away: out to lunch\r\n"
               "Idle: 1 day 01:01:01 / 90061 seconds idle, signon time\r\n"
               "Info: is an IRC operator\r\n"},
    };
    ConnectAndRegister();
    // Each case needs a new window. A repeated 311 leaves the other fields alone, so extras from
    // one case would otherwise show up in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies);
        Receive(c.replies);
        WhoisDialog* w = Window("Hanako");
        ASSERT_NE(w, nullptr);
        // Emptied so that text from the previous case cannot satisfy the check.
        QGuiApplication::clipboard()->clear();
        Click(Button(w, "copy"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
        EXPECT_EQ(w->focusWidget(), Button(w, "close"));
        w->close();
        DeleteClosed();
    }
    // Japanese text reaches the clipboard as Unicode.
    Receive(":irc.seltra.test 311 taro jiro ~j h * :\x1b$BF|K\\\x1b(B\r\n");
    Click(Button(Window("jiro"), "copy"));
    EXPECT_TRUE(
        QGuiApplication::clipboard()->text().startsWith(QString::fromUtf8("jiro (日本) ~j@h")));
}

TEST_F(WhoisDialogTest, JoinTakesTheSelectedChannelWithoutItsMarks) {
    ConnectAndRegister();
    Receive(kUser);
    WhoisDialog* w = Window("Hanako");
    ASSERT_NE(w, nullptr);
    // So far there is just a 311, which names neither a channel nor a server, so neither button
    // has anything to work on.
    EXPECT_FALSE(Button(w, "join")->isEnabled());
    EXPECT_FALSE(Button(w, "use")->isEnabled());

    Receive(":irc.seltra.test 319 taro Hanako :#x #y\r\n");
    Receive(":irc.seltra.test 319 taro Hanako :@#a +#b #c\r\n");
    // Only the second list is there.
    EXPECT_EQ(Channels(w), (QStringList{"#c", "+#b", "@#a"}));
    auto* combo = w->findChild<QComboBox*>("channels");
    // The selection is the first word of the reply, here the last entry of the sorted list.
    EXPECT_EQ(combo->currentText(), "@#a");
    // Drops the lines sent while registering, so the next call returns just what the click sends.
    TakeSent();
    Click(Button(w, "join"));
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"JOIN #a"});

    combo->setCurrentIndex(1);  // the user picks "+#b"
    Click(Button(w, "join"));
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"JOIN #b"});
    EXPECT_EQ(w->focusWidget(), Button(w, "close"));

    // The same channels again, led by another: the list shows what Join takes.
    Receive(":irc.seltra.test 319 taro Hanako :#c @#a +#b\r\n");
    // A new list replaces the user's pick of "+#b" as well, although that channel is still in it.
    EXPECT_EQ(combo->currentText(), "#c");
    Click(Button(w, "join"));
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"JOIN #c"});
}

TEST_F(WhoisDialogTest, TalkIgnoreAndUseDoWhatTheySay) {
    ConnectAndRegister();
    Receive(kUser + kServer);
    WhoisDialog* w = Window("Hanako");
    ASSERT_NE(w, nullptr);

    Click(Button(w, "talk"));
    EXPECT_NE(core->frames().FindRegistered("Hanako"), nullptr);

    Click(Button(w, "ignore"));
    ASSERT_EQ(desktop->tools.size(), 1u);
    EXPECT_EQ(desktop->tools[0].first, ToolWindow::kIgnore);
    // The mask is built from the user and host of the 311, with a wildcard for the nick, so it
    // still matches after a nick change.
    EXPECT_EQ(desktop->tools[0].second, "*!~hanako@127.0.0.1");

    TakeSent();
    // Use takes the host from the 312 reply, with port 6667 and an empty password, and leaves the
    // present server first. The rfind from position 0 tests for a prefix, since the quit message
    // may follow the word.
    Click(Button(w, "use"));
    EXPECT_EQ(settings.CurrentServer.Hostname, "irc.seltra.test");
    EXPECT_EQ(settings.CurrentServer.Port, 6667);
    EXPECT_EQ(settings.CurrentServer.Password, "");
    const std::vector<std::string> sent = TakeSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].rfind("QUIT", 0), 0u) << sent[0];
}

TEST_F(WhoisDialogTest, RepliesWithoutAWindowAndTheOwnWhoisAreLines) {
    // The program asks the server who the user is, to learn its address.
    settings.Dcc.UseFakeAddr = 1;
    settings.Dcc.UseFakeAuto = 1;
    core->Connect();
    Welcome();
    // The replies below count as the program's own WHOIS only while this state holds; without it a
    // 311 would open a window.
    ASSERT_TRUE(core->session().awaitingSelfWhois());
    Receive(
        ":irc.seltra.test 311 taro taro ~taro 127.0.0.1 * :Taro\r\n"
        ":irc.seltra.test 312 taro taro irc.seltra.test :Seltra local IRC server\r\n"
        ":irc.seltra.test 318 taro taro :End of WHOIS list\r\n");
    EXPECT_EQ(windows().openCount(), 0u);
    EXPECT_TRUE(MainShows("taro is on server irc.seltra.test"));

    // A 312 before any 311 finds no window.
    Receive(kServer);
    EXPECT_EQ(Window("Hanako"), nullptr);
    EXPECT_TRUE(MainShows("Hanako is on server irc.seltra.test (Seltra local IRC server)"));
    // The line gives the plain seconds, not the day and clock form the window uses.
    Receive(kIdle);
    EXPECT_TRUE(MainShows("Hanako is 90061 seconds idle"));
}

// A flood of replies for new nicks opens no more than a few windows; the
// rest are lines in the main window, and a closed window makes room.
TEST_F(WhoisDialogTest, AFloodOfRepliesOpensAFewWindowsAndShowsTheRestAsLines) {
    core->Connect();
    Welcome();
    const size_t limit = QtWhoisWindows::kMaxOpen;
    for (size_t n = 0; n < limit + 40; ++n)
        Receive(":irc.seltra.test 311 taro n" + std::to_string(n) + " u h * :Real " +
                std::to_string(n) + "\r\n");
    EXPECT_EQ(windows().openCount(), limit);
    EXPECT_EQ(Window("n" + std::to_string(limit)), nullptr);
    EXPECT_TRUE(MainShows("Real " + QString::number(limit + 39)));
    Window("n0")->close();
    DeleteClosed();
    Receive(":irc.seltra.test 311 taro later u h * :Later\r\n");
    EXPECT_NE(Window("later"), nullptr);
}

TEST_F(WhoisDialogTest, NicksDifferingInCaseHaveTwoWindowsAndClosingForgetsOne) {
    ConnectAndRegister();
    Receive(
        ":irc.seltra.test 311 taro Taro ~t a.example * :Upper\r\n"
        ":irc.seltra.test 311 taro taro ~t b.example * :Lower\r\n"
        ":irc.seltra.test 301 taro taro :lower away\r\n");
    ASSERT_EQ(windows().openCount(), 2u);
    // A QPointer turns null when its widget is deleted, so the pointers can be tested after the
    // windows are gone.
    QPointer<WhoisDialog> upper = Window("Taro"), lower = Window("taro");
    ASSERT_TRUE(upper && lower);
    EXPECT_NE(upper.data(), lower.data());
    EXPECT_EQ(Field(upper, "realName"), "Upper");
    EXPECT_EQ(Field(upper, "away"), "");
    EXPECT_EQ(Field(lower, "away"), "lower away");

    // Esc closes one, Enter (Close is the default) the other.
    QTest::keyClick(upper, Qt::Key_Escape);
    // The nick is forgotten on closing, before the widget itself is deleted, so a reply arriving
    // in between does not reach a closed window.
    EXPECT_EQ(Window("Taro"), nullptr);
    EXPECT_EQ(windows().openCount(), 1u);
    // The key goes to a read-only field on purpose: the line edit passes Return on to the dialog,
    // which presses its default button.
    QTest::keyClick(lower->findChild<QLineEdit*>("address"), Qt::Key_Return);
    EXPECT_EQ(Window("taro"), nullptr);
    DeleteClosed();
    EXPECT_TRUE(upper.isNull());
    EXPECT_TRUE(lower.isNull());

    // With its window gone, a reply for the nick is a line again; a new
    // WHOIS opens a fresh window.
    Receive(":irc.seltra.test 301 taro Taro :back soon\r\n");
    EXPECT_TRUE(MainShows("Taro is away: back soon"));
    Receive(":irc.seltra.test 311 taro Taro ~t a.example * :Again\r\n");
    ASSERT_NE(Window("Taro"), nullptr);
    // Neither the old window's data nor the 301 that came while there was no window is carried
    // over.
    EXPECT_EQ(Field(Window("Taro"), "away"), "");
}

TEST_F(WhoisDialogTest, MalformedRepliesNeverOpenAWindowWithoutANick) {
    ConnectAndRegister();
    Receive(
        ":irc.seltra.test 311 taro\r\n"
        ":irc.seltra.test 317 taro Hanako\r\n"
        ":irc.seltra.test 319 taro\r\n");
    // The 311 and 319 lack a nick, and the 317 has one but no window to go to, since only a 311
    // opens one.
    EXPECT_EQ(windows().openCount(), 0u);
    Receive(
        ":irc.seltra.test 311 taro Hanako\r\n"
        ":irc.seltra.test 317 taro Hanako 99999999999999999999999999 :x\r\n"
        ":irc.seltra.test 312 taro Hanako\r\n");
    WhoisDialog* w = Window("Hanako");
    ASSERT_NE(w, nullptr);
    // The user and host are both empty, which leaves just the separator.
    EXPECT_EQ(Field(w, "address"), "@");
    // The number is too large for 64 bits. Its digits are still shown as received, and the check
    // leaves open what the readable part before the slash says.
    EXPECT_TRUE(Field(w, "idle").endsWith("/ 99999999999999999999999999 x"));
    EXPECT_FALSE(Button(w, "use")->isEnabled());  // no server was named
    Click(Button(w, "ignore"));
    ASSERT_EQ(desktop->tools.size(), 1u);
    // With no user or host to build on, the mask falls back to the nick.
    EXPECT_EQ(desktop->tools[0].second, "Hanako!*");
}

// ---- the whole program ---------------------------------------------------------------

TEST(WhoisProgram, WhoisOfAnotherClientOpensItsFilledWindow) {
    ProgramRig rig;
    ASSERT_TRUE(rig.server.running()) << rig.server.error();
    NgircdServer& server = rig.server;
    // The own WHOIS at registration is asked for too: it opens nothing.
    ClientCore& core =
        rig.Start(QByteArray(kTaroProfile) +
                  "DCC\\UseFakeAddr=1\nDCC\\UseFakeAuto=1\nDCC\\FakeAddr=10.0.0.1\n");
    ASSERT_TRUE(rig.Registered());

    RawClient hanako(server.port());
    ASSERT_TRUE(RegisterRaw(hanako, "hanako"));
    std::vector<RawClient*> raws{&hanako};
    hanako.Send("JOIN #seltra");
    hanako.Send("AWAY :out to lunch");
    ASSERT_TRUE(WaitUntil([&] { return !hanako.Find(" 306 ").empty(); }, 10000, raws));
    // The own WHOIS has been answered by now and left no window.
    ASSERT_TRUE(WaitUntil([&] { return !core.session().awaitingSelfWhois(); }, 10000, raws));
    QtWhoisWindows& windows = rig.app->desktop().whoisWindows();
    EXPECT_EQ(windows.openCount(), 0u);

    auto& main = static_cast<FrameWidget&>(core.mainFrame().window());
    QInputMethodEvent commit;
    commit.setCommitString("whois hanako");
    QApplication::sendEvent(main.input(), &commit);
    QTest::keyClick(main.input(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil(
        [&] {
            WhoisDialog* w = windows.Find("hanako");
            return w && !w->record().away.empty() && w->record().canJoin() &&
                   !w->record().idle.empty();
        },
        10000, raws));
    WhoisDialog* w = windows.Find("hanako");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->findChild<QLineEdit*>("address")->text(), "~hanako@127.0.0.1");
    EXPECT_EQ(w->findChild<QLineEdit*>("server")->text(), "irc.seltra.test");
    EXPECT_EQ(w->findChild<QLineEdit*>("away")->text(), "out to lunch");
    EXPECT_EQ(w->findChild<QComboBox*>("channels")->currentText(), "@#seltra");
    EXPECT_TRUE(w->findChild<QLineEdit*>("idle")->text().contains(" / "));
    EXPECT_EQ(windows.openCount(), 1u);

    rig.app.reset();
    qunsetenv("SELTR_HOME");
}

}  // namespace
