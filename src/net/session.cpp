/*
 * Runs the life of a server connection, from the connect command through registration and link
 * supervision to loss and reconnection. Socket events arrive in OnSocketEvent; its kClosed branch
 * is the shared teardown, which Quit, OnQuitTimeout and DropConnection also enter directly. That
 * teardown normally ends in ReconnectRule, which uses reconnectPending_, userQuit_ and
 * reconnectCount_ to decide whether a later ConnectCommand is posted. Outgoing commands build one
 * line in the socket, so a line's code and words must be set before the call that sends it.
 * Callbacks that may run late hold a weak reference to alive_ and do nothing once the session is
 * gone.
 */
#include "net/session.h"

#include <algorithm>
#include <map>
#include <utility>

#include "settings/formatters.h"
#include "settings/send_codes.h"

// CapHost() is called in the middle of member initialisation. It only creates lambdas that capture
// this and reads no member itself, so members not yet set up do no harm as long as none of the
// lambdas runs during construction.
CIrcSession::CIrcSession(CServerSock& sock, Timers& timers, AppSettings& settings,
                         SettingsStore& store, SessionHost& host, const SendCodes* codes,
                         ServerFeatures* features)
    : sock_(sock),
      caps_(sock, CapHost()),
      timers_(timers),
      settings_(settings),
      store_(store),
      codes_(codes),
      host_(host),
      timerSet_(timers),
      features_(features ? *features : ownFeatures_) {
    sock_.SetEvents(this);
}

CapNegotiation::Host CIrcSession::CapHost() {
    CapNegotiation::Host host;
    host.print = [this](int kind, std::string_view text) { host_.PrintLine(kind, text); };
    host.ask = [this](std::string_view question, std::function<void(bool)> answer) {
        host_.AskLater(question, std::move(answer));
    };
    host.quit = [this] { Quit(std::nullopt, false); };
    // Runs a registration that OnRegistered put off. The flag is cleared before the call, because
    // OnRegistered may set it again if the negotiation still holds registration back.
    host.resume = [this] {
        if (std::exchange(registrationHeld_, false)) OnRegistered();
    };
    return host;
}

CIrcSession::~CIrcSession() {
    // The socket is only referenced here and may outlive the session; without this its events
    // would go to a destroyed object.
    sock_.SetEvents(nullptr);
}

void CIrcSession::Send(std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) sock_.AddWord(word);
    sock_.SendLine();
}

// For automatic queries such as the ISON polls: background lines leave part of the burst allowance
// to what the user types.
void CIrcSession::SendInBackground(std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) sock_.AddWord(word);
    sock_.SendBackgroundLine();
}

// ---- enabling rules -------------------------------------------------------

bool CIrcSession::HasServer() const {
    // The range check on the port is also what keeps the casts to uint16_t in ConnectCommand
    // exact: 65536 would otherwise turn into 0.
    const auto& server = settings_.CurrentServer;
    return !server.Hostname.empty() && server.Port > 0 && server.Port <= 65535;
}

bool CIrcSession::CanConnect() const {
    return sock_.connState() == 0 && HasServer();
}

// Also true between two attempts, when the socket is idle, so that a scheduled reconnect can be
// cancelled.
bool CIrcSession::CanDisconnect() const {
    return sock_.connState() != 0 || reconnectWaiting_;
}

// ---- menu commands --------------------------------------------------------

