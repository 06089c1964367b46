// The desktop port on Qt: the conversation windows, the tray, the clipboard,
// the questions, the DCC windows and the small prompts. Made before the
// core, which it is told of once the core exists.
#pragma once

#include <QMessageBox>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/desktop_port.h"
#include "ui/dcc_windows.h"
#include "ui/lock_keys.h"

class ClientCore;
class QSystemTrayIcon;
class QMenu;
class ProfileStore;
struct FontSet;

// The clipboard's text, as Shift-JIS.
class QtClipboard : public FrameClipboard {
  public:
    std::optional<std::string> Text() override;
};

// The system tray's icon with the tray menu; none where the desktop has no
// tray.
class QtTrayIcon : public TrayIcon {
  public:
    explicit QtTrayIcon(class QtDesktop& desktop);
    ~QtTrayIcon() override;
    bool Add(int image, std::string_view tip) override;
    void Modify(int image, std::string_view tip) override;
    void Remove() override;

  private:
    QtDesktop& desktop_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
};

// The invitation prompt ("Join Channel"): modeless, one per channel at a
// time (a flood of INVITE lines opens one window, not hundreds), shown
// without taking the keyboard from the window the user types in.
class QtInvitations : public InvitationPrompt {
  public:
    explicit QtInvitations(QtDesktop& desktop) : desktop_(desktop) {}
    ~QtInvitations() override;
    bool Open(std::string_view inviter, std::string_view channel) override;
    size_t openCount() const;

  private:
    QtDesktop& desktop_;
    std::map<std::string, QPointer<QDialog>> open_;  // by lower-cased channel
};

// The refused-join notice: one modeless "Seltra" box, its text replaced by
// the newest refusal.
class QtNotice : public NoticeWindow {
  public:
    ~QtNotice() override;
    void ShowNotice(std::string_view text) override;
    QMessageBox* box() const { return box_; }

  private:
    QPointer<QMessageBox> box_;
};

class QtDesktop : public PortFallbacks {
  public:
    // fonts may be null (the desktop's own font); the Fonts page changes it.
    explicit QtDesktop(FontSet* fonts);
    ~QtDesktop() override;

    void SetCore(ClientCore* core) { core_ = core; }
    // Where the windows keep their placement; null: nothing is kept.
    void SetProfile(ProfileStore* profile) { profile_ = profile; }
    ProfileStore* profile() const { return profile_; }
    // The Caps and Num Lock states the status bars show.
    LockKeyWatcher& lockKeys();
    ClientCore* core() const { return core_; }
    FontSet* fonts() const { return fonts_; }

    std::unique_ptr<FrameWindow> MakeMainWindow(FrameMain& frame) override;
    ChanWindow MakeChanWindow(FrameChan& frame) override;
    std::unique_ptr<FrameWindow> MakeTalkWindow(FrameTalk& frame) override;
    std::unique_ptr<FrameWindow> MakeChatWindow(FrameChat& frame) override;

    TrayIcon* Tray() override;
    FramePrompts& Questions() override { return questions_; }
    FrameClipboard& Clipboard() override { return clipboard_; }
    DccWindowMaker& DccWindows() override { return dccWindows_; }
    InvitationPrompt& Invitation() override { return invitations_; }
    NoticeWindow& Notice() override { return notice_; }
    QtInvitations& invitations() { return invitations_; }
    QtNotice& notice() { return notice_; }

    std::optional<std::string> PromptText(CFrame& frame, TextPrompt prompt,
                                          std::string_view preset,
                                          const std::vector<std::string>& choices) override;
    // The nick every fall-back of which the server refused; the filter of
    // a channel listing ("List Channels", "Mask:").
    std::optional<std::string> PromptNick(std::string_view current) override;
    std::optional<std::string> PromptChannelList() override;
    void OpenToolWindow(CFrame& frame, ToolWindow window, std::string_view preset) override;
    void ShowAbout() override;
    // Every window's placement into the profile, as when it closes.
    void SavePlacements();
    NickListModel::TextWidth NickTextWidth() override;

  private:
    void ShowWindowsList(CFrame& frame);

    FontSet* fonts_;
    ClientCore* core_ = nullptr;
    ProfileStore* profile_ = nullptr;
    QtFramePrompts questions_;
    QtClipboard clipboard_;
    QtDccWindowMaker dccWindows_;
    QtInvitations invitations_{*this};
    QtNotice notice_;
    std::unique_ptr<QtTrayIcon> tray_;
    std::unique_ptr<LockKeyWatcher> lockKeys_;
};
