// The one connection to the IRC server: name lookup, connect, the received
// byte stream cut into lines (JIS to Shift-JIS, then parsed), and the line
// builder whose lines leave paced (a burst of a few at once, then one a
// second), operator actions first, automatic queries last.
#pragma once

#include <array>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/irc_msg.h"
#include "core/utf8_sjis.h"
#include "net/line_sender.h"
#include "platform/clock.h"
#include "platform/resolver.h"
#include "platform/stream_socket.h"
#include "platform/timers.h"

// What the session hears from the socket.
namespace SocketEvent {
constexpr int kConnected = 1;
constexpr int kClosed = 2;
constexpr int kErrorText = 3;
constexpr int kConnectFailed = 4;
constexpr int kNotResolved = 5;
// An address is being tried; text is the address and port ("[::1]:6667").
constexpr int kTrying = 6;
// The server's TLS certificate was refused; text is its SHA-256 fingerprint
// (empty when it sent none, or when it fails in a way the user cannot
// accept). kConnectFailed follows.
constexpr int kCertificateRefused = 7;
}  // namespace SocketEvent

class ServerSockEvents {
  public:
    virtual ~ServerSockEvents() = default;
    // text is set for kErrorText and kTrying only.
    virtual void OnSocketEvent(int event, const std::string& text) = 0;
    // The reverse lookup of the local address found this name.
    virtual void OnLocalHostName(const std::string&) {}
};

class CServerSock : public StreamSocketHandler, public LineSender {
  public:
    static constexpr uint16_t kConnecting = 1;
    static constexpr uint16_t kConnected = 2;
    // A line with tags: up to 8191 bytes of them before the 512 of the line.
    static constexpr size_t kReceiveBufferSize = 8704;
    static constexpr size_t kLineCapacity = kReceiveBufferSize - 1;  // converted, no terminator
    static constexpr size_t kMaxLine = 510;                          // bytes before CR LF
    static constexpr size_t kMaxWireLine = 512;  // bytes on the wire, CR LF included
    static constexpr uint32_t kSendInterval = 1000;
    // Lines that may leave at once after a quiet spell (registration, the
    // joins, the first things said); the allowance comes back one line each
    // kSendInterval.
    static constexpr size_t kSendBurst = 5;
    // Background lines never take the last of the allowance: what the user
    // types next still leaves at once.
    static constexpr size_t kBackgroundReserve = 2;
    // An automatic reply (CTCP) goes only with the whole allowance there: a
    // query flood gets its replies at one a second and never takes the
    // user's burst.
    static constexpr size_t kReplyReserve = kSendBurst - 1;
    // What the server puts before a relayed line (":nick!user@host ") while
    // the own mask is not yet known.
    static constexpr size_t kUnknownPrefixLength = 100;
    // A message cut for length is cut after a space when one is this close
    // to the end of the piece.
    static constexpr size_t kSplitSpaceWindow = 40;
    static constexpr uint32_t kPacingPeriod = 200;
    // Urgent lines have a pace of their own, so that a PING flood is not
    // answered by a PONG flood (which servers punish as excess flood): at
    // most kUrgentBurst in any kUrgentBurst seconds, so that two PINGs
    // close together (the check after a flood) are both answered at once.
    static constexpr uint32_t kUrgentInterval = 1000;
    static constexpr size_t kUrgentBurst = 3;
    // How long one address of several may take to connect before the next
    // is tried. The last one has the system's own time.
    static constexpr uint32_t kAttemptTimeout = 10000;

    CServerSock(Clock& clock, Timers& timers, Resolver& resolver,
                std::unique_ptr<StreamSocket> socket);
    ~CServerSock() override;
    CServerSock(const CServerSock&) = delete;
    CServerSock& operator=(const CServerSock&) = delete;

    void SetEvents(ServerSockEvents* events) { events_ = events; }
    void SetMessageHandler(IrcMsgHandler* handler) { handler_ = handler; }
    // Whether half-width katakana go out as full-width JIS (Options
    // Kana1ByteConv), read at each line; empty: they do, the setting's default.
    void SetKana1ByteConv(std::function<bool()> read) { kana1ByteConv_ = std::move(read); }
    // A received line that could not be handled for want of memory is
    // dropped and this is called; the connection goes on.
    void SetOutOfMemory(std::function<void()> report) { outOfMemory_ = std::move(report); }