void CIrcSession::ConnectCommand() {
    // Connect is enabled only while idle, so this mostly just marks the
    // attempt as wanted: a failure is then retried by the reconnect rule.
    if (Quit(std::nullopt, true)) return;
    // Whatever attempt was waiting, this one replaces it.
    CancelReconnect();
    // Quit has left reconnectPending_ set, so a failure of this attempt is retried even with the
    // Reconnect setting off. If it found an attempt under way, its teardown may have scheduled a
    // reconnect, which CancelReconnect has just removed.
    if (!HasServer()) return;
    const auto& server = settings_.CurrentServer;
    // An IPv6 address is bracketed, so that its port stands apart.
    const bool bare6 =
        server.Hostname.find(':') != std::string::npos && server.Hostname.front() != '[';
    // For display only: "::1" with port 6667 is shown as "[::1]:6667", while DoConnect gets the
    // host name as it is set.
    const std::string host = bare6 ? "[" + server.Hostname + "]" : server.Hostname;
    host_.PrintLine(
        SessionHost::kStatus,
        "Connecting to " + host + ":" + std::to_string(server.Port) + (server.Tls ? " (TLS)" : ""));
    if (!server.Tls) {
        sock_.DoConnect(server.Hostname, static_cast<uint16_t>(server.Port));
        return;
    }
    TlsRequest tls;
    tls.hostName = server.Hostname;
    tls.trustFile = server.TrustFile;
    // Looked up by the same host and port under which AskAboutCertificate saves it, so that an
    // accepted certificate is known at the next attempt.
    tls.acceptedFingerprint = store_.LoadAcceptedCertificate(server.Hostname, server.Port);
    tls.clientCertFile = server.ClientCert;
    tls.clientKeyFile = server.ClientKey;
    sock_.DoConnect(server.Hostname, static_cast<uint16_t>(server.Port), &tls);
}

// The waiting state is read first because CancelReconnect clears it. Quit with false then leaves
// reconnectPending_ off and userQuit_ on, so the close that follows schedules nothing, and the
// zeroed count lets later failures start again from the shortest delay.
void CIrcSession::DisconnectCommand() {
    const bool wasWaiting = reconnectWaiting_;
    CancelReconnect();
    Quit(std::nullopt, false);
    reconnectCount_ = 0;
    if (wasWaiting) host_.PrintLine(SessionHost::kStatus, "Reconnect cancelled.");
}

void CIrcSession::ListCommand() {
    const std::optional<std::string> text = host_.PromptChannelList();
    if (!text) return;
    host_.PrintLine(SessionHost::kStatus, "Retrieving channel list.");
    Send({"LIST", *text});
}

// ---- leaving and coming back ----------------------------------------------

bool CIrcSession::Quit(std::optional<std::string_view> text, bool reconnectAfter) {
    // Both flags are set before anything is closed, because the kClosed handling reads them in
    // ReconnectRule. The result is true only when a QUIT went out on a live connection, whose
    // close is then still to come.
    reconnectPending_ = reconnectAfter;
    userQuit_ = true;
    EndRegistration();
    if (!sock_.IsConnected()) {
        if (sock_.IsConnectingOrConnected()) {
            sock_.CloseConnection();
            // No QUIT can be sent on an attempt still under way, so the teardown runs here and
            // now, and any reconnect is already scheduled when this returns false.
            OnSocketEvent(SocketEvent::kClosed, {});
        }
        return false;
    }
    const std::string message = text ? std::string(*text) : store_.LoadQuitMessage();
    // The socket falls back to JIS after each line, so the code is chosen anew for every line that
    // carries free text.
    sock_.SetLineCode(
        ServerWideCode(codes_, settings_.CurrentServer.Hostname, settings_.Options.SendCode,
                       features_.AnnouncesUtf8()));
    sock_.AddWord("QUIT");
    sock_.AddTrailing(message);
    sock_.SendLine();
    // The kClosed handling kills this timer, so a server that closes in time does not get a second
    // teardown from OnQuitTimeout.
    timerSet_.Set(kQuitTimer, kQuitTimeout, [this] { OnQuitTimeout(); });
    return true;
}

void CIrcSession::OnQuitTimeout() {
    // The server has not closed the connection after QUIT: end it here.
    OnSocketEvent(SocketEvent::kClosed, {});
}

// On a live connection the new attempt comes from ReconnectRule once the QUIT has led to a close.
// Otherwise any attempt under way is dropped and a new one is posted, to run after the caller has
// returned.
void CIrcSession::ReconnectNow(std::string_view text) {
    if (sock_.IsConnected()) {
        Quit(text, true);
        return;
    }
    if (sock_.IsConnectingOrConnected()) sock_.CloseConnection();
    reconnectPending_ = true;
    PostConnect();
}

