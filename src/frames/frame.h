// CFrame: the logic every conversation window shares (main, channel, talk,
// DCC chat): title, output operations, the typed line, paste, the event
// operations the session and the dispatcher deliver, and timer routing.
//
// Ownership: a frame owns its FrameWindow and its log. Frames other than the
// main frame are owned by the FrameRegistry (FrameRegistry::Adopt); the main
// frame is owned by start-up. FrameEnv and what it points to outlive every
// frame.
//
// The window comes after the frame and goes before it: it is made for the
// finished frame (FrameWindowMaker) and attached, and every frame releases
// it before any of its own state is destroyed, so that a window may unhook
// from the models it shows (the nick list) in its destructor. Until a
// window is attached, and once it is released, a window that does nothing
// stands in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/irc_msg.h"
#include "core/utf8_sjis.h"
#include "frames/deferred_requests.h"
#include "frames/frame_services.h"
#include "frames/frame_window.h"
#include "frames/nick_list_model.h"
#include "frames/session_info.h"
#include "frames/text_model.h"
#include "settings/send_codes.h"

namespace FrameKind {
constexpr int kMain = 0;
constexpr int kChan = 1;
constexpr int kTalk = 2;
constexpr int kChat = 3;
}  // namespace FrameKind

// The resource of a frame kind's menu bar, tool bar and keys (the command
// table's MenuBarOf, ToolBarOf, AcceleratorsOf).
enum class FrameResource : uint32_t { kMain = 128, kChan = 129, kTalk = 131, kChat = 150 };

// The ids of the timers set on the main window, as every frame routes them.
namespace FrameTimer {
constexpr int kIsOn = 1;
constexpr int kQuit = 5;
constexpr int kDeferred = 6;
}  // namespace FrameTimer

// Menu commands the logic posts; the command table's ids for them are these.
namespace FrameCommand {
constexpr int kWindowsList = 32834;
}

// The fixed texts of the frames.
namespace FrameText {
constexpr std::string_view kDisconnect = "Disconnect.";
constexpr std::string_view kConfirmPaste = "Send Clipboard data?";
constexpr std::string_view kTopicOutsideChannel = "$ use /topic on channel-frame";
constexpr std::string_view kOutsideJis =
    "$ This line has characters JIS cannot carry (circled numbers, extended kanji): others may "
    "not read them. Choose UTF-8 in this window's Sending code menu.";
constexpr std::string_view kKeptUtf8 = "(UTF-8 as received) ";
constexpr std::string_view kKeptSentUtf8 = "(UTF-8 as sent) ";
// Once a window, when someone writes UTF-8 where the window sends JIS.
constexpr std::string_view kHeardUtf8 =
    " writes UTF-8, this window sends JIS: Sending code > Automatic answers each in their code.";
constexpr std::string_view kPasteOutsideSjis =
    "$ Not sent: the clipboard has characters Shift-JIS cannot hold (emoji and the like), which "
    "this window's code would turn into \"?\". Choose UTF-8 in this window's Sending code menu.";
// Once per spell of failed allocations, in the window concerned.
constexpr std::string_view kViewOutOfMemory =
    "$ Out of memory: lines are being dropped from this window (the log, if open, keeps them).";
constexpr std::string_view kLogOutOfMemory =
    "$ Out of memory: lines could not be written to this window's log.";
}  // namespace FrameText

struct AppSettings;

class CFrame {
  public:
    CFrame(int kind, std::string target, FrameEnv& env);
    virtual ~CFrame();
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    int kind() const { return kind_; }
    FrameResource resourceId() const;
    std::string_view sectionName() const;  // "Main", "Chan", "Talk", "Chat"
    const std::string& title() const { return title_; }
    const std::string& target() const { return target_; }
    void SetTarget(std::string target) { target_ = std::move(target); }
    // Empty while unregistered; set by the FrameRegistry.
    const std::string& registryKey() const { return registryKey_; }
    void SetRegistryKey(std::string key) { registryKey_ = std::move(key); }

    // Opened by another user's message rather than by the user: such
    // windows are bounded in number.
    bool openedByOthers = false;
    bool restoreByMessage = false;  // from Options\Event RestoreMinimized
    bool placementLoaded = false;
    bool alwaysOnTop = false;

    FrameWindow& window() { return window_ ? *window_ : NoWindow(); }
    const FrameWindow& window() const { return window_ ? *window_ : NoWindow(); }
    bool hasWindow() const { return window_ != nullptr; }
    // Before OnCreated.
    void AttachWindow(std::unique_ptr<FrameWindow> window) { window_ = std::move(window); }
    // The window goes now; every final frame class calls this first in its
    // destructor.
    void ReleaseWindow() { window_.reset(); }
    FrameEnv& env() { return env_; }
    FrameRegistry& registry() { return *env_.registry; }
    // The options in force.
    const AppSettings& settings() const { return *env_.settings; }
    // The connection's line builder, or one that drops every line.
    LineSender& lines() const;
    const SessionInfo& session() const;

