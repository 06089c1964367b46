// Everything the program's logic asks of the desktop, in one place: the
// window of each kind of frame, made once its frame exists, and every
// window, prompt and question the logic opens. The Qt front end implements
// it; the tests record it (tests/fakes).
//
// A port without some of these windows (a test's, a headless one) answers
// through PortFallbacks (below), which says in the frame's view what
// happened instead. None of them is a silent no-op.
//
// Every interface the desktop implements, by window family. They are
// declared in the lowest layer whose code calls them (frames/ and irc/
// reach each one through their own roles), and only listed here:
//
// Conversation windows
//   FrameWindowMaker  the window of each frame kind       frames/frame_windows.h
//   ChanWindow        a channel's window and its panes    frames/frame_windows.h
//   FrameWindow       what a frame tells its window       frames/frame_window.h
//   ChanPanes         a channel's input and nick list     frames/chan_services.h
//   MaskListWindow    an open ban, exception, invite list frames/chan_services.h
//   TrayIcon          the tray icon of the main window    frames/frame_main.h
// Questions and clipboard
//   FramePrompts      yes/no questions, asked now or later frames/frame_services.h
//   FrameClipboard    the clipboard's text                frames/frame_services.h
//   TextPrompt, PromptRequest, PromptAnswer: the one-line prompts (below)
// Windows that replies and messages open
//   WhoisIntake       WHOIS replies                       irc/irc_services.h
//   ChannelListWindow a channel listing                   irc/irc_services.h
//   NoticeWindow      the refused-join notices            irc/irc_services.h
//   InvitationPrompt  the "Join Channel" invitation       irc/dispatch_services.h
//   IsonView          the watched nicks on-line (ISON)    irc/nick_watch.h
// DCC windows
//   DccWindowMaker    transfer and receive windows, files irc/dcc_service.h
//   DccTransferWindow a transfer's window                 irc/dcc_service.h
//   DccTransferView   what a transfer tells its window    frames/dcc_transfer.h
//   DccPromptWindow   an offered file's receive prompt    irc/dcc_service.h
//   DccReceivePromptView what the prompt tells its window frames/dcc_receive_prompt.h
// Tool windows and the rest the menu commands open
//   ToolWindow, OpenToolWindow, ShowAbout, NickTextWidth (below)
// The session's prompts (new nick, channel list filter, certificate) are
// DesktopPort's own; SessionHost (net/session_host.h) forwards them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/frame_main.h"
#include "frames/frame_services.h"
#include "frames/frame_windows.h"
#include "frames/nick_list_model.h"
#include "irc/dcc_service.h"
#include "irc/dispatch_services.h"
#include "irc/irc_services.h"
#include "net/session_host.h"

class CFrame;
class IsonView;

// The small one-line prompts the menu commands open.
enum class TextPrompt {
    kJoin,    // channel; preset: the channel closed last
    kTalk,    // nick
    kNick,    // new nick; preset: the current one
    kAway,    // away message
    kQuit,    // quit message
    kAction,  // the text of a CTCP ACTION
    kTopic,   // the channel's topic; preset: the current one
    kInvite,  // nick to invite to the frame's channel
};

// What a prompt opens with.
struct PromptRequest {
    TextPrompt prompt = TextPrompt::kJoin;
    std::string preset{};                // the text the field starts with
    std::vector<std::string> choices{};  // join, talk: what the list offers; may be empty
    std::string current{};               // nick: the nick now ("Old Nick:")
    bool keep = false;                   // topic: "&Keep" ticked on opening
    // quit: "&Save" stores the text, an empty one removes the stored text.
    std::function<void(std::string_view)> save{};
};

// How the user left a prompt.
struct PromptAnswer {
    bool accepted = false;  // OK; false: Cancel
    std::string text{};
    std::string key{};  // join: the channel key
    bool keep = false;  // topic: "&Keep" as the user left it
};
using PromptDone = std::function<void(const PromptAnswer&)>;