void CIrcSession::ChangeServer(const std::string& host, int32_t port, const std::string& password) {
    // Has to come before the settings change: the code of the QUIT line is chosen by the old
    // server's host name. The reconnect reads CurrentServer only when it runs, and so goes to the
    // new host.
    Quit("Server Change", true);
    settings_.CurrentServer.Hostname = host;
    settings_.CurrentServer.Port = port;
    settings_.CurrentServer.Password = password;
    host_.RetitleAll();
}

void CIrcSession::PostConnect() {
    const uint64_t serial = connectSerial_;
    timers_.Post([this, alive = std::weak_ptr<char>(alive_), serial] {
        // alive comes first, since connectSerial_ is itself a member. A changed serial means
        // CancelReconnect ran after the posting: posted under 4, then cancelled (now 5), the call
        // does nothing.
        if (alive.expired() || serial != connectSerial_) return;
        reconnectWaiting_ = false;
        if (CanConnect()) ConnectCommand();
    });
}

// A delayed reconnect is stopped by killing its timer. One already posted cannot be taken back, so
// the raised serial makes it void when it runs.
void CIrcSession::CancelReconnect() {
    timerSet_.Kill(kReconnectTimer);
    ++connectSerial_;
    reconnectWaiting_ = false;
}

uint32_t CIrcSession::ReconnectDelay(bool lostRegisteredSession) const {
    // A session that was up is most likely back at once; a server that keeps
    // failing is asked less and less often.
    if (lostRegisteredSession && reconnectCount_ == 1) return 0;
    // ReconnectRule has already counted the present loss, so a first failed attempt waits 2000 ms,
    // the second 4000 and the third 8000, up to kMaxReconnectDelay. The loop stops once the cap is
    // reached, so a high count cannot overflow the doubling.
    uint32_t delay = 1000;
    for (int k = 0; k < reconnectCount_ && delay < kMaxReconnectDelay; ++k) delay *= 2;
    return std::min(delay, kMaxReconnectDelay);
}

void CIrcSession::ScheduleReconnect(uint32_t delayMs) {
    // Must precede the two steps below: it clears reconnectWaiting_, and it raises the serial that
    // PostConnect captures.
    CancelReconnect();
    reconnectWaiting_ = true;
    if (delayMs == 0) {
        PostConnect();
        return;
    }
    host_.PrintLine(SessionHost::kStatus,
                    "Reconnecting in " + std::to_string(delayMs / 1000) + " seconds.");
    timerSet_.Set(kReconnectTimer, delayMs, [this] {
        timerSet_.Kill(kReconnectTimer);
        PostConnect();
    });
}

// Acts when a reconnect was asked for, or when the connection was lost without the user quitting
// and the Reconnect setting is on.
void CIrcSession::ReconnectRule(bool lostRegisteredSession) {
    if (reconnectPending_ || (!userQuit_ && settings_.Event.Reconnect != 0)) {
        // Set back by OnRegistered, not by kConnected: a server that accepts connections but drops
        // them before registration still runs into kReconnectLimit. The loss that reaches the
        // limit is not retried, so at most kReconnectLimit - 1 attempts are scheduled in a row.
        ++reconnectCount_;
        if (reconnectCount_ >= kReconnectLimit) {
            reconnectCount_ = 0;
            reconnectPending_ = false;
        } else {
            ScheduleReconnect(ReconnectDelay(lostRegisteredSession));
            reconnectPending_ = true;
        }
    }
    // A quit excuses one loss only; the next is judged by the Reconnect setting again.
    userQuit_ = false;
}

// ---- socket events --------------------------------------------------------

