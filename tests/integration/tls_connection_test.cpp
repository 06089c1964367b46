// The server connection over TLS against a real ngIRCd with certificates the
// test makes: verified by its own CA, refused for a name the certificate
// does not carry, accepted by fingerprint, asked again when it changes,
// refused without a question when it fails in a way no user can judge, and
// never a byte in the clear to a server that does not speak TLS, that
// offers only TLS 1.0 or 1.1 (a real OpenSSL server), or that never answers
// the handshake.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/irc_msg.h"
#include "net/server_sock.h"
#include "ngircd_fixture.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/tls_stream_socket.h"

namespace {

std::string TempDir() {
    // An array and not a pointer to a literal, because mkdtemp writes the real name over the X
    // characters. A failure gives an empty string, which SetUpTestSuite checks for.
    char tmpl[] = "/tmp/seltr-tls-XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

// The client stack on the real platform with the TLS socket, registering as
// soon as it is connected.
struct TlsClient : ServerSockEvents, IrcMsgHandler {
    QtClock clock;
    QtTimers timers;
    QtResolver resolver;
    TlsStreamSocket* tls = new TlsStreamSocket(std::make_unique<PosixStreamSocket>());
    CServerSock sock{clock, timers, resolver, std::unique_ptr<StreamSocket>(tls)};
    std::vector<std::string> errors, lines;
    std::string refusedFingerprint;
    bool refused = false, failed = false, connected = false, registered = false;

    TlsClient() {
        sock.SetEvents(this);
        sock.SetMessageHandler(this);
    }
    // The lists and flags are declared after sock and so are destroyed before it. Taking the
    // events away here keeps a late event from writing into members that are already gone.
    ~TlsClient() override {
        sock.CloseConnection();
        sock.SetEvents(nullptr);
    }
    void OnSocketEvent(int event, const std::string& text) override {
        switch (event) {
            // Must come only after the handshake and the certificate check, as the tests take
            // connected for the point from which IRC text may flow. Each line is put together word
            // by word and leaves with SendLine.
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
        // Numeric 001 is the welcome a server sends once it has accepted NICK and USER, so it
        // proves that data passed in both directions.
        if (code == 1) registered = true;
    }
    // Keeps the raw line instead of the parsed message, so that Has() can search for any part of
    // it.
    void DispatchServerMessage(const CIrcMsg&) override { lines.emplace_back(sock.currentLine()); }
    bool Has(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Joins the reports into one text, used both for searching and as the explanation printed with
    // a failed check.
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
        // The macro is a string literal and joins the next literal at compile time; only then is
        // the folder added.
        const std::string cmd = SELTR_SOURCE_DIR "/scripts/test-certs.sh " + certs;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() {
        // If no folder was made, certs is empty and rm -f without a name does nothing.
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

    // With ownCa false, trustFile stays as it is by default and the system store decides, which
    // does not know the test CA.
    TlsRequest Request(const std::string& host, bool ownCa = true) {
        TlsRequest r;
        r.hostName = host;
        if (ownCa) r.trustFile = certs + "/ca.pem";
        return r;
    }

    // Waits for one of the two final states, at most ten seconds. A refusal alone does not end the
    // wait, as the failure event belongs to it too. False means that neither came.
    static bool Ends(TlsClient& c) {
        return WaitUntil([&] { return c.registered || c.failed; }, 10000);
    }

    // The SHA-256 fingerprint of the first certificate in a PEM file, as
    // TlsRequest names it.
    static std::string Fingerprint(const std::string& pem) {
        const std::string cmd =
            "openssl x509 -noout -fingerprint -sha256 -in " + certs + "/" + pem + " 2>/dev/null";
        FILE* out = ::popen(cmd.c_str(), "r");
        if (!out) return {};
        char buf[256] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
        ::pclose(out);
        std::string text(buf, n);
        const size_t eq = text.find('=');
        if (eq == std::string::npos) return {};
        text = text.substr(eq + 1);
        while (!text.empty() && std::isspace(uint8_t(text.back()))) text.pop_back();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return char(std::tolower(uint8_t(c))); });
        return text;
    }

    // Static, because gtest makes a new fixture object for each test and the folder has to outlast
    // them.
    static inline std::string certs;
};

// A loopback listener of the test's own, to see every byte it is sent.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    uint16_t port = 0;
    Listener() {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 1) != 0)
            return;
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// openssl s_server on a loopback port, speaking only the protocol versions
// given, with the certificate named (and the chain file, if one is named);
// what it prints goes to a file.
class OpensslServer {
  public:
    OpensslServer(const std::string& certs, const std::string& cert, const char* minVersion,
                  const char* maxVersion, const std::string& chain = {})
        : log_(certs + "/s_server-" + std::to_string(::getpid()) + ".log"),
          port_(FreeLoopbackPort()) {
        const std::string accept = "127.0.0.1:" + std::to_string(port_);
        const std::string certFile = certs + "/" + cert + ".pem";
        const std::string keyFile = certs + "/" + cert + ".key";
        std::vector<std::string> args{"openssl", "s_server", "-accept", accept, "-cert", certFile,
                                      "-key", keyFile, "-min_protocol", minVersion, "-max_protocol",
                                      maxVersion,
                                      // Debian's OpenSSL refuses TLS 1.0 and 1.1 at its
                                      // default security level.
                                      "-cipher", "DEFAULT:@SECLEVEL=0"};
        if (!chain.empty()) args.insert(args.end(), {"-cert_chain", certs + "/" + chain});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            // stdin stays an open pipe nobody writes to: s_server reads it.
            int in[2];
            if (::pipe(in) == 0) ::dup2(in[0], 0);
            ::execvp("openssl", argv.data());
            ::_exit(127);
        }
    }
    ~OpensslServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        ::unlink(log_.c_str());
    }
    std::string Log() const {
        std::ifstream in(log_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Listening, as it says once it is.
    bool Ready() {
        return pid_ > 0 &&
               WaitUntil([&] { return Log().find("ACCEPT") != std::string::npos; }, 10000);
    }
    uint16_t port() const { return port_; }

  private:
    std::string log_;
    uint16_t port_;
    pid_t pid_ = -1;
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
    // The last of the three is waited for first. The stream keeps its order, so the first must
    // then be there without more waiting.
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
        // The server is reached at this address, but its certificate does not carry it as a name.
        // The CA is trusted here, so the name is the one reason to refuse.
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
        // 32 groups of two characters with one separator between neighbours: 64 + 31 = 95.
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
        // The fingerprint depends on the certificate alone, not on the host name asked for or the
        // reason for refusing.
        EXPECT_EQ(c.refusedFingerprint, fingerprint);
    }
    // The wrong name is used both times, and the second time the issuer is unknown too: an
    // accepted fingerprint has to outweigh both reasons.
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
        // This server lives only inside the block. The next Start picks a port anew and writes it
        // into tlsPort, so the second request has to use the new value.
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
    // The user accepted the first certificate, and the server now shows another. The old
    // acceptance must not carry over.
    req.acceptedFingerprint = first;
    c.sock.DoConnect("localhost", tlsPort, &req);
    ASSERT_TRUE(Ends(c));
    EXPECT_FALSE(c.connected);
    ASSERT_TRUE(c.refused);
    EXPECT_NE(c.refusedFingerprint, first);
    // An empty text would also differ from the first fingerprint, so that case is ruled out
    // separately.
    EXPECT_FALSE(c.refusedFingerprint.empty());
    EXPECT_NE(c.Errors().find("changed"), std::string::npos) << c.Errors();
}

TEST_F(TlsConnection, APlainServerGetsOnlyTheHandshakeNeverClearText) {
    // A plain IRC server of our own, to see every byte it is sent.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one at bind; getsockname then tells
    // which.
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
            // The listener does not block, so accept4 gives -1 until the client arrives and the
            // next round tries again.
            if (peer < 0) {
                peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
                if (peer >= 0) {
                    // An IRC server may speak first. These clear bytes reach the client where it
                    // expects the server's part of the handshake, which has to fail. The size less
                    // one leaves out the closing zero.
                    const char hello[] = ":irc.plain.test NOTICE * :*** Hello\r\n";
                    (void)::send(peer, hello, sizeof hello - 1, MSG_NOSIGNAL);
                }
                return false;
            }
            char buf[4096];
            const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
            // Zero means the client has closed and -1 that nothing is waiting; neither adds
            // anything.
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
    // No certificate was ever shown, so there is nothing the user could be asked to accept.
    EXPECT_FALSE(c.refused);
    EXPECT_NE(c.Errors().find("TLS: "), std::string::npos) << c.Errors();
    // A TLS record starts with a header of five bytes, and the first of them, read next, is 0x16
    // for a handshake.
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(uint8_t(got[0]), 0x16) << "a TLS handshake record first";
    // NICK and USER are what TlsClient sends as soon as it is connected, so they would be the
    // first words to leak.
    EXPECT_EQ(got.find("NICK"), std::string::npos);
    EXPECT_EQ(got.find("USER"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(TlsConnection, AServerOfferingOnlyTls10Or11IsRefusedWithTheVersionNamed) {
    const struct {
        const char* name;
        const char* min;
        const char* max;
    } cases[] = {
        {"TLS 1.0 only", "TLSv1", "TLSv1"},
        {"TLS 1.1 only", "TLSv1.1", "TLSv1.1"},
        {"TLS 1.0 and 1.1", "TLSv1", "TLSv1.1"},
    };
    for (const auto& c : cases) {
        OpensslServer server(certs, "server", c.min, c.max);
        ASSERT_TRUE(server.Ready()) << c.name << "\n" << server.Log();
        TlsClient client;
        const TlsRequest req = Request("localhost");
        ASSERT_TRUE(client.sock.DoConnect("127.0.0.1", server.port(), &req)) << c.name;
        ASSERT_TRUE(Ends(client)) << c.name << "\n" << client.Errors();
        // Anything sent after the handshake would reach the server now.
        WaitUntil([] { return false; }, 300);
        EXPECT_FALSE(client.connected) << c.name;
        EXPECT_TRUE(client.failed) << c.name;
        EXPECT_FALSE(client.refused) << c.name << ": no certificate question";
        EXPECT_NE(client.Errors().find("TLS: "), std::string::npos) << c.name;
        EXPECT_NE(client.Errors().find("TLS 1.2"), std::string::npos) << c.name << "\n"
                                                                      << client.Errors();
        EXPECT_EQ(server.Log().find("NICK"), std::string::npos) << c.name << "\n" << server.Log();
    }
    // The same server with TLS 1.2 allowed is reached: the refusals above
    // are the versions, not the server.
    OpensslServer server(certs, "server", "TLSv1", "TLSv1.2");
    ASSERT_TRUE(server.Ready()) << server.Log();
    TlsClient client;
    const TlsRequest req = Request("localhost");
    client.sock.DoConnect("127.0.0.1", server.port(), &req);
    EXPECT_TRUE(WaitUntil([&] { return client.connected || client.failed; }, 10000));
    EXPECT_TRUE(client.connected) << client.Errors();
    EXPECT_TRUE(
        WaitUntil([&] { return server.Log().find("NICK tlsuser") != std::string::npos; }, 10000))
        << server.Log();
    // The local end's name is looked up once connected; a lookup still
    // running when the test ends is Qt's to free, and it does not.
    EXPECT_TRUE(WaitUntil([&] { return !client.sock.localHostName().empty(); }, 10000));
}

TEST_F(TlsConnection, AServerThatNeverAnswersTheHandshakeTimesOut) {
    Listener listener;
    ASSERT_NE(listener.port, 0);
    TlsClient c;
    c.tls->SetHandshakeTimeout(500);
    const TlsRequest req = Request("localhost");
    ASSERT_TRUE(c.sock.DoConnect("127.0.0.1", listener.port, &req));
    int peer = -1;
    std::string got;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (peer < 0) peer = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK);
            if (peer >= 0) {
                char buf[4096];
                const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
                if (n > 0) got.append(buf, size_t(n));
            }
            return c.failed;
        },
        20000))
        << "still trying";
    ::close(peer);
    EXPECT_FALSE(c.connected);
    EXPECT_FALSE(c.refused);
    EXPECT_FALSE(c.sock.IsConnectingOrConnected());
    EXPECT_NE(c.Errors().find("TLS: the handshake timed out"), std::string::npos) << c.Errors();
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(uint8_t(got[0]), 0x16) << "only the client's hello";
    EXPECT_EQ(got.find("NICK"), std::string::npos);
}

