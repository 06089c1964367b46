#include "net/server_sock.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/debug_trace.h"
#include "core/kanji.h"
#include "core/text.h"
#include "core/utf8_sjis.h"
#include "net/socket_error_names.h"
#include "platform/socket_errors.h"

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The first CR or LF in [p, end), or end. Eight bytes at a time: a line is
// mostly text, and this scan runs over every byte received.
const char* FindLineEnd(const char* p, const char* end) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t cr = w ^ (kOnes * '\r');
        const uint64_t lf = w ^ (kOnes * '\n');
        const uint64_t hit = ((cr - kOnes) & ~cr & kHighs) | ((lf - kOnes) & ~lf & kHighs);
        if (hit) break;  // one of these eight bytes is a line end
        p += 8;
    }
    while (p < end && !IsLineEnd(*p)) ++p;
    return p;
}

// The longest prefix of at most limit bytes that does not split a
// double-byte character.
size_t CharBoundary(std::string_view text, size_t limit) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t width =
            IsSjisLead(uint8_t(text[i])) && i + 1 < text.size() && IsSjisTrail(uint8_t(text[i + 1]))
                ? 2
                : 1;
        if (i + width > limit) break;
        i += width;
    }
    return i;
}
}  // namespace

CServerSock::CServerSock(Clock& clock, Timers& timers, Resolver& resolver,
                         std::unique_ptr<StreamSocket> socket)
    : clock_(clock), timers_(timers), resolver_(resolver), socket_(std::move(socket)) {
    socket_->SetHandler(this);
    line_.reserve(548);
}

CServerSock::~CServerSock() {
    if (pacingTimer_) timers_.KillTimer(pacingTimer_);
    KillAttemptTimer();
    if (nameLookup_) resolver_.Cancel(nameLookup_);
    if (reverseLookup_) resolver_.Cancel(reverseLookup_);
    socket_->SetHandler(nullptr);
}

void CServerSock::Event(int event, const std::string& text) {
    if (events_) events_->OnSocketEvent(event, text);
}

void CServerSock::ReportSocketError(int code) {
    Event(SocketEvent::kErrorText, SocketErrorText(code));
}

// An address that fails while others remain is no error yet: the next
// attempt's "Trying" line says what happens. Only when every address has
// failed is the user told, of each.
void CServerSock::NoteAttemptFailed(int code) {
    attemptFailures_.push_back(IpEndpointText(serverAddress_) + ": " + SocketErrorName(code));
    lastAttemptError_ = code;
}

void CServerSock::ReportAttemptsFailed() {
    if (attemptFailures_.size() == 1) {
        ReportSocketError(lastAttemptError_);
    } else if (!attemptFailures_.empty()) {
        std::string text = "Socket: ";
        for (size_t i = 0; i < attemptFailures_.size(); ++i)
            text += (i ? "; " : "") + attemptFailures_[i];
        Event(SocketEvent::kErrorText, text);
    }
    attemptFailures_.clear();
}

// ---- connecting -----------------------------------------------------------

bool CServerSock::DoConnect(const std::string& host, uint16_t port, const TlsRequest* tls) {
    received_ = 0;
    receiveStalled_ = false;
    skippingToLineEnd_ = false;
    if (!PrepareSocket()) return false;
    if (!socket_->UseTls(tls)) {
        // A server that asked for TLS is never reached in the clear.
        Event(SocketEvent::kErrorText, "TLS: not available on this connection");
        CloseConnection();
        Event(SocketEvent::kConnectFailed);
        return false;
    }

    serverPort_ = port;
    if (host != nameCodesHost_) {
        nameCodes_.clear();
        nameCodesHost_ = host;
    }
    candidates_.clear();
    nextCandidate_ = 0;
    attemptFailures_.clear();
    NetAddress literal;
    if (ParseIpAddress(host, literal)) {
        literal.port = port;
        candidates_.push_back(literal);
        ConnectToNext();
        return IsConnectingOrConnected();
    }
    nameLookup_ = resolver_.LookupHostAddresses(
        host, [this](int error, const std::vector<NetAddress>& addresses) {
            ContinueConnect(error, addresses);
        });
    if (nameLookup_ == 0) {
        // Without a lookup there is nothing to connect to: the name counts
        // as not resolved.
        ReportSocketError(SockErr::kNoRecovery);
        CloseConnection();
        Event(SocketEvent::kNotResolved);
        return false;
    }
    connState_ = kConnecting;
    return true;
}