void CIrcSession::AskAboutCertificate() {
    const auto& server = settings_.CurrentServer;
    // Host, port, fingerprint and reason are copied, because the settings and the
    // refused-certificate fields may change before the posted call runs or while the prompt is
    // open.
    timers_.Post([this, alive = std::weak_ptr<char>(alive_), host = server.Hostname,
                  port = server.Port, fingerprint = refusedCertificate_, reason = refusedReason_] {
        if (alive.expired()) return;
        const std::string name = host + ":" + std::to_string(port);
        if (!host_.PromptAcceptCertificate(name, fingerprint, reason)) {
            host_.PrintLine(SessionHost::kStatus,
                            "The certificate of " + name + " was not accepted.");
            return;
        }
        // ConnectCommand reads the fingerprint back from the store, so without a successful save
        // another attempt would not know that the user accepted it.
        if (!store_.SaveAcceptedCertificate(host, port, fingerprint)) return;
        host_.PrintLine(SessionHost::kStatus,
                        "Accepted the certificate of " + name + " (SHA-256 " + fingerprint + ").");
        // Only while that server is still the one to connect to.
        const auto& now = settings_.CurrentServer;
        if (now.Hostname == host && now.Port == port && CanConnect()) ConnectCommand();
    });
}

void CIrcSession::OnSocketEvent(int code, const std::string& text) {
    switch (code) {
        case SocketEvent::kConnected:
            host_.PlaySound(SoundEventNo::kConnect);
            if (settings_.Options.Identd != 0 && !host_.IdentRunning()) host_.StartIdent();
            host_.SetStatusText("Connected.");
            host_.ShowConnected(true);
            connectionRegistered_ = false;
            probeSent_ = false;
            // Limits and encodings announced by the previous server must not be applied to this
            // one.
            features_ = {};
            WatchLink(kSilenceMs);
            timerSet_.Set(kRegistrationTimer, kRegistrationMs, [this] {
                DropConnection("Registration not completed in " +
                               std::to_string(kRegistrationMs / 1000) +
                               " seconds: closing the connection.");
            });
            SendRegistration();
            nickRetryCount_ = 0;
            // The wish to connect is fulfilled, so from here an unexpected loss is retried only if
            // the Reconnect setting says so. reconnectCount_ is left alone until registration
            // completes.
            userQuit_ = false;
            reconnectPending_ = false;
            break;
        case SocketEvent::kClosed: {
            timerSet_.Kill(kQuitTimer);
            timerSet_.Kill(kLinkTimer);
            timerSet_.Kill(kRegistrationTimer);
            // Whether or not registration completed: the listing and the
            // ident responder belong to the connection.
            EndRegistration();
            awaitingSelfWhois_ = false;
            caps_.Reset();
            registrationHeld_ = false;
            sock_.CloseConnection();
            host_.PlaySound(SoundEventNo::kDisconnect);
            host_.SetStatusText("Closed.");
            host_.DisconnectAll();
            host_.ShowConnected(false);
            // Quit has cleared registered_ long before the close arrives, so this second flag is
            // what still tells that the session had been up. It gives ReconnectDelay its immediate
            // first retry.
            const bool lostRegistered = std::exchange(connectionRegistered_, false);
            // The main window's closing has waited for the connection to end. It is posted so that
            // this handler returns first, and no reconnect is considered.
            if (appClosing_) {
                timers_.Post([this, alive = std::weak_ptr<char>(alive_)] {
                    if (!alive.expired()) host_.CloseMainWindow();
                });
                return;
            }
            ReconnectRule(lostRegistered);
            break;
        }
        case SocketEvent::kErrorText:
            host_.PrintLine(SessionHost::kError, text);
            lastError_ = text;
            break;
        case SocketEvent::kCertificateRefused:
            refusedCertificate_ = text;
            // The event's text is only the fingerprint, so the reason shown to the user is the
            // last error text received before it.
            refusedReason_ = lastError_;
            certificateRefused_ = true;
            break;
        case SocketEvent::kTrying:
            host_.SetStatusText("Trying " + text);
            host_.PrintLine(SessionHost::kStatus, "Trying " + text);
            break;
        case SocketEvent::kConnectFailed:
            host_.ErrorBeep();
            host_.PrintLine(SessionHost::kError, "Connection failed.");
            if (std::exchange(certificateRefused_, false)) {
                // Trying again would meet the same certificate: the user
                // decides, once the socket's handler has returned.
                reconnectPending_ = false;
                reconnectCount_ = 0;
                if (!refusedCertificate_.empty()) AskAboutCertificate();
                break;
            }
            ReconnectRule(false);
            break;
        case SocketEvent::kNotResolved:
            host_.ErrorBeep();
            host_.PrintLine(SessionHost::kError, "Cannot resolve hostname.");
            ReconnectRule(false);
            break;
        default:
            host_.PrintLine(SessionHost::kStatus, "Sock Notice " + std::to_string(code));
            break;
    }
}

