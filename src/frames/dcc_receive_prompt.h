// The question an incoming file offer raises: who offers what, where to save
// it, and whether to take it. With Auto receive on, it accepts by itself
// after a countdown of five seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frames/dcc_env.h"
#include "platform/timers.h"
#include "settings/app_settings.h"

// The prompt window as the logic sees it. Texts are Shift-JIS.
class DccReceivePromptView {
  public:
    virtual ~DccReceivePromptView() = default;
    virtual void SetFrom(std::string_view nick) = 0;
    // "%d.%d.%d.%d:%d".
    virtual void SetAddress(std::string_view text) = 0;
    virtual void SetFileName(std::string_view name) = 0;
    // The size in decimal.
    virtual void SetFileSize(std::string_view text) = 0;
    virtual void SetSaveAs(std::string_view path) = 0;
    // What the Save-as field holds now; the user may have edited it.
    virtual std::string SaveAs() = 0;
    virtual void SetAutoReceive(bool on) = 0;
    // The seconds left, and whether they are shown at all.
    virtual void SetCountdown(int seconds) = 0;
    virtual void ShowCountdown(bool visible) = 0;
    // The file-save dialog of Browse, starting at start. It asks before a
    // file that exists is chosen; nullopt when cancelled.
    virtual std::optional<std::string> ChooseSaveAs(const std::string& start) = 0;
    // Yes/no before a file that exists is replaced; true for Yes.
    virtual bool AskReplace(const std::string& path) = 0;
    // The prompt is to go. Called from inside the prompt's handlers: the
    // owner destroys the window and the prompt later, from the event loop.
    virtual void RequestDestroy() = 0;
};

// An incoming file offer, as the offer check passed it on.
struct DccFileOffer {
    std::string nick;
    std::string offeredName;  // URL-encoded (DccOfferedName)
    uint64_t size = 0;
    uint32_t address = 0;  // host order
    uint16_t port = 0;
};

// What the prompt hands on when it is accepted: the owner makes the
// receiving transfer window and calls DccTransfer::StartDccReceive with
// these.
struct DccReceiveRequest {
    std::string path;
    uint64_t size = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    bool replace = false;  // the user agreed to replace the file at path
};

// Where files are received when no DCC Directory is set.
struct DccReceivePlaces {
    bool seltrHomeSet = false;
    std::string programFolder;
    std::string downloadFolder;  // empty when unknown
};

// "%d.%d.%d.%d:%d".
std::string DccOfferAddressText(uint32_t address, uint16_t port);

class DccReceivePrompt {
  public:
    static constexpr int kCountdownTimer = 8;
    static constexpr uint32_t kCountdownPeriodMs = 1000;
    static constexpr int kCountdownSeconds = 5;

    struct Setup {
        // Section DCC is read when the prompt opens and written when it is
        // accepted; saveSettings then stores it (SettingsStore::
        // SaveDccReceiveOptions). Both outlive the prompt.
        AppSettings* settings = nullptr;
        std::function<void()> saveSettings;
        DccReceivePlaces places;
        std::function<void(const DccReceiveRequest&)> startReceive;
    };

    // env needs timers and files; it and view outlive the prompt.
    DccReceivePrompt(DccEnv& env, DccReceivePromptView& view, Setup setup);
    ~DccReceivePrompt();
    DccReceivePrompt(const DccReceivePrompt&) = delete;
    DccReceivePrompt& operator=(const DccReceivePrompt&) = delete;

    // Fills the window for offer and, with Auto receive on, starts the
    // countdown.
    void Show(const DccFileOffer& offer);

    // The window's controls.
    void OnAutoReceiveToggled(bool on);
    void OnBrowse();
    void OnOk();
    void OnCancel();

    bool autoReceive() const { return autoReceive_; }
    bool counting() const { return timers_.IsRunning(kCountdownTimer); }
    int secondsLeft() const { return secondsLeft_; }
    const std::string& fileName() const { return fileName_; }

  private:
    void StartCountdown();
    void StopCountdown();
    void CountdownTick();
    // OK from the button (interactive) or from the countdown.
    void Accept(bool interactive);

    DccEnv& env_;
    DccReceivePromptView& view_;
    Setup setup_;
    TimerSet timers_;
    DccFileOffer offer_;
    std::string fileName_;
    bool autoReceive_ = false;
    int secondsLeft_ = 0;
    // The path the file-save dialog already asked about replacing.
    std::string replaceAgreedFor_;
    bool done_ = false;
};
