#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "core/debug_trace.h"
#include "core/kanji.h"
#include "fake_platform.h"
#include "irc/ping.h"
#include "net/server_sock.h"
#include "net/socket_error_names.h"
#include "platform/socket_errors.h"
#include "send_burst.h"
#include "split_text.h"

namespace {

struct Events : ServerSockEvents {
    std::vector<int> events;
    std::vector<std::string> texts;
    std::vector<std::string> tried;  // kTrying, kept apart from the other events
    std::string localName;
    void OnSocketEvent(int e, const std::string& text) override {
        if (e == SocketEvent::kTrying) {
            tried.push_back(text);
            return;
        }
        events.push_back(e);
        if (e == SocketEvent::kErrorText) texts.push_back(text);
    }
    void OnLocalHostName(const std::string& n) override { localName = n; }
};

struct Lines : IrcMsgHandler {
    CServerSock* sock = nullptr;
    std::vector<std::string> raw;  // currentLine of every line parsed
    std::vector<CIrcMsg> msgs;
    std::vector<std::optional<std::time_t>> times;  // currentLineTime of each
    std::function<void()> onLine;
    void OnNumeric(int, const CIrcMsg& m) override { Take(m); }
    void DispatchServerMessage(const CIrcMsg& m) override { Take(m); }
    void Take(const CIrcMsg& m) {
        raw.emplace_back(sock->currentLine());
        msgs.push_back(m);
        times.push_back(sock->currentLineTime());
        if (onLine) onLine();
    }
};

// A server socket on the fakes, with everything it tells recorded.
struct SockRig {
    SockRig() {
        auto s = std::make_unique<ScriptedSocket>();
        socket = s.get();
        socket->poster = &clock;
        sock = std::make_unique<CServerSock>(clock, clock, resolver, std::move(s));
        sock->SetEvents(&events);
        sock->SetMessageHandler(&lines);
        lines.sock = sock.get();
    }

    void Connect() {
        ASSERT_TRUE(sock->DoConnect("127.0.0.1", 6667));
        socket->FireConnect(0);
        ASSERT_TRUE(sock->IsConnected());
    }

    void Receive(const std::string& bytes) {
        socket->PushReceived(bytes);
        while (socket->Unread() > 0) socket->FireReceive();
    }

    void Send(const std::string& line, bool priority = false) {
        sock->AddWord(line);
        sock->SendLine(priority);
    }

