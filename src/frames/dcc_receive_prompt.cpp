#include "frames/dcc_receive_prompt.h"

#include <cstdio>

#include "core/paths.h"
#include "net/dcc_names.h"
#include "platform/transfer_file.h"

std::string DccOfferAddressText(uint32_t address, uint16_t port) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF, unsigned(port));
    return text;
}

DccReceivePrompt::DccReceivePrompt(DccEnv& env, DccReceivePromptView& view, Setup setup)
    : env_(env), view_(view), setup_(std::move(setup)), timers_(*env.timers) {}

DccReceivePrompt::~DccReceivePrompt() {
    timers_.KillAll();
}

void DccReceivePrompt::Show(const DccFileOffer& offer) {
    offer_ = offer;
    // The name comes from the peer: only a plain name
    // inside the receive folder is ever proposed, and one the file system
    // can take.
    const NativeNameLength length = [this](std::string_view name) {
        return env_.files->NativeNameLength(name);
    };
    fileName_ = SafeReceivedFileName(offer.offeredName, length);
    const AppSettings::DccReceiveSection& dcc = setup_.settings->DccReceive;
    const DccReceivePlaces& places = setup_.places;
    const std::string folder = DccReceiveFolder(dcc.Directory, places.seltrHomeSet,
                                                places.programFolder, places.downloadFolder);
    const PathExists exists = [this](const std::string& path) { return env_.files->Exists(path); };
    const std::optional<std::string> saveAs = ProposedSaveAsPath(folder, offer.offeredName, exists, length);

    view_.SetFrom(offer.nick);
    view_.SetAddress(DccOfferAddressText(offer.address, offer.port));
    view_.SetFileName(fileName_);
    view_.SetFileSize(std::to_string(offer.size));
    // Every numbered name taken: the plain one, which OK asks about.
    view_.SetSaveAs(saveAs ? *saveAs : JoinDccPath(folder, fileName_));
    autoReceive_ = dcc.AutoReceive != 0;
    view_.SetAutoReceive(autoReceive_);
    view_.ShowCountdown(false);
    if (autoReceive_) StartCountdown();
}

void DccReceivePrompt::StartCountdown() {
    secondsLeft_ = kCountdownSeconds;
    view_.SetCountdown(secondsLeft_);
    view_.ShowCountdown(true);
    timers_.Set(kCountdownTimer, kCountdownPeriodMs, [this] { CountdownTick(); });
}

void DccReceivePrompt::StopCountdown() {
    if (!timers_.IsRunning(kCountdownTimer)) return;
    timers_.Kill(kCountdownTimer);
    view_.ShowCountdown(false);
}

void DccReceivePrompt::CountdownTick() {
    --secondsLeft_;
    view_.SetCountdown(secondsLeft_);
    if (secondsLeft_ > 0) return;
    StopCountdown();
    Accept(false);
}

void DccReceivePrompt::OnAutoReceiveToggled(bool on) {
    if (done_) return;
    StopCountdown();
    autoReceive_ = on;
    if (autoReceive_) StartCountdown();
}

void DccReceivePrompt::OnBrowse() {
    if (done_) return;
    // The file dialog runs the event loop: a countdown reaching 0 meanwhile
    // would accept, and have the prompt destroyed, under the open dialog.
    // The user has taken over; OK decides.
    StopCountdown();
    const std::optional<std::string> chosen = view_.ChooseSaveAs(view_.SaveAs());
    if (!chosen) return;
    view_.SetSaveAs(*chosen);
    // The file-save dialog has already asked about replacing it.
    replaceAgreedFor_ = env_.files->Exists(*chosen) ? *chosen : std::string();
}

void DccReceivePrompt::OnOk() {
    if (done_) return;
    StopCountdown();
    Accept(true);
}

void DccReceivePrompt::OnCancel() {
    if (done_) return;
    StopCountdown();
    done_ = true;
    view_.RequestDestroy();
}

void DccReceivePrompt::Accept(bool interactive) {
    std::string path = view_.SaveAs();
    if (path.empty()) return;

    // A received file never silently takes the place of one already there:
    // the user is asked, and an automatic receive takes a free name instead.
    bool replace = false;
    if (env_.files->Exists(path)) {
        if (interactive) {
            if (path != replaceAgreedFor_ && !view_.AskReplace(path)) return;
            replace = true;
        } else {
            const std::string folder = FolderOf(path);
            const std::optional<std::string> free =
                FreeFileName(folder, LastPathPart(path),
                             [this](const std::string& p) { return env_.files->Exists(p); });
            if (!free) return;
            path = JoinDccPath(folder, *free);
            view_.SetSaveAs(path);
        }
    }

    AppSettings::DccReceiveSection& dcc = setup_.settings->DccReceive;
    dcc.Directory = FolderOf(path);
    dcc.AutoReceive = autoReceive_ ? 1 : 0;
    if (setup_.saveSettings) setup_.saveSettings();

    done_ = true;
    if (setup_.startReceive)
        setup_.startReceive(
            DccReceiveRequest{path, offer_.size, offer_.address, offer_.port, replace});
    view_.RequestDestroy();
}
