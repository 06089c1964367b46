// What the user's commands do beside sending a line: open a web address,
// view or toggle a frame's log, send a CTCP query, learn the address DCC
// offers announce, list the kept channels for the join prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct AppSettings;
struct FrameEnv;
class CFrame;
class ChannelStore;
class CtcpHandler;
class FramePrompts;
class FrameRegistry;
class Resolver;
class SettingsStore;
class Shell;

class UserActions {
  public:
    // shell null: no address or log viewer opens (and the user is told);
    // resolver null: host names cannot be looked up; channels null: no
    // kept channels.
    UserActions(AppSettings& settings, SettingsStore& store, FrameRegistry& frames,
                const FrameEnv& frameEnv, FramePrompts& questions, CtcpHandler& ctcp, Shell* shell,
                Resolver* resolver, const ChannelStore* channels);
    ~UserActions();
    UserActions(const UserActions&) = delete;
    UserActions& operator=(const UserActions&) = delete;

    // The channels of channels.txt, for the join prompt.
    std::vector<std::string> RememberedChannels() const;
    // What the /ping, /time, ... commands send: a CTCP query to nick.
    void CtcpQuery(std::string_view nick, std::string_view query);
    // A web address from the view or the help menu: http, https and ftp
    // open at once; any other scheme only after the user said yes to the
    // question that names it.
    void OpenWebAddress(CFrame& frame, std::string_view address);
    // The frame's open log with the desktop's viewer for it.
    void ViewLog(CFrame& frame);
    // The Log command: closes an open log, or opens one even when the
    // kind's logging option is off.
    void ToggleLog(CFrame& frame);
    // The address DCC offers announce, from a host name or a dotted
    // address (the WHOIS of oneself): kept as Options\DCC FakeAddr.
    void SetLocalHost(std::string_view host);
    // Drops the lookup SetLocalHost started, if it still runs.
    void CancelLocalHostLookup();

  private:
    void PrintMain(int kind, std::string_view text);
    void LearnLocalAddress(uint32_t address);

    AppSettings& settings_;
    SettingsStore& store_;
    FrameRegistry& frames_;
    const FrameEnv& frameEnv_;
    FramePrompts& questions_;
    CtcpHandler& ctcp_;
    Shell* shell_;
    Resolver* resolver_;
    const ChannelStore* channels_;
    // The lookup of SetLocalHost still running; 0: none.
    uint64_t localHostLookup_ = 0;
};