    ManualClock clock;
    FakeResolver resolver;
    ScriptedSocket* socket;
    std::unique_ptr<CServerSock> sock;
    Events events;
    Lines lines;
};

class ServerSockTest : public ::testing::Test, public SockRig {};

// ---- connecting -----------------------------------------------------------

TEST_F(ServerSockTest, DottedAddressConnectsWithoutLookup) {
    ASSERT_TRUE(sock->DoConnect("192.0.2.7", 6668));
    EXPECT_TRUE(resolver.hostQueries.empty());
    ASSERT_EQ(socket->connects.size(), 1u);
    EXPECT_EQ(socket->connects[0].ipv4, 0xC0000207u);
    EXPECT_EQ(socket->connects[0].port, 6668);
    EXPECT_EQ(sock->connState(), CServerSock::kConnecting);

    socket->FireConnect(0);
    EXPECT_EQ(sock->connState(), CServerSock::kConnected);
    EXPECT_EQ(events.events, std::vector<int>{SocketEvent::kConnected});
    // The local address's name is learned afterwards.
    ASSERT_EQ(resolver.addressQueries, std::vector<uint32_t>{0x7F000001});
    resolver.AnswerAddress(0, "localhost");
    EXPECT_EQ(sock->localHostName(), "localhost");
    EXPECT_EQ(events.localName, "localhost");
}

TEST_F(ServerSockTest, NameIsLookedUpThenConnected) {
    ASSERT_TRUE(sock->DoConnect("irc.example", 6667));
    EXPECT_EQ(resolver.hostQueries, std::vector<std::string>{"irc.example"});
    EXPECT_TRUE(socket->connects.empty());
    EXPECT_EQ(sock->connState(), CServerSock::kConnecting);
    resolver.AnswerHost(0, {0x0A000001, 0x0A000002});
    ASSERT_EQ(socket->connects.size(), 1u);
    EXPECT_EQ(socket->connects[0].ipv4, 0x0A000001u);
}

NetAddress V6(const char* text, uint16_t port = 0) {
    NetAddress a;
    EXPECT_TRUE(ParseIpAddress(text, a)) << text;
    a.port = port;
    return a;
}

TEST_F(ServerSockTest, Ipv6AddressConnectsWithoutLookupWithOrWithoutBrackets) {
    for (const char* host : {"::1", "[::1]", "2001:db8::7"}) {
        SockRig t;
        ASSERT_TRUE(t.sock->DoConnect(host, 6697)) << host;
        EXPECT_TRUE(t.resolver.hostQueries.empty()) << host;
        ASSERT_EQ(t.socket->connects.size(), 1u) << host;
        EXPECT_TRUE(t.socket->connects[0].IsIpv6()) << host;
        EXPECT_EQ(t.socket->connects[0].port, 6697) << host;
        EXPECT_EQ(t.events.tried.size(), 1u) << host;
    }
    SockRig t;
    t.socket->local = V6("::1", 40001);
    ASSERT_TRUE(t.sock->DoConnect("::1", 6667));
    t.socket->FireConnect(0);
    EXPECT_TRUE(t.sock->IsConnected());
    EXPECT_EQ(t.events.tried, std::vector<std::string>{"[::1]:6667"});
    EXPECT_EQ(t.sock->localAddress(), V6("::1", 40001));
    // DCC offers carry IPv4 only: this connection has none to offer.
    EXPECT_EQ(t.sock->localIpv4(), 0u);
}

// A name with addresses of both families: each is tried in the resolver's
// order until one connects, whether the others refuse at once, refuse
// later or never answer. An address that fails while another remains is
// no error: the user sees only the next "Trying".
TEST_F(ServerSockTest, EachAddressIsTriedInTurnUntilOneConnects) {
    const std::vector<NetAddress> answer{V6("2001:db8::1"), Ipv4Address{0xC0000201, 0},
                                         V6("2001:db8::2")};
    struct Case {
        const char* what;
        std::function<void(SockRig&)> failFirstTwo;
    };
    const Case cases[] = {
        {"refused at once",
         [&answer](SockRig& t) {
             t.socket->connectResults = {SockErr::kConnRefused, SockErr::kConnRefused};
             t.resolver.AnswerHostAddresses(0, answer);
         }},
        {"refused later",
         [&answer](SockRig& t) {
             t.resolver.AnswerHostAddresses(0, answer);
             t.socket->FireConnect(SockErr::kConnRefused);
             t.socket->FireConnect(SockErr::kNetUnreachable);
         }},
        {"no answer",
         [&answer](SockRig& t) {
             t.resolver.AnswerHostAddresses(0, answer);
             t.clock.Advance(CServerSock::kAttemptTimeout - 1);
             EXPECT_EQ(t.socket->connects.size(), 1u) << "not yet";
             t.clock.Advance(1);
             t.clock.Advance(CServerSock::kAttemptTimeout);
         }},
    };
    for (const Case& c : cases) {
        SockRig t;
        ASSERT_TRUE(t.sock->DoConnect("dual.example", 6667));
        c.failFirstTwo(t);
        ASSERT_EQ(t.socket->connects.size(), 3u) << c.what;
        EXPECT_EQ(t.events.tried, (std::vector<std::string>{"[2001:db8::1]:6667", "192.0.2.1:6667",
                                                            "[2001:db8::2]:6667"}))
            << c.what;
        EXPECT_EQ(t.socket->connects[2], V6("2001:db8::2", 6667)) << c.what;
        EXPECT_EQ(t.sock->serverAddress(), V6("2001:db8::2", 6667)) << c.what;
        EXPECT_TRUE(t.events.events.empty()) << c.what;
        t.socket->FireConnect(0);
        EXPECT_TRUE(t.sock->IsConnected()) << c.what;
        EXPECT_TRUE(t.events.texts.empty()) << c.what;
        // The last attempt has no timer of its own, and the connection none.
        t.clock.Advance(3 * CServerSock::kAttemptTimeout);
        EXPECT_TRUE(t.sock->IsConnected()) << c.what;
        EXPECT_EQ(t.socket->connects.size(), 3u) << c.what;
    }
    // When every address fails, the connect has failed once, with one error
    // that names each address and how it failed.
    SockRig t;
    ASSERT_TRUE(t.sock->DoConnect("dual.example", 6667));
    t.resolver.AnswerHostAddresses(0, answer);
    t.socket->FireConnect(SockErr::kConnRefused);
    t.clock.Advance(CServerSock::kAttemptTimeout);
    t.socket->FireConnect(SockErr::kNetUnreachable);
    EXPECT_EQ(t.events.events,
              (std::vector<int>{SocketEvent::kErrorText, SocketEvent::kConnectFailed}));
    EXPECT_EQ(t.events.texts,
              std::vector<std::string>{"Socket: [2001:db8::1]:6667: connection refused; "
                                       "192.0.2.1:6667: timed out; "
                                       "[2001:db8::2]:6667: network is unreachable"});
    EXPECT_FALSE(t.sock->IsConnectingOrConnected());
    EXPECT_EQ(t.clock.RunningTimers(), 0u);
    // A single address keeps the plain form.
    SockRig one;
    ASSERT_TRUE(one.sock->DoConnect("192.0.2.9", 6667));
    one.socket->FireConnect(SockErr::kConnRefused);
    EXPECT_EQ(one.events.texts, std::vector<std::string>{"Socket: connection refused"});
}

TEST_F(ServerSockTest, FailuresReachTheSessionAsEventsAndTexts) {
    struct Case {
        const char* what;
        std::function<void(SockRig&)> act;
        std::vector<int> events;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"name not found",
         [](SockRig& t) {
             t.sock->DoConnect("nowhere.invalid", 6667);
             t.resolver.AnswerHost(SockErr::kHostNotFound, {});
         },
         {SocketEvent::kErrorText, SocketEvent::kNotResolved},
         {"Socket: host not found"}},
        {"refused at once",
         [](SockRig& t) {
             t.socket->connectResult = SockErr::kConnRefused;
             EXPECT_FALSE(t.sock->DoConnect("127.0.0.1", 1));
             EXPECT_FALSE(t.socket->IsCreated()) << "the next attempt gets a new socket";
         },
         {SocketEvent::kErrorText, SocketEvent::kConnectFailed},
         {"Socket: connection refused"}},
        {"refused later",
         [](SockRig& t) {
             t.sock->DoConnect("127.0.0.1", 1);
             t.socket->FireConnect(SockErr::kConnRefused);
         },
         {SocketEvent::kErrorText, SocketEvent::kConnectFailed},
         {"Socket: connection refused"}},
        {"no socket",
         [](SockRig& t) {
             t.socket->createOk = false;
             EXPECT_FALSE(t.sock->DoConnect("127.0.0.1", 1));
         },
         {SocketEvent::kErrorText},
         {"Socket: too many open files"}},
        {"option failures go on",
         [](SockRig& t) {
             t.socket->lingerOk = false;
             t.socket->rcvbufOk = false;
             EXPECT_TRUE(t.sock->DoConnect("127.0.0.1", 1));
         },
         {SocketEvent::kErrorText, SocketEvent::kErrorText},
         {"Socket: unknown error", "Socket: unknown error"}},
        {"reset by the peer",
         [](SockRig& t) {
             t.Connect();
             t.socket->FireClose(SockErr::kConnReset);
         },
         {SocketEvent::kConnected, SocketEvent::kErrorText, SocketEvent::kClosed},
         {"Socket: connection reset"}},
        {"unknown code",
         [](SockRig& t) {
             t.sock->DoConnect("127.0.0.1", 1);
             t.socket->FireConnect(4242);
         },
         {SocketEvent::kErrorText, SocketEvent::kConnectFailed},
         {"Socket: error 4242"}},
    };
    for (const Case& c : cases) {
        SockRig t;
        c.act(t);
        EXPECT_EQ(t.events.events, c.events) << c.what;
        EXPECT_EQ(t.events.texts, c.texts) << c.what;
        EXPECT_FALSE(t.sock->IsConnected()) << c.what;
    }
}