// ---- a link that has gone silent -------------------------------------------

void CIrcSession::WatchLink(uint32_t delayMs) {
    timerSet_.Set(kLinkTimer, std::max<uint32_t>(delayMs, 1), [this] { CheckLink(); });
}

// Arriving bytes do not touch the timer. When it fires, the silence is measured and the timer is
// armed for what is left: after a silence of 10 ms it sleeps kSilenceMs - 10. Only a full
// kSilenceMs without bytes brings a PING.
void CIrcSession::CheckLink() {
    timerSet_.Kill(kLinkTimer);
    if (!sock_.IsConnected()) return;
    const uint32_t silent = sock_.SilentFor();
    if (silent < kSilenceMs) {
        // Any received bytes count as a sign of life, not just the PONG, and a later silence gets
        // a fresh probe.
        probeSent_ = false;
        WatchLink(kSilenceMs - silent);
        return;
    }
    if (!probeSent_) {
        probeSent_ = true;
        sock_.AddWord("PING");
        sock_.AddTrailing(settings_.CurrentServer.Hostname);
        // Sent outside the pacing: in a long queue the probe could still be waiting while
        // kProbeWaitMs runs out.
        sock_.SendUrgentLine();
        WatchLink(kProbeWaitMs);
        return;
    }
    if (silent < kSilenceMs + kProbeWaitMs) {
        WatchLink(kSilenceMs + kProbeWaitMs - silent);
        return;
    }
    DropConnection("No reply from the server in " +
                   std::to_string((kSilenceMs + kProbeWaitMs) / 1000) +
                   " seconds: closing the connection.");
}

// userQuit_ is not set here, so the loss is treated like one caused by the server. The check for a
// connection keeps an idle socket from going through the teardown and being counted as another
// loss.
void CIrcSession::DropConnection(const std::string& why) {
    timerSet_.Kill(kLinkTimer);
    timerSet_.Kill(kRegistrationTimer);
    if (!sock_.IsConnectingOrConnected()) return;
    host_.PrintLine(SessionHost::kError, why);
    sock_.CloseConnection();
    OnSocketEvent(SocketEvent::kClosed, {});
}

// ---- registration ---------------------------------------------------------

void CIrcSession::OnLocalHostName(const std::string& name) {
    // An empty name keeps the earlier one. A lookup that ends after USER has gone out takes effect
    // at the next registration.
    if (!name.empty()) settings_.UserInfo.Hostname = name;
}

namespace {
// A middle parameter that starts with ":" (an IPv6 address such as "::1")
// would be read as the trailing one and cut the command short; servers
// ignore these two fields, so "*" stands in.
std::string_view MiddleWord(std::string_view word) {
    // An empty word is replaced as well: it would leave no parameter in its place, and the ones
    // after it would move up by one.
    return word.empty() || word.front() == ':' ? std::string_view("*") : word;
}
}  // namespace

void CIrcSession::SendRegistration() {
    const auto& server = settings_.CurrentServer;
    const auto& user = settings_.UserInfo;
    // Capabilities first: a server that knows them holds registration back
    // until CAP END; one that does not registers on NICK and USER.
    caps_.Start(server.Sasl(), server.Tls != 0,
                server.Hostname + ":" + std::to_string(server.Port));
    // PASS has to precede NICK and USER, since those two complete the registration on a server
    // without capabilities.
    if (!server.Password.empty()) Send({"PASS", server.Password});
    Send({"NICK", nick()});
    // The real name is one word behind ":", so that its spaces travel whole.
    Send({"USER", user.LoginName, MiddleWord(user.Hostname), MiddleWord(server.Hostname),
          ":" + user.RealName});
}

