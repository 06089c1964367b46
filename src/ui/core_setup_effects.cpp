/*
 * Carries out changed settings by passing each call on to the frames, the session or the
 * connection's services. All four are held by reference and must outlive this object. Only
 * FollowIdent and ReportError decide anything themselves.
 */
#include "ui/core_setup_effects.h"

#include "frames/frame.h"
#include "frames/frame_registry.h"
#include "net/server_sock.h"
#include "net/session.h"

void CoreSetupEffects::RetitleAll() {
    frames_.RetitleAll();
}

void CoreSetupEffects::ApplyLookAll() {
    frames_.ApplySettingsAll();
}

void CoreSetupEffects::ApplyNickListSettings() {
    frames_.ApplyNickListSettingsAll();
}

void CoreSetupEffects::OpenLogsAll() {
    frames_.OpenLogsAll();
}

void CoreSetupEffects::SetNick(const std::string& nick) {
    session_.SetNick(nick);
}

void CoreSetupEffects::SendUserModes() {
    session_.SendUserModes();
}

void CoreSetupEffects::ReconnectNow(std::string_view reason) {
    session_.ReconnectNow(reason);
}

void CoreSetupEffects::FollowIdent(bool wanted) {
    // Off line the responder starts with the next connection anyway.
    if (!connection_.IsConnected()) return;
    // Acts only when wish and state differ, so a repeated call neither starts nor stops it twice.
    if (wanted && !services_.IdentRunning()) services_.StartIdent();
    if (!wanted && services_.IdentRunning()) services_.StopIdent();
}

void CoreSetupEffects::ReportError(const std::string& text) {
    // Without a main frame the text is dropped.
    if (CFrame* main = frames_.mainFrame()) main->PrintLine({}, text, LineKind::kError, true);
}
