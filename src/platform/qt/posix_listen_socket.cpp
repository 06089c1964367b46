#include "platform/qt/posix_listen_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include "platform/qt/qt_platform.h"
#include "platform/socket_errors.h"

PosixListenSocket::PosixListenSocket() : context_(std::make_unique<QObject>()) {}

PosixListenSocket::~PosixListenSocket() {
    if (fd_ >= 0) ::close(fd_);
}

int PosixListenSocket::Fail() {
    lastError_ = ErrnoToSocketError(errno);
    return lastError_;
}

int PosixListenSocket::Bind(const Ipv4Address& at) {
    if (fd_ >= 0) return lastError_ = SockErr::kInvalid;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return Fail();
    const int on = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(at.port);
    sa.sin_addr.s_addr = htonl(at.address);
    if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int err = Fail();
        ::close(fd_);
        fd_ = -1;
        return err;
    }
    return 0;
}

int PosixListenSocket::Listen(int backlog) {
    if (fd_ < 0) return lastError_ = SockErr::kNotSocket;
    if (::listen(fd_, backlog) != 0) return Fail();
    if (!notifier_) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, context_.get());
        QObject::connect(notifier_, &QSocketNotifier::activated, context_.get(), [this] {
            // One notification until the handler accepts.
            notifier_->setEnabled(false);
            if (handler_) handler_->OnAccept(0);
        });
    }
    notifier_->setEnabled(true);
    return 0;
}

std::unique_ptr<StreamSocket> PosixListenSocket::Accept(int& error) {
    if (fd_ < 0) {
        error = lastError_ = SockErr::kNotSocket;
        return nullptr;
    }
    if (notifier_) notifier_->setEnabled(true);
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        error = Fail();
        return nullptr;
    }
    // Best effort, as the system's own size works too.
    if (sendBufferSize_ > 0)
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBufferSize_, sizeof sendBufferSize_);
    error = 0;
    return std::make_unique<PosixStreamSocket>(fd);
}

bool PosixListenSocket::LocalAddress(Ipv4Address& address) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd_ < 0) {
        lastError_ = SockErr::kNotSocket;
        return false;
    }
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        Fail();
        return false;
    }
    address.address = ntohl(sa.sin_addr.s_addr);
    address.port = ntohs(sa.sin_port);
    return true;
}

void PosixListenSocket::Close() {
    // Close may run inside the notifier's own signal: retire it, do not
    // delete it under its feet.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->disconnect();
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::unique_ptr<StreamSocket> QtSocketFactory::NewStreamSocket() {
    return std::make_unique<PosixStreamSocket>();
}

std::unique_ptr<ListenSocket> QtSocketFactory::NewListenSocket() {
    return std::make_unique<PosixListenSocket>();
}
