/*
 * Runs the program's clock, timers, TCP streams, name lookups and desktop launches on the Qt event
 * loop and POSIX calls. Timers, sockets and the resolver each hang their Qt objects on a private
 * context object, so callbacks still queued go when the owner goes. A stream socket turns
 * notifiers into handler calls: each notifier switches itself off when it fires, and a later Send,
 * Receive or RequestNotifications switches it on again. A generation counter tells one connection
 * from the next on the same object, and lookups use a table of pending requests to drop results
 * nobody waits for.
 */
#include "platform/qt/qt_platform.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/qt/sjis_codec.h"
#include "platform/qt/sockaddr.h"
#include "platform/socket_errors.h"

uint32_t QtClock::TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and only then cut to 32: at 4294967 s and 296 ms it is 2^32,
    // which comes back as 0. Unsigned subtraction of two readings stays right across that wrap.
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

// ---- timers ---------------------------------------------------------------

QtTimers::QtTimers() : context_(std::make_unique<QObject>()) {}
QtTimers::~QtTimers() = default;

Timers::Handle QtTimers::StartTimer(uint32_t periodMs, std::function<void()> onTick) {
    auto* timer = new QTimer(context_.get());  // owned by context_
    timer->setInterval(int(periodMs));
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [cb = std::move(onTick)] { cb(); });
    timer->start();
    const Handle h = next_++;
    timers_[h] = timer;
    return h;
}

// An unknown or already killed handle is ignored, so killing twice does no harm.
void QtTimers::KillTimer(Handle handle) {
    auto it = timers_.find(handle);
    if (it == timers_.end()) return;
    // The timer may be the one whose callback is running now.
    it->second->deleteLater();
    // deleteLater acts only when control is back in the event loop; stopping here keeps the timer
    // from ticking until then.
    static_cast<QTimer*>(it->second)->stop();
    timers_.erase(it);
}

// The task never runs inside Post, even when posted from the same thread; it waits its turn in the
// event loop.
void QtTimers::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

// ---- sockets --------------------------------------------------------------

PosixStreamSocket::PosixStreamSocket() : context_(std::make_unique<QObject>()) {}

PosixStreamSocket::~PosixStreamSocket() {
    if (fd_ >= 0) ::close(fd_);
}

// Call this straight after the failed system call, before anything else can overwrite errno.
void PosixStreamSocket::SetLastErrno() {
    lastError_ = ErrnoToSocketError(errno);
}

// IPv4 is only a first guess, as no address is known yet; Connect makes the socket again if the
// address turns out to be IPv6. A socket that already exists is kept.
bool PosixStreamSocket::Create() {
    if (fd_ >= 0) return true;
    return CreateFor(AF_INET);
}

bool PosixStreamSocket::CreateFor(int family) {
    fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        SetLastErrno();
        return false;
    }
    family_ = family;
    Watch();
    return true;
}

PosixStreamSocket::PosixStreamSocket(int connectedFd)
    : fd_(connectedFd), context_(std::make_unique<QObject>()) {
    Watch();
    readNotifier_->setEnabled(true);
    // With connecting_ false, the first writable signal goes straight to OnSend(0) and skips
    // OnConnect.
    writeNotifier_->setEnabled(true);
}

// Needs a valid fd_. Both notifiers start disabled, because a socket that is not yet connected can
// already poll as ready and would raise false notifications.
void PosixStreamSocket::Watch() {
    ++generation_;
    connecting_ = false;
    closeSent_ = false;
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, context_.get());
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, context_.get());
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    QObject::connect(readNotifier_, &QSocketNotifier::activated, context_.get(),
                     [this] { OnReadable(); });
    QObject::connect(writeNotifier_, &QSocketNotifier::activated, context_.get(),
                     [this] { OnWritable(); });
}