bool CServerSock::PrepareSocket() {
    if (!socket_->IsCreated() && !socket_->Create()) {
        ReportSocketError(socket_->LastError());
        return false;
    }
    if (!socket_->SetLinger(true, 2)) ReportSocketError(socket_->LastError());
    if (!socket_->SetReceiveBufferSize(32768)) ReportSocketError(socket_->LastError());
    return true;
}

// Tries the addresses left in turn until one is connecting or connected;
// when none is, the connect has failed.
void CServerSock::ConnectToNext() {
    while (nextCandidate_ < candidates_.size()) {
        serverAddress_ = candidates_[nextCandidate_++];
        // The state of a socket whose connect failed is unspecified: every
        // attempt after the first starts on a new one.
        if (!socket_->IsCreated() && !PrepareSocket()) break;
        Event(SocketEvent::kTrying, IpEndpointText(serverAddress_));
        const int result = socket_->Connect(serverAddress_);
        if (result == 0) {
            connState_ = kConnected;
            return;
        }
        if (result == SockErr::kWouldBlock) {
            connState_ = kConnecting;
            if (nextCandidate_ < candidates_.size())
                attemptTimer_ = timers_.StartTimer(kAttemptTimeout, [this] {
                    KillAttemptTimer();
                    AttemptFailed(SockErr::kTimedOut);
                });
            return;
        }
        NoteAttemptFailed(result);
        if (nextCandidate_ < candidates_.size()) socket_->Close();
    }
    ReportAttemptsFailed();
    CloseConnection();
    Event(SocketEvent::kConnectFailed);
}

// The attempt in progress failed or took too long: on to the next address.
void CServerSock::AttemptFailed(int error) {
    KillAttemptTimer();
    NoteAttemptFailed(error);
    if (nextCandidate_ < candidates_.size()) {
        socket_->Close();
        ConnectToNext();
        return;
    }
    ReportAttemptsFailed();
    CloseConnection();
    Event(SocketEvent::kConnectFailed);
}

void CServerSock::KillAttemptTimer() {
    if (attemptTimer_) timers_.KillTimer(attemptTimer_);
    attemptTimer_ = 0;
}

void CServerSock::ContinueConnect(int error, const std::vector<NetAddress>& addresses) {
    nameLookup_ = 0;
    if (error != 0 || addresses.empty()) {
        ReportSocketError(error != 0 ? error : SockErr::kNoData);
        CloseConnection();
        Event(SocketEvent::kNotResolved);
        return;
    }
    candidates_ = addresses;
    for (NetAddress& a : candidates_) a.port = serverPort_;
    nextCandidate_ = 0;
    ConnectToNext();
}

void CServerSock::CloseConnection() {
    KillAttemptTimer();
    candidates_.clear();
    nextCandidate_ = 0;
    if (nameLookup_) resolver_.Cancel(nameLookup_);
    if (reverseLookup_) resolver_.Cancel(reverseLookup_);
    nameLookup_ = reverseLookup_ = 0;
    socket_->Close();
    connState_ = 0;
    sendPending_ = false;
    // A part-sent line belongs to the connection that is gone, and so does
    // a PONG; whole lines stay queued (and are dropped when the next
    // connection comes up).
    sendRest_.clear();
    urgent_.clear();
}

