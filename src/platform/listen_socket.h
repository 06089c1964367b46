// A listening TCP socket with the same notification model as StreamSocket:
//  - OnAccept(0) when a connection is waiting. It is not repeated until
//    Accept() has been called, so a handler that leaves it waiting does not
//    spin.
// Every notification comes from the event loop, never from inside a call.
#pragma once

#include <memory>

#include "platform/stream_socket.h"

class ListenSocketHandler {
  public:
    virtual ~ListenSocketHandler() = default;
    virtual void OnAccept(int error) = 0;
};

class ListenSocket {
  public:
    virtual ~ListenSocket() = default;
    virtual void SetHandler(ListenSocketHandler* handler) = 0;
    // Makes the system socket and binds it to the address (0: any local
    // address) and port (0: one the system picks). 0 or the error code.
    // Binding and listening are apart because a taken port is found here
    // and the caller tries another, while a listen failure is final. The
    // IPv6 any address takes IPv4 connections too (dual stack).
    virtual int Bind(const NetAddress& at) = 0;
    // 0 or the error code. Accept notifications follow from now on.
    virtual int Listen(int backlog) = 0;
    // The waiting connection as a connected socket that gives the read,
    // write and close notifications (one OnSend(0) first, as after a
    // connect). nullptr with error set when there is none or it failed.
    virtual std::unique_ptr<StreamSocket> Accept(int& error) = 0;
    // The send buffer of the sockets accepted from now on.
    virtual void SetAcceptedSendBufferSize(int bytes) = 0;
    virtual bool LocalAddress(Ipv4Address& address) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int LastError() const = 0;
};

// New sockets for code that makes its own connections (DCC).
class SocketFactory {
  public:
    virtual ~SocketFactory() = default;
    virtual std::unique_ptr<StreamSocket> NewStreamSocket() = 0;
    virtual std::unique_ptr<ListenSocket> NewListenSocket() = 0;
};
