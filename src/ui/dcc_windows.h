// The small windows of DCC: a file transfer's progress window and the
// question an incoming file offer raises. Both are top-level (the desktop
// is their parent) and owned by the DCC service, which deletes them from
// the event loop once they have asked to go.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "frames/frame_services.h"
#include "irc/dcc_service.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class DccTransferDialog : public QDialog, public DccTransferWindow {
  public:
    DccTransferDialog();

    // DccTransferWindow
    void Open(std::function<void()> closed) override { closed_ = std::move(closed); }
    void Show() override;
    void SetCaption(std::string_view caption) override;
    void SetPath(std::string_view path) override;
    void SetStateLine(std::string_view text) override;
    void SetByteCountLine(std::string_view text) override;
    void SetProgress(int percent) override;
    void SetCancelLabel(std::string_view label) override;
    void RequestDestroy() override { Gone(); }

    QLabel* pathLabel() const { return path_; }
    QLabel* stateLabel() const { return state_; }
    QLabel* bytesLabel() const { return bytes_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }

  protected:
    void reject() override { Gone(); }  // Esc, and the button
    void closeEvent(QCloseEvent* event) override;

  private:
    void Gone();

    QLabel* path_;
    QLabel* state_;
    QLabel* bytes_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    std::function<void()> closed_;
    bool receiving_ = false;
};

class DccReceiveDialog : public QDialog, public DccPromptWindow {
  public:
    DccReceiveDialog();

    // DccPromptWindow
    void Open(DccReceivePrompt& prompt, std::function<void()> closed) override;
    void Show() override;
    void SetFrom(std::string_view nick) override;
    void SetAddress(std::string_view text) override;
    void SetFileName(std::string_view name) override;
    void SetFileSize(std::string_view text) override;
    void SetSaveAs(std::string_view path) override;
    std::string SaveAs() override;
    void SetAutoReceive(bool on) override;
    void SetCountdown(int seconds) override;
    void ShowCountdown(bool visible) override;
    std::optional<std::string> ChooseSaveAs(const std::string& start) override;
    bool AskReplace(const std::string& path) override;
    void RequestDestroy() override;

    QLineEdit* saveAsEdit() const { return saveAs_; }
    QCheckBox* autoReceiveBox() const { return autoReceive_; }
    QLabel* countdownLabel() const { return countdown_; }
    QLabel* fileNameLabel() const { return fileName_; }

  protected:
    void accept() override;  // OK, Enter
    void reject() override;  // Cancel, Esc
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* from_;
    QLabel* address_;
    QLabel* fileName_;
    QLabel* fileSize_;
    QLineEdit* saveAs_;
    QCheckBox* autoReceive_;
    QLabel* countdown_;
    DccReceivePrompt* prompt_ = nullptr;
    std::function<void()> closed_;
    bool gone_ = false;
};

class QtDccWindowMaker : public DccWindowMaker {
  public:
    std::unique_ptr<DccTransferWindow> MakeTransferWindow() override;
    std::unique_ptr<DccPromptWindow> MakePromptWindow() override;
    std::optional<std::string> ChooseFileToSend() override;
    // The user's download folder (QStandardPaths::DownloadLocation).
    DccReceivePlaces ReceivePlaces() override;
};

// Yes/no question boxes of the frames (a DCC chat offer, for one).
class QtFramePrompts : public FramePrompts {
  public:
    bool AskYesNo(std::string_view question) override;
    // No is the default button, the box does not take the keyboard, and it
    // is modeless.
    void AskPeerLater(std::string_view question, std::function<void(bool yes)> answer) override;
};