void CServerSock::OnConnect(int error) {
    KillAttemptTimer();
    if (error == SockErr::kTlsFailed) {
        const TlsFailure failure = socket_->TlsFailed();
        Event(SocketEvent::kErrorText, "TLS: " + failure.reason);
        CloseConnection();
        if (failure.certificate) Event(SocketEvent::kCertificateRefused, failure.fingerprint);
        Event(SocketEvent::kConnectFailed);
        return;
    }
    if (error != 0) {
        AttemptFailed(error);
        return;
    }
    candidates_.clear();
    nextCandidate_ = 0;
    attemptFailures_.clear();
    connState_ = uint16_t((connState_ & ~kConnecting) | kConnected);
    // Lines queued for an earlier connection are never sent.
    normalQueue_.clear();
    priorityQueue_.clear();
    backgroundQueue_.clear();
    waitingReplies_ = 0;
    burstLeft_ = kSendBurst;
    burstTick_ = clock_.TickCount();
    ownMask_.clear();
    sendRest_.clear();
    urgent_.clear();
    urgentSent_ = 0;
    received_ = 0;
    skippingToLineEnd_ = false;
    lastReceiveTick_ = clock_.TickCount();
    // Nothing of the last connection may stand for this one (ident answers
    // by this pair).
    localAddress_ = {};
    if (!socket_->LocalAddress(localAddress_)) {
        ReportSocketError(socket_->LastError());
        Event(SocketEvent::kConnected);
        return;
    }
    reverseLookup_ = resolver_.LookupAddressName(
        localAddress_, [this](int err, const std::string& name) { LocalHostNameFound(err, name); });
    Event(SocketEvent::kConnected);
}

void CServerSock::LocalHostNameFound(int error, const std::string& name) {
    reverseLookup_ = 0;
    if (error != 0) {
        ReportSocketError(error);
        return;
    }
    localHostName_ = name;
    if (events_) events_->OnLocalHostName(name);
}

void CServerSock::OnClose(int error) {
    if (error != 0) ReportSocketError(error);
    connState_ = 0;
    Event(SocketEvent::kClosed);
}

// ---- receiving ------------------------------------------------------------

void CServerSock::OnReceive(int error) {
    if (receiveGuard_ > 0) {
        // A line is being handled (perhaps inside a modal prompt): the data
        // stays in the socket until that is done.
        receiveSkipped_ = true;
        return;
    }
    ++receiveGuard_;
    if (error != 0) {
        ReportSocketError(error);
    } else if (received_ < kReceiveBufferSize) {
        const long n = socket_->Receive(receiveBuffer_ + received_, kReceiveBufferSize - received_);
        if (n > 0) {
            lastReceiveTick_ = clock_.TickCount();
            received_ += size_t(n);
            SplitLines();
        } else if (n < 0 && socket_->LastError() != SockErr::kWouldBlock) {
            ReportSocketError(socket_->LastError());
        }
    } else {
        receiveStalled_ = true;
        SplitLines();
    }
    --receiveGuard_;
    if (receiveGuard_ == 0 && receiveSkipped_) {
        receiveSkipped_ = false;
        if (socket_->IsCreated() && !socket_->RequestNotifications())
            ReportSocketError(socket_->LastError());
    }
}

void CServerSock::SplitLines() {
    size_t start = 0;
    bool sawLineEnd = false;
    size_t q = 0;
    const char* const end = receiveBuffer_ + received_;
    if (skippingToLineEnd_) {
        // The rest of a line that did not fit is no line of its own: handed
        // on, text a sender placed at the cut would be read as a command.
        q = size_t(FindLineEnd(receiveBuffer_, end) - receiveBuffer_);
        if (q == received_) {
            received_ = 0;
            q = 0;
        } else {
            skippingToLineEnd_ = false;
            start = q;
        }
    }
    while (q < received_) {
        q = size_t(FindLineEnd(receiveBuffer_ + q, end) - receiveBuffer_);
        if (q == received_) break;
        sawLineEnd = true;
        if (q > start) DeliverLine(receiveBuffer_ + start, q - start);
        while (q < received_ && IsLineEnd(receiveBuffer_[q])) ++q;
        start = q;
        // Handling a line may have closed the connection.
        if (!socket_->IsCreated()) {
            received_ = 0;
            return;
        }
    }
    if (sawLineEnd) {
        received_ -= start;
        std::memmove(receiveBuffer_, receiveBuffer_ + start, received_);
    } else if (received_ >= kReceiveBufferSize) {
        DeliverLine(receiveBuffer_, received_);
        received_ = 0;
        skippingToLineEnd_ = true;
    }
    if (receiveStalled_) {
        receiveStalled_ = false;
        if (socket_->IsCreated() && !socket_->RequestNotifications())
            ReportSocketError(socket_->LastError());
    }
}

