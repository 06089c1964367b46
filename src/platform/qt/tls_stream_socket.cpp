#include "platform/qt/tls_stream_socket.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QString>
#include <QTimer>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <algorithm>
#include <cerrno>

#include "platform/socket_errors.h"

namespace {
std::string GnutlsText(int code) {
    return gnutls_strerror(code);
}

// What the system's policy allows, less the versions whose weaknesses are
// known: TLS 1.2 is the oldest a server may speak.
constexpr char kPriorityRemovals[] = "-VERS-SSL3.0:-VERS-TLS1.0:-VERS-TLS1.1";

// The failures a user can judge by looking at the certificate: a CA of its
// own or none, a name it was not made for, its time past or not yet come.
// GNUTLS_CERT_INVALID comes with each of them.
constexpr unsigned kJudgeableReasons = GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_UNEXPECTED_OWNER |
                                       GNUTLS_CERT_EXPIRED | GNUTLS_CERT_NOT_ACTIVATED;

bool UserMayAccept(unsigned status) {
    return (status & kJudgeableReasons) != 0 &&
           (status & ~(kJudgeableReasons | GNUTLS_CERT_INVALID)) == 0;
}

// A handshake that failed over the protocol version says so in words.
std::string HandshakeFailureText(gnutls_session_t session, int rc) {
    std::string text = "TLS handshake failed: " + GnutlsText(rc);
    bool version = rc == GNUTLS_E_UNSUPPORTED_VERSION_PACKET;
    if (rc == GNUTLS_E_FATAL_ALERT_RECEIVED || rc == GNUTLS_E_WARNING_ALERT_RECEIVED) {
        const gnutls_alert_description_t alert = gnutls_alert_get(session);
        if (alert == GNUTLS_A_PROTOCOL_VERSION) version = true;
        if (const char* name = gnutls_alert_get_name(alert)) text += std::string(" (") + name + ")";
    }
    if (version) text += " The server offers no protocol version of TLS 1.2 or later.";
    return text;
}

// A host name goes to the server (SNI); an address literal must not.
bool IsAddressLiteral(const std::string& host) {
    return !QHostAddress(QString::fromStdString(host)).isNull();
}
}  // namespace

