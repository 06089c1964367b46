// Listening sockets on POSIX, watched by QSocketNotifier, and the factory of
// the real sockets.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

#include "platform/listen_socket.h"

// A non-blocking listening socket with SO_REUSEADDR, so that a port a closed
// offer used is free again at once. The read notifier stands for the accept
// notification.
class PosixListenSocket : public ListenSocket {
  public:
    PosixListenSocket();
    ~PosixListenSocket() override;
    void SetHandler(ListenSocketHandler* handler) override { handler_ = handler; }
    int Bind(const NetAddress& at) override;
    int Listen(int backlog) override;
    std::unique_ptr<StreamSocket> Accept(int& error) override;
    void SetAcceptedSendBufferSize(int bytes) override { sendBufferSize_ = bytes; }
    bool LocalAddress(Ipv4Address& address) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    int LastError() const override { return lastError_; }

  private:
    int Fail();

    int fd_ = -1;
    int lastError_ = 0;
    int sendBufferSize_ = 0;  // 0: the system's
    ListenSocketHandler* handler_ = nullptr;
    // Parent of the notifier; queued notifications die with it.
    std::unique_ptr<QObject> context_;
    QSocketNotifier* notifier_ = nullptr;
};

class QtSocketFactory : public SocketFactory {
  public:
    std::unique_ptr<StreamSocket> NewStreamSocket() override;
    std::unique_ptr<ListenSocket> NewListenSocket() override;
};
