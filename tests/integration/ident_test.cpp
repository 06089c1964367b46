// The ident responder of the whole core on real loopback sockets, while the
// core is connected to a real ngIRCd. It listens on a free port: the
// privileged one may or may not bind where the tests run.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "client/client_core.h"
#include "fake_stores.h"
#include "frame_fakes.h"
#include "net/server_sock.h"
#include "ngircd_fixture.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/qt_platform.h"
#include "recording_port.h"
#include "settings/app_settings.h"

namespace {

// The main window's recorder is the first the port made.
struct Windows : RecordingPort {
    RecordingWindow* Main() const { return made.empty() ? nullptr : made.front().window; }
};

// The core as the program builds it, with the responder on identPort.
struct Client {
    Client(uint16_t serverPort, uint16_t identPort, int identd, std::string host = "127.0.0.1") {
        settings.CurrentServer = {std::move(host), serverPort, "", 0, ""};
        settings.UserInfo.Nick = "taro";
        settings.UserInfo.LoginName = "tarou";
        settings.UserInfo.Hostname = "localhost";
        settings.UserInfo.RealName = "Seltra test";
        settings.Options.Identd = identd;
        settings.currentNick = "taro";
        ClientPlatform platform;
        platform.sockets = &sockets;
        platform.identPort = identPort;
        core = std::make_unique<ClientCore>(sock, clock, timers, settings, store, nullptr, nullptr,
                                            windows, platform);
    }
    ~Client() { core.reset(); }

    bool Shows(const std::string& text) const {
        for (const RecordedLine& line : windows.Main()->lines)
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }

    QtClock clock;
    QtTimers timers;
    QtResolver resolver;
    QtSocketFactory sockets;
    CServerSock sock{clock, timers, resolver, std::make_unique<PosixStreamSocket>()};
    AppSettings settings;
    MemoryProfile profile;
    SettingsStore store{profile, nullptr, [](const std::string&) {}};
    Windows windows;
    std::unique_ptr<ClientCore> core;
};

// A peer asking as an IRC server does. Loopback connects complete at once.
class Asker {
  public:
    explicit Asker(uint16_t port, bool ipv6 = false) {
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage ss{};
        if (ipv6) {
            auto& sa = reinterpret_cast<sockaddr_in6&>(ss);
            sa.sin6_family = AF_INET6;
            sa.sin6_port = htons(port);
            sa.sin6_addr = in6addr_loopback;
        } else {
            auto& sa = reinterpret_cast<sockaddr_in&>(ss);
            sa.sin_family = AF_INET;
            sa.sin_port = htons(port);
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        const socklen_t length = ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&ss), length) != 0) {
            connectError_ = errno;
            return;
        }
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~Asker() { ::close(fd_); }
    Asker(const Asker&) = delete;
    Asker& operator=(const Asker&) = delete;
    int connectError() const { return connectError_; }

    bool Send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == long(bytes.size());
    }
    // What came until the responder closed; false if it never closed.
    bool ReadToEnd(std::string& got) {
        bool ended = false;
        const bool done = WaitUntil(
            [&] {
                char buffer[256];
                for (;;) {
                    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                    if (n > 0) {
                        got.append(buffer, size_t(n));
                        continue;
                    }
                    ended = n == 0 || errno != EAGAIN;
                    return ended;
                }
            },
            5000);
        return done && ended;
    }
    // Nothing came within ms, and the connection is still open.
    bool Silent(int ms) {
        WaitUntil([] { return false; }, ms);
        char c;
        return ::recv(fd_, &c, 1, 0) < 0 && errno == EAGAIN;
    }

  private:
    int fd_ = -1;
    int connectError_ = 0;
};

class Ident : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<NgircdServer>();
        ASSERT_TRUE(server->running()) << server->error();
        identPort = FreeLoopbackPort();
    }

    bool Registers(Client& c) {
        c.core->Connect();
        return WaitUntil([&] { return c.core->session().registered(); }, 10000);
    }

    // What an IRC server asks about: our end's port, then its own.
    std::string ServerPair(Client& c) {
        return std::to_string(c.sock.localAddress().port) + " , " + std::to_string(server->port());
    }

    std::unique_ptr<NgircdServer> server;
    uint16_t identPort = 0;
};

