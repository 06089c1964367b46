// Routes every server line that is not a numeric reply: messages to their
// conversation window (a talk window opened when a stranger writes),
// channel events to the channel's frame, nick changes and quits to every
// window that knows the nick, PING answered at once, the rest shown raw in
// the main window. The per-host flood guard, the sound events and the
// ignore list are applied here.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/irc_msg.h"
#include "irc/ctcp.h"
#include "irc/dispatch_services.h"
#include "irc/flood_guard.h"

struct AppSettings;
class CFrame;
class CServerSock;
class Clock;
class FrameRegistry;

// The nicks an automatic WHOIS has been sent for, byte for byte.
using WhoisedNicks = std::set<std::string, std::less<>>;

// One channel and nothing else, as an invitation may name it for joining
// at once: it begins with "#", "&", "+" or "!", holds no comma, space,
// Ctrl-G, NUL, CR or LF, and is not "0" (JOIN 0 leaves every channel).
bool IsSingleChannelName(std::string_view name);

class MessageDispatcher : public IrcMsgHandler {
  public:
    // Talk windows that others' messages may have open at once. Twenty is
    // more private conversations than anyone follows, and far below what
    // makes the desktop slow; past it, new senders' lines are shown in
    // the main window with their nick (and the user can open a talk).
    static constexpr size_t kMaxTalksOpenedByOthers = 20;

    // Without services.session the nick of the settings is used, and JOIN
    // and WHOIS go through the line builder.
    // settings: the options in force (and the nick, without a session).
    MessageDispatcher(CServerSock& sock, Clock& clock, FrameRegistry& frames, AppSettings& settings,
                      DispatchServices services);
    MessageDispatcher(const MessageDispatcher&) = delete;
    MessageDispatcher& operator=(const MessageDispatcher&) = delete;

    // IrcMsgHandler
    void OnNumeric(int code, const CIrcMsg& msg) override;
    void DispatchServerMessage(const CIrcMsg& msg) override;

    void OnPrivmsg(const CIrcMsg& msg);
    void OnNotice(const CIrcMsg& msg);
    void OnInvite(const CIrcMsg& msg, std::string_view channel);
    // The window of a message to target, with its sound: the talk window of
    // the sender for a private message (opened when Options\Event
    // PrivMsgPopup says so), the target's frame otherwise, the main frame
    // when there is none. Null when the flood guard has taken the message
    // (its lines are shown already) or there is no main frame.
    CFrame* FrameForMessage(const CIrcMsg& msg, std::string_view target);

    CtcpHandler& ctcp() { return ctcp_; }
    const FloodTable& floodTable() const { return guard_.table(); }
    const WhoisedNicks& whoisedNicks() const { return whoised_; }
    // At exit.
    void ClearWhoisedNicks() { whoised_.clear(); }

  private:
    // One message may pass several guarded steps (a NOTICE to the user that
    // opens a talk window, a private ACTION); it is counted once. The
    // verdict is kept from the first step until the outermost handler
    // returns.
    class MessageScope {
      public:
        explicit MessageScope(MessageDispatcher& d);
        ~MessageScope();
        MessageScope(const MessageScope&) = delete;
        MessageScope& operator=(const MessageScope&) = delete;

      private:
        MessageDispatcher& d_;
    };

    // true: handle the message. false: the guard has shown it raw.
    bool PassesGuard(const CIrcMsg& msg);
    bool Play(int event);
    bool IsOwn(std::string_view nick) const;
    bool IsIgnored(const CIrcMsg& msg) const;
    void ShowRaw();
    CFrame* MainFrame() const;
    CFrame* NewFrame(bool channel, std::string_view name);
    // Whether another window may open for a stranger's message; says once
    // per burst in the main window when not.
    bool MayOpenTalkForOthers();
    void OpenInvitation(const CIrcMsg& msg, std::string_view channel);

    void OnJoin(const CIrcMsg& msg);
    void OnPart(const CIrcMsg& msg);
    void OnQuit(const CIrcMsg& msg);
    void OnMode(const CIrcMsg& msg);
    void OnTopic(const CIrcMsg& msg);
    void OnKick(const CIrcMsg& msg);
    void OnNick(const CIrcMsg& msg);
    void NoteOwnMask(int code, const CIrcMsg& msg);
    void OnInviteMessage(const CIrcMsg& msg);

    CServerSock& sock_;
    FrameRegistry& frames_;
    AppSettings& settings_;
    DispatchServices services_;
    std::unique_ptr<DispatchSession> fallbackSession_;
    FloodGuard guard_;
    CtcpHandler ctcp_;
    WhoisedNicks whoised_;
    int depth_ = 0;
    bool toldTalkLimit_ = false;
    std::optional<bool> verdict_;  // of the message being handled
};
