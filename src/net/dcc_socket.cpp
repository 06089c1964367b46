#include "net/dcc_socket.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "net/socket_error_names.h"
#include "platform/socket_errors.h"

// ---- the spool ------------------------------------------------------------

DccSpool::~DccSpool() {
    Close();
}

bool DccSpool::Open() {
    if (fd_ >= 0) return true;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = ".";
    // mkstemp picks a name nobody can foresee and makes the file with O_EXCL
    // and mode 0600, so no one else can plant or read it; unlinked at once,
    // it goes away with the descriptor whatever happens to the program.
    std::string name = (dir / "seltXXXXXX").string();
    std::vector<char> templ(name.begin(), name.end());
    templ.push_back('\0');
    const int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::unlink(templ.data());
    fd_ = fd;
    path_ = templ.data();
    return true;
}

void DccSpool::Append(const char* bytes, size_t length) {
    // Once some bytes wait in memory, the later ones go there too, so that
    // they leave in order.
    if (fd_ >= 0 && memoryPos_ == memory_.size()) {
        while (length > 0) {
            const ssize_t n = ::pwrite(fd_, bytes, length, off_t(writePos_));
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                break;  // full disk: the rest waits in memory
            }
            writePos_ += uint64_t(n);
            bytes += n;
            length -= size_t(n);
        }
    }
    memory_.append(bytes, length);
}

long DccSpool::Peek(char* out, size_t capacity) {
    if (sentPos_ < writePos_) {
        const size_t n = size_t(std::min<uint64_t>(capacity, writePos_ - sentPos_));
        ssize_t got;
        do {
            got = ::pread(fd_, out, n, off_t(sentPos_));
        } while (got < 0 && errno == EINTR);
        if (got == 0) {
            errno = EIO;  // the file is shorter than what was written to it
            return -1;
        }
        return long(got);
    }
    const size_t n = std::min(capacity, memory_.size() - memoryPos_);
    std::memcpy(out, memory_.data() + memoryPos_, n);
    return long(n);
}

void DccSpool::Consume(size_t length) {
    if (sentPos_ < writePos_) {
        sentPos_ += std::min<uint64_t>(length, writePos_ - sentPos_);
    } else {
        memoryPos_ += std::min(length, memory_.size() - memoryPos_);
    }
    if (Pending() == 0) {
        // Sent completely: the file is reused from its start.
        Discard();
    } else if (memoryPos_ > 65536 && memoryPos_ > memory_.size() / 2) {
        memory_.erase(0, memoryPos_);
        memoryPos_ = 0;
    }
}

void DccSpool::Discard() {
    sentPos_ = writePos_ = 0;
    if (fd_ >= 0 && ftruncate(fd_, 0) != 0) {
        // Only the disk space stays in use.
    }
    memory_.clear();
    memoryPos_ = 0;
}

void DccSpool::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    writePos_ = sentPos_ = 0;
    memory_.clear();
    memoryPos_ = 0;
}

// ---- the connection -------------------------------------------------------

DccSocket::DccSocket(SocketFactory& factory, DccSocketOwner& owner, bool lineMode)
    : factory_(factory), owner_(owner), lineMode_(lineMode) {
    // A chat spools every line; a transfer only what the socket could not
    // take, and makes its file when that first happens.
    if (lineMode_) spool_.Open();
}

DccSocket::~DccSocket() {
    if (socket_) {
        socket_->SetHandler(nullptr);
        socket_->Close();
    }
}

void DccSocket::Report(const char* what, int code) {
    const std::string text = std::string(what) + ": " + SocketErrorName(code);
    owner_.OnDccStatus(DccStatus::kText, text);
}

bool DccSocket::ConnectTo(uint32_t address, uint16_t port) {
    if (socket_) socket_->Close();
    socket_ = factory_.NewStreamSocket();
    socket_->SetHandler(this);
    fill_ = 0;
    if (!socket_->Create()) {
        Report("*Create Socket", socket_->LastError());
        return false;
    }
    socket_->SetReceiveBufferSize(kSocketBufferSize);
    const int result = socket_->Connect(Ipv4Address{address, port});
    if (result == 0) {
        Receive();
        return true;
    }
    if (result == SockErr::kWouldBlock) return true;
    Report("*Connection failure", result);
    socket_->Close();
    return false;
}