// Both 0 and kWouldBlock mean the outcome arrives later through OnConnect; any other value is a
// failure at once, with no OnConnect to follow.
int PosixStreamSocket::Connect(const NetAddress& to) {
    if (fd_ < 0) return lastError_ = SockErr::kNotSocket;
    const int family = to.IsIpv6() ? AF_INET6 : AF_INET;
    if (family != family_) {
        // The socket was made before the address was known: make it again
        // for this family, with the options the caller set on it.
        Close();
        if (!CreateFor(family)) return lastError_;
        // Close leaves linger_ and receiveBuffer_ alone, which is why they can be applied again
        // here. A value of -1 is skipped, so the new socket keeps the system's default.
        if (linger_ >= 0 && !SetLinger(true, linger_)) return lastError_;
        if (receiveBuffer_ >= 0 && !SetReceiveBufferSize(receiveBuffer_)) return lastError_;
    }
    sockaddr_storage ss{};
    const socklen_t length = ToSockaddr(to, ss);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&ss), length) == 0) {
        // Connected at once: the handler still hears of it from the loop.
        connecting_ = true;
        writeNotifier_->setEnabled(true);
        return 0;
    }
    if (errno == EINPROGRESS) {
        connecting_ = true;
        writeNotifier_->setEnabled(true);
        return lastError_ = SockErr::kWouldBlock;
    }
    SetLastErrno();
    return lastError_;
}

// May take fewer bytes than asked, and the caller must send the rest. Only a would-block failure
// arms the write notifier; after a short count no OnSend follows by itself.
long PosixStreamSocket::Send(const void* bytes, size_t length) {
    if (fd_ < 0) {
        lastError_ = SockErr::kNotSocket;
        return -1;
    }
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process; with it the call just fails.
    const ssize_t n = ::send(fd_, bytes, length, MSG_NOSIGNAL);
    if (n >= 0) return long(n);
    SetLastErrno();
    if (lastError_ == SockErr::kWouldBlock) writeNotifier_->setEnabled(true);
    return -1;
}

// Capacity must be above zero, since a recv of no bytes also returns 0 and would be taken for the
// end of the stream.
long PosixStreamSocket::Receive(void* buffer, size_t capacity) {
    if (fd_ < 0) {
        lastError_ = SockErr::kNotSocket;
        return -1;
    }
    const ssize_t n = ::recv(fd_, buffer, capacity, 0);
    if (n > 0) {
        // The notifier fires as long as bytes wait: with 5000 queued and a capacity of 4096, the
        // remaining 904 bring another OnReceive.
        readNotifier_->setEnabled(true);
        return long(n);
    }
    if (n == 0) {
        PostClose(0);
        return 0;
    }
    SetLastErrno();
    if (lastError_ == SockErr::kWouldBlock)
        readNotifier_->setEnabled(true);
    else
        PostClose(lastError_);
    return -1;
}

// Reports the end once per connection, and from the event loop, so the handler is not re-entered
// from its own Receive. Reading is switched off because a finished stream stays readable and would
// fire without pause.
void PosixStreamSocket::PostClose(int error) {
    if (closeSent_) return;
    closeSent_ = true;
    readNotifier_->setEnabled(false);
    const uint64_t gen = generation_;
    QMetaObject::invokeMethod(
        context_.get(),
        [this, gen, error] {
            // If the close was posted at generation 1, Close makes it 2 and a new Create 3; the
            // stale call then finds 1 != 3 and is dropped, although fd_ is open again.
            if (gen == generation_ && fd_ >= 0 && handler_) handler_->OnClose(error);
        },
        Qt::QueuedConnection);
}

void PosixStreamSocket::OnReadable() {
    // One notification until the handler reads (or asks again).
    readNotifier_->setEnabled(false);
    // The notifier had to go off before this call: a Receive inside the handler switches it on
    // again, and disabling it afterwards would lose that.
    if (handler_) handler_->OnReceive(0);
}