void CIrcSession::OnWelcome() {
    if (settings_.Dcc.UseFakeAddr != 0 && settings_.Dcc.UseFakeAuto != 0) {
        Whois(nick());
        // Marks that the answer to the own WHOIS is due. The kClosed handling clears it, so a
        // request cut off by a lost connection does not affect the next one.
        awaitingSelfWhois_ = true;
    }
}

void CIrcSession::OnRegistered() {
    if (registered_) return;
    // Nothing is joined before the user has said whether to go on without
    // the SASL login asked for.
    if (caps_.holdingRegistration()) {
        registrationHeld_ = true;
        return;
    }
    registered_ = true;
    connectionRegistered_ = true;
    timerSet_.Kill(kRegistrationTimer);
    // away_ outlasts the connection, while the new server session knows nothing of it and has to
    // be told again.
    if (away_) SetAway(awayMessage_);
    nickRetryCount_ = 0;
    // While the batch exists, Join only collects. The rejoined, automatic and start channels thus
    // share a few JOIN lines instead of using up the send burst one by one.
    joinBatch_.emplace();
    host_.RejoinAll();
    host_.JoinAutoChannels();
    if (!startChannel_.empty()) Join(std::exchange(startChannel_, {}));
    // The exchange closes the batch before anything is sent, so a Join from then on goes out
    // directly. The collected list is a temporary that lives until SendJoins returns.
    SendJoins(*std::exchange(joinBatch_, std::nullopt));
    host_.StartNickWatch(static_cast<uint32_t>(std::max(settings_.IsOn.Interval, 10)));
    SendUserModes();
    reconnectCount_ = 0;
}

// Runs twice for an ordinary quit, once from Quit and once from the close, so stopping the nick
// watch and the ident responder is guarded by their state.
void CIrcSession::EndRegistration() {
    if (registered_) {
        registered_ = false;
        host_.StopNickWatch();
    }
    if (host_.IdentRunning()) host_.StopIdent();
    host_.EndChannelList();
}

// ---- nick and away --------------------------------------------------------

void CIrcSession::SetNick(std::string name) {
    // An empty nick would name no one in every title and own-message check.
    if (name.empty()) return;
    // The server would refuse it or cut it short: the user is told why.
    if (features_.nickLen > 0 && name.size() > size_t(features_.nickLen)) {
        host_.PrintLine(SessionHost::kError,
                        "$ Nick " + name + " is longer than the server allows (" +
                            std::to_string(features_.nickLen) + " characters)");
        return;
    }
    if (sock_.IsConnected()) Send({"NICK", name});
    // Before registration the server does not confirm a NICK, so the new name is taken over at
    // once. Afterwards the server may still refuse it, and the current nick is left as it is here.
    if (!registered_) {
        settings_.currentNick = std::move(name);
        host_.RetitleAll();
    }
}

void CIrcSession::TryNextNick() {
    const auto& user = settings_.UserInfo;
    if (!registered_ && !user.Nick2.empty()) {
        ++nickRetryCount_;
        // Without an attempt number in Nick2 the two names alternate: refusal 1 tries Nick2,
        // refusal 2 Nick, refusal 3 Nick2 again. Past the limit, the user is asked.
        if (nickRetryCount_ <= kNickRetryLimit) {
            std::string next;
            if (HasAttemptNumber(user.Nick2))
                next = FormatNick2(user.Nick2, nickRetryCount_);
            else
                next = nickRetryCount_ % 2 == 0 ? user.Nick : user.Nick2;
            SetNick(std::move(next));
            return;
        }
    }
    AskNick();
}

void CIrcSession::AskNick() {
    // Each refusal while the prompt is up would open another.
    if (nickPromptOpen_) return;
    nickPromptOpen_ = true;
    host_.PromptNick(nick(),
                     [this, alive = std::weak_ptr<char>(alive_)](std::optional<std::string> name) {
                         if (alive.expired()) return;
                         // Cleared on a cancelled prompt too; otherwise no later refusal could
                         // open it again.
                         nickPromptOpen_ = false;
                         if (name) SetNick(std::move(*name));
                     });
}