TEST(SocketErrors, ErrnoValuesMapOntoTheShownCodes) {
    EXPECT_EQ(SocketErrorText(ErrnoToSocketError(ECONNREFUSED)), "Socket: connection refused");
    EXPECT_EQ(SocketErrorText(ErrnoToSocketError(ETIMEDOUT)), "Socket: timed out");
    EXPECT_EQ(SocketErrorText(ErrnoToSocketError(ECONNRESET)), "Socket: connection reset");
    EXPECT_EQ(SocketErrorText(ErrnoToSocketError(ENETUNREACH)), "Socket: network is unreachable");
    EXPECT_EQ(SocketErrorText(ErrnoToSocketError(EHOSTUNREACH)), "Socket: host is unreachable");
    EXPECT_EQ(SocketErrorText(ErrnoToSocketError(EAGAIN)), "Socket: operation would block");
    // No counterpart: the system's own words, untranslated.
    EXPECT_EQ(SocketErrorText(ErrnoToSocketError(ENOSPC)), "Socket: no space left on device");
}

TEST(SocketErrors, EveryCodeTheProgramProducesHasWords) {
    const int codes[] = {
        SockErr::kAccess,           SockErr::kFault,
        SockErr::kInvalid,          SockErr::kTooManyFiles,
        SockErr::kWouldBlock,       SockErr::kInProgress,
        SockErr::kAlready,          SockErr::kNotSocket,
        SockErr::kDestAddrRequired, SockErr::kMsgSize,
        SockErr::kProtoType,        SockErr::kNoProtoOpt,
        SockErr::kProtoNoSupport,   SockErr::kSockTypeNoSupport,
        SockErr::kOpNotSupported,   SockErr::kAfNoSupport,
        SockErr::kAddrInUse,        SockErr::kAddrNotAvail,
        SockErr::kNetDown,          SockErr::kNetUnreachable,
        SockErr::kNetReset,         SockErr::kConnAborted,
        SockErr::kConnReset,        SockErr::kNoBufs,
        SockErr::kIsConnected,      SockErr::kNotConnected,
        SockErr::kShutdown,         SockErr::kTimedOut,
        SockErr::kConnRefused,      SockErr::kHostUnreachable,
        SockErr::kHostNotFound,     SockErr::kTryAgain,
        SockErr::kNoRecovery,       SockErr::kNoData,
        SockErr::kTlsFailed,
    };
    std::set<std::string> seen;
    for (const int code : codes) {
        const std::string name = SocketErrorName(code);
        EXPECT_EQ(name.find_first_of("0123456789"), std::string::npos) << code << " " << name;
        EXPECT_TRUE(seen.insert(name).second) << "two codes read alike: " << name;
    }
    EXPECT_EQ(SocketErrorName(SockErr::kAccess), "permission denied");
    EXPECT_EQ(SocketErrorName(SockErr::kAddrInUse), "address in use");
    // Every errno value the mapping passes on unchanged has words too.
    for (int err = 1; err < 134; ++err) {
        const int code = ErrnoToSocketError(err);
        // Numbers Linux gives no error have no words either.
        if (code != err || !::strerrordesc_np(err)) continue;
        EXPECT_EQ(SocketErrorName(code).rfind("error ", 0), std::string::npos) << err;
    }
}

// ---- receiving ------------------------------------------------------------

TEST_F(ServerSockTest, ByteStreamIsCutIntoLines) {
    Connect();
    struct Case {
        std::vector<std::string> blocks;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"A 1\r\nB 2\r\n"}, {"A 1", "B 2"}},
        {{"A 1\r", "\nB 2\n"}, {"A 1", "B 2"}},     // CR and LF in two blocks
        {{"\r\n\r\nA\r\n\r\n\n\r"}, {"A"}},         // empty lines are never delivered
        {{"PART", "IAL\r\n"}, {"PARTIAL"}},         // a line in pieces
        {{"X\rY\nZ\r\n"}, {"X", "Y", "Z"}},         // either end alone ends a line
        {{std::string("N a\0b\r\n", 7)}, {"N a"}},  // a NUL ends the line
    };
    for (const Case& c : cases) {
        lines.raw.clear();
        for (const auto& b : c.blocks) Receive(b);
        EXPECT_EQ(lines.raw, c.lines) << c.blocks[0];
    }
}

TEST_F(ServerSockTest, OverlongLineKeepsItsFirstPartAndDropsTheRest) {
    Connect();
    // The converter keeps room for its bound: a part of a whole buffer is
    // cut to what fits.
    constexpr size_t buffer = CServerSock::kReceiveBufferSize;
    const std::string first(buffer - 6, 'x');
    struct Case {
        std::vector<std::string> blocks;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Text a sender placed at the cut is never read as a command.
        {{std::string(buffer, 'x') + "PING :injected\r\nNEXT 1\r\n"}, {first, "NEXT 1"}},
        {{std::string(buffer + 450, 'x') + "\r\n", "NEXT 2\r\n"}, {first, "NEXT 2"}},
        // The rest spans several buffers, and its end comes in a block of its own.
        {{std::string(buffer * 5, 'x'), std::string(buffer * 3, 'y'), "\r\nNEXT 3\r\n"},
         {first, "NEXT 3"}},
        // A line of exactly the buffer's size loses nothing after it.
        {{std::string(buffer, 'x'), "\r\nNEXT 4\r\n"}, {first, "NEXT 4"}},
    };
    for (const Case& c : cases) {
        lines.raw.clear();
        for (const auto& b : c.blocks) Receive(b);
        EXPECT_EQ(lines.raw, c.lines) << c.lines.back();
    }
}

