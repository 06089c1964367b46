/*
 * Drives the main window over a real session and server socket class, with only the lowest socket,
 * the resolver and the clock replaced by fakes. Bytes pushed into the scripted socket travel up
 * through the session to the text view, and typed text travels down to socket->sent as
 * ISO-2022-JP. Time moves only when a test advances the clock, and traffic needs ConnectNow()
 * first.
 */
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "irc/basic_session.h"
#include "net/server_sock.h"
#include "ui/main_window.h"

namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        auto s = std::make_unique<ScriptedSocket>();
        // Ownership moves into sock below, so this plain pointer is valid only while sock lives.
        socket = s.get();
        socket->poster = &clock;
        sock = std::make_unique<CServerSock>(clock, clock, resolver, std::move(s));
        // The session needs a view and the window needs the session, so the forwarder gets the
        // address of the still empty window pointer. Calls made before the window exists are
        // dropped by its null checks.
        forward.target = &window;
        session = std::make_unique<BasicSession>(*sock, forward);
        session->SetServer("127.0.0.1", 6667, "");
        window = std::make_unique<MainWindow>(*session);
        window->show();
    }

    void ConnectNow() {
        window->connectAction()->trigger();
        socket->FireConnect(0);
    }

    // Types text as an input method commits it (keyClicks cannot carry
    // text outside Latin-1), then presses Return.
    void Type(const QString& text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(window->input(), &commit);
        QTest::keyClick(window->input(), Qt::Key_Return);
    }

    struct Forward : SessionView {
        std::unique_ptr<MainWindow>* target = nullptr;
        void ShowLine(int k, std::string_view t) override {
            if (*target) (*target)->ShowLine(k, t);
        }
        void SetStatus(std::string_view t) override {
            if (*target) (*target)->SetStatus(t);
        }
        void ConnectionChanged(bool c) override {
            if (*target) (*target)->ConnectionChanged(c);
        }
    } forward;
    // Members are destroyed from the bottom up: the window goes before its session, the session
    // before sock, and sock before the clock and resolver it uses.
    ManualClock clock;
    FakeResolver resolver;
    ScriptedSocket* socket;
    std::unique_ptr<CServerSock> sock;
    std::unique_ptr<BasicSession> session;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, ShowsWhatArrivesDecoded) {
    ConnectNow();
    // ESC $ B switches to two-byte characters and ESC ( B back to ASCII. The doubled backslash is
    // one byte, the second half of 本.
    socket->PushReceived(":hanako!h@host PRIVMSG taro :\x1b$BF|K\\8l\x1b(B!\r\n");
    socket->FireReceive();
    window->FlushLines();
    EXPECT_TRUE(window->view()->toPlainText().contains(QString::fromUtf8("PRIVMSG taro :日本語!")));
}

TEST_F(MainWindowTest, SendsWhatIsTypedJapaneseIncluded) {
    ConnectNow();
    Type(QString::fromUtf8("PRIVMSG #c :こんにちは〜"));  // the wave dash of Linux input methods
    // Queued lines leave by the manual clock, so nothing can be expected in sent until it
    // advances.
    clock.Advance(2000);
    // The last pair, !A, is the wave dash, and the switch back to ASCII comes before the line end.
    EXPECT_EQ(socket->sent, "PRIVMSG #c :\x1b$B$3$s$K$A$O!A\x1b(B\r\n");
    EXPECT_TRUE(window->input()->text().isEmpty());
}

TEST_F(MainWindowTest, TextStaysInTheInputWhileNotConnected) {
    Type("JOIN #nowhere");
    EXPECT_EQ(window->input()->text(), "JOIN #nowhere");
    EXPECT_TRUE(socket->sent.empty());
}

TEST_F(MainWindowTest, ConnectAndDisconnectFollowTheState) {
    EXPECT_TRUE(window->connectAction()->isEnabled());
    EXPECT_FALSE(window->disconnectAction()->isEnabled());
    ConnectNow();
    EXPECT_FALSE(window->connectAction()->isEnabled());
    EXPECT_TRUE(window->disconnectAction()->isEnabled());
    window->disconnectAction()->trigger();
    EXPECT_TRUE(window->connectAction()->isEnabled());
    EXPECT_FALSE(sock->IsConnectingOrConnected());
}

}  // namespace