// The away state follows the server's replies, not the command sent. The early returns matter: a
// repeated away reply would otherwise store the away nick as the one to return to.
void CIrcSession::OnAwayReply(bool nowAway) {
    if (nowAway) {
        if (away_) return;
        away_ = true;
        nickBeforeAway_ = nick();
        if (!settings_.UserInfo.NickAway.empty()) SetNick(settings_.UserInfo.NickAway);
    } else {
        if (!away_) return;
        away_ = false;
        SetNick(nickBeforeAway_);
    }
}

// ---- small commands -------------------------------------------------------

void CIrcSession::Join(std::string_view channel, std::string_view key) {
    if (channel.empty()) return;
    if (joinBatch_) {
        joinBatch_->push_back({std::string(channel), std::string(key)});
        return;
    }
    // A name that is not plain ASCII reaches its channel only in the code
    // the others joined it in: the one chosen for it (or its server).
    sock_.SetLineCode(TargetWireCode(codes_, settings_.CurrentServer.Hostname, channel,
                                     settings_.Options.SendCode, features_.AnnouncesUtf8()));
    Send({"JOIN", channel, key});
}

namespace {

// The cast is needed where char is signed: bytes from 0x80 up would be negative there and pass as
// ASCII.
bool IsPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// Makes a lookup key from a Shift-JIS name. In the character 0x83 0x41 the second byte equals "A";
// lowering it would give 0x83 0x61, a different character, and two channels could fall together.
std::string FoldAscii(std::string_view name) {
    std::string key(name);
    for (size_t i = 0; i < key.size(); ++i) {
        const auto c = uint8_t(key[i]);
        if (c >= 0x80)
            ++i;  // a trail byte that looks like a letter stays
        else if (c >= 'A' && c <= 'Z')
            key[i] = char(c - 'A' + 'a');
    }
    return key;
}

// The most bytes a name takes on the wire: JIS may open and close a run
// around every double-byte character, UTF-8 takes three bytes for one.
size_t WireBound(std::string_view name) {
    // A lone double-byte character costs 3 + 2 + 3 = 8 bytes in JIS, four for each of its own two.
    // "#" with two such characters is 5 bytes here and bounded at 26, while JIS needs 11 and UTF-8
    // 7.
    return IsPlainAscii(name) ? name.size() : name.size() * 4 + 6;
}

}  // namespace

std::vector<JoinLine> PackJoins(const std::vector<JoinTarget>& targets, size_t room,
                                size_t maxTargets) {
    std::vector<JoinTarget> unique;
    std::map<std::string, size_t> seen;
    for (const JoinTarget& t : targets) {
        if (t.channel.empty()) continue;
        // The map holds each name's index in unique. "#Foo" without a key followed by "#foo" with
        // key "k" gives one "#Foo" with "k"; if both have keys, the first one stays.
        const auto [it, added] = seen.try_emplace(FoldAscii(t.channel), unique.size());
        if (added)
            unique.push_back(t);
        else if (unique[it->second].key.empty())
            unique[it->second].key = t.key;
    }
    // JOIN matches keys to channels by position, so those with keys must lead: with a key only on
    // #b, the channels #a,#b,#c go out as "#b,#a,#c" with that single key. The order within each
    // group is kept.
    std::stable_partition(unique.begin(), unique.end(),
                          [](const JoinTarget& t) { return !t.key.empty(); });
    std::vector<JoinLine> lines;
    size_t channelsLength = 0, keysLength = 0;  // the channels counted at their bound
    size_t inLine = 0;
    for (const JoinTarget& t : unique) {
        const size_t channels = channelsLength + (channelsLength ? 1 : 0) + WireBound(t.channel);
        const size_t keys = keysLength + (t.key.empty() ? 0 : (keysLength ? 1 : 0) + t.key.size());
        // The extra 1 is the space before the keys: channels of 111 bytes with keys of 5 need 117.
        // A target too long for the room still gets a line, and a maxTargets of 0 means no limit.
        if (lines.empty() || channels + (keys ? 1 + keys : 0) > room ||
            (maxTargets && inLine >= maxTargets)) {
            lines.push_back({});
            channelsLength = keysLength = inLine = 0;
        }
        ++inLine;
        JoinLine& line = lines.back();
        if (!line.channels.empty()) line.channels += ',';
        line.channels += t.channel;
        // Counted afresh instead of reusing the sum above, which includes a comma that is not
        // there when a new line has just been started.
        channelsLength += (channelsLength ? 1 : 0) + WireBound(t.channel);
        if (!t.key.empty()) {
            if (!line.keys.empty()) line.keys += ',';
            line.keys += t.key;
            keysLength += (keysLength ? 1 : 0) + t.key.size();
        }
    }
    return lines;
}