    // The host is a name, a dotted IPv4 address or an IPv6 address (with or
    // without brackets). A name's addresses of both families are tried in
    // the order the resolver gives them until one connects. tls: the
    // connection is TLS, checked as it says, or none at all.
    bool DoConnect(const std::string& host, uint16_t port, const TlsRequest* tls = nullptr);
    void CloseConnection();

    uint16_t connState() const { return connState_; }
    bool IsConnected() const { return (connState_ & kConnected) != 0; }
    bool IsConnectingOrConnected() const { return (connState_ & (kConnecting | kConnected)) != 0; }
    // The address being tried, then the one connected to.
    const NetAddress& serverAddress() const { return serverAddress_; }
    const NetAddress& localAddress() const { return localAddress_; }
    // The local end as the IPv4 address DCC offers carry; 0 when the
    // connection is IPv6 (or there is none).
    uint32_t localIpv4() const override { return localAddress_.Ipv4OrZero(); }
    const std::string& localHostName() const { return localHostName_; }
    // The line being handled now, in Shift-JIS, for showing it raw.
    std::string_view currentLine() const override { return {currentLine_, currentLength_}; }
    // The code the line being handled came in (kept after it, for the
    // automatic sending code), and how many of its characters Shift-JIS
    // could not hold; with any, receivedLine() is the line as it came, for
    // what must keep it (the log).
    WireCode currentLineCode() const override { return currentCode_; }
    long currentLineGeta() const override { return currentGeta_; }
    std::string_view receivedLine() const override { return receivedLine_; }
    // Counts the lines handled, so that what keeps a line can tell them apart.
    uint64_t receivedCount() const override { return receivedCount_; }
    // The time the line being handled says it was sent (its "time" tag).
    std::optional<std::time_t> currentLineTime() const override { return currentTime_; }

    // The outgoing line: words, at most one trailing text, then SendLine.
    void AddWord(std::string_view text) override;
    void AddTrailing(std::string_view text) override;
    void SendLine(bool priority = false) override;
    std::vector<std::string> SendSplitLine() override;
    void SendBackgroundLine() override;
    // The own nick!user@host as the server shows it to others (from the own
    // JOIN, 001, 396 or WHO), for the room a relayed message has; empty: not
    // known (cleared at each connect).
    void SetOwnMask(std::string mask) { ownMask_ = std::move(mask); }
    const std::string& ownMask() const { return ownMask_; }
    // The length of that prefix, or a safe guess while it is not known.
    size_t RelayPrefixLength() const;
    // The code the line being built goes out in; back to JIS after it is sent.
    void SetLineCode(WireCode code) override { lineCode_ = code; }
    // The next trailing text as the user wrote it, in UTF-8, for a line with
    // characters Shift-JIS cannot hold: it takes the place of the (geta
    // marked) Shift-JIS trailing when the line goes out as UTF-8, and is
    // dropped when it goes out as JIS. Cut like the line: at a CR, LF or NUL
    // and to the wire's length, at a character boundary.
    void SetTrailingUtf8(std::string utf8) override { pendingUtf8_ = std::move(utf8); }
    // A channel whose name is not plain ASCII is known to the server only in
    // the code its name was joined in: every line that names it as a word
    // goes in that code, whatever SetLineCode said. Kept while the server
    // stays the same (a rejoin after a reconnect finds the same channel).
    void RememberNameCode(std::string_view name, WireCode code) override;
    std::optional<WireCode> NameCode(std::string_view name) const override;
    void QueueSend(const char* bytes, size_t length, bool priority);
    // For the answer to a server's PING (and the own PING that checks a
    // silent link): the line leaves at once, outside the pacing, so that no
    // queue can hold it back past the server's time-out and no PING flood
    // can take the user's turns. At most one such line waits (behind a part
    // sent line, or while one went out less than kUrgentInterval ago); a
    // newer one takes its place.
    void SendUrgentLine();
    // For automatic replies (CTCP): a normal line, counted while it waits.
    void SendReplyLine();
    size_t WaitingReplies() const { return waitingReplies_; }

    size_t QueuedLines() const {
        return normalQueue_.size() + priorityQueue_.size() + backgroundQueue_.size();
    }
    size_t BackgroundLines() const { return backgroundQueue_.size(); }
    bool urgentWaiting() const { return !urgent_.empty(); }
    // Milliseconds since bytes last arrived (or since the connection came up).
    uint32_t SilentFor() { return TicksSince(lastReceiveTick_, clock_.TickCount()); }
    bool sendPending() const { return sendPending_; }

    // StreamSocketHandler
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;

