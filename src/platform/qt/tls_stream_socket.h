// TLS (GnuTLS) over any connected StreamSocket. Plain until UseTls asks for
// it; then the handshake runs after the inner socket has connected, the
// server's certificate is checked against the trust store and the host name
// (or the one fingerprint the user accepted), and only then does the handler
// hear OnConnect(0). Above it, Send and Receive carry the plain bytes with
// the notification model of StreamSocket.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

#include "platform/stream_socket.h"

class TlsStreamSocket : public StreamSocket, private StreamSocketHandler {
  public:
    // How long a server may take over the handshake once the connection is
    // up: one that accepts and says nothing would otherwise hold the
    // connect for ever.
    static constexpr int kHandshakeTimeoutMs = 30000;

    explicit TlsStreamSocket(std::unique_ptr<StreamSocket> inner);
    ~TlsStreamSocket() override;
    TlsStreamSocket(const TlsStreamSocket&) = delete;
    TlsStreamSocket& operator=(const TlsStreamSocket&) = delete;

    void SetHandler(StreamSocketHandler* handler) override { handler_ = handler; }
    bool Create() override { return Kept(inner_->Create()); }
    bool IsCreated() const override { return inner_->IsCreated(); }
    int Connect(const NetAddress& to) override;
    long Send(const void* bytes, size_t length) override;
    long Receive(void* buffer, size_t capacity) override;
    void Close() override;
    bool RequestNotifications() override;
    bool SetLinger(bool on, int seconds) override { return Kept(inner_->SetLinger(on, seconds)); }
    bool SetReceiveBufferSize(int bytes) override {
        return Kept(inner_->SetReceiveBufferSize(bytes));
    }
    bool LocalAddress(NetAddress& address) override { return Kept(inner_->LocalAddress(address)); }
    int LastError() const override { return lastError_; }

    bool UseTls(const TlsRequest* request) override;
    bool TlsActive() const override { return session_ != nullptr; }
    const TlsFailure& TlsFailed() const override { return failure_; }

    // For the tests, which cannot wait the full time.
    void SetHandshakeTimeout(int ms) { handshakeTimeoutMs_ = ms; }

  private:
    struct Session;
    // StreamSocketHandler, for the inner socket.
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;

    // ok, with the inner socket's error kept when it failed.
    bool Kept(bool ok) {
        lastError_ = ok ? 0 : inner_->LastError();
        return ok;
    }
    bool StartSession();
    void EndSession();
    void ContinueHandshake();
    void FailHandshake(std::string reason, bool certificate = false, std::string fingerprint = {});
    bool CheckCertificate();
    void PostReceive();
    bool FlushRecord();

    std::unique_ptr<StreamSocket> inner_;
    StreamSocketHandler* handler_ = nullptr;
    bool wanted_ = false;
    TlsRequest request_;
    std::unique_ptr<Session> session_;
    bool handshaking_ = false;
    bool recordWaiting_ = false;  // a record GnuTLS holds until the socket takes it
    bool pulled_ = false;         // the last Receive read the inner socket
    bool receivePosted_ = false;
    int lastError_ = 0;
    TlsFailure failure_;
    uint64_t generation_ = 0;
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QTimer> handshakeTimer_;
    int handshakeTimeoutMs_ = kHandshakeTimeoutMs;
};

// The SHA-256 fingerprint of DER bytes, as TlsRequest names it.
std::string CertificateFingerprint(const void* der, size_t length);
