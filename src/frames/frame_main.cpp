/*
 * Drives the tray icon and the two-step close of the main window. trayShown_ gates the tray
 * updates: it becomes true only when Add succeeds, so it also proves tray_ is not null. A close
 * while connected only starts the quit; a later request, made once the session is no longer
 * connected, does the teardown.
 */
#include "frames/frame_main.h"

#include "core/kanji.h"
#include "frames/frame_registry.h"
#include "frames/session_info.h"
#include "net/line_sender.h"
#include "settings/app_settings.h"

namespace {

// At most max bytes, never half of a double-byte character.
std::string_view CutAtCharacter(std::string_view text, size_t max) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + (IsSjisLead(static_cast<unsigned char>(text[end])) ? 2 : 1);
        // With max 63, 62 single bytes followed by a double-byte character give next = 64, so the
        // cut falls at 62. A lead byte without its trail byte is dropped too.
        if (next > max || next > text.size()) break;
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace

FrameMain::FrameMain(FrameEnv& env, TrayIcon* tray)
    : CFrame(FrameKind::kMain, {}, env), tray_(tray) {}

FrameMain::~FrameMain() {
    ReleaseWindow();
    if (trayShown_) tray_->Remove();
}

void FrameMain::AddTrayIcon() {
    if (!tray_ || trayShown_ || !settings().Options.HideMain) return;
    trayShown_ = tray_->Add(0, kProductName);
}

bool FrameMain::HideWhenMinimised() const {
    return trayShown_ && settings().Options.HideMain;
}

bool FrameMain::OnCloseRequest() {
    // Runs even when the close is then put off by the quit.
    if (cancelLocalHostLookup) cancelLocalHostLookup();
    if (session().connected()) {
        closePending_ = true;
        if (quitSession) {
            quitSession();
        } else {
            lines().AddWord("QUIT");
            lines().SendLine();
        }
        return false;
    }
    if (session().connecting() && abortConnect) abortConnect();
    // Another frame may have become the main one since; its registration must stay.
    if (registry().mainFrame() == this) registry().SetMainFrame(nullptr);
    if (trayShown_) {
        tray_->Remove();
        trayShown_ = false;
    }
    closePending_ = false;
    return true;
}

void FrameMain::ShowConnected(bool connected) {
    if (!trayShown_) return;
    tray_->Modify(connected ? 1 : 0, CutAtCharacter(title(), kTrayTipMax));
}

void FrameMain::SetLocalHost(std::string_view host) {
    if (localHost) localHost(host);
}

void FrameMain::OnWhoReply(std::string_view channel, const NickEntry& entry) {
    std::string line(channel);
    line += ": ";
    line += entry.nick;
    line += " (";
    line += entry.realName;
    line += ") <";
    line += entry.address;
    line += ">";
    EchoLine({}, line, true);
}