// The channels that are not plain ASCII go in lines of their code's own.
void CIrcSession::SendJoins(const std::vector<JoinTarget>& targets) {
    const std::string& server = settings_.CurrentServer.Hostname;
    std::map<WireCode, std::vector<JoinTarget>> byCode;
    for (const JoinTarget& t : targets)
        byCode[IsPlainAscii(t.channel)
                   ? WireCode::kJis
                   : TargetWireCode(codes_, server, t.channel, settings_.Options.SendCode,
                                    features_.AnnouncesUtf8())]
            .push_back(t);
    // "JOIN " takes 5 of the 510 bytes, which leaves 505 for channels and keys. The code is set
    // inside the loop because it holds for one line only.
    for (const auto& [code, group] : byCode)
        for (const JoinLine& line : PackJoins(group, CServerSock::kMaxLine - 5,
                                              size_t(std::max(features_.TargetLimit("JOIN"), 0)))) {
            sock_.SetLineCode(code);
            Send({"JOIN", line.channels, line.keys});
        }
}

void CIrcSession::OpenTalk(const std::string& nick) {
    if (nick.empty()) return;
    host_.OpenTalk(nick);
}

// An empty text sends a bare AWAY, which ends the away state, and keeps the stored message. away_
// itself changes only in OnAwayReply.
void CIrcSession::SetAway(std::string_view text) {
    sock_.SetLineCode(
        ServerWideCode(codes_, settings_.CurrentServer.Hostname, settings_.Options.SendCode,
                       features_.AnnouncesUtf8()));
    sock_.AddWord("AWAY");
    if (!text.empty()) {
        awayMessage_ = std::string(text);
        sock_.AddTrailing(text);
    }
    sock_.SendLine();
}

void CIrcSession::SendAction(std::string_view target, std::string_view text) {
    if (target.empty()) return;
    std::string line = "PRIVMSG ";
    line.append(target);
    line.append(" :\1ACTION ");
    line.append(text);
    line += '\1';
    // The finished line is passed as one word that already holds its own " :", so the spaces in
    // the text stay inside the trailing parameter.
    Send({line});
}

void CIrcSession::Invite(std::string_view nick, std::string_view channel) {
    Send({"INVITE", nick, channel});
}

void CIrcSession::Whois(std::string_view nick) {
    // Asked twice, the nick's own server answers, which also knows the idle time.
    if (settings_.Options.WhoisDetail != 0)
        Send({"WHOIS", nick, nick});
    else
        Send({"WHOIS", nick});
}

void CIrcSession::PollIson() {
    if (!registered_) return;
    std::string batch;
    for (const std::string& watched : host_.WatchedNicks()) {
        // A full batch is sent before the next nick is added. An empty batch is never sent, so a
        // nick longer than the limit still goes out, alone.
        if (!batch.empty() && batch.size() + watched.size() > kIsonBatchLength) {
            SendInBackground({"ISON", batch});
            batch.clear();
        }
        batch += watched;
        batch += ' ';
    }
    if (!batch.empty()) SendInBackground({"ISON", batch});
    host_.ExpireWatchedNicks();
}

void CIrcSession::SendUserModes() {
    if (!sock_.IsConnected()) return;
    // Only modes the user chose go out: a server that makes its users
    // invisible (+i) keeps them so otherwise. Once chosen, both flags go.
    const std::string text = UserModeLine(settings_.UserInfo.UserMode);
    if (!text.empty()) Send({"Mode", nick(), text});
}
