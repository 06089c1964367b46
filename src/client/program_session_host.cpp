/*
 * Carries the session's requests to whatever serves them: the main frame, the whole frame
 * registry, the desktop port, the sounds or a connection service. Almost every method is a plain
 * forward that keeps no state of its own. Services held by pointer are tested at each call, and a
 * missing one turns the request into a no-op, an empty answer or a fallback. Auto-joins loop back,
 * from the channel store into the session that asked for them.
 */
#include "client/program_session_host.h"

#include "client/desktop_port.h"
#include "frames/frame.h"
#include "frames/frame_registry.h"
#include "irc/nick_watch.h"
#include "irc/numerics.h"
#include "net/ident.h"
#include "net/session.h"
#include "notify/sound_events.h"
#include "platform/sound.h"
#include "settings/channel_store.h"

namespace {

// The program's registry has the main frame for as long as the session runs.
CFrame& Main(FrameRegistry& frames) {
    return *frames.mainFrame();
}

}  // namespace

// Only binds and stores its arguments. The session or the numerics may not be constructed yet at
// this point, so nothing may be called on them here.
ProgramSessionHost::ProgramSessionHost(FrameRegistry& frames, DesktopPort& port,
                                       SoundEvents& sounds, Sound* beep, ChannelStore* channels,
                                       IdentResponder* ident, NickWatch* nickWatch,
                                       CIrcSession& session, NumericHandler& numerics)
    : frames_(frames),
      port_(port),
      sounds_(sounds),
      beep_(beep),
      channels_(channels),
      ident_(ident),
      nickWatch_(nickWatch),
      session_(session),
      numerics_(numerics) {}

void ProgramSessionHost::PrintLine(int kind, std::string_view text) {
    Main(frames_).PrintLine({}, text, kind, true);
}

void ProgramSessionHost::SetStatusText(std::string_view text) {
    Main(frames_).SetStatusString(text);
}

void ProgramSessionHost::ShowConnected(bool connected) {
    frames_.ShowConnectedAll(connected);
}

void ProgramSessionHost::CloseMainWindow() {
    Main(frames_).window().Close();
}

void ProgramSessionHost::DisconnectAll() {
    frames_.DisconnectAll();
}

void ProgramSessionHost::RetitleAll() {
    frames_.RetitleAll();
}

void ProgramSessionHost::RejoinAll() {
    frames_.RejoinAll();
}

void ProgramSessionHost::JoinAutoChannels() {
    if (!channels_) return;
    // The store chooses the channels and supplies each key; the callback only passes them to the
    // session.
    channels_->JoinAutoChannels([this](const std::string& channel, const std::string& key) {
        session_.Join(channel, key);
    });
}

void ProgramSessionHost::OpenTalk(const std::string& nick) {
    frames_.OpenTalk(nick);
}

std::optional<std::string> ProgramSessionHost::PromptChannelList() {
    // Unlike PromptNick, this returns the answer directly, so the caller has it, or nullopt for a
    // cancel, when the call ends.
    return port_.PromptChannelList();
}

bool ProgramSessionHost::PromptAcceptCertificate(std::string_view server,
                                                 std::string_view fingerprint,
                                                 std::string_view reason) {
    // A port that does not override the prompt answers false, which refuses the certificate.
    return port_.PromptAcceptCertificate(server, fingerprint, reason);
}

void ProgramSessionHost::PromptNick(std::string_view current, NickAnswer done) {
    // The answer may come before this call returns: PortFallbacks runs done with nullopt at once.
    // The caller must have its state ready beforehand.
    port_.PromptNick(current, std::move(done));
}

void ProgramSessionHost::AskLater(std::string_view question, std::function<void(bool)> answer) {
    port_.Questions().AskPeerLater(question, std::move(answer));
}

void ProgramSessionHost::PlaySound(int event) {
    sounds_.PlaySoundEvent(event);
}

void ProgramSessionHost::ErrorBeep() {
    if (beep_)
        beep_->Beep(SystemBeep::kExclamation);
    else
        Main(frames_).window().Beep();
}

bool ProgramSessionHost::IdentRunning() const {
    // Without a responder this is false, the same answer as for one that is stopped.
    return ident_ && ident_->running();
}

void ProgramSessionHost::StartIdent() {
    if (ident_) ident_->StartIdentResponder();
}

void ProgramSessionHost::StopIdent() {
    if (ident_) ident_->StopIdentResponder();
}

void ProgramSessionHost::StartNickWatch(uint32_t seconds) {
    if (nickWatch_) nickWatch_->StartWatchTimer(seconds);
}

void ProgramSessionHost::StopNickWatch() {
    if (nickWatch_) nickWatch_->StopWatchTimer();
}

std::vector<std::string> ProgramSessionHost::WatchedNicks() {
    // No watch gives an empty list, so callers need no separate test for it.
    return nickWatch_ ? nickWatch_->WatchedNicks() : std::vector<std::string>{};
}

void ProgramSessionHost::ExpireWatchedNicks() {
    if (nickWatch_) nickWatch_->ExpireWatch();
}

void ProgramSessionHost::EndChannelList() {
    numerics_.EndChannelList();
}