TEST_F(Ident, NamesTheUserForTheServerConnectionOnly) {
    Client c(server->port(), identPort, 1);
    ASSERT_TRUE(Registers(c));
    const std::string pair = ServerPair(c);
    {
        Asker asker(identPort);
        ASSERT_EQ(asker.connectError(), 0);
        ASSERT_TRUE(asker.Send(pair + "\r\n"));
        std::string reply;
        ASSERT_TRUE(asker.ReadToEnd(reply));
        EXPECT_EQ(reply, pair + " : USERID : UNIX : tarou\r\n");
    }
    {
        // A query arriving in pieces is put together before it is answered.
        Asker asker(identPort);
        ASSERT_TRUE(asker.Send(pair.substr(0, 3)));
        EXPECT_TRUE(asker.Silent(150));
        ASSERT_TRUE(asker.Send(pair.substr(3) + "\r\n"));
        std::string reply;
        ASSERT_TRUE(asker.ReadToEnd(reply));
        EXPECT_EQ(reply, pair + " : USERID : UNIX : tarou\r\n");
    }
    {
        // Another connection of this machine to the same server is
        // nobody's business.
        RawClient other(server->port());
        ASSERT_TRUE(other.connected());
        Asker asker(identPort);
        const std::string otherPair =
            std::to_string(c.sock.localAddress().port + 1) + "," + std::to_string(server->port());
        ASSERT_TRUE(asker.Send(otherPair + "\n"));
        std::string reply;
        ASSERT_TRUE(asker.ReadToEnd(reply));
        EXPECT_EQ(reply, otherPair + " : ERROR : NO-USER\r\n");
    }
    EXPECT_FALSE(c.Shows("Identd"));

    // The responder belongs to the connection: it goes when the server does.
    server.reset();
    ASSERT_TRUE(WaitUntil([&] { return !c.sock.IsConnected(); }, 10000));
    Asker late(identPort);
    EXPECT_EQ(late.connectError(), ECONNREFUSED);
}

// A server reached over IPv6 asks over IPv6; one reached over IPv4 still
// reaches the same responder.
TEST(IdentIpv6, AnswersAServerThatAsksOverIpv6) {
    NgircdServer server({}, 0, "::1");
    ASSERT_TRUE(server.running()) << server.error();
    const uint16_t identPort = FreeLoopbackPort();
    Client c(server.port(), identPort, 1, "::1");
    c.core->Connect();
    ASSERT_TRUE(WaitUntil([&] { return c.core->session().registered(); }, 10000));
    ASSERT_TRUE(c.sock.localAddress().IsIpv6());
    const std::string pair =
        std::to_string(c.sock.localAddress().port) + " , " + std::to_string(server.port());
    for (bool ipv6 : {true, false}) {
        Asker asker(identPort, ipv6);
        ASSERT_EQ(asker.connectError(), 0) << ipv6;
        ASSERT_TRUE(asker.Send(pair + "\r\n"));
        std::string reply;
        ASSERT_TRUE(asker.ReadToEnd(reply));
        EXPECT_EQ(reply, pair + " : USERID : UNIX : tarou\r\n") << ipv6;
    }
    EXPECT_FALSE(c.Shows("Identd"));
}

TEST_F(Ident, NothingListensWhileTheOptionIsOff) {
    Client c(server->port(), identPort, 0);
    ASSERT_TRUE(Registers(c));
    Asker asker(identPort);
    EXPECT_EQ(asker.connectError(), ECONNREFUSED);
}

TEST_F(Ident, ATakenPortIsReportedAndTheConnectionGoesOn) {
    QtSocketFactory sockets;
    std::unique_ptr<ListenSocket> squatter = sockets.NewListenSocket();
    ASSERT_EQ(squatter->Bind(Ipv4Address{0, identPort}), 0);
    ASSERT_EQ(squatter->Listen(1), 0);
    Client c(server->port(), identPort, 1);
    ASSERT_TRUE(Registers(c));
    EXPECT_TRUE(c.Shows("$ Identd: cannot listen on port " + std::to_string(identPort) +
                        ": address in use"));
}

}  // namespace
