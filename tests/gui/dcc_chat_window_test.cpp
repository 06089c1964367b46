// The DCC windows as the user meets them: the chat window's menu runs each
// command on the partner (through the server while there is one, on the
// direct link alone without it), and a transfer window outlives its
// transfer as long as the user may still want to read it.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/command_table.h"
#include "core_rig.h"
#include "dcc_scene.h"
#include "frames/frame_chat.h"
#include "frames/frame_registry.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/posix_transfer_file.h"
#include "ui/dcc_windows.h"
#include "ui/frame_widget.h"
#include "ui/qt_desktop.h"
#include "widget_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Runs the Qt event loop until done() holds, for at most 5 s.
bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    return done();
}

class DccChatWindowTest : public ::testing::Test, protected DccScene, protected CoreRig {
  protected:
    DccChatWindowTest() : CoreRig({.programFolder = ""}) {
        settings.DccReceive.Directory = dir.string();
        settings.Event.DccChat = 0;  // an offered chat opens without asking
        ClientPlatform platform;
        platform.sockets = &sockets;
        platform.transferFiles = &transferFiles;
        // Which tool window the chat asks for is what matters: none opens.
        desktop = &StartDesktop(
            [](ClientCore& core) {
                auto port = std::make_unique<ToolRecordingDesktop>(core, nullptr);
                port->opens = false;
                return port;
            },
            platform);
        core->session().ConnectCommand();
        Welcome();
        clock.Advance(5000);
        socket->sent.clear();
        EXPECT_TRUE(partner.listen(QHostAddress::LocalHost));
    }

    // hanako offers a chat on the test's own listener; the window opens and
    // connects, and the test holds the partner's end.
    FrameChat& ChatWithHanako() {
        Receive(
            ":hanako!hana@example.jp PRIVMSG taro :\x01"
            "DCC CHAT chat 2130706433 " +
            std::to_string(partner.serverPort()) + "\x01\r\n");
        EXPECT_TRUE(Until([this] { return partner.hasPendingConnections(); }));
        peer = partner.nextPendingConnection();
        CFrame* frame = core->frames().FindRegistered("hanako-0");
        EXPECT_NE(frame, nullptr);
        auto& chat = static_cast<FrameChat&>(*frame);
        EXPECT_TRUE(Until([&chat] { return chat.connected(); }));
        return chat;
    }

    static FrameWidget& Widget(CFrame& frame) { return static_cast<FrameWidget&>(frame.window()); }

    // The menu bar's action of command id, enabled as when its menu opens.
    static QAction* MenuAction(FrameWidget& w, int id) {
        for (QAction* top : w.menuBar()->actions()) {
            QMenu* menu = top->menu();
            if (!menu) continue;
            emit menu->aboutToShow();
            for (QAction* action : menu->actions())
                if (!action->isSeparator() && action->data().toInt() == id) return action;
        }
        return nullptr;
    }

    // What went to the server since the last look.
    std::string Sent() {
        clock.Advance(20000);
        std::string sent = socket->sent;
        socket->sent.clear();
        return sent;
    }
    // What the partner has read on the direct link so far.
    std::string PeerRead(size_t atLeast) {
        Until([&] {
            buffered += peer->readAll().toStdString();
            return buffered.size() >= atLeast;
        });
        std::string out;
        out.swap(buffered);
        return out;
    }

    bool PeerSawTheClose() {
        return Until([this] {
            peer->readAll();
            return peer->state() == QAbstractSocket::UnconnectedState;
        });
    }

    ToolRecordingDesktop* desktop = nullptr;
    QTcpServer partner;
    QTcpSocket* peer = nullptr;
    std::string buffered;
};

