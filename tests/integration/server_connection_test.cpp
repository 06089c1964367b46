// The server connection against a real ngIRCd on loopback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "core/debug_trace.h"

#include "raw_session.h"
#include "net/server_sock.h"
#include "ngircd_fixture.h"
#include "platform/qt/qt_platform.h"

namespace {

struct RecordingView : RawSessionView {
    std::vector<std::pair<int, std::string>> lines;
    std::string status;
    bool connected = false;
    void ShowLine(int kind, std::string_view text) override {
        lines.emplace_back(kind, std::string(text));
    }
    void SetStatus(std::string_view text) override { status = text; }
    void ConnectionChanged(bool c) override { connected = c; }
    bool Has(const std::string& text, int kind = -1) const {
        for (const auto& [k, l] : lines)
            if ((kind < 0 || k == kind) && l.find(text) != std::string::npos) return true;
        return false;
    }
};

// Our whole connection stack on the real platform.
struct Client {
    QtClock clock;
    QtTimers timers;
    QtResolver resolver;
    CServerSock sock{clock, timers, resolver, std::make_unique<PosixStreamSocket>()};
    RecordingView view;
    RawSession session{sock, view};
};

class ServerConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<NgircdServer>(
            std::vector<std::string>{"PingTimeout = 3", "PongTimeout = 3"});
        ASSERT_TRUE(server->running()) << server->error();
    }

    bool Registered(Client& c) {
        return WaitUntil([&] { return c.view.Has(" 001 "); }, 10000, raws);
    }

    std::unique_ptr<NgircdServer> server;
    std::vector<RawClient*> raws;
};

TEST_F(ServerConnection, ConnectsByNameAndByAddressAndRegistersWithRawLines) {
    for (const char* host : {"localhost", "127.0.0.1"}) {
        Client c;
        c.session.SetServer(host, server->port(), "");
        ASSERT_TRUE(c.session.Connect()) << host;
        ASSERT_TRUE(WaitUntil([&] { return c.view.connected; }, 10000)) << host;
        EXPECT_EQ(c.view.status, "Connected.");
        EXPECT_EQ(c.sock.serverAddress().ipv4, 0x7F000001u);
        c.session.SendRaw("NICK rawreg");
        c.session.SendRaw("USER rawreg 0 * :Raw Registration");
        ASSERT_TRUE(Registered(c)) << host;
        EXPECT_TRUE(c.view.Has(":irc.seltra.test 001 rawreg"));
        // The local end is learned for later use in DCC offers.
        EXPECT_EQ(c.sock.localAddress().ipv4, 0x7F000001u);
        EXPECT_TRUE(WaitUntil([&] { return !c.sock.localHostName().empty(); }, 5000));
        c.session.Disconnect();
        EXPECT_FALSE(c.sock.IsConnectingOrConnected());
    }
}