void CServerSock::DeliverLine(const char* bytes, size_t length) {
    if (DebugTraceOpen()) WriteDebugTrace("R ", bytes, length);
    // Each line by what it is: a peer that speaks UTF-8 and one that speaks
    // JIS may share a channel.
    const DecodedLine decoded = DecodeReceivedLine(bytes, length, currentLine_, kLineCapacity);
    currentCode_ = decoded.code;
    currentGeta_ = decoded.geta;
    receivedLine_ = std::string_view(bytes, length);
    ++receivedCount_;
    // The line is a C string to everything behind the parser: a NUL ends it.
    const void* nul = std::memchr(currentLine_, 0, decoded.length);
    currentLength_ = nul ? size_t(static_cast<const char*>(nul) - currentLine_) : decoded.length;
    currentLine_[currentLength_] = '\0';
    if (handler_) {
        try {
            const int code = SplitIrcLine(std::string_view(currentLine_, currentLength_), message_);
            currentTime_.reset();
            if (!message_.tags.empty())
                if (const auto time = message_.tags.Find("time"))
                    currentTime_ = ParseServerTime(*time);
            DeliverIrcMsg(code, message_, *handler_);
        } catch (const std::bad_alloc&) {
            if (outOfMemory_) outOfMemory_();
        }
    }
    receivedLine_ = {};
    currentGeta_ = 0;
    currentTime_.reset();
}

// ---- the outgoing line ----------------------------------------------------

void CServerSock::Append(std::string_view separator, std::string_view text, size_t limit) {
    if (lineSealed_) return;
    // A CR, LF or NUL would end the command on the wire and start another:
    // the line ends at the first one.
    const size_t cut = text.find_first_of(std::string_view("\r\n\0", 3));
    if (cut != std::string_view::npos) {
        text = text.substr(0, cut);
        lineSealed_ = true;
    }
    if (text.empty()) return;
    if (line_.size() >= limit) return;
    const size_t n = CharBoundary(text, limit - line_.size());
    if (n == 0) return;
    if (!line_.empty()) line_.append(separator);
    line_.append(text.substr(0, n));
}

void CServerSock::AddWord(std::string_view text) {
    if (!nameCodes_.empty() && !lineSealed_)
        if (const std::optional<WireCode> code = NameCode(text)) lineNameCode_ = code;
    Append(" ", text, kMaxLine - 1);
}

namespace {

// IRC folds only ASCII letters; a trail byte that looks like one stays.
std::string NameKey(std::string_view name) {
    std::string key(name);
    for (size_t i = 0; i < key.size(); ++i) {
        const auto c = uint8_t(key[i]);
        if (IsSjisLead(c))
            ++i;
        else if (c >= 'A' && c <= 'Z')
            key[i] = char(c - 'A' + 'a');
    }
    return key;
}

bool IsPlainAscii(std::string_view text) {
    for (const char c : text)
        if (uint8_t(c) >= 0x80) return false;
    return true;
}

}  // namespace

void CServerSock::RememberNameCode(std::string_view name, WireCode code) {
    if (IsPlainAscii(name)) return;
    nameCodes_[NameKey(name)] = code;
}

