// What the numeric replies and the slash commands reach outside the frames:
// the session, the WHOIS windows, the nick watch, the channel list window,
// the notice box and DCC. Each piece has a default that behaves as if it
// were not there, so that a missing one never loses a reply: a WHOIS reply no window takes is shown
// as a line, a notice box that cannot be shown counts as closed, a channel listing without its
// window is written into the main frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/server_features.h"

class CFrame;
class ServerList;

// The part of the server session the handlers use.
class SessionControl {
  public:
    virtual ~SessionControl() = default;

    virtual std::string_view nick() const = 0;
    virtual bool registered() const = 0;
    // The connection's server features, which reply 005 fills in.
    virtual ServerFeatures& features() = 0;
    virtual bool awaitingSelfWhois() const = 0;
    virtual void SetAwaitingSelfWhois(bool on) = 0;

    // Reply 001: the WHOIS of the own nick when the DCC address is learned
    // from it.
    virtual void OnWelcome() = 0;
    // The end of the message of the day; a no-op once registered.
    virtual void OnRegistered() = 0;
    virtual void TryNextNick() = 0;
    virtual void AskNick() = 0;
    virtual void OnAwayReply(bool nowAway) = 0;
    virtual void ChangeServer(const std::string& host, int32_t port,
                              const std::string& password) = 0;

    // Empty text: leave the away state.
    virtual void SetAway(std::string_view text) = 0;
    // No text: the configured quit message. The user's quit: no reconnect.
    virtual void Quit(std::optional<std::string_view> text) = 0;
};

// SessionControl on top of the program's CIrcSession (or anything with its
// operations).
template <typename Session>
class SessionControlFor final : public SessionControl {
  public:
    explicit SessionControlFor(Session& session) : session_(session) {}

    std::string_view nick() const override { return session_.nick(); }
    bool registered() const override { return session_.registered(); }
    ServerFeatures& features() override { return session_.features(); }
    bool awaitingSelfWhois() const override { return session_.awaitingSelfWhois(); }
    void SetAwaitingSelfWhois(bool on) override { session_.SetAwaitingSelfWhois(on); }
    void OnWelcome() override { session_.OnWelcome(); }
    void OnRegistered() override { session_.OnRegistered(); }
    void TryNextNick() override { session_.TryNextNick(); }
    void AskNick() override { session_.AskNick(); }
    void OnAwayReply(bool nowAway) override { session_.OnAwayReply(nowAway); }
    void ChangeServer(const std::string& host, int32_t port, const std::string& password) override {
        session_.ChangeServer(host, port, password);
    }
    void SetAway(std::string_view text) override { session_.SetAway(text); }
    void Quit(std::optional<std::string_view> text) override { session_.Quit(text, false); }

  private:
    Session& session_;
};

// The WHOIS windows' intake. Each tells whether a window took the reply;
// false: the reply is shown as a line. WhoisUser opens the nick's window
// when none is open.
class WhoisIntake {
  public:
    virtual ~WhoisIntake() = default;
    virtual bool WhoisUser(std::string_view, std::string_view, std::string_view, std::string_view) {
        return false;
    }
    virtual bool WhoisServer(std::string_view, std::string_view, std::string_view) { return false; }
    virtual bool WhoisAway(std::string_view, std::string_view) { return false; }
    virtual bool WhoisOperator(std::string_view, std::string_view) { return false; }
    virtual bool WhoisIdle(std::string_view, std::string_view, std::string_view) { return false; }
    virtual bool WhoisChannels(std::string_view, std::string_view) { return false; }
};

// The nick watch as reply 303 uses it.
class NickWatchIntake {
  public:
    virtual ~NickWatchIntake() = default;
    // True when the nick is to be reported: it has just come on-line, or it
    // is not watched at all.
    virtual bool MarkOnline(std::string_view) { return true; }
    // Reports it in the ISON window; false when there is none to show, and
    // the nick is then reported as a line.
    virtual bool ShowOnline(std::string_view) { return false; }
};

// The channel list window, opened at the end of a listing that went to the
// list file. It reads the file at path from its start; the file is closed
// once it returns.
class ChannelListWindow {
  public:
    virtual ~ChannelListWindow() = default;
    virtual void OpenChannelListWindow(const std::string& path) = 0;
};

// The modeless "Seltra" message box of a refused JOIN. Default: not shown
// (the reason is in the channel's view already).
class NoticeWindow {
  public:
    virtual ~NoticeWindow() = default;
    virtual void ShowNotice(std::string_view) {}
};

// The DCC offers the /chat and /send commands start. Default: nothing.
class DccCommands {
  public:
    virtual ~DccCommands() = default;
    // Opens the DCC chat frame for the nick and offers the chat.
    virtual void OfferChat(std::string_view) {}
    // An empty file: the user chooses one (a chooser that cannot be shown
    // counts as cancelled). Otherwise a file that can be read.
    virtual void OfferSend(std::string_view, std::string_view) {}
};

// Null members are missing pieces.
struct IrcServices {
    WhoisIntake* whois = nullptr;
    NickWatchIntake* nickWatch = nullptr;
    ChannelListWindow* channelList = nullptr;  // null: the listing goes to the main frame
    NoticeWindow* notice = nullptr;
    DccCommands* dcc = nullptr;
    ServerList* servers = nullptr;  // Options ServerCollection adds to it
    // Told of every command typed, with its frame; empty: nobody.
    std::function<void(const CFrame& frame)> commandTyped = nullptr;
};
