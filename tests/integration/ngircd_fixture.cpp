/*
 * Starts a private ngIRCd from a configuration written by a script, and talks to it over plain
 * sockets. The raw client has no thread: bytes are read, and PINGs answered, only when it is
 * pumped. WaitUntil does that in turn with Qt's event loop, so the program under test and its raw
 * peers advance together on one thread. A raw client left out of a long wait therefore answers no
 * PING meanwhile.
 */
#include "ngircd_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

NgircdServer::NgircdServer(std::vector<std::string> extraLimits, uint16_t port, std::string listen)
    : ServerProcess("ngircd") {
    // "127.0.0.1,::1" listens on both loopbacks, as a test that connects by
    // name needs: the resolver may give either family first.
    Launch launch;
    launch.port = port;
    launch.ipv4 = listen.find('.') != std::string::npos;
    launch.ipv6 = listen.find(':') != std::string::npos;
    launch.keepOutput = false;
    // The command is built in a callback because the configuration needs the port p, known only
    // once Start calls it. An empty command, with error_ set, reports failure.
    Start(launch, [&](uint16_t p) -> std::vector<std::string> {
        std::vector<std::string> conf{"env", "SELTR_NGIRCD_LISTEN=" + listen,
                                      SELTR_SOURCE_DIR "/scripts/ngircd-config.sh", dir_,
                                      std::to_string(p)};
        conf.insert(conf.end(), extraLimits.begin(), extraLimits.end());
        if (RunProgram(conf, false) != 0) {
            error_ = "writing the configuration failed";
            return {};
        }
        // -n keeps ngircd in the foreground, so the process started is the server itself and not a
        // parent that exits.
        return {"ngircd", "-n", "-f", dir_ + "/ngircd.conf"};
    });
}

RawClient::RawClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd_);
        // With -1, Send and Pump do nothing and the destructor does not close the descriptor
        // again.
        fd_ = -1;
        return;
    }
    // Only after connecting: a non-blocking connect could return before it finished and be taken
    // for a failure.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

void RawClient::Send(const std::string& wireLine) {
    const std::string bytes = wireLine + "\r\n";
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // send may take only part of the bytes, so done marks where to go on. MSG_NOSIGNAL turns a
        // closed connection into an error instead of a SIGPIPE that would end the test.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
}

void RawClient::Pump() {
    char buf[4096];
    for (;;) {
        const ssize_t n = fd_ >= 0 ? ::recv(fd_, buf, sizeof buf, 0) : -1;
        if (n == 0) closed = true;
        // Covers the end of the stream, an error and simply nothing more to read for now.
        if (n <= 0) break;
        pending_.append(buf, size_t(n));
    }
    // Only whole lines leave pending_: from "PING :a\r\n:srv 0" the PING is taken and ":srv 0"
    // waits for the next Pump.
    for (size_t p; (p = pending_.find("\r\n")) != std::string::npos;) {
        std::string line = pending_.substr(0, p);
        pending_.erase(0, p + 2);
        if (line.rfind("PING ", 0) == 0) Send("PONG " + line.substr(5));
        lines.push_back(std::move(line));
    }
}

std::string RawClient::Find(const std::string& text) const {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return l;
    return {};
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, std::vector<RawClient*> raws) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (RawClient* r : raws) r->Pump();
        // Tested after pumping and before the time limit, so done() is tried at least once, on
        // fresh data.
        if (done()) return true;
        if (t.elapsed() > timeoutMs) return false;
        usleep(2000);
    }
}

bool RegisterRaw(RawClient& raw, const std::string& nick) {
    raw.Send("NICK " + nick);
    raw.Send("USER " + nick + " 0 * :raw client");
    return WaitUntil([&] { return !raw.Find(" 001 ").empty(); }, 10000, {&raw});
}