TEST_F(ServerSockTest, TaggedLineOfFullSizeArrivesWholeWithItsTime) {
    Connect();
    // 4000 bytes of tags before a 510-byte line: nothing of the line is lost.
    const std::string tags = "@time=2011-10-19T16:40:51.620Z;+pad=" + std::string(3960, 'p');
    const std::string line = ":n!u@h PRIVMSG #c :" + std::string(510 - 19, 't');
    Receive(tags + " " + line + "\r\nPING :after\r\n");
    ASSERT_EQ(lines.raw.size(), 2u);
    EXPECT_EQ(lines.raw[0], tags + " " + line);
    EXPECT_EQ(lines.msgs[0].trailing, std::string(510 - 19, 't'));
    EXPECT_EQ(lines.times[0], std::optional<std::time_t>(1319042451));
    EXPECT_EQ(lines.times[1], std::nullopt);
    EXPECT_EQ(sock->currentLineTime(), std::nullopt);
}

TEST_F(ServerSockTest, Utf8LineIsCutAtACharacterToFit512Bytes) {
    Connect();
    // 250 kana: 500 bytes of Shift-JIS, 750 of UTF-8.
    std::string kana;
    for (int i = 0; i < 250; ++i) kana += "\x82\xa0";
    sock->SetLineCode(WireCode::kUtf8);
    sock->AddWord("PRIVMSG");
    sock->AddWord("#c");
    sock->AddTrailing(kana);
    sock->SendLine();
    clock.Advance(1100);
    const std::string wire = socket->sent;
    ASSERT_LE(wire.size(), 512u);
    EXPECT_GT(wire.size() + 3, 512u);
    ASSERT_EQ(wire.substr(wire.size() - 2), "\r\n");
    const std::string text = wire.substr(12, wire.size() - 14);  // after "PRIVMSG #c :"
    ASSERT_EQ(text.size() % 3, 0u);
    for (size_t i = 0; i < text.size(); i += 3) ASSERT_EQ(text.substr(i, 3), "\xE3\x81\x82");
    // The code was for that line only.
    socket->sent.clear();
    sock->AddWord("PRIVMSG");
    sock->AddWord("#c");
    sock->AddTrailing("\x82\xa0");
    sock->SendLine();
    clock.Advance(1100);
    EXPECT_EQ(socket->sent, "PRIVMSG #c :\x1b$B$\"\x1b(B\r\n");
}

// A line with characters Shift-JIS cannot hold carries them as written when
// it goes out as UTF-8, and its geta-marked Shift-JIS form as JIS.
TEST_F(ServerSockTest, TrailingAsWrittenGoesOutOnlyInUtf8) {
    Connect();
    const std::string sushi = "\xF0\x9F\x8D\xA3";
    const auto send = [&](WireCode code, const std::string& utf8, std::string_view sjis) {
        socket->sent.clear();
        sock->SetLineCode(code);
        sock->SetTrailingUtf8(utf8);
        sock->AddWord("PRIVMSG");
        sock->AddWord("#\x82\xa0");
        sock->AddTrailing(sjis);
        sock->SendLine();
        clock.Advance(1100);
        return socket->sent;
    };
    EXPECT_EQ(send(WireCode::kUtf8, "ok " + sushi, "ok \x81\xAC"),
              "PRIVMSG #\xE3\x81\x82 :ok " + sushi + "\r\n");
    EXPECT_EQ(send(WireCode::kJis, "ok " + sushi, "ok \x81\xAC"),
              "PRIVMSG #\x1b$B$\"\x1b(B :ok \x1b$B\".\x1b(B\r\n");
    // A line break in the written form ends it, as it ends the line.
    EXPECT_EQ(send(WireCode::kUtf8, "a\r\nQUIT", "a"), "PRIVMSG #\xE3\x81\x82 :a\r\n");
    // For the next line only.
    EXPECT_EQ(send(WireCode::kUtf8, "", "\x82\xa0"), "PRIVMSG #\xE3\x81\x82 :\xE3\x81\x82\r\n");
    // Too long: cut at a character, within the wire's 512 bytes.
    std::string many;
    for (int i = 0; i < 200; ++i) many += sushi;
    const std::string wire = send(WireCode::kUtf8, many, std::string(400, '?'));
    ASSERT_LE(wire.size(), 512u);
    EXPECT_GT(wire.size() + 4, 512u);
    const std::string head = "PRIVMSG #\xE3\x81\x82 :";
    ASSERT_EQ(wire.substr(0, head.size()), head);
    const std::string text = wire.substr(head.size(), wire.size() - head.size() - 2);
    ASSERT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(text, many.substr(0, text.size()));
}