TEST_F(ServerConnection, JapaneseTravelsAsJisAndArrivesAsShiftJis) {
    Client c;
    c.session.SetServer("127.0.0.1", server->port(), "");
    c.session.SetIdentity("taro", "taro", "\x91\xbe\x98\x59");  // real name in kanji
    ASSERT_TRUE(c.session.Connect());
    ASSERT_TRUE(Registered(c));

    RawClient raw(server->port());
    ASSERT_TRUE(raw.connected());
    raws = {&raw};
    ASSERT_TRUE(RegisterRaw(raw, "hanako"));

    // From the raw client, in JIS: "日本語" then ASCII, then half a kanji run.
    raw.Send("PRIVMSG taro :\x1b$BF|K\\8l\x1b(B desu");
    ASSERT_TRUE(WaitUntil([&] { return c.view.Has("PRIVMSG taro"); }, 5000, raws));
    EXPECT_TRUE(
        c.view.Has(":hanako!~hanako@localhost PRIVMSG taro :\x93\xfa\x96\x7b\x8c\xea desu") ||
        c.view.Has("PRIVMSG taro :\x93\xfa\x96\x7b\x8c\xea desu"));

    // And back: Shift-JIS typed here reaches the other side as JIS.
    c.session.SendRaw("PRIVMSG hanako :\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd \xb6\xc5");
    ASSERT_TRUE(WaitUntil([&] { return !raw.Find("PRIVMSG hanako").empty(); }, 5000, raws));
    EXPECT_NE(raw.Find("PRIVMSG hanako :\x1b$B$3$s$K$A$O\x1b(B \x1b$B%+%J\x1b(B"), "");

    // A line of kanji longer than the server takes is cut to fit, with its
    // kanji run closed; the server keeps us. The trace shows what went out.
    char dir[] = "/tmp/seltr-wire-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string trace = std::string(dir) + "/debug.txt";
    OpenDebugTrace(trace);
    std::string kanji;
    for (int i = 0; i < 300; ++i) kanji += "\x8a\xbf";
    c.session.SendRaw("PRIVMSG hanako :" + kanji);
    c.session.SendRaw("PRIVMSG hanako :after");
    ASSERT_TRUE(WaitUntil([&] { return !raw.Find("PRIVMSG hanako :after").empty(); }, 8000, raws));
    CloseDebugTrace();
    EXPECT_NE(raw.Find("PRIVMSG hanako :\x1b$B4A4A"), "");
    EXPECT_TRUE(c.sock.IsConnected());
    std::ifstream in(trace, std::ios::binary);
    std::string sent;
    std::getline(in, sent);
    ASSERT_EQ(sent.substr(0, 20), "S PRIVMSG hanako :\x1b$");
    // "S " + line + CR: the line and its CR LF are at most 512 bytes.
    EXPECT_LE(sent.size() - 2 + 1, 512u);
    EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b(B\r");
    std::remove(trace.c_str());
    rmdir(dir);
}

TEST_F(ServerConnection, AnswersPingWithItsTokenAndStaysConnected) {
    Client c;
    c.session.SetServer("127.0.0.1", server->port(), "");
    c.session.SetIdentity("pinger", "pinger", "p");
    ASSERT_TRUE(c.session.Connect());
    ASSERT_TRUE(Registered(c));
    // The server pings after 3 idle seconds and drops us 3 seconds later
    // unless the PONG carries its token.
    ASSERT_TRUE(WaitUntil([&] { return c.view.Has("PING"); }, 10000));
    ASSERT_FALSE(WaitUntil([&] { return !c.sock.IsConnected(); }, 5000));
    EXPECT_FALSE(c.view.Has("ERROR"));
}

TEST_F(ServerConnection, NameThatCannotResolve) {
    Client c;
    c.session.SetServer("no-such-host.invalid", server->port(), "");
    c.session.Connect();
    ASSERT_TRUE(
        WaitUntil([&] { return c.view.Has("Cannot resolve hostname.", LineKind::kError); }, 15000));
    EXPECT_TRUE(c.view.Has("Socket: host not found", LineKind::kError));
    EXPECT_FALSE(c.sock.IsConnectingOrConnected());
}

TEST_F(ServerConnection, ClosedPortIsRefused) {
    Client c;
    c.session.SetServer("127.0.0.1", FreeLoopbackPort(), "");
    c.session.Connect();
    ASSERT_TRUE(WaitUntil([&] { return c.view.Has("Connection failed."); }, 10000));
    EXPECT_TRUE(c.view.Has("Socket: connection refused", LineKind::kError));
    EXPECT_FALSE(c.sock.IsConnectingOrConnected());
}

TEST_F(ServerConnection, ServerClosingTheConnectionIsSeen) {
    Client c;
    c.session.SetServer("127.0.0.1", server->port(), "");
    c.session.SetIdentity("leaver", "leaver", "l");
    ASSERT_TRUE(c.session.Connect());
    ASSERT_TRUE(Registered(c));
    c.session.SendRaw("QUIT :bye");
    ASSERT_TRUE(WaitUntil([&] { return c.view.status == "Closed."; }, 10000));
    EXPECT_FALSE(c.view.connected);
    EXPECT_FALSE(c.sock.IsConnectingOrConnected());
    // And the same object connects again.
    ASSERT_TRUE(c.session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return c.view.status == "Connected."; }, 10000));
}

}  // namespace