// A certificate that cannot be verified at all, or fails for a reason a
// user cannot judge, is refused with the reason and no question, even when
// its fingerprint was accepted once.
TEST_F(TlsConnection, ACertificateNoUserCanJudgeIsRefusedWithoutAQuestion) {
    const struct {
        const char* cert;
        const char* reason;
    } cases[] = {
        // A chain longer than is verified, sent whole by OpenSSL (ngIRCd
        // sends less of it).
        {"long", "cannot be checked"},
        {"notca", "not a CA"},  // signed by a certificate that is no CA
    };
    for (const auto& c : cases) {
        uint16_t tlsPort = 0;
        std::unique_ptr<NgircdServer> ngircd;
        std::unique_ptr<OpensslServer> openssl;
        if (std::string(c.cert) == "long") {
            openssl = std::make_unique<OpensslServer>(certs, "long", "TLSv1.2", "TLSv1.3",
                                                      "long-chain.pem");
            ASSERT_TRUE(openssl->Ready()) << openssl->Log();
            tlsPort = openssl->port();
        } else {
            ngircd = Start(c.cert, tlsPort);
            ASSERT_TRUE(ngircd->running()) << ngircd->error();
        }
        const std::string fingerprint = Fingerprint(std::string(c.cert) + ".pem");
        ASSERT_EQ(fingerprint.size(), 32u * 3 - 1) << fingerprint;
        for (const bool accepted : {false, true}) {
            TlsClient client;
            TlsRequest req = Request("localhost");
            if (accepted) req.acceptedFingerprint = fingerprint;
            client.sock.DoConnect("127.0.0.1", tlsPort, &req);
            ASSERT_TRUE(WaitUntil([&] { return client.connected || client.failed; }, 10000))
                << c.cert;
            EXPECT_FALSE(client.connected) << c.cert << " accepted " << accepted;
            EXPECT_TRUE(client.failed) << c.cert;
            EXPECT_TRUE(client.refused) << c.cert;
            EXPECT_EQ(client.refusedFingerprint, "") << c.cert << ": nothing to accept";
            EXPECT_NE(client.Errors().find(c.reason), std::string::npos) << c.cert << "\n"
                                                                         << client.Errors();
            EXPECT_NE(client.Errors().find("cannot be accepted"), std::string::npos)
                << c.cert << "\n"
                << client.Errors();
        }
    }
}

}  // namespace