// A channel whose name is not plain ASCII is reached only in the code it
// was joined in: every line naming it goes in that code.
TEST_F(ServerSockTest, AJoinedNameFixesTheCodeOfEveryLineNamingIt) {
    Connect();
    const std::string utf8Name = "#\x93\xfa", jisName = "#\x96\x7b";  // #日, #本
    sock->RememberNameCode(utf8Name, WireCode::kUtf8);
    sock->RememberNameCode(jisName, WireCode::kJis);
    sock->RememberNameCode("#Plain", WireCode::kUtf8);  // ASCII names fix nothing
    EXPECT_EQ(sock->NameCode(utf8Name), WireCode::kUtf8);
    EXPECT_EQ(sock->NameCode("#plain"), std::nullopt);
    const auto send = [&](std::optional<WireCode> code, std::vector<std::string> words,
                          std::string trailing, std::string utf8 = {}) {
        socket->sent.clear();
        if (code) sock->SetLineCode(*code);
        if (!utf8.empty()) sock->SetTrailingUtf8(utf8);
        for (const std::string& w : words) sock->AddWord(w);
        if (!trailing.empty()) sock->AddTrailing(trailing);
        sock->SendLine();
        clock.Advance(1100);
        return socket->sent;
    };
    const std::string kana = "\x82\xa0";
    EXPECT_EQ(send(std::nullopt, {"WHO", utf8Name}, {}), "WHO #\xE6\x97\xA5\r\n");
    EXPECT_EQ(send(WireCode::kJis, {"PRIVMSG", utf8Name}, kana),
              "PRIVMSG #\xE6\x97\xA5 :\xE3\x81\x82\r\n");
    EXPECT_EQ(send(WireCode::kUtf8, {"PRIVMSG", jisName}, "x \x81\xAC", "x \xF0\x9F\x8D\xA3"),
              "PRIVMSG #\x1b$BK\\\x1b(B :x \x1b$B\".\x1b(B\r\n");
    EXPECT_EQ(send(WireCode::kUtf8, {"PRIVMSG", "#plain"}, kana),
              "PRIVMSG #plain :\xE3\x81\x82\r\n");
    // Only for lines that name it.
    EXPECT_EQ(send(std::nullopt, {"PRIVMSG", "#x"}, kana), "PRIVMSG #x :\x1b$B$\"\x1b(B\r\n");
}

TEST_F(ServerSockTest, ReceivedJisIsParsedAsShiftJis) {
    Connect();
    Receive(":n!u@h PRIVMSG #c :\x1b$B4A;z\x1b(B ok\r\n");
    ASSERT_EQ(lines.msgs.size(), 1u);
    EXPECT_EQ(lines.msgs[0].trailing, "\x8a\xbf\x8e\x9a ok");
    EXPECT_EQ(lines.msgs[0].nick, "n");
    EXPECT_EQ(sock->currentLineCode(), WireCode::kJis);
    Receive(":n!u@h PRIVMSG #c :\xE6\xBC\xA2\xE5\xAD\x97 ok\r\n");
    ASSERT_EQ(lines.msgs.size(), 2u);
    EXPECT_EQ(lines.msgs[1].trailing, "\x8a\xbf\x8e\x9a ok");
    EXPECT_EQ(sock->currentLineCode(), WireCode::kUtf8);
}

TEST_F(ServerSockTest, NotificationsDuringALineAreDeferredNotLost) {
    Connect();
    int nested = 0;
    lines.onLine = [&] {
        if (nested++ == 0) socket->FireReceive();  // as from inside a modal prompt
    };
    const int before = socket->notifyRequests;
    socket->PushReceived("A\r\n");
    socket->FireReceive();
    socket->PushReceived("B\r\n");
    EXPECT_EQ(lines.raw, std::vector<std::string>{"A"});
    // Once the line is handled the socket is asked to notify again.
    EXPECT_GT(socket->notifyRequests, before);
    socket->FireReceive();
    EXPECT_EQ(lines.raw, (std::vector<std::string>{"A", "B"}));
}

// ---- the outgoing line ----------------------------------------------------

TEST_F(ServerSockTest, LineBuilderJoinsWordsAndTrailing) {
    Connect();
    sock->AddWord("PRIVMSG");
    sock->AddWord("#c");
    sock->AddTrailing("hello world");
    sock->SendLine();
    sock->AddTrailing("alone");  // nothing before it: no separator
    sock->SendLine(true);
    sock->AddWord("AWAY");
    sock->AddTrailing("");  // empty: not even " :"
    sock->SendLine(true);
    clock.Advance(5000);
    EXPECT_EQ(socket->sentLines(),
              (std::vector<std::string>{"PRIVMSG #c :hello world", "alone", "AWAY"}));
}

TEST_F(ServerSockTest, HalfWidthKanaGoOutAsTheKanaSettingSays) {
    Connect();
    bool fullWidth = false;
    sock->SetKana1ByteConv([&fullWidth] { return fullWidth; });
    const auto send = [this] {
        sock->AddWord("PRIVMSG");
        sock->AddWord("#c");
        sock->AddTrailing("\xB1");
        sock->SendLine();
    };
    send();
    fullWidth = true;
    send();
    sock->SetKana1ByteConv({});  // none: the setting's default, full-width
    send();
    clock.Advance(5000);
    const std::string full = "PRIVMSG #c :\x1B$B\x25\x22\x1B(B";
    EXPECT_EQ(socket->sentLines(), (std::vector<std::string>{"PRIVMSG #c :\xB1", full, full}));
}

TEST_F(ServerSockTest, LineIsCappedAt510BytesWithoutSplittingACharacter) {
    Connect();
    sock->AddWord(std::string(500, 'a'));
    sock->AddWord("0123456789");  // cut to what is left
    sock->AddWord("more");        // nothing fits any more
    sock->SendLine();
    const auto sent = socket->sentLines();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::string(500, 'a') + " 012345678");
    EXPECT_EQ(sent[0].size(), CServerSock::kMaxLine);

    // A trailing text of kanji: the cut falls between characters.
    sock->AddWord(std::string(7, 'b'));
    std::string kanji;
    for (int i = 0; i < 300; ++i) kanji += "\x8a\xbf";
    sock->AddTrailing(kanji);
    sock->SendLine();
    clock.Advance(2000);
    const auto all = socket->sentLines();
    ASSERT_EQ(all.size(), 2u);
    const std::string& wire = all[1];
    EXPECT_LE(wire.size() + 2, CServerSock::kMaxWireLine);
    EXPECT_EQ(wire.substr(wire.size() - 3), "\x1b(B") << "the kanji run is closed before CR LF";
    // Back to Shift-JIS the line is a whole-character prefix of what was built.
    char back[1100];
    size_t srcLen = wire.size(), outLen = sizeof back;
    JisToSjis(wire.data(), srcLen, back, outLen);
    const std::string text(back, outLen);
    ASSERT_EQ(text.substr(0, 10), "bbbbbbb :\x8a");
    EXPECT_EQ((text.size() - 9) % 2, 0u);
    EXPECT_EQ(text.substr(9), kanji.substr(0, text.size() - 9));
}

