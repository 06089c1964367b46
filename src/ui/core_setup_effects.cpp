#include "ui/core_setup_effects.h"

#include "client/client_core.h"
#include "frames/frame_main.h"

void CoreSetupEffects::RetitleAll() {
    core_.frames().RetitleAll();
}

void CoreSetupEffects::ApplyLookAll() {
    core_.frames().ApplySettingsAll();
}

void CoreSetupEffects::ApplyNickListSettings() {
    core_.frames().ApplyNickListSettingsAll();
}

void CoreSetupEffects::OpenLogsAll() {
    core_.frames().OpenLogsAll();
}

void CoreSetupEffects::SetNick(const std::string& nick) {
    core_.session().SetNick(nick);
}

void CoreSetupEffects::SendUserModes() {
    core_.session().SendUserModes();
}

void CoreSetupEffects::ReconnectNow(std::string_view reason) {
    core_.session().ReconnectNow(reason);
}

void CoreSetupEffects::FollowIdent(bool wanted) {
    // Off line the responder starts with the next connection anyway.
    if (!core_.sock().IsConnected()) return;
    SessionHost& host = core_;
    if (wanted && !host.IdentRunning()) host.StartIdent();
    if (!wanted && host.IdentRunning()) host.StopIdent();
}

void CoreSetupEffects::ReportError(const std::string& text) {
    core_.mainFrame().PrintLine({}, text, LineKind::kError, true);
}
