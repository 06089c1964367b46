// Other people's IRC servers, a bouncer and services, each a private one on
// a free loopback port, run from Debian's packages as scripts/fetch-servers.sh
// unpacked them (they are not installed: they conflict with one another and
// with ngircd). One that is missing or does not come up says why in error().
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "server_process.h"

// Where scripts/fetch-servers.sh unpacked the packages: $SELTR_SERVERS_DIR,
// else the checkout's build/servers.
std::string ServersDir();

// InspIRCd 3 with the IRCv3 capabilities, SASL, and the ranks ~ & @ % +
// (the channel's operators may give all of them). withServicesLink: it also
// listens for services on linkPort(). tlsCertDir (as scripts/test-certs.sh
// made it): it also takes clients over TLS on tlsPort(), as "localhost".
class InspircdServer : public ServerProcess {
  public:
    explicit InspircdServer(bool withServicesLink = false, const std::string& tlsCertDir = {});
    uint16_t linkPort() const { return linkPort_; }
    uint16_t tlsPort() const { return tlsPort_; }
    static constexpr const char* kName = "insp.test";
    static constexpr const char* kServicesName = "services.test";
    static constexpr const char* kLinkPassword = "linkpw";

  private:
    uint16_t linkPort_ = 0;
    uint16_t tlsPort_ = 0;
};

// Atheme linked to an InspIRCd started withServicesLink, with NickServ and
// SaslServ (PLAIN), and one account registered through NickServ.
class AthemeServices : public ServerProcess {
  public:
    AthemeServices(const InspircdServer& uplink, std::string account, std::string password);
    const std::string& account() const { return account_; }
    const std::string& password() const { return password_; }

  private:
    bool WaitForLink(int timeoutMs);
    bool RegisterAccount(uint16_t ircPort);
    std::string account_, password_;
};

// Answers every host lookup sent to it with "no such name", on port 53 of
// a loopback address of its own (127.x.y.z), from a thread of the test.
// Binding port 53 needs root: where it cannot, error() says so.
class LoopbackDns {
  public:
    LoopbackDns();
    ~LoopbackDns();
    LoopbackDns(const LoopbackDns&) = delete;
    LoopbackDns& operator=(const LoopbackDns&) = delete;
    bool running() const { return fd_ >= 0; }
    const std::string& address() const { return address_; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::string address_, error_;
    std::thread thread_;
};

// ircd-hybrid 8: ranks @ % +, the trailing parameter never after a colon.
// Like ircd-irc2 it waits for each client's host lookup.
class HybridServer : public ServerProcess {
  public:
    HybridServer();

  private:
    LoopbackDns dns_;
};

// ircd-irc2 2.11 (the IRCnet family): no CAP, nicks of at most 15, @ and +.
// It holds each client until its host lookup is answered (half a minute
// when nothing answers), so it gets a LoopbackDns of its own.
class Irc2Server : public ServerProcess {
  public:
    Irc2Server();

  private:
    LoopbackDns dns_;
};

// ZNC 1.8 with user "seltr", network "up" on 127.0.0.1:upstreamPort joined
// to channel, and a buffer that plays back to each client that attaches.
// A client logs in with PASS loginPassword().
class ZncBouncer : public ServerProcess {
  public:
    ZncBouncer(uint16_t upstreamPort, const std::string& channel);
    static std::string loginPassword() { return "seltr/up:" + std::string(kPassword); }
    static constexpr const char* kNick = "seltr";

  private:
    static constexpr const char* kPassword = "zncpw";
};

class RawClient;

// peer (registered on the server behind the bouncer) joins channel and,
// once the bouncer is in it and keeps its lines, says text there while no
// client is attached to the bouncer. False when that could not be seen.
bool SayWhileNobodyIsAttached(RawClient& peer, const std::string& channel, const std::string& text);