// The tool windows the menu commands open.
enum class ToolWindow {
    kIgnore,  // preset: a mask or empty
    kChannelMode,
    kBanList,
    kExceptionList,
    kInviteList,
    kOpList,  // preset: a mask or empty
    kSetup,
    kWindowsList,
    kNickWatch,
};

class DesktopPort : public FrameWindowMaker {
  public:
    // ---- what the frames and the session reach ------------------------------
    // Null: the desktop has no tray (HideMain then has no effect).
    virtual TrayIcon* Tray() = 0;
    virtual FramePrompts& Questions() = 0;
    virtual FrameClipboard& Clipboard() = 0;
    // The DCC transfer and receive windows and the file chooser.
    virtual DccWindowMaker& DccWindows() = 0;

    // ---- windows that numeric replies and messages open ------------------
    virtual WhoisIntake& Whois() = 0;
    // Null: the listing is written into the main window.
    virtual ChannelListWindow* ChannelList() = 0;
    virtual NoticeWindow& Notice() = 0;
    // Where the nick watch shows nicks coming on-line (the ISON window);
    // null: as "Found Nick" lines in the main window.
    virtual IsonView* IsonWindow() = 0;
    virtual InvitationPrompt& Invitation() = 0;
    // The session's prompts: a new nick after every fallback nick was
    // refused, and the filter of a channel listing. Nullopt: cancelled.
    virtual void PromptNick(std::string_view current, SessionHost::NickAnswer done) = 0;
    virtual std::optional<std::string> PromptChannelList() = 0;
    // A refused TLS certificate: true to accept it for that server and port.
    virtual bool PromptAcceptCertificate(std::string_view /*server*/,
                                         std::string_view /*fingerprint*/,
                                         std::string_view /*reason*/) {
        return false;
    }

    // ---- what the menu commands open --------------------------------------
    // Opens a prompt of frame's window; done runs once, when the user
    // answers (modeless prompts answer later, modal ones may answer at
    // once). A prompt goes with its frame's window, and done never runs
    // after that. A refused field (empty, an illegal nick) keeps the prompt.
    virtual void OpenPrompt(CFrame& frame, PromptRequest request, PromptDone done) = 0;
    virtual void OpenToolWindow(CFrame& frame, ToolWindow window, std::string_view preset) = 0;
    // Whether a tool window is open, for the check marks of the commands
    // that toggle one.
    virtual bool ToolWindowOpen(ToolWindow) const { return false; }
    virtual void ShowAbout() = 0;
    // Pixel widths of nick list texts in the list's font (column widths);
    // empty: the columns keep their default widths.
    virtual NickListModel::TextWidth NickTextWidth() { return {}; }
};

// What stands in for a window a port does not have: a WHOIS reply, a
// channel listing, a notice and an ISON report are shown as lines in the
// main window (the intakes' own defaults); the invitation prompt counts as
// cancelled after the invitation line the dispatcher printed; the session's
// prompts are cancelled; and a tool window says in the frame's view that
// it is not there, and what to type instead.
class PortFallbacks : public DesktopPort {
  public:
    WhoisIntake& Whois() override { return whois_; }
    ChannelListWindow* ChannelList() override { return nullptr; }
    NoticeWindow& Notice() override { return notice_; }
    IsonView* IsonWindow() override { return nullptr; }
    InvitationPrompt& Invitation() override { return invitation_; }
    void PromptNick(std::string_view, SessionHost::NickAnswer done) override { done(std::nullopt); }
    std::optional<std::string> PromptChannelList() override { return std::nullopt; }
    void OpenToolWindow(CFrame& frame, ToolWindow window, std::string_view preset) override;

    // The line a missing tool window leaves in the view.
    static std::string MissingToolLine(ToolWindow window, std::string_view preset);

  private:
    struct NoInvitation : InvitationPrompt {
        bool Open(std::string_view, std::string_view) override { return false; }
    };
    WhoisIntake whois_;
    NoticeWindow notice_;
    NoInvitation invitation_;
};