// The first writable signal after Connect means the attempt has ended, well or badly, and SO_ERROR
// tells which. Later signals mean there is room to send.
void PosixStreamSocket::OnWritable() {
    writeNotifier_->setEnabled(false);
    if (connecting_) {
        connecting_ = false;
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
            if (handler_) handler_->OnConnect(ErrnoToSocketError(err));
            return;
        }
        // Done before OnConnect, as the handler may call Close there and leave readNotifier_ null.
        readNotifier_->setEnabled(true);
        // OnConnect may close or reconnect this object, and then the OnSend below would belong to
        // the wrong connection. The handler must not destroy the socket in that call, since
        // members are read after it.
        const uint64_t gen = generation_;
        if (handler_) handler_->OnConnect(0);
        // As after every connect, one ready-to-send notification follows.
        if (gen == generation_ && fd_ >= 0 && handler_) handler_->OnSend(0);
        return;
    }
    if (handler_) handler_->OnSend(0);
}

// Can be called on a closed socket. The notifiers are disabled before the descriptor is closed, as
// the system may soon give the same number to another file. The handler is not told.
void PosixStreamSocket::Close() {
    // Close may run inside a notifier's own signal: retire them, do not
    // delete them under their feet.
    for (QSocketNotifier* n : {readNotifier_, writeNotifier_}) {
        if (!n) continue;
        n->setEnabled(false);
        n->disconnect();
        n->deleteLater();
    }
    readNotifier_ = writeNotifier_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    family_ = 0;
    connecting_ = false;
    ++generation_;
}

bool PosixStreamSocket::RequestNotifications() {
    if (fd_ < 0) {
        lastError_ = SockErr::kNotSocket;
        return false;
    }
    // After the end of the stream reading stays off, or the same end would be signalled again and
    // again.
    if (!closeSent_) readNotifier_->setEnabled(true);
    writeNotifier_->setEnabled(true);
    return true;
}

bool PosixStreamSocket::SetLinger(bool on, int seconds) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    // Recorded for Connect, which may have to remake the socket. Switching linger off stores -1.
    linger_ = on ? seconds : -1;
    if (setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0) return true;
    SetLastErrno();
    return false;
}

bool PosixStreamSocket::SetReceiveBufferSize(int bytes) {
    receiveBuffer_ = bytes;
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0) return true;
    SetLastErrno();
    return false;
}

namespace {
NetAddress FromSockaddr(const sockaddr_storage& ss) {
    if (ss.ss_family == AF_INET6) {
        const auto* sa = reinterpret_cast<const sockaddr_in6*>(&ss);
        std::array<uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), &sa->sin6_addr, bytes.size());
        return NetAddress::Ipv6(bytes, ntohs(sa->sin6_port), sa->sin6_scope_id);
    }
    const auto* sa = reinterpret_cast<const sockaddr_in*>(&ss);
    return Ipv4Address{ntohl(sa->sin_addr.s_addr), ntohs(sa->sin_port)};
}
}  // namespace

bool PosixStreamSocket::LocalAddress(NetAddress& address) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        SetLastErrno();
        return false;
    }
    address = FromSockaddr(ss);
    return true;
}

// ---- lookups --------------------------------------------------------------

namespace {
int HostInfoError(const QHostInfo& info) {
    switch (info.error()) {
        case QHostInfo::NoError:
            return 0;
        case QHostInfo::HostNotFound:
            return SockErr::kHostNotFound;
        default:
            return SockErr::kNoRecovery;
    }
}
}  // namespace

QtResolver::QtResolver() : context_(std::make_unique<QObject>()) {}

// Aborts what is still running, so no callback arrives for a resolver that is gone.
QtResolver::~QtResolver() {
    for (auto& [req, id] : pending_) QHostInfo::abortHostLookup(id);
}