TEST_F(ServerSockTest, WireLineNeverExceeds512Bytes) {
    Connect();
    // Alternating ASCII and kanji: every character switches the mode.
    std::string mixed;
    for (int i = 0; i < 200; ++i) mixed += i % 2 ? "a" : "\x93\xfa";
    // Half-width kana become full-width double-byte characters on the wire.
    const std::string kana(500, '\xb1');
    for (const std::string& text : {mixed, kana}) {
        socket->sent.clear();
        sock->AddWord("PRIVMSG");
        sock->AddWord("#c");
        sock->AddTrailing(text);
        sock->SendLine();
        clock.Advance(1100);
        ASSERT_FALSE(socket->sent.empty());
        EXPECT_LE(socket->sent.size(), 512u);
        const std::string& wire = socket->sent;
        EXPECT_EQ(wire.find('\r'), wire.size() - 2);
        // No kanji run is left open before CR LF.
        const size_t open = wire.rfind("\x1b$B");
        ASSERT_NE(open, std::string::npos);
        EXPECT_NE(wire.find("\x1b(B", open), std::string::npos);
        // And the cut took as much as fits: one more character would not.
        EXPECT_GT(wire.size() + 5, 512u);
    }
}

// A message too long for one line goes out as several, each a whole line in
// its code that the server can relay with the sender's mask before it.
TEST_F(ServerSockTest, LongMessagesAreCutIntoLinesThatTheServerRelaysWhole) {
    Connect();
    std::string kanji, kana, words, mixed;
    for (int i = 0; i < 310; ++i) kanji += "\x93\xfa";  // 日
    for (int i = 0; i < 300; ++i) kana += "\x82\xa0";   // あ
    for (int i = 0; i < 120; ++i) words += (i ? " word" : "word") + std::to_string(i % 10);
    for (int i = 0; i < 400; ++i) mixed += i % 3 ? "a" : "\x8a\xbf";
    std::string spaced;
    for (int i = 0; i < 310; ++i) spaced += i % 31 == 15 ? " " : i % 2 ? "\x93\xfa" : "\x82\xa0";
    std::string emoji;  // as written, outside Shift-JIS
    for (int i = 0; i < 200; ++i) emoji += "\xF0\x9F\x8D\xA3";
    const std::string geta = [] {
        std::string g;
        for (int i = 0; i < 200; ++i) g += "\x81\xac";
        return g;
    }();
    const std::string kMask = "seltr!~user@host.example";
    const struct Case {
        const char* name;
        WireCode code;
        std::string text;     // the trailing, in Shift-JIS
        std::string utf8;     // as written, when set
        std::string mask;     // the own mask, when known
        bool action = false;  // sent as CTCP ACTION
        size_t pieces;
    } cases[] = {
        {"JIS kanji, mask unknown", WireCode::kJis, kanji, "", "", false, 2},
        {"JIS kanji, mask known", WireCode::kJis, kanji, "", kMask, false, 2},
        {"JIS mixed runs", WireCode::kJis, mixed, "", kMask, false, 3},
        {"UTF-8 kana", WireCode::kUtf8, kana, "", kMask, false, 2},
        {"UTF-8 as written", WireCode::kUtf8, geta, emoji, kMask, false, 2},
        {"ACTION in JIS", WireCode::kJis, kanji, "", "", true, 2},
        {"ACTION as written", WireCode::kUtf8, geta, emoji, "", true, 3},
        {"words", WireCode::kJis, words, "", kMask, false, 2},
        {"spaced", WireCode::kJis, spaced, "", "taro!~taro@127.0.0.1", false, 2},
        {"short", WireCode::kJis, "\x93\xfa hi", "", "", false, 1},
    };
    const std::string head = "PRIVMSG #c :";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.Advance(60000);
        socket->sent.clear();
        sock->SetOwnMask(c.mask);
        const std::string open = c.action ? "\1ACTION " : "", close = c.action ? "\1" : "";
        sock->SetLineCode(c.code);
        if (!c.utf8.empty()) sock->SetTrailingUtf8(open + c.utf8 + close);
        sock->AddWord("PRIVMSG");
        sock->AddWord("#c");
        sock->AddTrailing(open + c.text + close);
        const std::vector<std::string> shown = sock->SendSplitLine();
        clock.Advance(10000);
        const std::vector<std::string> wire = socket->sentLines();
        ASSERT_EQ(shown.size(), c.pieces);
        ASSERT_EQ(wire.size(), shown.size());
        const size_t room = 512 - (c.mask.empty() ? 100 : c.mask.size() + 2);
        std::vector<std::string> sent;
        for (size_t i = 0; i < wire.size(); ++i) {
            const std::string& line = wire[i];
            EXPECT_LE(line.size() + 2, room) << i;
            std::string text = line;
            if (c.code == WireCode::kJis) {
                // Every kanji run is closed before the line ends.
                if (const size_t k = line.rfind("\x1b$B"); k != std::string::npos) {
                    EXPECT_NE(line.find("\x1b(B", k), std::string::npos) << i;
                }
                char back[1100];
                size_t srcLen = line.size(), outLen = sizeof back;
                JisToSjis(line.data(), srcLen, back, outLen);
                text.assign(back, outLen);
            }
            ASSERT_EQ(text.rfind(head + open, 0), 0u) << i;
            ASSERT_GE(text.size(), head.size() + open.size() + close.size());
            ASSERT_EQ(text.substr(text.size() - close.size()), close) << i;
            text = text.substr(head.size() + open.size(),
                               text.size() - head.size() - open.size() - close.size());
            if (c.utf8.empty() && c.code == WireCode::kJis) {
                EXPECT_EQ(text, shown[i]) << i;
            }
            EXPECT_NE(text.back(), ' ') << "a space that ends a line is lost on the way";
            sent.push_back(std::move(text));
        }
        // Every character arrives, in order, and is shown as it was cut.
        if (c.code == WireCode::kUtf8) {
            const std::string utf8 = c.utf8.empty() ? SjisToUtf8(c.text) : c.utf8;
            EXPECT_EQ(Rejoined(sent, utf8), utf8);
        } else {
            EXPECT_EQ(Rejoined(sent, c.text), c.text);
        }
        EXPECT_EQ(Rejoined(shown, c.text), c.text);
        if (c.pieces == 1) {
            EXPECT_EQ(shown[0], c.text);
        } else if (c.text.find(' ') != std::string::npos) {
            // Cut at a space near the end, which the break stands for.
            EXPECT_EQ(c.text[shown[0].size()], ' ');
            EXPECT_NE(shown[1].front(), ' ');
            EXPECT_GT(wire[0].size() + 2 + CServerSock::kSplitSpaceWindow + 8, room);
        } else {
            // Filled: one more character would not have fitted.
            EXPECT_GT(wire[0].size() + 2 + 8, room);
        }
    }
}