// Gives lower-case hex pairs joined by colons: byte 0xA3 becomes "a3", and 32 bytes make 95
// characters. CheckCertificate compares this text as it stands, so a change of form would stop
// accepted certificates from matching. Empty when the digest fails.
std::string CertificateFingerprint(const void* der, size_t length) {
    unsigned char digest[32];
    size_t size = sizeof digest;
    const gnutls_datum_t data{static_cast<unsigned char*>(const_cast<void*>(der)),
                              static_cast<unsigned int>(length)};
    if (gnutls_fingerprint(GNUTLS_DIG_SHA256, &data, digest, &size) < 0) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        if (i) text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

struct TlsStreamSocket::Session {
    gnutls_session_t session = nullptr;
    gnutls_certificate_credentials_t credentials = nullptr;
    bool byeSent = false;
    // The session goes first, because it refers to the credentials without owning them. Either may
    // still be null when StartSession gave up halfway.
    ~Session() {
        if (session) gnutls_deinit(session);
        if (credentials) gnutls_certificate_free_credentials(credentials);
    }
};

// context_ is the target of the calls PostReceive queues. Destroying it drops those still waiting,
// so none runs on a dead socket.
TlsStreamSocket::TlsStreamSocket(std::unique_ptr<StreamSocket> inner)
    : inner_(std::move(inner)), context_(std::make_unique<QObject>()) {
    inner_->SetHandler(this);
}

TlsStreamSocket::~TlsStreamSocket() {
    // The inner socket outlives this body for a moment and must not call back into an object being
    // destroyed.
    inner_->SetHandler(nullptr);
}

// Copies the request, so the pointer need not outlive the call. Nothing starts here. Null goes
// back to plain connections.
bool TlsStreamSocket::UseTls(const TlsRequest* request) {
    wanted_ = request != nullptr;
    request_ = request ? *request : TlsRequest{};
    return true;
}

int TlsStreamSocket::Connect(const NetAddress& to) {
    failure_ = {};
    EndSession();
    const int result = inner_->Connect(to);
    // Connected at once is not yet connected: the handshake comes first.
    if (result == 0 && wanted_) return lastError_ = SockErr::kWouldBlock;
    lastError_ = result;
    return result;
}

// ---- the session ----------------------------------------------------------

bool TlsStreamSocket::StartSession() {
    auto s = std::make_unique<Session>();
    int rc = gnutls_certificate_allocate_credentials(&s->credentials);
    if (rc < 0) {
        FailHandshake(GnutlsText(rc));
        return false;
    }
    if (request_.trustFile.empty()) {
        rc = gnutls_certificate_set_x509_system_trust(s->credentials);
        if (rc < 0) {
            FailHandshake("the system's trusted certificates cannot be read (" + GnutlsText(rc) +
                          ")");
            return false;
        }
    } else {
        rc = gnutls_certificate_set_x509_trust_file(s->credentials, request_.trustFile.c_str(),
                                                    GNUTLS_X509_FMT_PEM);
        if (rc <= 0) {
            FailHandshake("no trusted certificates in " + request_.trustFile);
            return false;
        }
    }
    if (!request_.clientCertFile.empty()) {
        // The certificate this client logs in with (SASL EXTERNAL, CertFP).
        const std::string& key =
            request_.clientKeyFile.empty() ? request_.clientCertFile : request_.clientKeyFile;
        rc = gnutls_certificate_set_x509_key_file(s->credentials, request_.clientCertFile.c_str(),
                                                  key.c_str(), GNUTLS_X509_FMT_PEM);
        if (rc < 0) {
            FailHandshake("the client certificate " + request_.clientCertFile +
                          " cannot be used (" + GnutlsText(rc) + ")");
            return false;
        }
    }
    rc = gnutls_init(&s->session, GNUTLS_CLIENT | GNUTLS_NONBLOCK);
    if (rc >= 0) {
        const char* errorAt = nullptr;
        rc = gnutls_set_default_priority_append(s->session, kPriorityRemovals, &errorAt, 0);
    }
    if (rc >= 0) rc = gnutls_credentials_set(s->session, GNUTLS_CRD_CERTIFICATE, s->credentials);
    if (rc >= 0 && !request_.hostName.empty() && !IsAddressLiteral(request_.hostName))
        rc = gnutls_server_name_set(s->session, GNUTLS_NAME_DNS, request_.hostName.data(),
                                    request_.hostName.size());
    if (rc < 0) {
        FailHandshake(GnutlsText(rc));
        return false;
    }
    gnutls_transport_set_ptr(s->session, this);
    gnutls_transport_set_push_function(
        s->session, [](gnutls_transport_ptr_t p, const void* data, size_t size) -> ssize_t {
            auto* self = static_cast<TlsStreamSocket*>(p);
            const long n = self->inner_->Send(data, size);
            if (n >= 0) return n;
            const bool wait = self->inner_->LastError() == SockErr::kWouldBlock;
            gnutls_transport_set_errno(self->session_->session, wait ? EAGAIN : EPIPE);
            return -1;
        });
    gnutls_transport_set_pull_function(
        s->session, [](gnutls_transport_ptr_t p, void* data, size_t size) -> ssize_t {
            auto* self = static_cast<TlsStreamSocket*>(p);
            self->pulled_ = true;
            const long n = self->inner_->Receive(data, size);
            if (n >= 0) return n;
            const bool wait = self->inner_->LastError() == SockErr::kWouldBlock;
            gnutls_transport_set_errno(self->session_->session, wait ? EAGAIN : ECONNRESET);
            return -1;
        });
    // Never asked to wait: the event loop does the waiting.
    gnutls_transport_set_pull_timeout_function(
        s->session, [](gnutls_transport_ptr_t, unsigned int) -> int { return 1; });
    session_ = std::move(s);
    return true;
}

void TlsStreamSocket::EndSession() {
    if (handshakeTimer_) handshakeTimer_->stop();
    session_.reset();
    handshaking_ = false;
    recordWaiting_ = false;
}

// All state is set before the handler is called, as it may read TlsFailed() or call Close at once.
// wanted_ stays true, so a later Send is refused instead of going out in the clear. Callers must
// not use session_ afterwards.
void TlsStreamSocket::FailHandshake(std::string reason, bool certificate, std::string fingerprint) {
    failure_ = TlsFailure{std::move(reason), certificate, std::move(fingerprint)};
    // Nothing more goes over this connection, not even an alert.
    EndSession();
    lastError_ = SockErr::kTlsFailed;
    if (handler_) handler_->OnConnect(SockErr::kTlsFailed);
}

void TlsStreamSocket::ContinueHandshake() {
    const int rc = gnutls_handshake(session_->session);
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) return;  // the loop calls again
    if (rc < 0) {
        if (!gnutls_error_is_fatal(rc)) return ContinueHandshake();
        FailHandshake(HandshakeFailureText(session_->session, rc));
        return;
    }
    handshaking_ = false;
    handshakeTimer_->stop();
    if (!CheckCertificate()) return;
    const uint64_t gen = generation_;
    if (handler_) handler_->OnConnect(0);
    // As after every connect, one ready-to-send notification follows; and
    // the server may have sent its first lines with the last handshake
    // message.
    if (gen != generation_ || !session_) return;
    if (handler_) handler_->OnSend(0);
    if (gen == generation_ && session_) PostReceive();
}

