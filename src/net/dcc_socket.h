// The sockets of DCC chats and file transfers: a listening socket that takes
// one connection for an offer, and the connection itself, which reports to
// the window that owns it and can hold outgoing data in a private temporary
// file until the socket takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/listen_socket.h"
#include "platform/stream_socket.h"

enum class DccStatus {
    kText = 0,       // a status or error text
    kConnected = 1,  // the connection is up
    kClosed = 2,     // the peer closed it, or it broke
};

// The transfer dialog or chat frame. The notifications run inside the
// socket's handlers: the owner must not destroy the socket from inside one
// (post that instead); the text and bytes are valid during the call only.
class DccSocketOwner {
  public:
    virtual ~DccSocketOwner() = default;
    // text is set for kText only.
    virtual void OnDccStatus(DccStatus status, std::string_view text) = 0;
    // A NUL follows the bytes.
    virtual void OnDccData(std::string_view bytes) = 0;
};

// Outgoing data not yet taken by the socket, kept in an unnamed temporary
// file so that a large backlog does not sit in memory. Without a file (none
// could be made, or the disk is full) they are kept in memory instead.
class DccSpool {
  public:
    DccSpool() = default;
    ~DccSpool();
    DccSpool(const DccSpool&) = delete;
    DccSpool& operator=(const DccSpool&) = delete;

    // Makes the file in the system's temporary folder; false when none
    // could be made.
    bool Open();
    bool HasFile() const { return fd_ >= 0; }
    // Where the file was made. It is unlinked at once: nothing is ever
    // found there.
    const std::string& path() const { return path_; }

    void Append(const char* bytes, size_t length);
    // Copies up to capacity of the oldest pending bytes; -1 with errno when
    // the file cannot be read.
    long Peek(char* out, size_t capacity);
    void Consume(size_t length);
    // Drops everything pending; the file stays for reuse.
    void Discard();
    uint64_t Pending() const { return (writePos_ - sentPos_) + memory_.size() - memoryPos_; }
    void Close();

  private:
    int fd_ = -1;
    std::string path_;
    uint64_t writePos_ = 0;  // end of the data in the file
    uint64_t sentPos_ = 0;   // end of the file's data already taken
    // What follows the file's data when the file could not take it.
    std::string memory_;
    size_t memoryPos_ = 0;
};

class DccSocket : public StreamSocketHandler {
  public:
    static constexpr size_t kBufferSize = 4096;
    static constexpr size_t kSpoolPiece = 1024;
    static constexpr int kSocketBufferSize = 32768;

    // In line mode (chats) received data are delivered line by line and
    // outgoing data go out one line per write notification.
    DccSocket(SocketFactory& factory, DccSocketOwner& owner, bool lineMode);
    ~DccSocket() override;
    DccSocket(const DccSocket&) = delete;
    DccSocket& operator=(const DccSocket&) = delete;

    // address and port in host order. False when it failed at once (the
    // owner has been told why).
    bool ConnectTo(uint32_t address, uint16_t port);
    // Takes the connection a DccListenSocket accepted.
    void Attach(std::unique_ptr<StreamSocket> socket);
    void SendData(const char* bytes, size_t length);
    void Close();

    bool lineMode() const { return lineMode_; }
    bool IsOpen() const { return socket_ && socket_->IsCreated(); }
    uint64_t Spooled() const { return spool_.Pending(); }
    const DccSpool& spool() const { return spool_; }

    // StreamSocketHandler
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;

  private:
    enum class SpoolResult { kDone, kMore, kStalled, kFailed };

    void Receive();
    void DeliverLines();
    SpoolResult SendFromSpool();
    void WantSend();
    void Report(const char* what, int code);

    SocketFactory& factory_;
    DccSocketOwner& owner_;
    const bool lineMode_;
    std::unique_ptr<StreamSocket> socket_;
    DccSpool spool_;
    char buffer_[kBufferSize + 1] = {};
    size_t fill_ = 0;
    bool delivering_ = false;
    bool receiveSkipped_ = false;
};

// Listens for the one connection of an offer and hands it to its DccSocket.
class DccListenSocket : public ListenSocketHandler {
  public:
    static constexpr int kPortAttempts = 100;

    DccListenSocket(SocketFactory& factory, DccSocketOwner& owner, DccSocket& target);
    ~DccListenSocket() override;
    DccListenSocket(const DccListenSocket&) = delete;
    DccListenSocket& operator=(const DccListenSocket&) = delete;

    // The local address to listen on, host order; any by default.
    void SetBindAddress(uint32_t address) { bindAddress_ = address; }
    // Listens on port or, when that is taken, on one of the 99 after it
    // (port 0: one the system picks). On success port holds the port bound.
    bool ListenOn(uint16_t& port);
    void Close();
    bool IsListening() const { return socket_ && socket_->IsOpen(); }

    void OnAccept(int error) override;

  private:
    void Report(const char* what, int code);

    SocketFactory& factory_;
    DccSocketOwner& owner_;
    DccSocket& target_;
    uint32_t bindAddress_ = 0;
    std::unique_ptr<ListenSocket> socket_;
};