  private:
    bool PrepareSocket();
    void ConnectToNext();
    void AttemptFailed(int error);
    void KillAttemptTimer();
    void ContinueConnect(int error, const std::vector<NetAddress>& addresses);
    void LocalHostNameFound(int error, const std::string& name);
    void SplitLines();
    void DeliverLine(const char* bytes, size_t length);
    void Append(std::string_view separator, std::string_view text, size_t limit);
    size_t ConvertForWire(char* out, size_t capacity);
    bool SendDue(size_t reserve = 0);
    void RefillBurst();
    void SpendBurst();
    bool AnyQueued() const;
    void ResetLine();
    void QueueWire(const std::string& wire, bool priority, bool reply);
    struct Packet {
        std::string bytes;
        bool reply = false;  // an automatic reply, counted in waitingReplies_
    };
    bool SendPacket(std::deque<Packet>& queue);
    std::deque<Packet>* NextDue();
    void QueuePacket(const char* bytes, size_t length, bool priority, bool reply);
    std::string WireLine();
    bool SendUrgentNow();
    bool FlushRest();
    void SetSendPending(bool on);
    void PacingTick();
    void ReportSocketError(int code);
    void NoteAttemptFailed(int code);
    void ReportAttemptsFailed();
    void Event(int event, const std::string& text = {});

    Clock& clock_;
    Timers& timers_;
    Resolver& resolver_;
    std::unique_ptr<StreamSocket> socket_;
    ServerSockEvents* events_ = nullptr;
    IrcMsgHandler* handler_ = nullptr;
    std::function<bool()> kana1ByteConv_;
    std::function<void()> outOfMemory_;

    NetAddress serverAddress_;
    uint16_t serverPort_ = 0;
    std::vector<NetAddress> candidates_;  // the addresses still to try
    size_t nextCandidate_ = 0;
    // How each address tried so far failed ("[::1]:6667: connection
    // refused"), told once every address has.
    std::vector<std::string> attemptFailures_;
    int lastAttemptError_ = 0;
    Timers::Handle attemptTimer_ = 0;
    Resolver::Request nameLookup_ = 0;
    NetAddress localAddress_;
    Resolver::Request reverseLookup_ = 0;
    std::string localHostName_;
    uint16_t connState_ = 0;
    bool receiveStalled_ = false;
    std::deque<Packet> normalQueue_;
    std::deque<Packet> priorityQueue_;
    std::deque<Packet> backgroundQueue_;
    size_t burstLeft_ = kSendBurst;
    uint32_t burstTick_ = 0;  // when burstLeft_ was last brought up to date
    std::string ownMask_;
    size_t waitingReplies_ = 0;
    std::string urgent_;  // the one urgent line that waits, on the wire
    // When the last kUrgentBurst urgent lines went, oldest at urgentNext_.
    std::array<uint32_t, kUrgentBurst> urgentTicks_{};
    size_t urgentNext_ = 0;
    size_t urgentSent_ = 0;
    uint32_t lastReceiveTick_ = 0;
    // The rest of an overlong line is being dropped up to its line end.
    bool skippingToLineEnd_ = false;
    std::string sendRest_;  // what the socket has not yet taken of a line
    bool sendPending_ = false;
    Timers::Handle pacingTimer_ = 0;
    int receiveGuard_ = 0;
    bool receiveSkipped_ = false;
    char receiveBuffer_[kReceiveBufferSize];
    size_t received_ = 0;
    char currentLine_[kLineCapacity + 1];
    CIrcMsg message_;  // reused line after line: its strings keep their room
    size_t currentLength_ = 0;
    WireCode currentCode_ = WireCode::kJis;
    long currentGeta_ = 0;
    std::optional<std::time_t> currentTime_;
    std::string_view receivedLine_;
    uint64_t receivedCount_ = 0;
    std::string line_;
    bool lineSealed_ = false;
    WireCode lineCode_ = WireCode::kJis;
    std::string pendingUtf8_;                    // for the next AddTrailing
    std::map<std::string, WireCode> nameCodes_;  // by the name with ASCII lowered
    std::string nameCodesHost_;                  // the server they belong to
    std::optional<WireCode> lineNameCode_;       // the built line names one of them
    std::string trailingUtf8_;                   // the built line's trailing, as UTF-8
    size_t trailingStart_ = 0;                   // where that trailing starts in line_
    size_t trailingAt_ = std::string::npos;      // where the trailing starts in line_
    std::string fullTrailing_;                   // the trailing before any cut
    bool hasTrailingUtf8_ = false;
};
