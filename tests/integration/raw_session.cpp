/*
 * Drives one server connection: it starts and ends it, registers once the socket reports it is
 * connected, and passes what happens on to the view. Calls only start things; results come back
 * from the socket through OnSocketEvent, OnNumeric and DispatchServerMessage. SetServer has to
 * come before Connect, and SetIdentity too if the session is to register by itself.
 */
#include "raw_session.h"

#include "irc/ping.h"

// The socket keeps pointing at this object and the session holds references, so both socket and
// view must outlive it.
RawSession::RawSession(CServerSock& sock, RawSessionView& view) : sock_(sock), view_(view) {
    sock_.SetEvents(this);
    sock_.SetMessageHandler(this);
}

RawSession::~RawSession() {
    sock_.SetEvents(nullptr);
    sock_.SetMessageHandler(nullptr);
}

void RawSession::SetServer(const std::string& host, uint16_t port, const std::string& password) {
    host_ = host;
    // Port 0 stands for the default, 6667.
    port_ = port ? port : 6667;
    password_ = password;
}

void RawSession::SetIdentity(const std::string& nick, const std::string& user,
                               const std::string& realName) {
    nick_ = nick;
    user_ = user.empty() ? nick : user;
    realName_ = realName.empty() ? nick : realName;
}

// False without a host or while a connection is under way. Otherwise the outcome arrives later as
// a socket event.
bool RawSession::Connect() {
    if (host_.empty() || sock_.IsConnectingOrConnected()) return false;
    view_.SetStatus("Connecting " + host_ + ":" + std::to_string(port_));
    return sock_.DoConnect(host_, port_);
}

void RawSession::Disconnect() {
    if (!sock_.IsConnectingOrConnected()) return;
    if (sock_.IsConnected()) {
        sock_.AddWord("QUIT");
        sock_.SendLine();
    }
    sock_.CloseConnection();
    // Reported by hand, so the view is told the same as when the server closes.
    OnSocketEvent(SocketEvent::kClosed, {});
}

void RawSession::SendRaw(std::string_view line) {
    // The whole line goes in as one word, which keeps its spaces and colons as typed.
    sock_.AddWord(line);
    sock_.SendLine();
}

void RawSession::SendRegistration() {
    // Without a nick nothing is sent, not even PASS. PASS has to precede NICK and USER.
    if (nick_.empty()) return;
    if (!password_.empty()) {
        sock_.AddWord("PASS");
        sock_.AddWord(password_);
        sock_.SendLine();
    }
    sock_.AddWord("NICK");
    sock_.AddWord(nick_);
    sock_.SendLine();
    sock_.AddWord("USER");
    sock_.AddWord(user_);
    sock_.AddWord("0");
    sock_.AddWord("*");
    sock_.AddTrailing(realName_);
    sock_.SendLine();
}

void RawSession::OnSocketEvent(int event, const std::string& text) {
    switch (event) {
        case SocketEvent::kConnected:
            view_.SetStatus("Connected.");
            view_.ConnectionChanged(true);
            SendRegistration();
            break;
        case SocketEvent::kClosed:
            sock_.CloseConnection();
            view_.SetStatus("Closed.");
            view_.ConnectionChanged(false);
            break;
        case SocketEvent::kTrying:
            view_.ShowLine(LineKind::kStatus, "Trying " + text);
            break;
        case SocketEvent::kErrorText:
            view_.ShowLine(LineKind::kError, text);
            break;
        case SocketEvent::kConnectFailed:
            view_.ShowLine(LineKind::kError, "Connection failed.");
            view_.ConnectionChanged(false);
            break;
        case SocketEvent::kNotResolved:
            view_.ShowLine(LineKind::kError, "Cannot resolve hostname.");
            view_.ConnectionChanged(false);
            break;
        default:
            view_.ShowLine(LineKind::kStatus, "Sock Notice " + std::to_string(event));
            break;
    }
}

void RawSession::OnNumeric(int, const CIrcMsg&) {
    view_.ShowLine(LineKind::kMessage, sock_.currentLine());
}

void RawSession::DispatchServerMessage(const CIrcMsg& msg) {
    // Command words compare in upper case.
    std::string command = msg.command;
    // Works on a copy and on ASCII letters only, whatever the locale: "ping" becomes "PING".
    for (char& c : command)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (command == "PING") AnswerPing(sock_, msg);
    view_.ShowLine(LineKind::kMessage, sock_.currentLine());
}
