// The server connection over TLS against a real ngIRCd with certificates the
// test makes: verified by its own CA, refused for a name the certificate
// does not carry, accepted by fingerprint, asked again when it changes, and
// never a byte in the clear to a server that does not speak TLS.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "core/irc_msg.h"
#include "net/server_sock.h"
#include "ngircd_fixture.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/tls_stream_socket.h"

namespace {

std::string TempDir() {
    char tmpl[] = "/tmp/seltr-tls-XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

// The client stack on the real platform with the TLS socket, registering as
// soon as it is connected.
struct TlsClient : ServerSockEvents, IrcMsgHandler {
    QtClock clock;
    QtTimers timers;
    QtResolver resolver;
    CServerSock sock{clock, timers, resolver,
                     std::make_unique<TlsStreamSocket>(std::make_unique<PosixStreamSocket>())};
    std::vector<std::string> errors, lines;
    std::string refusedFingerprint;
    bool refused = false, failed = false, connected = false, registered = false;

    TlsClient() {
        sock.SetEvents(this);
        sock.SetMessageHandler(this);
    }
    ~TlsClient() override {
        sock.CloseConnection();
        sock.SetEvents(nullptr);
    }
    void OnSocketEvent(int event, const std::string& text) override {
        switch (event) {
            case SocketEvent::kConnected:
                connected = true;
                sock.AddWord("NICK tlsuser");
                sock.SendLine();
                sock.AddWord("USER tlsuser 0 *");
                sock.AddTrailing("TLS test");
                sock.SendLine();
                break;
            case SocketEvent::kErrorText:
                errors.push_back(text);
                break;
            case SocketEvent::kCertificateRefused:
                refused = true;
                refusedFingerprint = text;
                break;
            case SocketEvent::kConnectFailed:
                failed = true;
                break;
            default:
                break;
        }
    }
    void OnNumeric(int code, const CIrcMsg&) override {
        if (code == 1) registered = true;
    }
    void DispatchServerMessage(const CIrcMsg&) override { lines.emplace_back(sock.currentLine()); }
    bool Has(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string Errors() const {
        std::string all;
        for (const auto& e : errors) all += e + "\n";
        return all;
    }
};

class TlsConnection : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        certs = TempDir();
        ASSERT_FALSE(certs.empty());
        const std::string cmd = SELTR_SOURCE_DIR "/scripts/test-certs.sh " + certs;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() {
        const std::string cmd = "rm -rf " + certs;
        (void)std::system(cmd.c_str());
    }

    // A server whose TLS port has the certificate named (server or other).
    std::unique_ptr<NgircdServer> Start(const std::string& cert, uint16_t& tlsPort) {
        tlsPort = FreeLoopbackPort();
        auto server = std::make_unique<NgircdServer>(
            std::vector<std::string>{"[SSL]", "CertFile = " + certs + "/" + cert + ".pem",
                                     "KeyFile = " + certs + "/" + cert + ".key",
                                     "Ports = " + std::to_string(tlsPort)},
            0, kBothLoopbacks);
        return server;
    }

    TlsRequest Request(const std::string& host, bool ownCa = true) {
        TlsRequest r;
        r.hostName = host;
        if (ownCa) r.trustFile = certs + "/ca.pem";
        return r;
    }

    static bool Ends(TlsClient& c) {
        return WaitUntil([&] { return c.registered || c.failed; }, 10000);
    }

    static inline std::string certs;
};

TEST_F(TlsConnection, VerifiedByTheTrustStoreCarriesIrcBothWays) {
    uint16_t tlsPort = 0;
    auto server = Start("server", tlsPort);
    ASSERT_TRUE(server->running()) << server->error();
    TlsClient c;
    const TlsRequest req = Request("localhost");
    ASSERT_TRUE(c.sock.DoConnect("localhost", tlsPort, &req));
    ASSERT_TRUE(Ends(c)) << c.Errors();
    ASSERT_TRUE(c.registered) << c.Errors();
    EXPECT_TRUE(c.errors.empty()) << c.Errors();

    // A plain client on the same server hears the TLS one, and back.
    RawClient raw(server->port());
    ASSERT_TRUE(RegisterRaw(raw, "plainuser"));
    c.sock.AddWord("PRIVMSG plainuser");
    c.sock.AddTrailing("over tls");
    c.sock.SendLine();
    ASSERT_TRUE(WaitUntil([&] { return !raw.Find("over tls").empty(); }, 5000, {&raw}));
    // Long enough for several records, so that GnuTLS holds some of it.
    const std::string longText(400, 'x');
    for (int i = 0; i < 3; ++i) raw.Send("PRIVMSG tlsuser :" + longText + std::to_string(i));
    EXPECT_TRUE(WaitUntil([&] { return c.Has(longText + "2"); }, 10000, {&raw}));
    EXPECT_TRUE(c.Has(longText + "0"));
}

TEST_F(TlsConnection, WrongNameIsRefusedWithTheReasonThenAcceptedByFingerprint) {
    uint16_t tlsPort = 0;
    auto server = Start("server", tlsPort);
    ASSERT_TRUE(server->running()) << server->error();
    std::string fingerprint;
    {
        TlsClient c;
        const TlsRequest req = Request("127.0.0.1");
        c.sock.DoConnect("127.0.0.1", tlsPort, &req);
        ASSERT_TRUE(Ends(c));
        EXPECT_FALSE(c.connected);
        EXPECT_TRUE(c.failed);
        ASSERT_TRUE(c.refused);
        EXPECT_NE(c.Errors().find("TLS: "), std::string::npos);
        EXPECT_NE(c.Errors().find("name in the certificate does not match"), std::string::npos)
            << c.Errors();
        fingerprint = c.refusedFingerprint;
        EXPECT_EQ(fingerprint.size(), 32u * 3 - 1) << fingerprint;
    }
    {
        // The system store knows nothing of the test CA: unknown issuer.
        TlsClient c;
        const TlsRequest req = Request("localhost", false);
        c.sock.DoConnect("localhost", tlsPort, &req);
        ASSERT_TRUE(Ends(c));
        EXPECT_TRUE(c.refused);
        EXPECT_NE(c.Errors().find("issuer is unknown"), std::string::npos) << c.Errors();
        EXPECT_EQ(c.refusedFingerprint, fingerprint);
    }
    for (const bool ownCa : {true, false}) {
        TlsClient c;
        TlsRequest req = Request("127.0.0.1", ownCa);
        req.acceptedFingerprint = fingerprint;
        c.sock.DoConnect("127.0.0.1", tlsPort, &req);
        ASSERT_TRUE(Ends(c));
        EXPECT_TRUE(c.registered) << c.Errors();
    }
}

TEST_F(TlsConnection, AChangedCertificateIsRefusedAgain) {
    uint16_t tlsPort = 0;
    std::string first;
    {
        auto server = Start("server", tlsPort);
        ASSERT_TRUE(server->running()) << server->error();
        TlsClient c;
        const TlsRequest req = Request("localhost", false);
        c.sock.DoConnect("localhost", tlsPort, &req);
        ASSERT_TRUE(Ends(c));
        first = c.refusedFingerprint;
    }
    auto server = Start("other", tlsPort);
    ASSERT_TRUE(server->running()) << server->error();
    TlsClient c;
    TlsRequest req = Request("localhost", false);
    req.acceptedFingerprint = first;
    c.sock.DoConnect("localhost", tlsPort, &req);
    ASSERT_TRUE(Ends(c));
    EXPECT_FALSE(c.connected);
    ASSERT_TRUE(c.refused);
    EXPECT_NE(c.refusedFingerprint, first);
    EXPECT_FALSE(c.refusedFingerprint.empty());
    EXPECT_NE(c.Errors().find("changed"), std::string::npos) << c.Errors();
}

TEST_F(TlsConnection, APlainServerGetsOnlyTheHandshakeNeverClearText) {
    // A plain IRC server of our own, to see every byte it is sent.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof sa;
    getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    const uint16_t port = ntohs(sa.sin_port);

    TlsClient c;
    const TlsRequest req = Request("localhost");
    c.sock.DoConnect("localhost", port, &req);
    int peer = -1;
    std::string got;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (peer < 0) {
                peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
                if (peer >= 0) {
                    const char hello[] = ":irc.plain.test NOTICE * :*** Hello\r\n";
                    (void)::send(peer, hello, sizeof hello - 1, MSG_NOSIGNAL);
                }
                return false;
            }
            char buf[4096];
            const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
            if (n > 0) got.append(buf, size_t(n));
            return c.failed;
        },
        10000));
    // Anything sent after the failure would arrive now.
    WaitUntil([] { return false; }, 300);
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(peer, buf, sizeof buf, 0)) > 0) got.append(buf, size_t(n));
    ::close(peer);
    ::close(listener);
    EXPECT_FALSE(c.connected);
    EXPECT_FALSE(c.refused);
    EXPECT_NE(c.Errors().find("TLS: "), std::string::npos) << c.Errors();
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(uint8_t(got[0]), 0x16) << "a TLS handshake record first";
    EXPECT_EQ(got.find("NICK"), std::string::npos);
    EXPECT_EQ(got.find("USER"), std::string::npos);
}

}  // namespace