std::optional<WireCode> CServerSock::NameCode(std::string_view name) const {
    if (nameCodes_.empty() || IsPlainAscii(name)) return std::nullopt;
    const auto it = nameCodes_.find(NameKey(name));
    if (it == nameCodes_.end()) return std::nullopt;
    return it->second;
}

void CServerSock::AddTrailing(std::string_view text) {
    std::string utf8 = std::move(pendingUtf8_);
    pendingUtf8_.clear();
    const size_t before = line_.size();
    const bool sealed = lineSealed_;
    if (line_.empty())
        Append("", text, kMaxLine - 2);
    else
        Append(" :", text, kMaxLine - 2);
    if (sealed || line_.size() == before) return;
    trailingAt_ = before == 0 ? 0 : before + 2;  // after " :"
    fullTrailing_ = text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3)));
    if (utf8.empty()) return;
    const size_t cut = utf8.find_first_of(std::string_view("\r\n\0", 3));
    if (cut != std::string::npos) utf8.resize(cut);
    trailingStart_ = trailingAt_;
    trailingUtf8_ = std::move(utf8);
    hasTrailingUtf8_ = true;
}

namespace {

// The longest start of utf8 that fits room bytes and ends on a character.
size_t Utf8Fit(std::string_view utf8, size_t room) {
    if (utf8.size() <= room) return utf8.size();
    size_t n = room;
    while (n > 0 && (uint8_t(utf8[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace

// Converts line_ with CR LF for the wire. Escape sequences make the JIS form
// longer than the line; the line is then cut at a character boundary so that
// what goes out, CR LF included, still fits the server's limit.
size_t CServerSock::ConvertForWire(char* out, size_t capacity) {
    if (lineNameCode_) lineCode_ = *lineNameCode_;
    if (lineCode_ == WireCode::kUtf8 && hasTrailingUtf8_) {
        std::string wire = SjisToUtf8(std::string_view(line_).substr(0, trailingStart_));
        const size_t room = kMaxWireLine - 2 > wire.size() ? kMaxWireLine - 2 - wire.size() : 0;
        wire.append(trailingUtf8_, 0, Utf8Fit(trailingUtf8_, room));
        wire += "\r\n";
        const size_t outLen = std::min(wire.size(), capacity);
        std::memcpy(out, wire.data(), outLen);
        return outLen;
    }
    const auto convert = [&](size_t prefix) {
        std::string text(line_.data(), prefix);
        text += "\r\n";
        if (lineCode_ == WireCode::kUtf8) {
            const std::string utf8 = SjisToUtf8(text);
            const size_t outLen = std::min(utf8.size(), capacity);
            std::memcpy(out, utf8.data(), outLen);
            return outLen;
        }
        size_t srcLen = text.size();
        size_t outLen = capacity;
        SjisToJis(text.data(), srcLen, out, outLen, !kana1ByteConv_ || kana1ByteConv_());
        return outLen;
    };
    size_t length = convert(line_.size());
    if (length <= kMaxWireLine) return length;
    // Binary search over the character boundaries for the longest fit.
    std::vector<size_t> bounds{0};
    for (size_t i = 0; i < line_.size();) {
        i += IsSjisLead(uint8_t(line_[i])) && i + 1 < line_.size() &&
                     IsSjisTrail(uint8_t(line_[i + 1]))
                 ? 2
                 : 1;
        bounds.push_back(i);
    }
    size_t lo = 0, hi = bounds.size() - 1;  // bounds[lo] fits, bounds[hi] does not
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        (convert(bounds[mid]) <= kMaxWireLine ? lo : hi) = mid;
    }
    return convert(bounds[lo]);
}

// The built line on the wire, CR LF included, and the line builder emptied.
// Empty when there is nothing to send or no connection to send it on.
std::string CServerSock::WireLine() {
    std::string out;
    if (!line_.empty() && IsConnected()) {
        // 510 bytes of Shift-JIS grow by at most five bytes a byte.
        char wire[kMaxLine * 5 + 16];
        const size_t length = ConvertForWire(wire, sizeof wire);
        if (DebugTraceOpen()) WriteDebugTraceSent(wire, length - 2);
        out.assign(wire, length);
    }
    ResetLine();
    return out;
}

void CServerSock::ResetLine() {
    line_.clear();
    lineSealed_ = false;
    lineCode_ = WireCode::kJis;
    pendingUtf8_.clear();
    trailingUtf8_.clear();
    hasTrailingUtf8_ = false;
    trailingAt_ = std::string::npos;
    fullTrailing_.clear();
    lineNameCode_.reset();
}

void CServerSock::SendLine(bool priority) {
    const std::string wire = WireLine();
    if (!wire.empty()) QueuePacket(wire.data(), wire.size(), priority, false);
}

size_t CServerSock::RelayPrefixLength() const {
    return ownMask_.empty() ? kUnknownPrefixLength : ownMask_.size() + 2;  // ":" mask " "
}

void CServerSock::QueueWire(const std::string& wire, bool priority, bool reply) {
    if (DebugTraceOpen()) WriteDebugTraceSent(wire.data(), wire.size() - 2);
    QueuePacket(wire.data(), wire.size(), priority, reply);
}

// Each piece is a line of its own in the code it goes out in: a JIS piece
// opens and closes its own kanji runs, a UTF-8 piece ends on a whole
// sequence, and an ACTION keeps its framing in every piece. The whole line
// as the server relays it (":nick!user@host " before it) fits 512 bytes.
std::vector<std::string> CServerSock::SendSplitLine() {
    std::vector<std::string> shown;
    if (line_.empty() || !IsConnected() || trailingAt_ == std::string::npos) {
        SendLine();
        return shown;
    }
    if (lineNameCode_) lineCode_ = *lineNameCode_;
    const bool utf8 = lineCode_ == WireCode::kUtf8;
    const bool wide = utf8 && hasTrailingUtf8_;  // the text as the user wrote it
    std::string_view text = wide ? std::string_view(trailingUtf8_) : fullTrailing_;
    std::string_view open, close;
    constexpr std::string_view kAction = "\1ACTION ";
    if (text.size() > kAction.size() && text.starts_with(kAction) && text.back() == '\1') {
        open = kAction;
        close = "\1";
        text = text.substr(open.size(), text.size() - open.size() - close.size());
    }
    const std::string head = line_.substr(0, trailingAt_);
    const std::string headUtf8 = wide ? SjisToUtf8(head) : std::string();
    const bool kanaFull = !kana1ByteConv_ || kana1ByteConv_();
    const auto wire = [&](std::string_view piece) {
        if (wide) return Concat({headUtf8, open, piece, close, "\r\n"});
        const std::string sjis = Concat({head, open, piece, close, "\r\n"});
        if (utf8) return SjisToUtf8(sjis);
        std::string out(sjis.size() * 5 + 16, '\0');
        size_t srcLen = sjis.size(), outLen = out.size();
        SjisToJis(sjis.data(), srcLen, out.data(), outLen, kanaFull);
        out.resize(outLen);
        return out;
    };
    const auto nextChar = [&](std::string_view s, size_t i) {
        if (wide) {
            ++i;
            while (i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80) ++i;
            return i;
        }
        return i + (IsSjisLead(uint8_t(s[i])) && i + 1 < s.size() && IsSjisTrail(uint8_t(s[i + 1]))
                        ? 2
                        : 1);
    };
    // A mask too long to be true takes at most half the line.
    const size_t budget = kMaxWireLine - std::min(RelayPrefixLength(), kMaxWireLine / 2);
    std::vector<std::string> wires;
    for (size_t at = 0;;) {
        const std::string_view rest = text.substr(at);
        std::string whole = wire(rest);
        if (whole.size() <= budget) {
            wires.push_back(std::move(whole));
            shown.emplace_back(rest);
            break;
        }
        std::vector<size_t> bounds{0};
        for (size_t i = 0; i < rest.size();) bounds.push_back(i = nextChar(rest, i));
        size_t lo = 0, hi = bounds.size() - 1;  // bounds[hi] does not fit
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            (wire(rest.substr(0, bounds[mid])).size() <= budget ? lo : hi) = mid;
        }
        // At least one character a line, however long the head.
        size_t cut = std::max<size_t>(bounds[lo], bounds[1]);
        // At a space near the end, where there is one, so that words stay
        // whole; the line break stands for that space (servers drop a space
        // at the end of a line).
        size_t next = cut;
        if (const size_t space = rest.substr(0, cut).rfind(' ');
            space != std::string_view::npos && space > 0 && cut - space - 1 <= kSplitSpaceWindow)
            cut = space, next = space + 1;
        wires.push_back(wire(rest.substr(0, cut)));
        shown.emplace_back(rest.substr(0, cut));
        at += next;
    }
    if (wide)
        for (std::string& piece : shown) {
            std::string sjis;
            Utf8ToSjis(piece, sjis);
            piece = std::move(sjis);
        }
    ResetLine();
    for (const std::string& line : wires) QueueWire(line, false, false);
    return shown;
}

void CServerSock::SendReplyLine() {
    const std::string wire = WireLine();
    if (!wire.empty()) QueuePacket(wire.data(), wire.size(), false, true);
}

void CServerSock::SendUrgentLine() {
    std::string wire = WireLine();
    if (wire.empty()) return;
    urgent_ = std::move(wire);
    if (!SendUrgentNow()) SetSendPending(true);
}

// Sends the waiting urgent line when its own pace allows and no part-sent
// line is in the way. False while it still waits.
bool CServerSock::SendUrgentNow() {
    if (urgent_.empty()) return true;
    if (!sendRest_.empty()) return false;
    if (urgentSent_ >= kUrgentBurst &&
        TicksSince(urgentTicks_[urgentNext_], clock_.TickCount()) < kUrgentBurst * kUrgentInterval)
        return false;
    const long n = socket_->Send(urgent_.data(), urgent_.size());
    if (n < 0) {
        if (socket_->LastError() == SockErr::kWouldBlock) return false;
        ReportSocketError(socket_->LastError());
    } else {
        urgentTicks_[urgentNext_] = clock_.TickCount();
        urgentNext_ = (urgentNext_ + 1) % kUrgentBurst;
        ++urgentSent_;
        if (size_t(n) < urgent_.size()) sendRest_.assign(urgent_, size_t(n));
    }
    urgent_.clear();
    return true;
}

// ---- paced sending --------------------------------------------------------

// The allowance grows by one line each kSendInterval up to kSendBurst; while
// full, the next interval starts when a line is spent.
void CServerSock::RefillBurst() {
    const uint32_t now = clock_.TickCount();
    if (burstLeft_ >= kSendBurst) {
        burstTick_ = now;
        return;
    }
    const uint32_t gained = TicksSince(burstTick_, now) / kSendInterval;
    if (gained == 0) return;
    burstLeft_ = std::min<size_t>(kSendBurst, burstLeft_ + gained);
    burstTick_ = burstLeft_ >= kSendBurst ? now : burstTick_ + gained * kSendInterval;
}

void CServerSock::SpendBurst() {
    RefillBurst();
    if (burstLeft_ > 0) --burstLeft_;
}

bool CServerSock::SendDue(size_t reserve) {
    RefillBurst();
    return burstLeft_ > reserve;
}

// The queue whose first line may leave now, if any: operator actions, then
// the user's lines (an automatic reply among them only with the whole
// allowance), then the background.
std::deque<CServerSock::Packet>* CServerSock::NextDue() {
    if (!priorityQueue_.empty()) return SendDue() ? &priorityQueue_ : nullptr;
    if (!normalQueue_.empty())
        return SendDue(normalQueue_.front().reply ? kReplyReserve : 0) ? &normalQueue_ : nullptr;
    if (!backgroundQueue_.empty()) return SendDue(kBackgroundReserve) ? &backgroundQueue_ : nullptr;
    return nullptr;
}

bool CServerSock::AnyQueued() const {
    return !priorityQueue_.empty() || !normalQueue_.empty() || !backgroundQueue_.empty();
}

void CServerSock::QueueSend(const char* bytes, size_t length, bool priority) {
    QueuePacket(bytes, length, priority, false);
}

void CServerSock::QueuePacket(const char* bytes, size_t length, bool priority, bool reply) {
    auto& queue = priority ? priorityQueue_ : normalQueue_;
    // A normal line may not overtake an operator action that waits.
    const bool mayGoNow =
        queue.empty() && (priority || priorityQueue_.empty()) && sendRest_.empty();
    if (mayGoNow && SendDue(reply ? kReplyReserve : 0)) {
        const long n = socket_->Send(bytes, length);
        if (n >= 0) {
            SpendBurst();
            if (size_t(n) < length) {
                sendRest_.assign(bytes + n, length - size_t(n));
                SetSendPending(true);
            }
            return;
        }
    }
    queue.push_back(Packet{std::string(bytes, length), reply});
    if (reply) ++waitingReplies_;
    SetSendPending(true);
}

void CServerSock::SendBackgroundLine() {
    const std::string wire = WireLine();
    if (wire.empty()) return;
    backgroundQueue_.push_back(Packet{wire, false});
    // Sent from the socket's next turn, behind whatever the action that made
    // it queues after it.
    SetSendPending(true);
    if (socket_->IsCreated() && sendRest_.empty() && SendDue(kBackgroundReserve))
        socket_->RequestNotifications();
}

void CServerSock::SetSendPending(bool on) {
    sendPending_ = on;
    if (on && pacingTimer_ == 0)
        pacingTimer_ = timers_.StartTimer(kPacingPeriod, [this] { PacingTick(); });
}

void CServerSock::PacingTick() {
    if (!sendPending_) {
        timers_.KillTimer(pacingTimer_);
        pacingTimer_ = 0;
        return;
    }
    if ((NextDue() || !sendRest_.empty() || !urgent_.empty()) && socket_->IsCreated())
        socket_->RequestNotifications();
}

// Sends what the socket left of the last line. False while some remains.
bool CServerSock::FlushRest() {
    while (!sendRest_.empty()) {
        const long n = socket_->Send(sendRest_.data(), sendRest_.size());
        if (n < 0) {
            if (socket_->LastError() == SockErr::kWouldBlock) return false;
            ReportSocketError(socket_->LastError());
            sendRest_.clear();
            return true;
        }
        sendRest_.erase(0, size_t(n));
    }
    return true;
}

// Sends the first packet of queue. False when the socket could not take it
// now; the packet then stays where it is.
bool CServerSock::SendPacket(std::deque<Packet>& queue) {
    const std::string& packet = queue.front().bytes;
    const long n = socket_->Send(packet.data(), packet.size());
    if (n < 0) {
        if (socket_->LastError() == SockErr::kWouldBlock) return false;
        ReportSocketError(socket_->LastError());
    } else {
        SpendBurst();
        if (size_t(n) < packet.size()) sendRest_.assign(packet, size_t(n));
    }
    if (queue.front().reply) --waitingReplies_;
    queue.pop_front();
    return true;
}

void CServerSock::OnSend(int error) {
    if (error != 0) {
        ReportSocketError(error);
        return;
    }
    if (!FlushRest()) {
        SetSendPending(true);
        return;
    }
    SendUrgentNow();
    // While the allowance lasts, the waiting lines go one after another.
    while (sendRest_.empty()) {
        std::deque<Packet>* queue = NextDue();
        if (!queue || !SendPacket(*queue)) break;
    }
    SetSendPending(AnyQueued() || !sendRest_.empty() || !urgent_.empty());
}