// The own mask, as the server shows it to others, comes from what the
// server says of the own nick.
TEST_F(ServerSockTest, OwnMaskIsForgottenAtEachConnect) {
    Connect();
    sock->SetOwnMask("me!u@h");
    EXPECT_EQ(sock->RelayPrefixLength(), 8u);
    sock->CloseConnection();
    Connect();
    EXPECT_EQ(sock->RelayPrefixLength(), CServerSock::kUnknownPrefixLength);
}

TEST_F(ServerSockTest, LineBreaksInsideAWordEndTheLine) {
    Connect();
    const struct {
        std::string word, trailing, wire;
    } cases[] = {
        {"host\r\nQUIT", "x", "NICK host"},
        {"ok", "hi\nJOIN #evil", "NICK ok :hi"},
        {std::string("a\0b", 3), "t", "NICK a"},
        {"ok", "\r\n", "NICK ok"},
    };
    for (const auto& c : cases) {
        socket->sent.clear();
        sock->AddWord("NICK");
        sock->AddWord(c.word);
        sock->AddTrailing(c.trailing);
        sock->SendLine();
        clock.Advance(1100);
        EXPECT_EQ(socket->sent, c.wire + "\r\n");
    }
    // The next line is whole again.
    socket->sent.clear();
    Send("PING x");
    clock.Advance(1100);
    EXPECT_EQ(socket->sent, "PING x\r\n");
}

TEST_F(ServerSockTest, LinesBuiltWhileNotConnectedAreDropped) {
    Send("NICK early");
    EXPECT_EQ(sock->QueuedLines(), 0u);
    Connect();
    clock.Advance(5000);
    EXPECT_TRUE(socket->sent.empty());
}

// ---- pacing ---------------------------------------------------------------

// When each line sent from now on left, in ms from now, over the next ms.
std::vector<uint32_t> SendTimes(SockRig& rig, uint32_t ms) {
    const uint32_t t0 = rig.clock.TickCount();
    std::vector<uint32_t> at(rig.socket->sentLines().size(), 0);
    for (uint32_t t = 0; t < ms; t += 100) {
        rig.clock.Advance(100);
        while (at.size() < rig.socket->sentLines().size()) at.push_back(rig.clock.TickCount() - t0);
    }
    return at;
}

TEST_F(ServerSockTest, ABurstAtOnceThenOneLineASecond) {
    Connect();
    // Registration and the first lines go at once, then the pace holds.
    for (int i = 1; i <= 8; ++i) Send("L" + std::to_string(i));
    EXPECT_EQ(SendTimes(*this, 4000), (std::vector<uint32_t>{0, 0, 0, 0, 0, 1000, 2000, 3000}));
    EXPECT_EQ(socket->sentLines().back(), "L8");
    // With nothing waiting the timer stops itself.
    EXPECT_EQ(clock.RunningTimers(), 0u);
    // The allowance comes back a line a second: two seconds after the last
    // line, two lines go at once.
    clock.Advance(1000);
    socket->sent.clear();
    for (int i = 1; i <= 3; ++i) Send("M" + std::to_string(i));
    EXPECT_EQ(SendTimes(*this, 1500), (std::vector<uint32_t>{0, 0, 1000}));
    // A long quiet spell gives back the whole burst and no more.
    clock.Advance(60000);
    socket->sent.clear();
    for (int i = 1; i <= 7; ++i) Send("N" + std::to_string(i));
    EXPECT_EQ(SendTimes(*this, 2500), (std::vector<uint32_t>{0, 0, 0, 0, 0, 1000, 2000}));
}

// Automatic queries go last and leave the user's lines part of the burst.
TEST_F(ServerSockTest, BackgroundLinesYieldToEverythingElse) {
    Connect();
    for (int i = 1; i <= 4; ++i) {
        sock->AddWord("WHO #c" + std::to_string(i));
        sock->SendBackgroundLine();
    }
    Send("PRIVMSG #c :typed");  // leaves before the queries queued ahead of it
    clock.RunPosted();
    EXPECT_EQ(socket->sentLines(),
              (std::vector<std::string>{"PRIVMSG #c :typed", "WHO #c1", "WHO #c2"}));
    // Two lines of the allowance are kept for what the user types next.
    Send("PRIVMSG #c :more");
    Send("PRIVMSG #c :and more");
    clock.RunPosted();
    EXPECT_EQ(socket->sentLines().size(), 5u);
    EXPECT_EQ(socket->sentLines().back(), "PRIVMSG #c :and more");
    EXPECT_EQ(sock->BackgroundLines(), 2u);
    // The queries then wait for the allowance to grow past the reserve again.
    const std::vector<uint32_t> at = SendTimes(*this, 6000);
    EXPECT_EQ(std::vector<uint32_t>(at.begin() + 5, at.end()), (std::vector<uint32_t>{3000, 4000}));
    EXPECT_EQ(socket->sentLines().back(), "WHO #c4");
}

