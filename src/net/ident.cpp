/*
 * Answers ident queries: it listens on one port, wraps each accepted socket in a Connection, and
 * replies with the login name only when the asked port pair is that of the server connection. A
 * Connection gathers bytes until a line end, the size limit or the peer's end of data, sends the
 * reply and closes. It is then only marked as retired; a task posted to the timers removes it from
 * the list later, outside its own handler. Stopping closes the listener and destroys the
 * connections directly.
 */
#include "net/ident.h"

#include <algorithm>
#include <utility>

#include "net/socket_error_names.h"
#include "platform/socket_errors.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}

// A port between 1 and 65535 in decimal, blanks around it allowed.
bool TakePort(std::string_view& text, uint16_t& port) {
    SkipBlanks(text);
    uint32_t value = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + uint32_t(text[digits] - '0');
        // Checked at each digit, so value is at most 65535 before the next step and the
        // multiplication stays far inside 32 bits: "65536" is refused at its last digit, while
        // "00113" passes as 113.
        if (value > 65535) return false;
        ++digits;
    }
    if (digits == 0 || value == 0) return false;
    text.remove_prefix(digits);
    SkipBlanks(text);
    port = uint16_t(value);
    return true;
}

// "<port on this machine> , <port on the asking machine>".
bool ParsePortPair(std::string_view text, uint16_t& local, uint16_t& remote) {
    if (!TakePort(text, local)) return false;
    if (text.empty() || text.front() != ',') return false;
    text.remove_prefix(1);
    // Nothing but blanks may follow the second port: "6191, 6667" is taken, "6191, 6667 x" is
    // refused.
    return TakePort(text, remote) && text.empty();
}

}  // namespace

// ---- one query ------------------------------------------------------------

class IdentResponder::Connection : public StreamSocketHandler {
  public:
    Connection(IdentResponder& owner, std::unique_ptr<StreamSocket> socket)
        : owner_(owner), socket_(std::move(socket)) {
        socket_->SetHandler(this);
    }
    // The handler is cleared before socket_ is destroyed, so the socket cannot call back into an
    // object that is already going.
    ~Connection() override { socket_->SetHandler(nullptr); }

    bool retired() const { return retired_; }
    void Close() {
        socket_->Close();
        retired_ = true;
    }

    void OnConnect(int) override {}
    void OnSend(int) override {}
    void OnReceive(int error) override;
    // The peer went without asking: there is no one to answer.
    void OnClose(int) override {
        if (!retired_) Finish();
    }

  private:
    void Answer();
    void DrainInput();
    void Finish();

    IdentResponder& owner_;
    std::unique_ptr<StreamSocket> socket_;
    std::string query_;  // what came before a line end, at most kMaxQuery bytes
    bool retired_ = false;
};

void IdentResponder::Connection::OnReceive(int error) {
    if (retired_) return;
    if (error != 0) {
        owner_.Report("On-Receive", error);
        Finish();
        return;
    }
    char buffer[512];
    const long n = socket_->Receive(buffer, sizeof buffer);
    if (n < 0 && socket_->LastError() == SockErr::kWouldBlock) return;
    if (n < 0 || (n == 0 && query_.empty())) {
        owner_.Report("Receive", socket_->LastError());
        Finish();
        return;
    }
    // The peer has ended its side: what came is the whole query.
    if (n == 0) {
        Answer();
        return;
    }
    // A query may come in pieces; it ends at its first line end.
    const std::string_view got(buffer, size_t(n));
    const size_t end = got.find_first_of("\r\n");
    const std::string_view text = got.substr(0, end);
    // query_ never exceeds kMaxQuery, so the subtraction cannot wrap. With 100 bytes held and 50
    // more without a line end, 27 are kept and the query, now full at 127, is answered at once.
    query_.append(text.substr(0, kMaxQuery - query_.size()));
    if (end != std::string_view::npos || query_.size() >= kMaxQuery) Answer();
}

void IdentResponder::Connection::Answer() {
    if (query_.empty()) {
        owner_.Report("Receive", socket_->LastError());
        Finish();
        return;
    }
    const std::string reply = owner_.ReplyTo(query_);
    if (socket_->Send(reply.data(), reply.size()) != long(reply.size()))
        owner_.Report("Send", socket_->LastError());
    DrainInput();
    Finish();
}

// Closing a socket with unread bytes resets the connection, and the reset
// can throw the reply away before the peer has read it.
void IdentResponder::Connection::DrainInput() {
    char scratch[512];
    // At most 16 reads of 512 bytes, 8192 in all, so a peer that keeps sending cannot hold the
    // event loop here.
    for (int i = 0; i < 16 && socket_->Receive(scratch, sizeof scratch) > 0; ++i) {
    }
}

// Close comes first because it sets retired_, the mark RemoveRetired looks for. Removal is only
// posted, so the handler that called this can still return through a living object.
void IdentResponder::Connection::Finish() {
    Close();
    owner_.Retire(*this);
}

