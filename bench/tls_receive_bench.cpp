// The server connection's receive path over TLS against the same path in
// the clear: a loopback server thread floods 100-byte lines, and the real
// socket stack (CServerSock over the TLS socket over the POSIX socket, in
// the Qt event loop) cuts, converts and parses them. The TLS rate should be
// at least 80% of the plain one.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/irc_msg.h"
#include "net/server_sock.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/tls_stream_socket.h"
#include "temp_folder.h"

namespace {

// Runs one client connection per iteration against a server thread and counts the lines that reach
// the message handler. Receive drives both benchmarks: it starts the thread, connects, pumps Qt
// events until CountingHandler has seen kLines, then closes and joins. The tls flag alone
// separates the two runs; it picks the server's write loop and decides whether DoConnect gets a
// TlsRequest. App has to come first, because the event processing needs the application object.
constexpr size_t kLines = 200000;

// QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are static
// like the application itself.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "tls_receive_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The certificates, made once.
const std::string& Certs() {
    // Statics here are initialised in order, so the folder exists before the script is given its
    // path; it is removed at process exit.
    static TempFolder folder;
    static const bool made = [] {
        const std::string cmd = SELTR_SOURCE_DIR "/scripts/test-certs.sh " + folder.path;
        return std::system(cmd.c_str()) == 0;
    }();
    (void)made;
    return folder.path;
}

std::string Flood() {
    std::string flood;
    // Exact size: 100 bytes and CR LF per line, 200000 * 102 = 20400000 bytes.
    flood.reserve(kLines * 102);
    for (size_t i = 0; i < kLines; ++i) {
        std::string line =
            ":nick" + std::to_string(i % 50) + "!user@host.example.jp PRIVMSG #seltra :";
        if (i % 2) line += "\x1b$BF|K\\8l$N%F%-%9%H\x1b(B ";
        while (line.size() < 100) line += char('a' + line.size() % 26);
        // The text before the padding is at most 46 bytes, or 69 with the escape run, so the loop
        // ends at exactly 100 and nothing is cut. A longer text would be cut here, perhaps inside
        // the escape run.
        line.resize(100);
        flood += line + "\r\n";
    }
    return flood;
}

// A parsed line goes to one of the two callbacks, numeric or not, so counting in both gives one
// per line.
struct CountingHandler : IrcMsgHandler {
    size_t lines = 0;
    void OnNumeric(int, const CIrcMsg&) override { ++lines; }
    void DispatchServerMessage(const CIrcMsg&) override { ++lines; }
};

// One listening socket on loopback; Serve sends the flood to the first
// connection, over TLS or not, then closes it.
struct FloodServer {
    int listener = -1;
    uint16_t port = 0;
    FloodServer() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(listener, 4);
        // The port was left 0 in the bind, so the kernel chose a free one; it is read back for the
        // client.
        socklen_t len = sizeof sa;
        getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~FloodServer() { ::close(listener); }

    void Serve(const std::string& flood, bool tls) const {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        if (!tls) {
            for (size_t off = 0; off < flood.size();) {
                // send may take only part of the rest, so off moves by what was taken.
                // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
                const ssize_t n = ::send(fd, flood.data() + off, flood.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += size_t(n);
            }
            ::close(fd);
            return;
        }
        gnutls_certificate_credentials_t cred;
        gnutls_certificate_allocate_credentials(&cred);
        gnutls_certificate_set_x509_key_file(cred, (Certs() + "/server.pem").c_str(),
                                             (Certs() + "/server.key").c_str(),
                                             GNUTLS_X509_FMT_PEM);
        gnutls_session_t s;
        gnutls_init(&s, GNUTLS_SERVER);
        gnutls_set_default_priority(s);
        gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, cred);
        gnutls_transport_set_int(s, fd);
        int rc;
        // Non-fatal results, such as an interrupted call, mean the handshake is to be called
        // again.
        do rc = gnutls_handshake(s);
        while (rc < 0 && !gnutls_error_is_fatal(rc));
        if (rc == 0) {
            // Records as a server writes them: a few kilobytes at a time.
            for (size_t off = 0; off < flood.size();) {
                const ssize_t n = gnutls_record_send(s, flood.data() + off,
                                                     std::min<size_t>(8192, flood.size() - off));
                if (n <= 0) break;
                off += size_t(n);
            }
            // Sends the closing alert without waiting for the client's own.
            gnutls_bye(s, GNUTLS_SHUT_WR);
        }
        gnutls_deinit(s);
        gnutls_certificate_free_credentials(cred);
        ::close(fd);
    }
};

void Receive(benchmark::State& state, bool tls) {
    App();
    const std::string flood = Flood();
    FloodServer server;
    QtClock clock;
    QtTimers timers;
    QtResolver resolver;
    CServerSock sock(clock, timers, resolver,
                     std::make_unique<TlsStreamSocket>(std::make_unique<PosixStreamSocket>()));
    CountingHandler handler;
    sock.SetMessageHandler(&handler);
    TlsRequest request;
    request.hostName = "localhost";
    // Evaluated in the plain run too, so the certificates are made before the timed loop and
    // before a server thread asks for them.
    request.trustFile = Certs() + "/ca.pem";
    size_t total = 0;
    for (auto _ : state) {
        handler.lines = 0;
        std::thread serving([&] { server.Serve(flood, tls); });
        QElapsedTimer t;
        t.start();
        sock.DoConnect("127.0.0.1", server.port, tls ? &request : nullptr);
        while (handler.lines < kLines && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Closed before the join: after a timeout the server may still be blocked in a send, which
        // fails once the client is gone. Joining first could wait forever.
        sock.CloseConnection();
        serving.join();
        total += handler.lines;
        if (handler.lines < kLines) state.SkipWithError("the flood did not arrive");
    }
    // With UseRealTime the rate is over wall time, connecting and handshake included: five full
    // iterations in 2 s give 1000000 / 2 = 500000 lines/s.
    state.counters["lines/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

void BM_ReceivePlain(benchmark::State& state) {
    Receive(state, false);
}
void BM_ReceiveTls(benchmark::State& state) {
    Receive(state, true);
}
BENCHMARK(BM_ReceivePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ReceiveTls)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