void DccSocket::Attach(std::unique_ptr<StreamSocket> socket) {
    if (socket_) socket_->Close();
    socket_ = std::move(socket);
    socket_->SetHandler(this);
    fill_ = 0;
    owner_.OnDccStatus(DccStatus::kConnected, {});
    if (socket_->IsCreated()) socket_->RequestNotifications();
}

void DccSocket::Close() {
    // The socket object stays: this may run inside one of its notifications.
    if (socket_) socket_->Close();
    spool_.Discard();
    fill_ = 0;
}

void DccSocket::OnConnect(int error) {
    if (error != 0) {
        Report("*Connection failure", error);
        return;
    }
    owner_.OnDccStatus(DccStatus::kConnected, {});
}

void DccSocket::OnClose(int error) {
    if (error != 0) Report("*Closed", error);
    owner_.OnDccStatus(DccStatus::kClosed, {});
}

// ---- receiving ------------------------------------------------------------

void DccSocket::OnReceive(int error) {
    if (error != 0) {
        Report("*On Receive", error);
        return;
    }
    if (delivering_) {
        // The owner is still handling a line (a modal prompt runs the event
        // loop): the data waits in the socket until it is done.
        receiveSkipped_ = true;
        return;
    }
    Receive();
    while (receiveSkipped_ && IsOpen()) {
        receiveSkipped_ = false;
        Receive();
    }
}

void DccSocket::Receive() {
    if (!IsOpen()) return;
    char* const at = buffer_ + fill_;
    const size_t room = lineMode_ ? kBufferSize - fill_ : kBufferSize;
    const long n = socket_->Receive(lineMode_ ? at : buffer_, room);
    if (n < 0) {
        // Would-block is no failure: the data are not there yet.
        if (socket_->LastError() != SockErr::kWouldBlock) Report("*Receive", socket_->LastError());
        return;
    }
    if (n == 0) return;  // the close notification follows
    if (!lineMode_) {
        buffer_[n] = '\0';
        delivering_ = true;
        owner_.OnDccData(std::string_view(buffer_, size_t(n)));
        delivering_ = false;
        return;
    }
    fill_ += size_t(n);
    buffer_[fill_] = '\0';
    DeliverLines();
}

void DccSocket::DeliverLines() {
    delivering_ = true;
    size_t start = 0;
    while (start < fill_) {
        const void* lf = std::memchr(buffer_ + start, '\n', fill_ - start);
        if (!lf) break;
        const size_t end = size_t(static_cast<const char*>(lf) - buffer_) + 1;
        // The owner is promised a NUL after the bytes.
        const char saved = buffer_[end];
        buffer_[end] = '\0';
        owner_.OnDccData(std::string_view(buffer_ + start, end - start));
        buffer_[end] = saved;
        start = end;
        if (!IsOpen()) {
            fill_ = 0;
            delivering_ = false;
            return;
        }
    }
    fill_ -= start;
    std::memmove(buffer_, buffer_ + start, fill_);
    buffer_[fill_] = '\0';
    if (fill_ == kBufferSize) {
        // A line longer than the buffer goes out in pieces.
        owner_.OnDccData(std::string_view(buffer_, fill_));
        fill_ = 0;
        buffer_[0] = '\0';
    }
    delivering_ = false;
}

// ---- sending --------------------------------------------------------------

void DccSocket::WantSend() {
    if (IsOpen()) socket_->RequestNotifications();
}

void DccSocket::SendData(const char* bytes, size_t length) {
    if (length == 0) return;
    if (!lineMode_ && spool_.Pending() == 0) {
        if (!socket_) {
            Report("*Send", SockErr::kNotSocket);
            return;
        }
        long n = socket_->Send(bytes, length);
        if (n < 0) {
            if (socket_->LastError() != SockErr::kWouldBlock) {
                Report("*Send", socket_->LastError());
                return;
            }
            n = 0;
        }
        bytes += n;
        length -= size_t(n);
        if (length == 0) return;
        if (!spool_.HasFile()) spool_.Open();
    }
    spool_.Append(bytes, length);
    WantSend();
}

