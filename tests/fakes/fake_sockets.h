// Test doubles of listening sockets and of the socket factory.
#pragma once

#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "fake_platform.h"
#include "platform/listen_socket.h"

// A listening socket whose ports and connections a test scripts.
class ScriptedListenSocket : public ListenSocket {
  public:
    void SetHandler(ListenSocketHandler* handler) override { handler_ = handler; }
    int Bind(const NetAddress& at) override;
    int Listen(int backlog) override;
    std::unique_ptr<StreamSocket> Accept(int& error) override;
    void SetAcceptedSendBufferSize(int bytes) override { acceptedSendBuffer = bytes; }
    bool LocalAddress(Ipv4Address& address) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    int LastError() const override { return lastError_; }

    // The script.
    const std::set<uint16_t>* takenPorts = nullptr;  // Bind fails there
    std::vector<uint16_t>* bindLog = nullptr;        // every port asked for
    int bindError = 10048;                           // with this code
    int listenError = 0;
    bool localAddressOk = true;
    uint16_t systemPort = 50123;  // what binding port 0 gives
    int acceptError = 0;
    std::deque<std::unique_ptr<StreamSocket>> waiting;  // connections to accept

    void FireAccept(int error = 0);

    Ipv4Address bound;
    bool boundIpv6 = false;
    int backlog = -1;
    int acceptedSendBuffer = 0;
    int closes = 0;

  private:
    ListenSocketHandler* handler_ = nullptr;
    bool open_ = false;
    int lastError_ = 0;
};

// Makes scripted sockets and keeps a view of each for the test. A test may
// put prepared sockets in the queues; otherwise default ones are made.
class FakeSocketFactory : public SocketFactory {
  public:
    std::unique_ptr<StreamSocket> NewStreamSocket() override;
    std::unique_ptr<ListenSocket> NewListenSocket() override;

    std::set<uint16_t> takenPorts;
    std::deque<std::unique_ptr<ScriptedSocket>> nextStreams;
    std::deque<std::unique_ptr<ScriptedListenSocket>> nextListens;
    // Every port a listen socket was bound to, in order.
    std::vector<uint16_t> bindAttempts;
    // The sockets made, owned by the code under test: only those it still
    // holds may be looked at.
    std::vector<ScriptedSocket*> streams;
    std::vector<ScriptedListenSocket*> listens;
};
