/*
 * Listens on a non-blocking TCP socket and reports waiting connections through a Qt notifier. The
 * calls go in order: Bind makes the descriptor, Listen starts the notifier, and Accept takes one
 * connection and arms the notifier again. Close returns the object to its unbound state, ready for
 * another Bind. Failures are stored as the last error in the program's own error codes.
 */
#include "platform/qt/posix_listen_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/qt/qt_platform.h"
#include "platform/qt/sockaddr.h"
#include "platform/socket_errors.h"

// The QObject is both parent of the notifier and context of its connection, so destroying it ends
// both.
PosixListenSocket::PosixListenSocket() : context_(std::make_unique<QObject>()) {}

PosixListenSocket::~PosixListenSocket() {
    if (fd_ >= 0) ::close(fd_);
}

int PosixListenSocket::Fail() {
    lastError_ = ErrnoToSocketError(errno);
    return lastError_;
}

int PosixListenSocket::Bind(const NetAddress& at) {
    // A bound socket must be closed before it is bound again; otherwise its descriptor would be
    // overwritten and leaked.
    if (fd_ >= 0) return lastError_ = SockErr::kInvalid;
    fd_ = ::socket(at.IsIpv6() ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return Fail();
    const int on = 1;
    const int off = 0;
    sockaddr_storage ss{};
    const socklen_t length = ToSockaddr(at, ss);
    // The system default for IPV6_V6ONLY may be on (net.ipv6.bindv6only).
    if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        (at.IsIpv6() && setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) ||
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&ss), length) != 0) {
        // The error is taken before close(), which may change errno.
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
    // A repeated Listen keeps the existing notifier, so the handler is not connected twice.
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
    // Arming comes before the accept so that a failed one does not silence later notifications. If
    // more connections wait, the notifier fires again from the event loop.
    if (notifier_) notifier_->setEnabled(true);
    // The listening socket does not block, so with no connection waiting this fails at once. The
    // flags are given here because an accepted socket does not inherit them on Linux.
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
    // The storage type has room for either family; a sockaddr_in alone would cut an IPv6 address
    // short.
    sockaddr_storage ss{};
    const auto& sa = reinterpret_cast<const sockaddr_in&>(ss);
    socklen_t len = sizeof ss;
    if (fd_ < 0) {
        lastError_ = SockErr::kNotSocket;
        return false;
    }
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        Fail();
        return false;
    }
    // The port sits at the same place in both families; an IPv6 socket
    // (the ident responder's) has no IPv4 address of its own.
    address.address = ss.ss_family == AF_INET ? ntohl(sa.sin_addr.s_addr) : 0;
    address.port = ntohs(sa.sin_port);
    return true;
}

void PosixListenSocket::Close() {
    // Close may run inside the notifier's own signal: retire it, do not
    // delete it under its feet.
    if (notifier_) {
        // Disabling and disconnecting first means no notification reaches the handler while the
        // deletion is pending. With the pointer cleared, the next Listen makes a notifier for the
        // new descriptor.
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