DccSocket::SpoolResult DccSocket::SendFromSpool() {
    char piece[kSpoolPiece];
    const long got = spool_.Peek(piece, sizeof piece);
    if (got < 0) {
        Report("*OnSend2", ErrnoToSocketError(errno));
        return SpoolResult::kFailed;
    }
    size_t length = size_t(got);
    if (lineMode_) {
        // One line per send, so that a line leaves whole when it can.
        if (const void* lf = std::memchr(piece, '\n', length))
            length = size_t(static_cast<const char*>(lf) - piece) + 1;
    }
    const long n = socket_->Send(piece, length);
    if (n < 0) {
        if (socket_->LastError() == SockErr::kWouldBlock) return SpoolResult::kStalled;
        Report("*OnSend2", socket_->LastError());
        return SpoolResult::kFailed;
    }
    spool_.Consume(size_t(n));
    if (spool_.Pending() == 0) return SpoolResult::kDone;
    return size_t(n) < length ? SpoolResult::kStalled : SpoolResult::kMore;
}

void DccSocket::OnSend(int error) {
    if (error != 0) {
        Report("*On Send", error);
        return;
    }
    if (!IsOpen() || spool_.Pending() == 0) return;
    SpoolResult result = SendFromSpool();
    // A transfer sends on while the socket takes it; a chat one line a
    // notification.
    while (!lineMode_ && result == SpoolResult::kMore) result = SendFromSpool();
    if (result == SpoolResult::kMore || result == SpoolResult::kStalled) WantSend();
}

// ---- the listening socket -------------------------------------------------

DccListenSocket::DccListenSocket(SocketFactory& factory, DccSocketOwner& owner, DccSocket& target)
    : factory_(factory), owner_(owner), target_(target) {}

DccListenSocket::~DccListenSocket() {
    Close();
}

void DccListenSocket::Report(const char* what, int code) {
    const std::string text = std::string(what) + ": " + SocketErrorName(code);
    owner_.OnDccStatus(DccStatus::kText, text);
}

void DccListenSocket::Close() {
    if (!socket_) return;
    socket_->SetHandler(nullptr);
    socket_->Close();
}

bool DccListenSocket::ListenOn(uint16_t& port) {
    Close();
    socket_.reset();
    const int attempts = port == 0 ? 1 : kPortAttempts;
    std::unique_ptr<ListenSocket> bound;
    int error = 0;
    // The search stops at the last port rather than wrap to 0, which would
    // mean any port.
    for (int i = 0; i < attempts && uint32_t(port) + uint32_t(i) <= 65535u; ++i) {
        auto candidate = factory_.NewListenSocket();
        error = candidate->Bind(Ipv4Address{bindAddress_, uint16_t(port + i)});
        if (error == 0) {
            bound = std::move(candidate);
            break;
        }
    }
    if (!bound) {
        Report("*Create Socket", error);
        return false;
    }
    bound->SetAcceptedSendBufferSize(DccSocket::kSocketBufferSize);
    if (const int e = bound->Listen(5); e != 0) {
        Report("*Listen", e);
        return false;
    }
    Ipv4Address local;
    if (!bound->LocalAddress(local)) {
        const int e = bound->LastError();
        bound->Close();
        Report("*Cannot get sockname", e);
        return false;
    }
    bound->SetHandler(this);
    socket_ = std::move(bound);
    port = local.port;
    return true;
}

void DccListenSocket::OnAccept(int error) {
    if (error != 0) {
        Report("*On Accept", error);
        return;
    }
    if (!IsListening()) return;
    int acceptError = 0;
    std::unique_ptr<StreamSocket> connection = socket_->Accept(acceptError);
    if (!connection) {
        // Gone before it was taken: the next one is waited for.
        if (acceptError != SockErr::kWouldBlock) Report("*Accept", acceptError);
        return;
    }
    // One connection per offer.
    Close();
    target_.Attach(std::move(connection));
}