TEST_F(DccChatWindowTest, TheChatMenuRunsEachCommandOnThePartner) {
    FrameChat& chat = ChatWithHanako();
    FrameWidget& w = Widget(chat);
    QStringList titles;
    for (QAction* action : w.menuBar()->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Se&rver", "C&hat", "&Command", "&View", "Wind&ow", "Hel&p"}));

    // Each command as the menu gives it, and the line it puts on the wire.
    struct Case {
        int id;
        std::string sent;
    };
    const Case cases[] = {
        {Cmd::kPing, "PRIVMSG hanako :\x01PING "},
        {Cmd::kTime, "PRIVMSG hanako :\x01TIME\x01\r\n"},
        {Cmd::kUserInfo, "PRIVMSG hanako :\x01USERINFO\x01\r\n"},
        {Cmd::kFinger,
         "PRIVMSG hanako :\x01"
         "FINGER\x01\r\n"},
        {Cmd::kVersion, "PRIVMSG hanako :\x01VERSION\x01\r\n"},
        {Cmd::kClientInfo,
         "PRIVMSG hanako :\x01"
         "CLIENTINFO\x01\r\n"},
        {Cmd::kWhoisPartner, "WHOIS hanako"},
        {Cmd::kChat,
         "PRIVMSG hanako :\x01"
         "DCC CHAT chat "},
    };
    for (const Case& c : cases) {
        QAction* action = MenuAction(w, c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_TRUE(action->isEnabled()) << c.id;
        action->trigger();
        EXPECT_EQ(Sent().substr(0, c.sent.size()), c.sent) << c.id;
    }
    // The second chat is a window of its own, waiting for hanako.
    CFrame* second = core->frames().FindRegistered("hanako-1");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(static_cast<FrameChat*>(second)->listening());

    // Ctrl+I and the menu: the ignore window, preset with the address the
    // server gave the offer.
    QAction* ignore = MenuAction(w, Cmd::kIgnore);
    ASSERT_NE(ignore, nullptr);
    EXPECT_EQ(ignore->shortcut(), QKeySequence("Ctrl+I"));
    ignore->trigger();
    MenuAction(w, Cmd::kSetup)->trigger();
    using Tool = std::pair<ToolWindow, std::string>;
    EXPECT_EQ(desktop->tools, (std::vector<Tool>{{ToolWindow::kIgnore, "*!hana@example.jp"},
                                                 {ToolWindow::kSetup, ""}}));

    // Paste goes over the direct link, one chat line per line.
    QApplication::clipboard()->setText("one\ntwo");
    QAction* paste = MenuAction(w, Cmd::kPaste);
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(paste->isEnabled());
    // Two lines ask first.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::Yes)->click();
    });
    paste->trigger();
    EXPECT_EQ(PeerRead(8), "one\ntwo\n");

    // Close: the window goes, and the partner sees the connection end.
    QAction* close = MenuAction(w, Cmd::kCloseTalk);
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_TRUE(Until([this] { return !core->frames().FindRegistered("hanako-0"); }));
    EXPECT_TRUE(PeerSawTheClose());
}

TEST_F(DccChatWindowTest, WithoutTheServerOnlyWhatNeedsNoServerStaysEnabled) {
    FrameChat& chat = ChatWithHanako();
    FrameWidget& w = Widget(chat);
    core->session().DisconnectCommand();
    socket->FireClose(0);
    QApplication::processEvents();
    ASSERT_TRUE(chat.connected());  // the chat does not hang on the server

    struct Case {
        int id;
        bool enabled;
    };
    const Case cases[] = {
        {Cmd::kCloseTalk, true}, {Cmd::kIgnore, true},   {Cmd::kNick, true},
        {Cmd::kSetup, true},     {Cmd::kLog, true},      {Cmd::kWhoisPartner, false},
        {Cmd::kPing, false},     {Cmd::kVersion, false}, {Cmd::kChat, false},
        {Cmd::kSend, false},     {Cmd::kMe, false},      {Cmd::kJoin, false},
        {Cmd::kTalkWith, false}, {Cmd::kAway, false},    {Cmd::kQuit, false},
    };
    for (const Case& c : cases) {
        QAction* action = MenuAction(w, c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.id;
    }
    // Typed lines still reach the partner.
    EXPECT_TRUE(chat.SubmitInput("still here"));
    EXPECT_EQ(PeerRead(11), "still here\n");
}

// ---- the transfer window's end of life ------------------------------------------------

class DccTransferWindowTest : public DccChatWindowTest {
  protected:
    // hanako offers a file of size bytes from the test's listener; the
    // prompt's OK starts the transfer. The receiving window.
    DccTransferDialog& Receiving(uint32_t size) {
        Receive(
            ":hanako!hana@example.jp PRIVMSG taro :\x01"
            "DCC SEND notes.txt 2130706433 " +
            std::to_string(partner.serverPort()) + " " + std::to_string(size) + "\x01\r\n");
        auto prompts = Windows<DccReceiveDialog>();
        EXPECT_EQ(prompts.size(), 1u);
        QTest::keyClick(prompts.at(0), Qt::Key_Return);
        EXPECT_TRUE(Until([this] { return partner.hasPendingConnections(); }));
        peer = partner.nextPendingConnection();
        auto transfers = Windows<DccTransferDialog>();
        EXPECT_EQ(transfers.size(), 1u);
        DccTransferDialog& d = *transfers.at(0);
        EXPECT_TRUE(Until([&d] { return d.stateLabel()->text() == "Connection established"; }));
        return d;
    }

    template <typename Window>
    static std::vector<Window*> Windows() {
        std::vector<Window*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<Window*>(w); d && d->isVisible()) out.push_back(d);
        return out;
    }
};

