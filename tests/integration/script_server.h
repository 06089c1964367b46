// A scripted IRC server for the tests: one listening socket on a free
// loopback port and the one client it accepts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// One listening socket on a free loopback port and the one client it
// accepts. Output is written as the kernel takes it; input is cut into lines.
class ScriptServer {
  public:
    ScriptServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 1) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~ScriptServer() {
        if (client_ >= 0) ::close(client_);
        if (listen_ >= 0) ::close(listen_);
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    uint16_t port() const { return port_; }
    bool accepted() const { return client_ >= 0; }
    size_t unsent() const { return out_.size() - outPos_; }

    void Write(const std::string& bytes) { out_ += bytes; }

    void Pump() {
        if (client_ < 0) {
            client_ = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client_ < 0) return;
        }
        while (outPos_ < out_.size()) {
            const ssize_t n =
                ::send(client_, out_.data() + outPos_, out_.size() - outPos_, MSG_NOSIGNAL);
            if (n <= 0) break;
            outPos_ += size_t(n);
        }
        if (outPos_ == out_.size()) {
            out_.clear();
            outPos_ = 0;
        }
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
            if (n == 0) closed = true;
            if (n <= 0) break;
            in_.append(buf, size_t(n));
        }
        for (size_t end; (end = in_.find("\r\n")) != std::string::npos;) {
            lines.push_back(in_.substr(0, end));
            in_.erase(0, end + 2);
        }
    }
    // Index of the first line from `from` on that equals text, or -1.
    long Find(const std::string& text, size_t from = 0) const {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i] == text) return long(i);
        return -1;
    }
    size_t CountStarting(const std::string& prefix, size_t from = 0) const {
        size_t n = 0;
        for (size_t i = from; i < lines.size(); ++i) n += lines[i].rfind(prefix, 0) == 0;
        return n;
    }

    std::vector<std::string> lines;
    bool closed = false;

  private:
    int listen_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
    std::string out_;
    size_t outPos_ = 0;
    std::string in_;
};
