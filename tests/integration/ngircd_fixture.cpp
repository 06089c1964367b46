#include "ngircd_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

namespace {
bool CanConnect(uint16_t port, bool ipv6) {
    if (ipv6) {
        const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(port);
        sa.sin6_addr = in6addr_loopback;
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        return ok;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

int Spawn(const std::vector<std::string>& argv, bool quiet, pid_t* pidOut) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        // The server's chatter goes nowhere: never into an unbounded file.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return rc;
    if (pidOut) {
        *pidOut = pid;
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

NgircdServer::NgircdServer(std::vector<std::string> extraLimits, uint16_t port,
                           std::string listen) {
    // "127.0.0.1,::1" listens on both loopbacks, as a test that connects by
    // name needs: the resolver may give either family first.
    const bool ipv4 = listen.find('.') != std::string::npos;
    const bool ipv6 = listen.find(':') != std::string::npos;
    char tmpl[] = "/tmp/seltr-ngircd-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = tmpl;
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = port ? port : FreeLoopbackPort();
        std::vector<std::string> conf{"env", "SELTR_NGIRCD_LISTEN=" + listen,
                                      SELTR_SOURCE_DIR "/scripts/ngircd-config.sh", dir_,
                                      std::to_string(port_)};
        conf.insert(conf.end(), extraLimits.begin(), extraLimits.end());
        if (Spawn(conf, false, nullptr) != 0) {
            error_ = "writing the configuration failed";
            return;
        }
        pid_t pid = -1;
        if (Spawn({"ngircd", "-n", "-f", dir_ + "/ngircd.conf"}, true, &pid) != 0) {
            error_ = "ngircd could not be started (is it installed?)";
            return;
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if ((!ipv4 || CanConnect(port_, false)) && (!ipv6 || CanConnect(port_, true))) {
                pid_ = pid;
                break;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;  // died: port taken?
            usleep(20000);
        }
        if (pid_ < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            error_ = "ngircd did not come up on port " + std::to_string(port_);
            // A port just given up by an earlier server may take a moment.
            if (port) usleep(200000);
        }
    }
}

NgircdServer::~NgircdServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20000);
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, WNOHANG);
    }
    if (!dir_.empty()) Spawn({"rm", "-rf", dir_}, true, nullptr);
}

RawClient::RawClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

void RawClient::Send(const std::string& wireLine) {
    const std::string bytes = wireLine + "\r\n";
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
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
        if (n <= 0) break;
        pending_.append(buf, size_t(n));
    }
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