bool TlsStreamSocket::CheckCertificate() {
    unsigned int count = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(session_->session, &count);
    if (!chain || count == 0) {
        FailHandshake("the server sent no certificate", true);
        return false;
    }
    const std::string fingerprint = CertificateFingerprint(chain[0].data, chain[0].size);
    unsigned int status = 0;
    const int rc = gnutls_certificate_verify_peers3(
        session_->session, request_.hostName.empty() ? nullptr : request_.hostName.c_str(),
        &status);
    if (rc < 0) {
        // Not a question for the user: nothing is known of the certificate.
        FailHandshake("the certificate cannot be checked (a chain of " + std::to_string(count) +
                          " certificates): " + GnutlsText(rc) + " It cannot be accepted.",
                      true);
        return false;
    }
    if (status == 0) return true;
    const bool mayAccept = UserMayAccept(status);
    // The one certificate the user accepted for this server stands for
    // itself against what the user could judge; a changed one does not, nor
    // one that fails in any other way.
    if (mayAccept && !request_.acceptedFingerprint.empty() &&
        fingerprint == request_.acceptedFingerprint)
        return true;
    gnutls_datum_t text{};
    std::string reason = "the certificate is not trusted";
    if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) >= 0) {
        reason.assign(reinterpret_cast<const char*>(text.data), text.size);
        gnutls_free(text.data);
        while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    }
    if (!mayAccept) {
        FailHandshake(reason + " It cannot be accepted.", true);
        return false;
    }
    if (!request_.acceptedFingerprint.empty())
        reason += " The certificate has changed since it was accepted.";
    FailHandshake(reason, true, fingerprint);
    return false;
}

void TlsStreamSocket::PostReceive() {
    // Several requests before the event loop runs become one notification. It is queued, so the
    // handler is not called from inside its own Receive.
    if (receivePosted_) return;
    receivePosted_ = true;
    const uint64_t gen = generation_;
    QMetaObject::invokeMethod(
        context_.get(),
        [this, gen] {
            // Cleared before the handler runs, so that a Receive within OnReceive can queue the
            // next one.
            receivePosted_ = false;
            if (gen == generation_ && session_ && !handshaking_ && handler_) handler_->OnReceive(0);
        },
        Qt::QueuedConnection);
}

// Sends the record GnuTLS keeps from a Send the socket could not take.
bool TlsStreamSocket::FlushRecord() {
    if (!recordWaiting_) return true;
    // Null and 0 tell GnuTLS to go on with the record it already holds, not to make a new one.
    const ssize_t rc = gnutls_record_send(session_->session, nullptr, 0);
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) {
        lastError_ = SockErr::kWouldBlock;
        return false;
    }
    // Cleared after a fatal error too, as the record cannot be sent any more. A false result thus
    // means either "wait" or "failed", and lastError_ tells which.
    recordWaiting_ = false;
    if (rc < 0) {
        failure_.reason = GnutlsText(int(rc));
        lastError_ = SockErr::kTlsFailed;
        return false;
    }
    return true;
}

// ---- plain bytes ----------------------------------------------------------

long TlsStreamSocket::Send(const void* bytes, size_t length) {
    if (!session_) {
        if (wanted_) {
            // Never the clear text of a connection that asked for TLS.
            lastError_ = SockErr::kNotConnected;
            return -1;
        }
        const long n = inner_->Send(bytes, length);
        lastError_ = n < 0 ? inner_->LastError() : 0;
        return n;
    }
    if (handshaking_) {
        lastError_ = SockErr::kWouldBlock;
        return -1;
    }
    // The held record has to go first: a send now would resume that one, and the new bytes would
    // be counted without being sent.
    if (!FlushRecord()) return -1;
    const ssize_t rc = gnutls_record_send(session_->session, bytes, length);
    if (rc >= 0) return long(rc);
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) {
        // GnuTLS has made the record and keeps it until the socket takes it:
        // those bytes count as taken, like bytes in a kernel buffer.
        recordWaiting_ = true;
        // One record is taken at most. With a limit of 16384, a Send of 20000 bytes reports 16384,
        // and the caller still has 3616 to send.
        return long(std::min(length, gnutls_record_get_max_size(session_->session)));
    }
    failure_.reason = GnutlsText(int(rc));
    lastError_ = SockErr::kTlsFailed;
    return -1;
}