// ---- the responder --------------------------------------------------------

IdentResponder::IdentResponder(SocketFactory& sockets, Timers& timers, const IdentSubject& subject,
                               ErrorReporter errors, uint16_t port)
    : sockets_(sockets),
      timers_(timers),
      subject_(subject),
      errors_(std::move(errors)),
      port_(port) {}

IdentResponder::~IdentResponder() {
    StopIdentResponder();
}

void IdentResponder::StartIdentResponder() {
    if (running_) return;
    if (!listener_) {
        std::unique_ptr<ListenSocket> listener = sockets_.NewListenSocket();
        listener->SetHandler(this);
        // The IPv6 any address answers a server that asks over either
        // family; a system without IPv6 gets the IPv4 one.
        int error = listener->Bind(NetAddress::Ipv6({}, port_));
        if (error == SockErr::kAfNoSupport) error = listener->Bind(Ipv4Address{0, port_});
        if (error != 0) {
            ReportCannotListen(error);
            return;
        }
        // Kept only once bound; after a failed bind listener_ stays empty and a later start begins
        // with a new socket.
        listener_ = std::move(listener);
    }
    if (const int error = listener_->Listen(kBacklog); error != 0) {
        ReportCannotListen(error);
        listener_->Close();
        listener_.reset();
        return;
    }
    running_ = true;
}

// The connections are destroyed here and not through Retire, so this must not be called from
// inside a connection's own notification. A RemoveRetired still posted then finds an empty list.
void IdentResponder::StopIdentResponder() {
    if (listener_) {
        listener_->Close();
        listener_.reset();
    }
    for (auto& connection : connections_) connection->Close();
    connections_.clear();
    running_ = false;
}

size_t IdentResponder::openConnections() const {
    return size_t(std::count_if(connections_.begin(), connections_.end(),
                                [](const auto& c) { return !c->retired(); }));
}

void IdentResponder::OnAccept(int error) {
    if (!listener_) return;
    if (error != 0) {
        Report("On-Accept", error);
        return;
    }
    int acceptError = 0;
    std::unique_ptr<StreamSocket> socket = listener_->Accept(acceptError);
    if (!socket) {
        // Someone gave up before we came to it: nothing was lost.
        if (acceptError != SockErr::kWouldBlock) Report("Accept", acceptError);
        return;
    }
    connections_.push_back(std::make_unique<Connection>(*this, std::move(socket)));
}

void IdentResponder::Report(std::string_view word, int code) {
    if (!errors_) return;
    std::string text = "$ Identd: ";
    text.append(word);
    text += ": ";
    text += SocketErrorName(code);
    errors_(text);
}

void IdentResponder::ReportCannotListen(int code) {
    // Without a reporter the test stops early and the code is not recorded as shown. The set is
    // not cleared by a stop, so a restart does not repeat the line.
    if (!errors_ || !cannotListenShown_.insert(code).second) return;
    std::string text = "$ Identd: cannot listen on port " + std::to_string(port_) + ": " +
                       SocketErrorName(code) + " (";
    if (code == SockErr::kAccess && port_ < 1024)
        text +=
            "ports below 1024 need privileges; turn Identd off in Setup > Others, "
            "or use the system's ident service instead)";
    else if (code == SockErr::kAddrInUse)
        text +=
            "another program listens on it, perhaps the system's ident service; "
            "turn Identd off in Setup > Others)";
    else
        text += "turn Identd off in Setup > Others)";
    errors_(text);
}

// The reply opens with the query text as kept, blanks included, and both ports must match. With
// the server connection on local port 6191 and remote port 6667 and the login name ann, "6191,
// 6667" gives "6191, 6667 : USERID : UNIX : ann", and "6191, 6668" gives the NO-USER error.
std::string IdentResponder::ReplyTo(std::string_view query) const {
    uint16_t askedLocal = 0, askedRemote = 0, local = 0, remote = 0;
    const bool ours = ParsePortPair(query, askedLocal, askedRemote) &&
                      subject_.ServerPorts(local, remote) && askedLocal == local &&
                      askedRemote == remote;
    std::string reply(query);
    if (ours) {
        reply += " : USERID : UNIX : ";
        reply += subject_.LoginName();
    } else {
        reply += " : ERROR : NO-USER";
    }
    reply += "\r\n";
    return reply;
}

void IdentResponder::Retire(Connection&) {
    // The task may run after the responder is gone, so it tests alive_, which dies with the
    // responder, before touching this. It sweeps out every retired connection, so of several
    // posted tasks the first may leave the others nothing to do.
    timers_.Post([this, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.expired()) RemoveRetired();
    });
}

void IdentResponder::RemoveRetired() {
    connections_.remove_if([](const auto& c) { return c->retired(); });
}