TEST_F(DccTransferWindowTest, FinishedTurnsCancelIntoOkAndClosesTenSecondsLater) {
    DccTransferDialog& d = Receiving(3000);
    EXPECT_EQ(d.windowTitle(), "DCC Get");
    EXPECT_EQ(d.cancelButton()->text(), "Cancel");
    EXPECT_EQ(d.bytesLabel()->text(), "0/3000 bytes (0 bytes/sec)");
    // An ordinary window: its own taskbar entry, and a minimise button.
    EXPECT_EQ(d.windowType(), Qt::Window);
    EXPECT_TRUE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.isModal());

    peer->write(QByteArray(3000, 'n'));
    EXPECT_TRUE(Until([&d] { return d.stateLabel()->text() == "Finished"; }));
    EXPECT_EQ(d.cancelButton()->text(), "OK");
    EXPECT_EQ(d.bytesLabel()->text(), "3000/3000 bytes (2.9 KBytes/sec)");
    EXPECT_EQ(d.progressBar()->value(), 100);
    EXPECT_EQ(fs::file_size(dir / "notes.txt"), 3000u);

    clock.Advance(9900);
    EXPECT_TRUE(d.isVisible());
    clock.Advance(100);
    clock.RunPosted();
    EXPECT_TRUE(Windows<DccTransferDialog>().empty());
    EXPECT_EQ(core->dcc()->transferCount(), 0u);
}

TEST_F(DccTransferWindowTest, AClosedConnectionLeavesTheWindowUntilTheUserClosesIt) {
    DccTransferDialog& d = Receiving(5000);
    peer->write(QByteArray(2048, 'n'));
    peer->flush();
    EXPECT_TRUE(Until([this] { return fs::file_size(dir / "notes.txt") == 2048u; }));
    clock.Advance(1000);  // a rate tick while the data flows
    EXPECT_EQ(d.bytesLabel()->text(), "2048/5000 bytes (2.0 KBytes/sec)");
    EXPECT_EQ(d.progressBar()->value(), 40);
    peer->disconnectFromHost();
    EXPECT_TRUE(Until([&d] { return d.stateLabel()->text() == "Connection closed"; }));

    clock.Advance(60000);
    clock.RunPosted();
    ASSERT_EQ(Windows<DccTransferDialog>().size(), 1u);
    EXPECT_EQ(d.cancelButton()->text(), "Cancel");

    QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    clock.RunPosted();
    EXPECT_TRUE(Windows<DccTransferDialog>().empty());
    EXPECT_EQ(core->dcc()->transferCount(), 0u);
    EXPECT_EQ(fs::file_size(dir / "notes.txt"), 2048u);  // what came is kept
}

TEST_F(DccTransferWindowTest, ClosingTheWindowStopsTheTransfer) {
    DccTransferDialog& d = Receiving(100000);
    peer->write(QByteArray(1024, 'n'));
    EXPECT_TRUE(Until([this] { return fs::file_size(dir / "notes.txt") == 1024u; }));
    d.close();
    clock.RunPosted();
    EXPECT_EQ(core->dcc()->transferCount(), 0u);
    EXPECT_TRUE(PeerSawTheClose());
}

}  // namespace
