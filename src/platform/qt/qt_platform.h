// The platform layer on Qt 6 and POSIX sockets.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <map>
#include <memory>

#include "platform/clock.h"
#include "platform/resolver.h"
#include "platform/shell.h"
#include "platform/stream_socket.h"
#include "platform/timers.h"

// Milliseconds of the monotonic clock, wrapping at 2^32 like a tick count.
class QtClock : public Clock {
  public:
    uint32_t TickCount() override;
};

class QtTimers : public Timers {
  public:
    QtTimers();
    ~QtTimers() override;
    Handle StartTimer(uint32_t periodMs, std::function<void()> onTick) override;
    void KillTimer(Handle handle) override;
    void Post(std::function<void()> task) override;

  private:
    // Owns the QTimers; posted tasks are dropped with it.
    std::unique_ptr<QObject> context_;
    std::map<Handle, QObject*> timers_;
    Handle next_ = 1;
};

// A non-blocking POSIX socket watched by QSocketNotifier. The read and write
// notifiers map one to one onto the notifications of StreamSocket; no bytes
// are buffered here.
class PosixStreamSocket : public StreamSocket {
  public:
    PosixStreamSocket();
    // Takes over a connected non-blocking socket (one just accepted): reads
    // are watched and one OnSend(0) follows, as after a connect.
    explicit PosixStreamSocket(int connectedFd);
    ~PosixStreamSocket() override;
    void SetHandler(StreamSocketHandler* handler) override { handler_ = handler; }
    bool Create() override;
    bool IsCreated() const override { return fd_ >= 0; }
    int Connect(const NetAddress& to) override;
    long Send(const void* bytes, size_t length) override;
    long Receive(void* buffer, size_t capacity) override;
    void Close() override;
    bool RequestNotifications() override;
    bool SetLinger(bool on, int seconds) override;
    bool SetReceiveBufferSize(int bytes) override;
    bool LocalAddress(NetAddress& address) override;
    int LastError() const override { return lastError_; }

  private:
    bool CreateFor(int family);
    void Watch();
    void OnReadable();
    void OnWritable();
    void PostClose(int error);
    void SetLastErrno();

    int fd_ = -1;
    int family_ = 0;  // AF_INET or AF_INET6; 0 for an accepted socket
    int lastError_ = 0;
    // Options set on the socket, set again when it is made for another
    // family (-1: not set).
    int linger_ = -1;
    int receiveBuffer_ = -1;
    bool connecting_ = false;
    bool closeSent_ = false;
    uint64_t generation_ = 0;  // a posted close of an earlier connection is void
    StreamSocketHandler* handler_ = nullptr;
    // Parent of the notifiers; queued notifications die with it.
    std::unique_ptr<QObject> context_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
};

class QtResolver : public Resolver {
  public:
    QtResolver();
    ~QtResolver() override;
    Request LookupHost(const std::string& name, HostCallback done) override;
    Request LookupAddress(uint32_t address, NameCallback done) override;
    void Cancel(Request request) override;
    Request LookupHostAddresses(const std::string& name, AddressesCallback done) override;
    Request LookupAddressName(const NetAddress& address, NameCallback done) override;

  private:
    std::unique_ptr<QObject> context_;
    std::map<Request, int> pending_;  // our request -> Qt's lookup id
    Request next_ = 1;
};

// The desktop's handler for addresses, and detached programs.
class QtShell : public Shell {
  public:
    bool OpenAddress(const std::string& address) override;
    bool StartProgram(const std::string& program,
                      const std::vector<std::string>& arguments) override;
};