    FrameLog* log() { return log_.get(); }
    // The lines of the frame's view.
    const CText& text() const { return text_; }
    void SetLog(std::unique_ptr<FrameLog> log) { log_ = std::move(log); }

    // ---- lifecycle --------------------------------------------------------
    // Once the window exists: title, registration (not for the main frame),
    // the log when its option is on, the main window minimised when
    // Options MinimizeMain says so, input focus.
    void OnCreated();
    // When the window goes: the log is closed, the frame unregistered.
    void OnDestroyed();

    // ---- the event operations, in slot order ------------------------------
    virtual std::string GetTopic() const;               // 1
    virtual bool IsChanOp() const;                      // 2
    virtual std::string GetModeString() const;          // 3
    virtual bool SendText(std::string_view text);       // 4: handled
    virtual void OnTabKey();                            // 5
    virtual void ShowConnected(bool connected);         // 6
    virtual void ApplySettings();                       // 7
    virtual void SetTopic(std::string_view text);       // 8
    virtual bool HasNick(std::string_view nick) const;  // 9
    // The key to join the frame's channel with again (empty: none).
    virtual std::string JoinKey() const { return {}; }
    virtual void SetLocalHost(std::string_view host);  // 10
    virtual void OnTopic(const CIrcMsg& msg);          // 11
    // modeSuffix: what followed the channel name in a JOIN, if anything.
    virtual void OnJoin(const CIrcMsg& msg, std::string_view channel,
                        std::optional<std::string_view> modeSuffix);    // 12
    virtual void OnPart(const CIrcMsg& msg, std::string_view channel);  // 13
    virtual void OnKick(std::string_view kicker, std::string_view channel, std::string_view params,
                        std::string_view reason);                             // 14
    virtual void OnNick(std::string_view oldNick, std::string_view newNick);  // 15
    virtual void OnQuit(std::string_view nick, std::string_view reason);      // 16
    virtual void OnMode(const CIrcMsg& msg, std::string_view target,
                        std::string_view params);                                     // 17
    virtual void OnDisconnect();                                                      // 18
    virtual void AddBanEntry(std::string_view channel, std::string_view mask);        // 19
    virtual void AddExceptionEntry(std::string_view channel, std::string_view mask);  // 20
    virtual void AddInviteEntry(std::string_view channel, std::string_view mask);     // 21
    virtual void OnWhoReply(std::string_view channel, const NickEntry& entry);        // 22
    virtual void OnEndOfWho();                                                        // 23
    virtual void OnNoTopic(std::string_view channel);                                 // 24
    virtual void OnTopicReply(std::string_view channel, std::string_view topic);      // 25
    virtual void OnChannelMode(const CIrcMsg& msg, std::string_view channel,
                               std::string_view modes);  // 26

    // The nick list's settings (its columns) have changed
    // (FrameRegistry::ApplyNickListSettingsAll): a channel frame makes its
    // list again. The base has none.
    virtual void ApplyNickListSettings();
    // A request this frame queued with DeferredRequests has come round. The
    // base queues none.
    virtual void RunDeferred(DeferredRequest request);
    // A NAMES reply (353) for channel: the base shows it as a line; a
    // channel frame fills its nick list with it.
    virtual void OnNames(std::string_view channel, std::string_view names);
    // The end of NAMES (366). The base does nothing.
    virtual void OnEndOfNames(std::string_view channel);
    // Something the server told of a member changed (away, account, host,
    // real name): a channel frame that lists nick applies change to it.
    virtual void OnMemberChange(std::string_view nick,
                                const std::function<void(NickEntry&)>& change);

    // ---- output operations -------------------------------------------------
    // prefix + text: into the view (prefix kept apart) or onto the status
    // bar; into the log when it is open, either way.
    void PrintLine(std::string_view prefix, std::string_view text, int kind, bool toView);
    // Into the view only, never logged (the log's own messages). A line
    // with a keyword has OnKeywordSeen run once the line being handled is
    // done (posted; never once the frame has gone).
    void AppendToView(int kind, std::string_view prefix, std::string_view text);
    // "*nick text" (the text alone without a nick), kind Notice.
    void EchoLine(std::string_view nick, std::string_view text, bool toView);
    // What someone said: the NickFormat prefix (none without a nick), kind
    // Message, then AlertUser.
    void ShowMessage(std::string_view nick, std::string_view text);
    // The server line being dispatched, as it came.
    void ShowRawLine();
    void ShowUserMode(std::string_view nick, std::string_view modes);
    void ShowNames(std::string_view channel, std::string_view names);
    void ShowErrorString(std::string_view text);
    void ShowStatusString(std::string_view text, bool toView);
    void SetStatusString(std::string_view text);  // status bar only, no log
    // A CTCP ACTION with text to the target, echoed with the own nick into
    // the view (/me, the Me command, BroadcastMe). Nothing without a target.
    void SendAction(std::string_view text);
    // Restore a minimised window and flash, by the Options\Event rules.
    void AlertUser();

