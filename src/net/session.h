// The one IRC session: the current nick, when to connect and to come back,
// what to send at registration and once it is complete, how to leave (QUIT
// with a time-out), and how the away state and the nick go together. It
// turns the server socket's events into what the user sees, and offers the
// small outgoing commands the windows, dialogs and message handlers use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/server_features.h"
#include "core/sound_event_no.h"
#include "net/cap_negotiation.h"
#include "net/server_sock.h"
#include "net/session_host.h"
#include "platform/timers.h"
#include "settings/app_settings.h"

class SendCodes;

// A channel to join, with its key (empty: none).
struct JoinTarget {
    std::string channel;
    std::string key;
};
// One JOIN line's two words: channels by commas, and the keys of the first
// of them in the same order (empty: none).
struct JoinLine {
    std::string channels;
    std::string keys;
};
// The channels in as few JOIN lines as fit room bytes each after "JOIN ":
// those with a key first (a key belongs to the channel in its place), a
// name named twice (ASCII case folded) once. A name that is not plain ASCII
// is counted at the most its wire form can take. maxTargets: at most that
// many channels a line (the server's TARGMAX for JOIN); 0: no limit.
std::vector<JoinLine> PackJoins(const std::vector<JoinTarget>& targets, size_t room,
                                size_t maxTargets = 0);

class CIrcSession : public ServerSockEvents {
  public:
    static constexpr int kQuitTimer = 5;
    static constexpr uint32_t kQuitTimeout = 3000;
    static constexpr int kNickRetryLimit = 30;
    // Automatic attempts in a row: the one that reaches this count gives up.
    static constexpr int kReconnectLimit = 10;
    static constexpr uint32_t kMaxReconnectDelay = 60000;
    static constexpr size_t kIsonBatchLength = 80;
    // A link that carried nothing this long is asked with a PING of our own.
    // Servers PING an idle client every 90 to 180 s, so a healthy link is
    // never silent for three minutes; a dead one is found within four.
    static constexpr uint32_t kSilenceMs = 180000;
    // How long that PING may wait for anything at all: a lagged server under
    // load still answers within a minute, a dead link never does.
    static constexpr uint32_t kProbeWaitMs = 60000;
    // From connect to the end of registration. A server may spend up to
    // about 30 s each on its ident and DNS checks, and thirty refused nicks
    // take another 30 s at the paced rate; two minutes covers all of that.
    static constexpr uint32_t kRegistrationMs = 120000;

    // The session takes the socket's events for as long as it lives. The
    // current nick is settings.currentNick. codes: the stored sending codes
    // (null: none, the default holds); it outlives the session. features:
    // where reply 005 goes, reset at each connect; null: the session keeps
    // its own.
    CIrcSession(CServerSock& sock, Timers& timers, AppSettings& settings, SettingsStore& store,
                SessionHost& host, const SendCodes* codes, ServerFeatures* features = nullptr);
    ~CIrcSession() override;
    CIrcSession(const CIrcSession&) = delete;
    CIrcSession& operator=(const CIrcSession&) = delete;

    // ---- state
    const std::string& nick() const { return settings_.currentNick; }
    // The nick the server has confirmed (its echo of NICK), or the one set
    // at start-up.
    void SetCurrentNick(std::string name) { settings_.currentNick = std::move(name); }
    bool registered() const { return registered_; }
    // What this connection's server announced (reply 005); the defaults
    // from each connect on.
    const ServerFeatures& features() const { return features_; }
    ServerFeatures& features() { return features_; }
    bool away() const { return away_; }
    const std::string& awayMessage() const { return awayMessage_; }
    const std::string& nickBeforeAway() const { return nickBeforeAway_; }
    bool reconnectPending() const { return reconnectPending_; }
    bool userQuit() const { return userQuit_; }
    const std::string& lastClosedChannel() const { return lastClosedChannel_; }
    void SetLastClosedChannel(std::string name) { lastClosedChannel_ = std::move(name); }
    // A channel to join once the next registration completes (the one an
    // irc://host/channel address names); joined once, its window then
    // rejoins it like any other.
    void SetStartChannel(std::string name) { startChannel_ = std::move(name); }
    bool awaitingSelfWhois() const { return awaitingSelfWhois_; }
    void SetAwaitingSelfWhois(bool on) { awaitingSelfWhois_ = on; }
    int reconnectCount() const { return reconnectCount_; }
    int nickRetryCount() const { return nickRetryCount_; }
    bool quitTimerRunning() const { return timerSet_.IsRunning(kQuitTimer); }
    // An automatic connect attempt is waiting for its time.
    bool reconnectWaiting() const { return reconnectWaiting_; }
    // Set by the main window's close while connected: the end of the
    // connection then closes the window instead of reconnecting.
    bool appClosing() const { return appClosing_; }
    void SetAppClosing(bool on) { appClosing_ = on; }

