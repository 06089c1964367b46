// The server connection over IPv6, against a real ngIRCd listening on ::1.
#include <gtest/gtest.h>

#include <memory>

#include "fake_platform.h"
#include "net/dns_lookup.h"
#include "net/server_address.h"
#include "net/server_sock.h"
#include "ngircd_fixture.h"
#include "platform/qt/qt_platform.h"
#include "platform/socket_errors.h"
#include "raw_session.h"

namespace {

struct RecordingView : RawSessionView {
    std::vector<std::pair<int, std::string>> lines;
    bool connected = false;
    void ShowLine(int kind, std::string_view text) override {
        lines.emplace_back(kind, std::string(text));
    }
    void SetStatus(std::string_view) override {}
    void ConnectionChanged(bool c) override { connected = c; }
    bool Has(const std::string& text) const {
        for (const auto& [k, l] : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// The real connection stack; the resolver is real unless the test answers
// the lookups itself.
template <typename ResolverType>
struct Client {
    QtClock clock;
    QtTimers timers;
    ResolverType resolver;
    CServerSock sock{clock, timers, resolver, std::make_unique<PosixStreamSocket>()};
    RecordingView view;
    RawSession session{sock, view};

    bool Registers(const std::string& host, uint16_t port) {
        session.SetServer(host, port, "");
        session.SetIdentity("roku", "roku", "IPv6 test");
        if (!session.Connect()) return false;
        return RegistersNow();
    }
    bool RegistersNow() {
        return WaitUntil([&] { return view.Has(" 001 roku"); }, 10000);
    }
};

NetAddress Loopback6(uint16_t port = 0) {
    NetAddress a;
    EXPECT_TRUE(ParseIpAddress("::1", a));
    a.port = port;
    return a;
}

class Ipv6Connection : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<NgircdServer>(std::vector<std::string>{}, 0, "::1");
        ASSERT_TRUE(server->running()) << server->error();
    }
    std::unique_ptr<NgircdServer> server;
};

TEST_F(Ipv6Connection, ALiteralAddressAndAnIrcUrlInBracketsRegister) {
    const std::string url = "irc://[::1]:" + std::to_string(server->port());
    const ServerAddress parsed = ParseServerAddress(url);
    for (const ServerAddress& target :
         {ServerAddress{"::1", server->port(), false, "", ""}, parsed}) {
        Client<QtResolver> c;
        ASSERT_TRUE(c.Registers(target.host, target.port)) << target.host;
        EXPECT_EQ(c.sock.serverAddress(), Loopback6(server->port()));
        EXPECT_TRUE(c.view.Has("Trying [::1]:" + std::to_string(server->port())));
        // The local end is learned as on IPv4, but gives DCC no address.
        EXPECT_EQ(c.sock.localAddress().ipv6, Loopback6().ipv6);
        EXPECT_NE(c.sock.localAddress().port, 0);
        EXPECT_EQ(c.sock.localIpv4(), 0u);
        c.session.Disconnect();
    }
}

// A name whose first address refuses (nothing listens on 127.0.0.1 at
// that port): the next one, ::1, is tried and registers, with one status
// line per attempt and no error, since nothing failed in the end.
TEST_F(Ipv6Connection, ARefusingFirstAddressMovesOnToTheNext) {
    Client<FakeResolver> c;
    c.session.SetServer("dual.test", server->port(), "");
    c.session.SetIdentity("roku", "roku", "IPv6 test");
    ASSERT_TRUE(c.session.Connect());
    ASSERT_EQ(c.resolver.hostQueries, std::vector<std::string>{"dual.test"});
    c.resolver.AnswerHostAddresses(0, {Ipv4Address{0x7F000001, 0}, Loopback6()});
    ASSERT_TRUE(c.RegistersNow());
    const std::string port = std::to_string(server->port());
    std::vector<std::string> status, errors;
    for (const auto& [kind, text] : c.view.lines) {
        if (kind == LineKind::kStatus) status.push_back(text);
        if (kind == LineKind::kError) errors.push_back(text);
    }
    EXPECT_EQ(status,
              (std::vector<std::string>{"Trying 127.0.0.1:" + port, "Trying [::1]:" + port}));
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_TRUE(c.sock.serverAddress().IsIpv6());
    c.session.Disconnect();
}

// When every address refuses, one error line names each of them.
TEST_F(Ipv6Connection, EveryAddressRefusingIsOneErrorNamingEach) {
    Client<FakeResolver> c;
    const uint16_t closed = FreeLoopbackPort();
    c.session.SetServer("dual.test", closed, "");
    c.session.SetIdentity("roku", "roku", "IPv6 test");
    ASSERT_TRUE(c.session.Connect());
    c.resolver.AnswerHostAddresses(0, {Loopback6(), Ipv4Address{0x7F000001, 0}});
    ASSERT_TRUE(WaitUntil([&] { return c.view.Has("Connection failed."); }, 10000));
    const std::string port = std::to_string(closed);
    std::vector<std::string> errors;
    for (const auto& [kind, text] : c.view.lines)
        if (kind == LineKind::kError) errors.push_back(text);
    EXPECT_EQ(errors, (std::vector<std::string>{"Socket: [::1]:" + port +
                                                    ": connection refused; 127.0.0.1:" + port +
                                                    ": connection refused",
                                                "Connection failed."}));
}

// A member's host looked up through the system's resolver: "::1" by address
// (ngIRCd's "0::1" form), "localhost" by name, in whichever family the
// system answers first.
TEST(MemberHostLookup, TheRealResolverAnswersBothFamilies) {
    QtResolver resolver;
    std::vector<NetAddress> loopback;
    int error = -1;
    ASSERT_NE(resolver.LookupHostAddresses("::1",
                                           [&](int e, const std::vector<NetAddress>& a) {
                                               error = e;
                                               loopback = a;
                                           }),
              0u);
    ASSERT_TRUE(WaitUntil([&] { return error != -1; }, 10000));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(loopback, std::vector<NetAddress>{Loopback6()});

    // The second line of a member's lookup, once it has answered.
    const auto answer = [&](const char* address) {
        std::vector<std::pair<int, std::string>> lines;
        DnsLookup lookup(resolver, [&](int kind, std::string text) {
            lines.emplace_back(kind, std::move(text));
        });
        lookup.Start("roku", address);
        EXPECT_TRUE(WaitUntil([&] { return !lookup.Pending(); }, 10000)) << address;
        EXPECT_EQ(lines.size(), 2u) << address;
        if (lines.size() != 2) return std::string();
        EXPECT_EQ(lines[1].first, DnsLookup::kStatus) << lines[1].second;
        return lines[1].second;
    };
    // The name of ::1 depends on /etc/hosts (or is the address itself).
    const std::string reverse = answer("u@0::1");
    EXPECT_TRUE(reverse.ends_with(" = ::1") && reverse.size() > 6) << reverse;
    const std::string forward = answer("u@localhost");
    EXPECT_TRUE(forward == "localhost = 127.0.0.1" || forward == "localhost = ::1") << forward;
}

}  // namespace