Resolver::Request QtResolver::LookupHost(const std::string& name, HostCallback done) {
    const Request req = next_++;
    const QString qname = QString::fromLatin1(name.data(), qsizetype(name.size()));
    const int id = QHostInfo::lookupHost(qname, context_.get(),
                                         [this, req, cb = std::move(done)](const QHostInfo& info) {
                                             // Erasing first marks the request as finished and
                                             // filters out cancelled ones; the callback may then
                                             // start or cancel other lookups freely.
                                             if (pending_.erase(req) == 0) return;
                                             std::vector<uint32_t> v4;
                                             for (const QHostAddress& a : info.addresses())
                                                 if (a.protocol() == QAbstractSocket::IPv4Protocol)
                                                     v4.push_back(a.toIPv4Address());
                                             int err = HostInfoError(info);
                                             // A host with only IPv6 addresses resolves without
                                             // error yet leaves v4 empty, and is reported as
                                             // kNoData.
                                             if (err == 0 && v4.empty()) err = SockErr::kNoData;
                                             cb(err, v4);
                                         });
    pending_[req] = id;
    return req;
}

Resolver::Request QtResolver::LookupAddress(uint32_t address, NameCallback done) {
    return LookupAddressName(Ipv4Address{address, 0}, std::move(done));
}

Resolver::Request QtResolver::LookupHostAddresses(const std::string& name, AddressesCallback done) {
    const Request req = next_++;
    const QString qname = QString::fromLatin1(name.data(), qsizetype(name.size()));
    // QHostInfo keeps the order getaddrinfo gives, which is the system's
    // preference between the families (RFC 6724, /etc/gai.conf).
    const int id = QHostInfo::lookupHost(
        qname, context_.get(), [this, req, cb = std::move(done)](const QHostInfo& info) {
            if (pending_.erase(req) == 0) return;
            std::vector<NetAddress> all;
            for (const QHostAddress& a : info.addresses()) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    all.push_back(Ipv4Address{a.toIPv4Address(), 0});
                } else if (a.protocol() == QAbstractSocket::IPv6Protocol) {
                    const Q_IPV6ADDR raw = a.toIPv6Address();
                    std::array<uint8_t, 16> bytes{};
                    std::memcpy(bytes.data(), raw.c, bytes.size());
                    uint32_t scope = 0;
                    if (!a.scopeId().isEmpty()) {
                        NetAddress parsed;
                        // Qt holds the scope as text, possibly an interface name, so the whole
                        // address is parsed again to get a number. If that fails, the scope stays
                        // 0.
                        if (ParseIpAddress(a.toString().toStdString(), parsed))
                            scope = parsed.scopeId;
                    }
                    all.push_back(NetAddress::Ipv6(bytes, 0, scope));
                }
            }
            int err = HostInfoError(info);
            if (err == 0 && all.empty()) err = SockErr::kNoData;
            cb(err, all);
        });
    pending_[req] = id;
    return req;
}

Resolver::Request QtResolver::LookupAddressName(const NetAddress& address, NameCallback done) {
    const Request req = next_++;
    const QString text = QString::fromStdString(IpAddressText(address));
    // Given a literal address instead of a name, QHostInfo does a reverse lookup and puts the
    // result in hostName.
    const int id = QHostInfo::lookupHost(
        text, context_.get(), [this, req, cb = std::move(done)](const QHostInfo& info) {
            if (pending_.erase(req) == 0) return;
            const int err = HostInfoError(info);
            cb(err, err == 0 ? info.hostName().toStdString() : std::string());
        });
    pending_[req] = id;
    return req;
}

void QtResolver::Cancel(Request request) {
    auto it = pending_.find(request);
    if (it == pending_.end()) return;
    QHostInfo::abortHostLookup(it->second);
    // A result already on its way then fails the pending_ check in its callback, so the caller
    // hears nothing more of this request.
    pending_.erase(it);
}

// ---- shell ----------------------------------------------------------------

bool QtShell::OpenAddress(const std::string& address) {
    const QUrl url = QUrl::fromUserInput(SjisToUnicode(address));
    return url.isValid() && QDesktopServices::openUrl(url);
}

// Arguments go as separate strings with no shell between, so spaces and quotes in them need no
// escaping. True means only that the program started; its exit is not watched.
bool QtShell::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const std::string& a : arguments) args << SjisToUnicode(a);
    return QProcess::startDetached(SjisToUnicode(program), args);
}