    // The capabilities the server enabled on this connection, and whether
    // SASL logged in; the negotiation also stands in front of the handler of
    // server lines (SetNext).
    const CapNegotiation& caps() const { return caps_; }
    CapNegotiation& caps() { return caps_; }

    // ---- enabling rules of the menu commands
    bool CanConnect() const;
    // Also while an automatic attempt waits: Disconnect is how it is called off.
    bool CanDisconnect() const;
    bool CanList() const { return sock_.IsConnected(); }
    bool CanJoin() const { return sock_.IsConnected(); }
    bool CanTalk() const { return sock_.IsConnected(); }

    // ---- menu commands
    void ConnectCommand();
    void DisconnectCommand();
    void ListCommand();

    // No text: the quit message of the settings. True when QUIT was sent; the
    // connection then ends when the server closes it, or after kQuitTimeout.
    bool Quit(std::optional<std::string_view> text, bool reconnectAfter);
    void ReconnectNow(std::string_view text);
    void ChangeServer(const std::string& host, int32_t port, const std::string& password);

    // ServerSockEvents
    void OnSocketEvent(int code, const std::string& text) override;
    // The reverse lookup of the own address: the name is sent in USER and
    // FINGER from now on, in place of "localhost".
    void OnLocalHostName(const std::string& name) override;

    void SendRegistration();
    // Reply 001: with the automatic DCC address, a WHOIS of the own nick.
    void OnWelcome();
    // The end of the message of the day (replies 376, 422).
    void OnRegistered();
    void EndRegistration();

    void SetNick(std::string name);
    // A nick refused during registration (replies 433, 437).
    void TryNextNick();
    void AskNick();
    // Replies 306 (true) and 305 (false).
    void OnAwayReply(bool nowAway);

    // During the joins at the end of registration the channels are collected
    // and go out together, in as few lines as fit.
    void Join(std::string_view channel, std::string_view key = {});
    void OpenTalk(const std::string& nick);
    void SetAway(std::string_view text);
    void SendAction(std::string_view target, std::string_view text);
    void Invite(std::string_view nick, std::string_view channel);
    void Whois(std::string_view nick);
    // A tick of the nick watch.
    void PollIson();
    void SendUserModes();
    void OnQuitTimeout();

  private:
    CapNegotiation::Host CapHost();
    void AskAboutCertificate();
    static constexpr int kReconnectTimer = 7;
    static constexpr int kLinkTimer = 8;
    static constexpr int kRegistrationTimer = 9;

    // The silent-link check, due again after delayMs.
    void WatchLink(uint32_t delayMs);
    void CheckLink();
    // Ends a connection that has stopped working; the reconnect rule decides
    // what comes next.
    void DropConnection(const std::string& why);

    bool HasServer() const;
    void ReconnectRule(bool lostRegisteredSession);
    uint32_t ReconnectDelay(bool lostRegisteredSession) const;
    void ScheduleReconnect(uint32_t delayMs);
    void CancelReconnect();
    // The posted Connect command: it runs only if Connect is then enabled
    // and no Disconnect came in between.
    void PostConnect();
    void Send(std::initializer_list<std::string_view> words);
    void SendInBackground(std::initializer_list<std::string_view> words);
    void SendJoins(const std::vector<JoinTarget>& targets);

    CServerSock& sock_;
    CapNegotiation caps_;
    // The end of registration came while the user was asked whether to go
    // on without SASL.
    bool registrationHeld_ = false;
    Timers& timers_;
    AppSettings& settings_;
    SettingsStore& store_;
    const SendCodes* codes_;
    SessionHost& host_;
    TimerSet timerSet_;
    // Lets posted tasks tell that the session is gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>();

    ServerFeatures ownFeatures_;
    ServerFeatures& features_;
    bool registered_ = false;
    bool away_ = false;
    std::string awayMessage_;
    std::string startChannel_;
    // While the registration's joins are collected (else none).
    std::optional<std::vector<JoinTarget>> joinBatch_;
    bool nickPromptOpen_ = false;
    std::string nickBeforeAway_;
    bool reconnectPending_ = false;
    bool userQuit_ = false;
    std::string lastClosedChannel_;
    bool awaitingSelfWhois_ = false;
    int reconnectCount_ = 0;
    // The last socket error text, and the certificate the last TLS
    // handshake refused (its fingerprint).
    std::string lastError_;
    std::string refusedCertificate_;
    std::string refusedReason_;
    bool certificateRefused_ = false;
    int nickRetryCount_ = 0;
    bool appClosing_ = false;

    // The connection now ending had completed registration.
    bool connectionRegistered_ = false;
    bool reconnectWaiting_ = false;
    bool probeSent_ = false;
    // Changed by every cancel: a posted Connect of an older value is void.
    uint64_t connectSerial_ = 0;
};
