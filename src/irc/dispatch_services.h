// What the server message dispatcher and the CTCP handling reach outside
// the frames: the session, sounds, the ignore list, plug-ins, the invitation
// prompt and DCC offers. Each is as small as the dispatcher needs; the sounds
// default to silent, and a piece that is missing (a null pointer) behaves as
// the program does without it: nobody ignored, no plug-ins, a prompt that cannot be shown
// (cancelled), DCC offers dropped.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include "core/server_features.h"

#include "core/event_sounds.h"
#include "core/irc_msg.h"
#include "core/sound_event_no.h"
#include "notify/ignore_query.h"
#include "plugins/message_plugins.h"

// The part of the session the dispatcher uses.
class DispatchSession {
  public:
    virtual ~DispatchSession() = default;
    virtual std::string_view nick() const = 0;
    // What the server announced of itself on this connection.
    virtual const ServerFeatures& features() const = 0;
    // The server confirmed a change of the own nick.
    virtual void SetCurrentNick(std::string nick) = 0;
    // JOIN without a key.
    virtual void Join(std::string_view channel) = 0;
    virtual void Whois(std::string_view nick) = 0;
};

// Adapts any session offering these operations (CIrcSession does).
template <typename Session>
class DispatchSessionOf : public DispatchSession {
  public:
    explicit DispatchSessionOf(Session& session) : session_(session) {}
    std::string_view nick() const override { return session_.nick(); }
    const ServerFeatures& features() const override { return session_.features(); }
    void SetCurrentNick(std::string nick) override { session_.SetCurrentNick(std::move(nick)); }
    void Join(std::string_view channel) override { session_.Join(channel); }
    void Whois(std::string_view nick) override { session_.Whois(nick); }

  private:
    Session& session_;
};

// The modeless "Join Channel" prompt of an invitation. It joins by itself
// when the user says so.
class InvitationPrompt {
  public:
    virtual ~InvitationPrompt() = default;
    // false: the prompt could not be shown, which counts as cancelled.
    virtual bool Open(std::string_view inviter, std::string_view channel) = 0;
};

// DCC CHAT and SEND offers, text being what followed the word DCC.
class DccOffers {
  public:
    virtual ~DccOffers() = default;
    virtual void OnDccOffer(const CIrcMsg& msg, std::string_view text) = 0;
};

// The local time for CTCP TIME replies. Empty: the system's local time.
using LocalTimeSource = std::function<std::tm()>;
std::tm SystemLocalTime();

struct DispatchServices {
    DispatchSession* session = nullptr;
    EventSounds* sounds = &EventSounds::Silent();
    IgnoreList* ignore = nullptr;
    MessagePlugins* plugins = nullptr;
    InvitationPrompt* invitation = nullptr;
    DccOffers* dcc = nullptr;
    // Numeric replies. Null: each is shown raw in the main frame.
    IrcMsgHandler* numerics = nullptr;
    LocalTimeSource localTime;
};
