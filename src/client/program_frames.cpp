/*
 * Answers questions from frames and the ident responder by reading the live settings, socket and
 * session at each call, so no answer is cached here. Requests the other way, such as joins, WHOIS
 * and CTCP queries and host lookups, are handed to the session, the CTCP actions or the resolver.
 * New channel and talk frames are built in two steps, first the frame and then its window from the
 * desktop port.
 */
#include "client/program_frames.h"

#include "client/desktop_port.h"
#include "client/user_actions.h"
#include "frames/frame_chan.h"
#include "frames/frame_talk.h"
#include "net/server_sock.h"
#include "net/session.h"
#include "settings/app_settings.h"

std::string_view ConnectionFacts::nick() const {
    // The view points into the settings and does not outlive a change of the nick there.
    return settings_.currentNick;
}

std::string_view ConnectionFacts::serverHost() const {
    return settings_.CurrentServer.Hostname;
}

int ConnectionFacts::serverPort() const {
    return settings_.CurrentServer.Port;
}

bool ConnectionFacts::connected() const {
    return sock_.IsConnected();
}

bool ConnectionFacts::connecting() const {
    // Tests one bit of the state, so other bits set beside it do not matter.
    return (sock_.connState() & CServerSock::kConnecting) != 0;
}

bool ConnectionFacts::registered() const {
    return session_.registered();
}

const ServerFeatures& ConnectionFacts::features() const {
    return session_.features();
}

bool ServerIdentity::ServerPorts(uint16_t& local, uint16_t& remote) const {
    if (!sock_.IsConnected()) return false;
    local = sock_.localAddress().port;
    remote = sock_.serverAddress().port;
    // A port of 0 counts as unknown: the result is false although both outputs have been written.
    // When not connected they stay untouched.
    return local != 0 && remote != 0;
}

std::string ServerIdentity::LoginName() const {
    return settings_.UserInfo.LoginName;
}

void SessionJoins::Join(CFrame&, std::string_view channel, std::string_view key) {
    session_.Join(channel, key);
}

void SessionMemberQueries::Whois(std::string_view nick) {
    session_.Whois(nick);
}

void SessionMemberQueries::CtcpQuery(std::string_view nick, std::string_view query) {
    actions_.CtcpQuery(nick, query);
}

void SessionMemberQueries::RememberClosedChannel(std::string_view channel) {
    session_.SetLastClosedChannel(std::string(channel));
}

// The frame's address is the key of the lookup and the callback prints to the frame, so Cancel has
// to come before the frame is destroyed.
void ResolverHostLookups::Start(CFrame& frame, std::string_view nick, std::string_view address) {
    lookups_.Start(
        &frame, [&frame](int kind, std::string text) { frame.PrintLine({}, text, kind, true); },
        nick, address);
}

void ResolverHostLookups::Cancel(CFrame& frame) {
    lookups_.Cancel(&frame);
}

std::unique_ptr<CFrame> ProgramFrameFactory::CreateChannelFrame(std::string_view channel) {
    auto frame = std::make_unique<FrameChan>(std::string(channel), env_, channels_);
    // The maker takes a finished frame by reference, so the window cannot be made before or inside
    // the frame's constructor.
    frame->AttachWindow(port_.MakeChanWindow(*frame));
    return frame;
}

std::unique_ptr<CFrame> ProgramFrameFactory::CreateTalkFrame(std::string_view nick) {
    auto frame = std::make_unique<FrameTalk>(std::string(nick), env_);
    frame->AttachWindow(port_.MakeTalkWindow(*frame));
    return frame;
}