TEST_F(ServerSockTest, PriorityLinesOvertakeTheNormalQueue) {
    Connect();
    SpendSendBurst(*sock, 1);
    socket->sent.clear();
    for (int i = 0; i < 10; ++i) Send("PRIVMSG #c :n" + std::to_string(i));
    Send("KICK #c bad", true);
    clock.Advance(1300);
    const auto sent = socket->sentLines();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "PRIVMSG #c :n0");
    EXPECT_EQ(sent[1], "KICK #c bad");
    clock.Advance(20000);
    EXPECT_EQ(socket->sentLines().size(), 11u);
    EXPECT_EQ(socket->sentLines().back(), "PRIVMSG #c :n9");
}

TEST_F(ServerSockTest, NormalLineDoesNotJumpAWaitingPriorityLine) {
    Connect();
    Send("ONE");
    Send("MODE #c +o a", true);  // waits for its second
    clock.Advance(1050);         // due, but the timer has not looked yet
    Send("TWO");
    clock.Advance(5000);
    EXPECT_EQ(socket->sentLines(), (std::vector<std::string>{"ONE", "MODE #c +o a", "TWO"}));
}

TEST_F(ServerSockTest, QueuedLinesOfAnEarlierConnectionAreNeverSent) {
    Connect();
    SpendSendBurst(*sock, 1);
    socket->sent.clear();
    Send("FIRST");
    Send("STALE1");
    Send("STALE2", true);
    sock->CloseConnection();
    EXPECT_EQ(sock->QueuedLines(), 2u);  // kept until the next connection
    Connect();
    EXPECT_EQ(sock->QueuedLines(), 0u);
    clock.Advance(5000);
    EXPECT_EQ(socket->sentLines(), std::vector<std::string>{"FIRST"});
}

TEST_F(ServerSockTest, PartialAndBlockedSendsLoseNothing) {
    Connect();
    socket->acceptAtMost = 4;
    Send("PRIVMSG #c :part one");
    // The rest goes out as soon as the socket takes it, before anything else.
    socket->acceptAtMost = 0;  // would block
    Send("NEXT");
    clock.Advance(3000);
    EXPECT_EQ(socket->sent, "PRIV");
    socket->acceptAtMost = -1;
    clock.Advance(3000);
    EXPECT_EQ(socket->sentLines(), (std::vector<std::string>{"PRIVMSG #c :part one", "NEXT"}));
}

TEST_F(ServerSockTest, PongCarriesTheToken) {
    Connect();
    const std::pair<const char*, const char*> cases[] = {
        {"PING :irc.example", "PONG :irc.example"},
        {"PING tok123", "PONG tok123"},
        {"PING tok more", "PONG tok"},  // the first word when there is no trailing text
    };
    for (const auto& [ping, pong] : cases) {
        clock.Advance(CServerSock::kUrgentInterval);
        CIrcMsg msg;
        SplitIrcLine(ping, msg);
        AnswerPing(*sock, msg);
        EXPECT_EQ(socket->sentLines().back(), pong);
    }
}

TEST_F(ServerSockTest, PongLeavesOutsideThePacingAndOnlyTheNewestWaits) {
    Connect();
    const auto ping = [this](const std::string& token) {
        CIrcMsg msg;
        SplitIrcLine("PING :" + token, msg);
        AnswerPing(*sock, msg);
    };
    SpendSendBurst(*sock, 1);
    socket->sent.clear();
    Send("PRIVMSG #c :0");  // the user's line takes the last of the allowance
    Send("USER taro");      // and this one waits for the next
    ping("first");          // goes out at once all the same
    EXPECT_EQ(socket->sentLines(), (std::vector<std::string>{"PRIVMSG #c :0", "PONG :first"}));
    // A flood: three PONGs go at once, then one waits, with the newest token,
    // for the three seconds of the first three to be over.
    for (int i = 0; i < 100000; ++i) ping(std::to_string(i));
    EXPECT_EQ(sock->QueuedLines(), 1u);
    clock.Advance(1200);
    EXPECT_EQ(socket->sentLines(), (std::vector<std::string>{"PRIVMSG #c :0", "PONG :first",
                                                             "PONG :0", "PONG :1", "USER taro"}));
    clock.Advance(2000);
    EXPECT_EQ(socket->sentLines().back(), "PONG :99999");
    // Every second one PONG and one of the user's lines, whatever arrives.
    for (int round = 0; round < 5; ++round) {
        Send("PRIVMSG #c :" + std::to_string(round + 1));
        for (int i = 0; i < 1000; ++i) ping("r" + std::to_string(round) + "-" + std::to_string(i));
        clock.Advance(1200);
    }
    const auto sent = socket->sentLines();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "PRIVMSG #c :5"), 1);
    EXPECT_EQ(sock->QueuedLines(), 0u);
}

// ---- the trace ------------------------------------------------------------

TEST_F(ServerSockTest, TraceHoldsRawLinesButNoSecrets) {
    char dir[] = "/tmp/seltr-trace-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/debug.txt";
    OpenDebugTrace(path);
    ASSERT_TRUE(DebugTraceOpen());
    Connect();
    Send("PASS hunter2");
    sock->AddWord("PRIVMSG");
    sock->AddWord("#c");
    sock->AddTrailing("\x8a\xbf");
    sock->SendLine();
    Send("oper admin secret");
    Receive(":s NOTICE me :\x1b$B4A\x1b(B\r\n");
    clock.Advance(5000);
    CloseDebugTrace();
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(),
              "S PASS\r\n"
              "S PRIVMSG #c :\x1b$B4A\x1b(B\r\n"
              "S oper\r\n"
              "R :s NOTICE me :\x1b$B4A\x1b(B\r\n");
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
