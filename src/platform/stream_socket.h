// An asynchronous TCP stream socket with the notification model the
// connection code is written for:
//  - OnConnect(err) once when a connect that was in progress has finished;
//  - OnSend(0) after a successful connect, when a Send that would have
//    blocked can go on, and after RequestNotifications() while writable;
//  - OnReceive(0) when data (or the end of the stream) can be read. It is not
//    repeated until Receive() has been called or RequestNotifications() asks
//    again, so a handler that leaves the data where it is does not spin;
//  - OnClose(err) once when the peer has closed or reset the connection,
//    after the current handler has returned.
// Every notification comes from the event loop, never from inside a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net_address.h"

// What a connection that asked for TLS checks of its server.
struct TlsRequest {
    std::string hostName;  // the name (or address) the certificate must carry
    // A PEM file of the certificates to trust; empty: the system's store.
    std::string trustFile;
    // The SHA-256 fingerprint (lower-case hex, colon-separated) of the one
    // certificate the user accepted for this server and port; may be empty.
    std::string acceptedFingerprint;
    // The client certificate to present (PEM), and its private key (PEM;
    // empty: in the certificate's file). Empty: none is presented.
    std::string clientCertFile;
    std::string clientKeyFile;
};

// Why the last TLS handshake failed. certificate is set when the server's
// certificate was not trusted; fingerprint then names it when the failure is
// one the user can judge (an unknown issuer, another name, its time past or
// not yet come), so that the user can be asked to accept it, and is empty
// when it cannot be accepted.
struct TlsFailure {
    std::string reason;
    bool certificate = false;
    std::string fingerprint;
};

class StreamSocketHandler {
  public:
    virtual ~StreamSocketHandler() = default;
    virtual void OnConnect(int error) = 0;
    virtual void OnReceive(int error) = 0;
    virtual void OnSend(int error) = 0;
    virtual void OnClose(int error) = 0;
};

class StreamSocket {
  public:
    virtual ~StreamSocket() = default;
    virtual void SetHandler(StreamSocketHandler* handler) = 0;
    // Makes the system socket. False with LastError() set when it fails.
    virtual bool Create() = 0;
    virtual bool IsCreated() const = 0;
    // 0 when connected at once, SockErr::kWouldBlock while in progress
    // (OnConnect follows), any other code when it failed. A socket made for
    // the other family is made again for this one, keeping its options.
    virtual int Connect(const NetAddress& to) = 0;
    // Bytes taken, or -1 with LastError() (kWouldBlock: try after OnSend).
    virtual long Send(const void* bytes, size_t length) = 0;
    // Bytes read, 0 at the end of the stream, -1 with LastError().
    virtual long Receive(void* buffer, size_t capacity) = 0;
    virtual void Close() = 0;
    // Ask for the read, write and close notifications again.
    virtual bool RequestNotifications() = 0;
    virtual bool SetLinger(bool on, int seconds) = 0;
    virtual bool SetReceiveBufferSize(int bytes) = 0;
    virtual bool LocalAddress(NetAddress& address) = 0;
    virtual int LastError() const = 0;

    // TLS for the next connection: the handshake runs after the connect and
    // OnConnect reports its outcome (SockErr::kTlsFailed, see TlsFailed()).
    // Null: the next connection is plain. False when this socket cannot
    // speak TLS; the caller must then not connect at all.
    virtual bool UseTls(const TlsRequest* request) { return request == nullptr; }
    virtual bool TlsActive() const { return false; }
    virtual const TlsFailure& TlsFailed() const {
        static const TlsFailure none;
        return none;
    }
};
