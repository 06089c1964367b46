// The least of a session, for the transport tests: connect and disconnect,
// register with PASS, NICK and USER, answer PING, and show every line and
// socket event as it came.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/irc_msg.h"
#include "core/line_kind.h"
#include "net/server_sock.h"

class RawSessionView {
  public:
    virtual ~RawSessionView() = default;
    // text is Shift-JIS.
    virtual void ShowLine(int kind, std::string_view text) = 0;
    virtual void SetStatus(std::string_view text) = 0;
    virtual void ConnectionChanged(bool connected) = 0;
};

class RawSession : public ServerSockEvents, public IrcMsgHandler {
  public:
    RawSession(CServerSock& sock, RawSessionView& view);
    ~RawSession() override;

    void SetServer(const std::string& host, uint16_t port, const std::string& password);
    // An empty nick leaves the registration to the user.
    void SetIdentity(const std::string& nick, const std::string& user, const std::string& realName);
    const std::string& host() const { return host_; }
    uint16_t port() const { return port_; }

    bool Connect();
    bool Busy() const { return sock_.IsConnectingOrConnected(); }
    void Disconnect();
    // A typed line goes out as it is.
    void SendRaw(std::string_view line);

    // ServerSockEvents
    void OnSocketEvent(int event, const std::string& text) override;
    // IrcMsgHandler
    void OnNumeric(int code, const CIrcMsg& msg) override;
    void DispatchServerMessage(const CIrcMsg& msg) override;

  private:
    void SendRegistration();

    CServerSock& sock_;
    RawSessionView& view_;
    std::string host_;
    uint16_t port_ = 6667;
    std::string password_;
    std::string nick_, user_, realName_;
};
