// The desktop port on Qt: the conversation windows, the tray, the clipboard,
// the questions, the DCC windows and the small prompts. The core makes it
// as it starts and owns it.
#pragma once

#include <QMessageBox>
#include <QPointer>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/command_table.h"
#include "client/desktop_port.h"
#include "ui/channel_list_window.h"
#include "ui/dcc_windows.h"
#include "ui/ignore_window.h"
#include "ui/ison_window.h"
#include "ui/lock_keys.h"
#include "ui/setup_sheet.h"
#include "ui/whois_dialog.h"
#include "ui/windows_list.h"

class CIrcSession;
class ClientCore;
class DccService;
class FrameRegistry;
class NickWatch;
class UserActions;
class QSystemTrayIcon;
class DesktopNotifier;
class QMenu;
class ProfileStore;
struct FontSet;

// The clipboard's text, as Shift-JIS.
class QtClipboard : public FrameClipboard {
  public:
    std::optional<std::string> Text() override;
    std::optional<std::string> Utf8Text() override;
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
    // The tray's balloon; false where there is no icon in a tray.
    bool ShowMessage(const QString& title, const QString& body);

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
    // Invitations to that many channels may wait at once; more are left as
    // the invitation line the main window already shows. Nobody answers
    // more at a time, and a flood of channels opens no flood of windows.
    static constexpr size_t kMaxOpen = 5;
    explicit QtInvitations(QtDesktop& desktop) : desktop_(desktop) {}
    ~QtInvitations() override;
    bool Open(std::string_view inviter, std::string_view channel) override;
    size_t openCount() const;

  private:
    QtDesktop& desktop_;
    std::map<std::string, QPointer<QDialog>> open_;  // by lower-cased channel
};

// The refused-join notices: a modeless "Seltra" box for each refusal, at
// most kMaxOpen at a time (a flood of refusals replaces the oldest rather
// than opening hundreds), shown without taking the keyboard.
class QtNotice : public NoticeWindow {
  public:
    static constexpr size_t kMaxOpen = 5;
    ~QtNotice() override;
    void ShowNotice(std::string_view text) override;
    // The newest box still open, or null.
    QMessageBox* box() const;
    size_t openCount() const;

  private:
    std::deque<QPointer<QMessageBox>> boxes_;  // oldest first
};

class QtDesktop : public PortFallbacks {
  public:
    // Made by the core's desktop maker before the core is built: it only
    // keeps the core here. fonts may be null (the desktop's own font); the
    // Fonts page changes it. profile is where the windows keep their
    // placement; null: nothing is kept.
    QtDesktop(ClientCore& core, FontSet* fonts, ProfileStore* profile = nullptr);
    ~QtDesktop() override;

    ProfileStore* profile() const { return profile_; }
    // The Caps and Num Lock states the status bars show.
    LockKeyWatcher& lockKeys();
    // The parts of the program its windows act on, once the core is built.
    FrameRegistry& frames() const;
    CFrame& mainFrame() const;
    CIrcSession& session() const;
    UserActions& actions() const;
    // Null without the program folder's files.
    NickWatch* nickWatch() const;
    // Null without sockets.
    DccService* dcc() const;
    // True while a line from the server is being handled.
    bool handlingServerLine() const;
    // What a menu command given in frame runs on.
    CommandContext CommandsOn(CFrame& frame) const;
    FontSet* fonts() const { return fonts_; }
    // Made at the first notification: a program that shows none never
    // reaches the session bus.
    DesktopNotifier& notifier();
    void SetNotifier(std::unique_ptr<DesktopNotifier> notifier);

    std::unique_ptr<FrameWindow> MakeMainWindow(FrameMain& frame) override;
    ChanWindow MakeChanWindow(FrameChan& frame) override;
    std::unique_ptr<FrameWindow> MakeTalkWindow(FrameTalk& frame) override;
    std::unique_ptr<FrameWindow> MakeChatWindow(FrameChat& frame) override;

    TrayIcon* Tray() override;
    FramePrompts& Questions() override { return questions_; }
    FrameClipboard& Clipboard() override { return clipboard_; }
    DccWindowMaker& DccWindows() override { return dccWindows_; }
    InvitationPrompt& Invitation() override { return invitations_; }
    IsonView* IsonWindow() override { return &isonView_; }
    QtIsonView& isonView() { return isonView_; }
    // The open Ignore window; null when there is none.
    IgnoreWindow* ignoreWindow() const;
    NoticeWindow& Notice() override { return notice_; }
    WhoisIntake& Whois() override { return whois_; }
    QtWhoisWindows& whoisWindows() { return whois_; }
    ChannelListWindow* ChannelList() override { return &channelLists_; }
    QtChannelLists& channelLists() { return channelLists_; }
    QtInvitations& invitations() { return invitations_; }
    QtNotice& notice() { return notice_; }

    void OpenPrompt(CFrame& frame, PromptRequest request, PromptDone done) override;
    // The nick every fall-back of which the server refused; the filter of
    // a channel listing ("List Channels", "Mask:").
    void PromptNick(std::string_view current, SessionHost::NickAnswer done) override;
    bool PromptAcceptCertificate(std::string_view server, std::string_view fingerprint,
                                 std::string_view reason) override;
    std::optional<std::string> PromptChannelList() override;
    void OpenToolWindow(CFrame& frame, ToolWindow window, std::string_view preset) override;
    bool ToolWindowOpen(ToolWindow window) const override;
    void ShowAbout() override;
    // The setup sheet, opened on page (the page it last closed on when
    // none is given); an open sheet is only brought forward.
    SetupSheet* OpenSetup(std::optional<int> page = std::nullopt);
    SetupSheet* setupSheet() const { return setup_; }
    int setupLastPage() const { return setupLastPage_; }
    // Every window's placement into the profile, as when it closes.
    void SavePlacements();
    NickListModel::TextWidth NickTextWidth() override;

    // The open windows list, or null.
    WindowsList* windowsList() const { return windowsList_; }

  private:
    void ShowWindowsList(CFrame& frame);
    void OpenIgnoreWindow(CFrame& frame, std::string_view preset);
    void JoinListed(const std::string& channel);

    ClientCore& core_;
    FontSet* fonts_;
    ProfileStore* profile_;
    QtFramePrompts questions_;
    QtClipboard clipboard_;
    QtDccWindowMaker dccWindows_;
    QtInvitations invitations_{*this};
    QtNotice notice_;
    QtWhoisWindows whois_{*this};
    QtIsonView isonView_{*this};
    QPointer<IgnoreWindow> ignoreWindow_;
    // A double click in a channel list joins through the session.
    QtChannelLists channelLists_{[this](const std::string& channel) { JoinListed(channel); }};
    std::unique_ptr<QtTrayIcon> tray_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<LockKeyWatcher> lockKeys_;
    QPointer<SetupSheet> setup_;
    int setupLastPage_ = 0;  // kept for the run
    QPointer<WindowsList> windowsList_;
    // The open topic prompt of each channel frame, at most one.
    std::map<const CFrame*, QPointer<QDialog>> topicPrompts_;
};