long TlsStreamSocket::Receive(void* buffer, size_t capacity) {
    if (!session_) {
        if (wanted_) {
            lastError_ = SockErr::kNotConnected;
            return -1;
        }
        const long n = inner_->Receive(buffer, capacity);
        lastError_ = n < 0 ? inner_->LastError() : 0;
        return n;
    }
    if (handshaking_) {
        lastError_ = SockErr::kWouldBlock;
        return -1;
    }
    pulled_ = false;
    const ssize_t rc = gnutls_record_recv(session_->session, buffer, capacity);
    if (rc > 0) {
        // Bytes GnuTLS holds, or a read that did not touch the socket (whose
        // notifications then stay off), are announced from here.
        if (!pulled_ || gnutls_record_check_pending(session_->session) > 0) PostReceive();
        return long(rc);
    }
    // A server that drops the connection without a closing alert ends the stream like one that
    // sends it: both give 0.
    if (rc == 0 || rc == GNUTLS_E_PREMATURE_TERMINATION) return 0;
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) {
        lastError_ = SockErr::kWouldBlock;
        return -1;
    }
    if (!gnutls_error_is_fatal(int(rc))) {
        // A warning alert or a renegotiation request: nothing to read now.
        PostReceive();
        lastError_ = SockErr::kWouldBlock;
        return -1;
    }
    failure_.reason = GnutlsText(int(rc));
    lastError_ = SockErr::kTlsFailed;
    return -1;
}

// The alert needs both the session and the open inner socket, so it comes first. GNUTLS_SHUT_WR
// sends it without waiting for the server's own. During a handshake it is left out.
void TlsStreamSocket::Close() {
    if (session_ && !handshaking_ && !session_->byeSent) {
        // Best effort: a socket that cannot take the alert now is closed anyway.
        session_->byeSent = true;
        gnutls_bye(session_->session, GNUTLS_SHUT_WR);
    }
    EndSession();
    // Makes a notification still in the queue stale. receivePosted_ is reset with it, or the next
    // connection could not post its own until the old call had run.
    ++generation_;
    receivePosted_ = false;
    inner_->Close();
}

bool TlsStreamSocket::RequestNotifications() {
    const bool ok = inner_->RequestNotifications();
    lastError_ = ok ? 0 : inner_->LastError();
    // Bytes GnuTLS has already decrypted cause no event on the inner socket, so they are announced
    // here.
    if (ok && session_ && !handshaking_ && gnutls_record_check_pending(session_->session) > 0)
        PostReceive();
    return ok;
}

// ---- notifications of the inner socket ------------------------------------

void TlsStreamSocket::OnConnect(int error) {
    if (error != 0 || !wanted_) {
        if (handler_) handler_->OnConnect(error);
        return;
    }
    if (!StartSession()) return;
    handshaking_ = true;
    if (!handshakeTimer_) {
        handshakeTimer_ = std::make_unique<QTimer>();
        handshakeTimer_->setSingleShot(true);
        QObject::connect(handshakeTimer_.get(), &QTimer::timeout, context_.get(), [this] {
            if (!handshaking_) return;
            const int ms = handshakeTimeoutMs_;
            FailHandshake(
                "the handshake timed out: the server did not answer within " +
                (ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " seconds"));
        });
    }
    handshakeTimer_->start(handshakeTimeoutMs_);
    ContinueHandshake();
}

void TlsStreamSocket::OnReceive(int error) {
    // GnuTLS may need to read or to write next, so both events continue the same handshake. An
    // error goes to the handler instead.
    if (handshaking_ && error == 0) return ContinueHandshake();
    if (handler_) handler_->OnReceive(error);
}

void TlsStreamSocket::OnSend(int error) {
    if (handshaking_ && error == 0) return ContinueHandshake();
    // While the held record is still blocked the handler is not told, as its Send would fail too.
    // The inner socket's next OnSend tries again.
    if (session_ && error == 0 && !FlushRecord() && lastError_ == SockErr::kWouldBlock) return;
    if (handler_) handler_->OnSend(error);
}

void TlsStreamSocket::OnClose(int error) {
    // The handler has not yet heard of a connection, so the loss reaches it as a failed OnConnect,
    // not as OnClose.
    if (handshaking_) {
        FailHandshake("the server closed the connection during the TLS handshake");
        return;
    }
    if (handler_) handler_->OnClose(error);
}