    // ---- the code this window's lines go out in (channels and talks) ------
    // The window's own choice: stored for this target on the current
    // server, else the server's, else Codes SendCode.
    SendCode sendCode() const;
    // Chosen from the window's menu: in force at once and stored.
    void SetSendCode(SendCode code);
    // The stored codes changed (the setup sheet): the next line reads them
    // again.
    void ReloadSendCode() { sendCode_.reset(); }
    // JIS or UTF-8 for the next line: automatic is the code of the last
    // line another user sent here (JIS until one did).
    WireCode OutgoingCode();
    // The code a channel's name fixes: one whose name is not plain ASCII is
    // reached only in the code it was joined in. Nothing when it fixes none.
    std::optional<WireCode> NameCode() const;
    // Before the line builder's PRIVMSG to the target: sets its code, and
    // the first time a line with a character JIS cannot carry goes out as
    // JIS, says so and how to fix it (once per window).
    void PrepareLineToTarget(std::string_view text);
    // The user's text said to the window's target, in its code, and shown
    // here as said.
    void SayToTarget(std::string_view text);
    // The same for a line to another target (a channel or a nick) typed
    // here: that target's window decides when one is open, else the code
    // stored for it (automatic has heard nothing without a window: JIS).
    void PrepareLineTo(std::string_view target, std::string_view text);
    // The code the next line to target goes in, by the same rules.
    WireCode CodeFor(std::string_view target);
    // The code of the line being handled, when another user sent it here.
    void NoteHeardCode(std::string_view nick);
    // A line with characters Shift-JIS cannot hold (emoji and the like):
    // sjis has geta marks in their place, utf8 is the line as written. In a
    // channel or talk window whose next line goes out as UTF-8, a text line
    // or /me goes out as written, is shown with the marks and logged both
    // ways; so does /msg or /notice to a target whose code is UTF-8, from
    // any window. Anything else would reach the others as "?" and is not
    // sent.
    enum class WideResult { kSent, kNeedsUtf8, kNotSent };
    WideResult SubmitWideInput(std::string_view sjis, std::string_view utf8);
    void FocusInput();
    // Enter in the input bar; false leaves the text in the input bar.
    bool SubmitInput(std::string_view line);
    void RetitleFrame();

    // ---- commands ---------------------------------------------------------
    void Paste();  // the Paste command (Cmd::kPaste)
    // A keyword was seen by the view.
    void OnKeywordSeen(std::string_view line);
    // A desktop notification, unless switched off or the window is in front.
    void NotifyLine(std::string_view title, std::string_view text);
    // Routes a tick of a main-window timer; false: not one of ours.
    bool OnTimer(int id);

    // The nicks Tab completes in this window's input line, the most recent
    // speakers first; the own nick never.
    virtual std::vector<std::string> CompletionNicks() const;

  protected:
    // Whether the next text line can go out as UTF-8 as written: a channel
    // or talk whose code is UTF-8 now.
    virtual bool CarriesWideText();
    // Sends one such line; false: nothing was sent.
    virtual bool SendWideLine(std::string_view shown, std::string_view written);
    // The command parser on a line without its "/".
    void RunCommand(std::string_view command);
    // Who spoke here, the most recent first.
    const std::vector<std::string>& recentSpeakers() const { return recentSpeakers_; }
    // Options\Messages gate: into the view when on, the status bar when off.
    void EchoGated(std::string_view nick, std::string_view text, int32_t gate);

  private:
    static FrameWindow& NoWindow();
    void NoteSpeaker(std::string_view nick);
    static LineSender& NoLines();
    void KeepReceivedLine();
    // Says once, until a line is kept again (told is cleared), that memory
    // ran out.
    void TellOutOfMemory(std::string_view text, bool& told);
    // A text line to the target sent as written (UTF-8), shown as shown,
    // and logged both ways.
    bool SendWideText(std::string_view shown, std::string_view written);

    int kind_;
    std::string title_;
    std::string target_;
    std::string registryKey_;
    FrameEnv& env_;
    std::unique_ptr<FrameWindow> window_;
    std::unique_ptr<FrameLog> log_;
    CText text_;
    mutable std::optional<SendCode> sendCode_;  // read from the store when first needed
    std::optional<WireCode> heardCode_;  // nothing heard here yet
    bool warnedOutsideJis_ = false;
    bool toldHeardUtf8_ = false;
    bool toldViewOutOfMemory_ = false;
    bool toldLogOutOfMemory_ = false;
    std::string lastNotified_;
    std::vector<std::string> recentSpeakers_;  // the most recent first, a few
    uint64_t keptReceivedLine_ = 0;            // the last received line written whole to the log
    // Held only by the frame: a task it posts holds it weakly and does
    // nothing once the frame has gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};
