// The frames' view of the session (the own nick, the server, the state of
// the connection) and the maker of new channel and talk frames, each with
// its window from the desktop.
#pragma once

#include <memory>
#include <string_view>

#include "frames/chan_services.h"
#include "frames/frame_registry.h"
#include "frames/frame_services.h"
#include "frames/session_info.h"
#include "net/dns_lookup.h"
#include "net/ident.h"

struct AppSettings;
struct ChannelServices;
struct FrameEnv;
class CIrcSession;
class CServerSock;
class DesktopPort;
class Resolver;
class UserActions;

class ConnectionFacts final : public SessionInfo {
  public:
    // The session is made after the facts and read only once it is.
    ConnectionFacts(const AppSettings& settings, const CServerSock& sock,
                    const CIrcSession& session)
        : settings_(settings), sock_(sock), session_(session) {}

    std::string_view nick() const override;
    std::string_view serverHost() const override;
    int serverPort() const override;
    bool connected() const override;
    bool connecting() const override;
    bool registered() const override;
    const ServerFeatures& features() const override;

  private:
    const AppSettings& settings_;
    const CServerSock& sock_;
    const CIrcSession& session_;
};

// What the ident responder answers for: only the connection to the IRC
// server, with the login name of the settings.
class ServerIdentity final : public IdentSubject {
  public:
    ServerIdentity(const AppSettings& settings, const CServerSock& sock)
        : settings_(settings), sock_(sock) {}
    bool ServerPorts(uint16_t& local, uint16_t& remote) const override;
    std::string LoginName() const override;

  private:
    const AppSettings& settings_;
    const CServerSock& sock_;
};

// The frames' rejoins go through the session, which knows the channels'
// keys and its own state.
class SessionJoins final : public ChannelJoins {
  public:
    explicit SessionJoins(CIrcSession& session) : session_(session) {}
    void Join(CFrame& frame, std::string_view channel, std::string_view key) override;

  private:
    CIrcSession& session_;
};

// The nick list's queries go out through the session and the CTCP code.
class SessionMemberQueries final : public MemberQueries {
  public:
    SessionMemberQueries(CIrcSession& session, UserActions& actions)
        : session_(session), actions_(actions) {}
    void Whois(std::string_view nick) override;
    void CtcpQuery(std::string_view nick, std::string_view query) override;
    void RememberClosedChannel(std::string_view channel) override;

  private:
    CIrcSession& session_;
    UserActions& actions_;
};

// Members' host lookups on the resolver; each frame waits for one at most.
class ResolverHostLookups final : public MemberHostLookups {
  public:
    explicit ResolverHostLookups(Resolver& resolver) : lookups_(resolver) {}
    void Start(CFrame& frame, std::string_view nick, std::string_view address) override;
    void Cancel(CFrame& frame) override;

  private:
    DnsLookups lookups_;
};

class ProgramFrameFactory final : public FrameFactory {
  public:
    ProgramFrameFactory(FrameEnv& env, ChannelServices& channels, DesktopPort& port)
        : env_(env), channels_(channels), port_(port) {}

    std::unique_ptr<CFrame> CreateChannelFrame(std::string_view channel) override;
    std::unique_ptr<CFrame> CreateTalkFrame(std::string_view nick) override;

  private:
    FrameEnv& env_;
    ChannelServices& channels_;
    DesktopPort& port_;
};
