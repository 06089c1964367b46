/*
 * Turns a command id and a frame into an action. Routed finds the id's row in kCommands and drops
 * it when the row's kind bits do not cover the frame; CommandEnabled and CommandChecked then ask
 * that row, and RunFrameCommand calls it only after the enabled test has passed. The rows keep no
 * state of their own: they read the session, frame and DCC state afresh through the context on
 * each call. Commands that need input open a prompt and finish later, in a callback that first
 * checks that the frame still exists. The menu, tool bar and key arrays hold only ids and texts,
 * so what an entry does is decided by its row in kCommands.
 */
#include "client/command_table.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "client/client_core.h"
#include "core/line_kind.h"
#include "core/text.h"
#include "frames/frame.h"
#include "frames/frame_chan.h"
#include "frames/frame_chat.h"
#include "frames/frame_talk.h"
#include "settings/app_settings.h"
#include "settings/channel_store.h"

namespace {

using Ctx = CommandContext;

CIrcSession& Session(const Ctx& c) {
    return c.core.session();
}
FrameChan* Chan(const Ctx& c) {
    // The kind is tested before the cast because static_cast checks nothing at run time. Main,
    // talk and chat frames give null, so a caller must either test the result or be a row routed
    // by CmdKinds::kChan alone.
    return c.frame.kind() == FrameKind::kChan ? static_cast<FrameChan*>(&c.frame) : nullptr;
}
bool Connected(const Ctx& c) {
    return c.core.sock().IsConnected();
}
bool HasTarget(const Ctx& c) {
    return !c.frame.target().empty();
}
// The query or offer goes to the target through the server: greyed while
// there is no connection to send it on (a DCC chat still talks without one).
bool TargetOnServer(const Ctx& c) {
    return HasTarget(c) && Connected(c);
}
// Collects the nicks selected at the moment of the call. The result is empty both for a frame that
// is not a channel and for a channel with nothing selected, so front() may be used only where
// OneSelected has been checked first.
std::vector<std::string> Selected(const Ctx& c) {
    const FrameChan* chan = Chan(c);
    return chan ? chan->SelectedNicks() : std::vector<std::string>{};
}
// A channel whose name fixes its code has no choice to make: the menu
// shows the code it goes in.
bool CodeChoosable(const Ctx& c) {
    return !c.frame.NameCode();
}

bool ShowsCode(const Ctx& c, SendCode code) {
    // A code fixed by the name wins over the frame's own sendCode(). With a name fixed to UTF-8
    // the UTF-8 item is the ticked one, any other fixed code ticks JIS, and Automatic is not
    // ticked in either case.
    if (const std::optional<WireCode> fixed = c.frame.NameCode())
        return code == (*fixed == WireCode::kUtf8 ? SendCode::kUtf8 : SendCode::kJis);
    return c.frame.sendCode() == code;
}

// Asks the nick list for its count, so the enabled tests need not build a vector of names each
// time a menu is drawn. Frames without a nick list count as 0, which makes both OneSelected and
// SomeSelected false for them.
size_t SelectedCount(const Ctx& c) {
    const FrameChan* chan = Chan(c);
    return chan ? chan->nickList().SelectedCount() : 0;
}
bool OneSelected(const Ctx& c) {
    return SelectedCount(c) == 1;
}
bool SomeSelected(const Ctx& c) {
    return SelectedCount(c) > 0;
}
bool SomeSelectedWithHalfOps(const Ctx& c) {
    // The order matters: Chan(c) is dereferenced here without a test, and only a non-zero
    // selection proves that the frame is a channel. With the operands swapped, a frame of another
    // kind would dereference null.
    return SomeSelected(c) && Chan(c)->HasHalfOps();
}

// The frame a late answer is for, while it is still there (a modeless
// prompt can outlive nothing but its own window, yet the answer is checked).
CFrame* Alive(ClientCore& core, CFrame* frame) {
    // The main frame is compared on its own, before the search through Frames(). Here and in the
    // loop the pointer is only compared and never dereferenced, because the frame it named may
    // already be destroyed.
    if (frame == &core.mainFrame()) return frame;
    for (CFrame* f : core.frames().Frames())
        if (f == frame) return frame;
    return nullptr;
}

// Opens a prompt; onAnswer(context, answer) runs when the user answers, on
// the same frame. This table is the one place that acts on the answers.
template <typename OnAnswer>
void Prompt(Ctx& c, PromptRequest request, OnAnswer onAnswer) {
    // The callback can run after the command handler has returned, when the caller's context
    // object is gone. So the two addresses are copied out here and captured by value; capturing c
    // by reference would leave the callback with a dangling reference.
    ClientCore* core = &c.core;
    CFrame* frame = &c.frame;
    core->port().OpenPrompt(c.frame, std::move(request),
                            [core, frame, onAnswer](const PromptAnswer& answer) {
                                // The frame pointer is looked up again before anything uses it. If
                                // the window was closed while the prompt was open, the answer is
                                // dropped and onAnswer is not called.
                                CFrame* alive = Alive(*core, frame);
                                if (!alive) return;
                                // A new context is built for the handler. Handlers should use this
                                // one and not capture the context of the command that opened the
                                // prompt.
                                Ctx again{*core, *alive};
                                onAnswer(again, answer);
                            });
}

// A one-field prompt whose OK with a text runs onText; Cancel and an empty
// text do nothing.
template <typename OnText>
void Ask(Ctx& c, TextPrompt prompt, std::string_view preset, std::vector<std::string> choices,
         OnText onText) {
    // The preset view is copied into a string owned by the request, so the caller's text need not
    // outlive this call. Commands for which an empty answer has a meaning, such as quit and topic,
    // or which need more than the text, such as the join key, call Prompt directly.
    Prompt(c, {.prompt = prompt, .preset = std::string(preset), .choices = std::move(choices)},
           [onText](Ctx& again, const PromptAnswer& answer) {
               if (answer.accepted && !answer.text.empty()) onText(again, answer.text);
           });
}

// A channel typed in the join prompt is recorded unless one listed there
// begins with it (the list's own prefix search, ignoring case).
void RecordTypedChannel(ClientCore& core, std::string_view channel) {
    // Without a channel store nothing is recorded, and the join that follows goes ahead all the
    // same.
    ChannelStore* store = core.channels();
    if (!store) return;
    // The test asks whether a stored name begins with the typed one, not the reverse. With
    // "#linux-help" stored, typing "#linux" adds nothing; with only "#linux" stored, typing
    // "#linux-help" adds a new entry.
    for (const ChannelEntry& entry : store->Entries())
        if (StartsWithNoCase(entry.name, channel)) return;
    store->GetOrCreateChannel(channel);
}

// Opens a tool window on behalf of the context's frame. The preset is only a view, and callers may
// pass a temporary string, which lives until the end of the full call expression.
void Tool(Ctx& c, ToolWindow window, std::string_view preset = {}) {
    c.core.port().OpenToolWindow(c.frame, window, preset);
}

// The partner's ignore preset of a talk or chat frame; empty elsewhere.
std::string IgnorePresetOf(const CFrame& frame) {
    // Each cast relies on the kind test in front of it. Main and channel frames fall through to
    // the empty preset; a channel passes its preset for a selected nick through the kNickIgnore
    // row instead.
    if (frame.kind() == FrameKind::kTalk) return static_cast<const FrameTalk&>(frame).IgnoreMask();
    if (frame.kind() == FrameKind::kChat) return static_cast<const FrameChat&>(frame).IgnoreMask();
    return {};
}

// Tests the target again although the rows that call it are enabled by TargetOnServer, so a call
// from elsewhere with an empty target sends no query.
void CtcpToTarget(Ctx& c, std::string_view query) {
    if (HasTarget(c)) c.core.actions().CtcpQuery(c.frame.target(), query);
}
void CtcpToSelected(Ctx& c, std::string_view query) {
    // Goes through the channel frame's own CtcpQuery, which takes the whole selection in one call,
    // whereas CtcpToTarget hands a single name to the core's actions.
    if (FrameChan* chan = Chan(c)) chan->CtcpQuery(Selected(c), query);
}

// A mask list window. The window registers with its frame as it opens, and
// the frame asks the server for the list then: an open one is only brought
// forward, and the list is asked for once.
void MaskList(Ctx& c, ToolWindow window) {
    if (Chan(c)) Tool(c, window);
}

void Scroll(Ctx& c, ViewScroll how) {
    c.frame.window().ScrollView(how);
}

constexpr std::string_view kIllegalNick = "Specified nickname contains illegal letter.";
constexpr std::string_view kAwayPreset = "Away..";

constexpr std::string_view kNickListHelp =
    "*Nick list: double click asks WHOIS, Enter addresses the nick, Space opens this menu; "
    "drag nicks out of the window to kick (with Ctrl: ban and kick), onto another channel to "
    "invite; drop files on a nick to send them.";
constexpr std::string_view kInputHelp =
    "*Input: Up/Down or Ctrl+P/Ctrl+N browse what you sent, Ctrl+B/Ctrl+L/Ctrl+R insert bold, "
    "underline and reverse, Ctrl+K picks whom to address, Ctrl+U or Esc clears the line.";

// Each row gives id, kinds, enabled, checked and run, in that order. The functions are plain
// pointers, so their lambdas cannot capture and must reach everything through the context. A run
// function may rely on its row's kinds and enabled test: rows limited to kChan dereference Chan(c)
// unchecked, and rows with OneSelected call front() unchecked. Loosening either column therefore
// means adding checks to run. An id should appear once, because FindCommand stops at the first
// match.
const Command kCommands[] = {
    // ---- application and connection
    {Cmd::kConnect, CmdKinds::kAll, [](const Ctx& c) { return Session(c).CanConnect(); }, nullptr,
     [](Ctx& c) { Session(c).ConnectCommand(); }},
    {Cmd::kDisconnect, CmdKinds::kAll, [](const Ctx& c) { return Session(c).CanDisconnect(); },
     nullptr, [](Ctx& c) { Session(c).DisconnectCommand(); }},
    {Cmd::kList, CmdKinds::kAll, [](const Ctx& c) { return Session(c).CanList(); }, nullptr,
     [](Ctx& c) { Session(c).ListCommand(); }},
    {Cmd::kSetup, CmdKinds::kAll, nullptr, nullptr, [](Ctx& c) { Tool(c, ToolWindow::kSetup); }},
    {Cmd::kWindows, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { Tool(c, ToolWindow::kWindowsList); }},
    {Cmd::kAbout, CmdKinds::kAll, nullptr, nullptr, [](Ctx& c) { c.core.port().ShowAbout(); }},
    {Cmd::kExit, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { c.core.mainFrame().window().Close(); }},
    {Cmd::kOpenMain, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { c.core.mainFrame().window().Activate(); }},

    // ---- common to every frame
    {Cmd::kCloseTalk, CmdKinds::kTalk | CmdKinds::kChat, nullptr, nullptr,
     [](Ctx& c) { c.frame.window().Close(); }},
    {Cmd::kJoin, CmdKinds::kAll, [](const Ctx& c) { return Session(c).CanJoin(); }, nullptr,
     [](Ctx& c) {
         // The prompt starts with the channel closed last and offers the remembered ones as
         // choices. Prompt is used and not Ask because the handler also needs the channel key from
         // the answer.
         PromptRequest request{.prompt = TextPrompt::kJoin,
                               .preset = Session(c).lastClosedChannel(),
                               .choices = c.core.actions().RememberedChannels()};
         Prompt(c, std::move(request), [](Ctx& again, const PromptAnswer& answer) {
             if (!answer.accepted || answer.text.empty()) return;
             // A name typed without a channel type gets the server's first.
             const std::string channel =
                 Session(again).features().AsChannelNames(answer.text);
             // The name is recorded after AsChannelNames has completed it, so the store and the
             // join request get the same text. Recording happens when the join is asked for,
             // whether or not the server later accepts it.
             RecordTypedChannel(again.core, channel);
             Session(again).Join(channel, answer.key);
         });
     }},
    {Cmd::kTalkWith, CmdKinds::kAll, [](const Ctx& c) { return Session(c).CanTalk(); }, nullptr,
     [](Ctx& c) {
         // The nicks are copied into the prompt's list of choices, so changes to the dispatcher's
         // collection while the prompt is open do not affect it.
         const WhoisedNicks& senders = c.core.dispatcher().whoisedNicks();
         Ask(c, TextPrompt::kTalk, {}, {senders.begin(), senders.end()},
             [](Ctx& again, const std::string& nick) { again.core.frames().OpenTalk(nick); });
     }},
    {Cmd::kNick, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) {
         const std::string current(Session(c).nick());
         // The nick goes in twice because the two fields serve different ends: preset is the text
         // the user edits, while current tells the prompt which nick is in use now.
         PromptRequest request{.prompt = TextPrompt::kNick, .preset = current, .current = current};
         Prompt(c, std::move(request), [](Ctx& again, const PromptAnswer& answer) {
             if (!answer.accepted || answer.text.empty()) return;
             // The prompt refuses these itself; a port that does not still
             // sends nothing the server would refuse.
             if (!IsValidNick(answer.text)) {
                 again.frame.PrintLine({}, kIllegalNick, LineKind::kError, true);
                 return;
             }
             Session(again).SetNick(answer.text);
         });
     }},
    {Cmd::kAway, CmdKinds::kAll, Connected, [](const Ctx& c) { return Session(c).away(); },
     [](Ctx& c) {
         // One command both sets and ends the away state. While away it clears the state at once,
         // without a prompt; otherwise it asks for a message. Ask drops empty texts, so the empty
         // value that ends the away state can come only from this branch.
         if (Session(c).away()) {
             Session(c).SetAway({});
             return;
         }
         // The last away message, or the usual one.
         const std::string& last = Session(c).awayMessage();
         // The preset is last time's message if there was one, else kAwayPreset. The reference in
         // last is safe to pass on because Ask copies the text into the request before it returns.
         Ask(c, TextPrompt::kAway, last.empty() ? kAwayPreset : last, {},
             [](Ctx& again, const std::string& text) { Session(again).SetAway(text); });
     }},
    {Cmd::kQuit, CmdKinds::kAll, [](const Ctx& c) { return Session(c).registered(); }, nullptr,
     [](Ctx& c) {
         // The save callback belongs to the request and may run after this handler has returned,
         // so it captures a pointer to the store and not the context, which would be gone by then.
         SettingsStore* store = &c.core.store();
         PromptRequest request{.prompt = TextPrompt::kQuit,
                               .preset = store->LoadQuitMessage(),
                               .save = [store](std::string_view text) {
                                   store->SaveQuitMessage(text);
                               }};
         // The handler tests only accepted. Going through Ask would drop an empty text, and the
         // user could then not quit without a message.
         Prompt(c, std::move(request), [](Ctx& again, const PromptAnswer& answer) {
             if (!answer.accepted) return;
             // The text as it is: an empty one sends QUIT alone (the prompt
             // started with the stored message).
             Session(again).Quit(std::string_view(answer.text), false);
         });
     }},
    {Cmd::kMe, CmdKinds::kAll, TargetOnServer, nullptr,
     [](Ctx& c) {
         Ask(c, TextPrompt::kAction, {}, {},
             [](Ctx& again, const std::string& text) { again.frame.SendAction(text); });
     }},
    {Cmd::kIgnore, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { Tool(c, ToolWindow::kIgnore, IgnorePresetOf(c.frame)); }},
    {Cmd::kChat, CmdKinds::kAll, TargetOnServer, nullptr,
     [](Ctx& c) {
         // dcc() can be null, in which case the command does nothing. RunFrameCommand still
         // returns true then, since its result says only that the row was run.
         if (c.core.dcc()) c.core.dcc()->OfferChat(c.frame.target());
     }},
    {Cmd::kSend, CmdKinds::kAll, TargetOnServer, nullptr,
     [](Ctx& c) {
         if (c.core.dcc()) c.core.dcc()->OfferSend(c.frame.target(), {});
     }},
    {Cmd::kPing, CmdKinds::kAll, TargetOnServer, nullptr, [](Ctx& c) { CtcpToTarget(c, "PING"); }},
    {Cmd::kTime, CmdKinds::kAll, TargetOnServer, nullptr, [](Ctx& c) { CtcpToTarget(c, "TIME"); }},
    {Cmd::kUserInfo, CmdKinds::kAll, TargetOnServer, nullptr,
     [](Ctx& c) { CtcpToTarget(c, "USERINFO"); }},
    {Cmd::kFinger, CmdKinds::kAll, TargetOnServer, nullptr, [](Ctx& c) { CtcpToTarget(c, "FINGER"); }},
    {Cmd::kVersion, CmdKinds::kAll, TargetOnServer, nullptr,
     [](Ctx& c) { CtcpToTarget(c, "VERSION"); }},
    {Cmd::kClientInfo, CmdKinds::kAll, TargetOnServer, nullptr,
     [](Ctx& c) { CtcpToTarget(c, "CLIENTINFO"); }},
    {Cmd::kRestoreByMessage, CmdKinds::kAll, nullptr,
     [](const Ctx& c) { return c.frame.restoreByMessage; },
     [](Ctx& c) { c.frame.restoreByMessage = !c.frame.restoreByMessage; }},
    {Cmd::kAvoidPopup, CmdKinds::kAll, nullptr,
     [](const Ctx& c) { return c.core.frames().avoidPopup; },
     [](Ctx& c) { c.core.frames().avoidPopup = !c.core.frames().avoidPopup; }},
    {Cmd::kAlwaysOnTop, CmdKinds::kAll, nullptr, [](const Ctx& c) { return c.frame.alwaysOnTop; },
     [](Ctx& c) {
         // The flag is flipped first and then handed to the window, so the tick in the menu and
         // the real window state agree. The flag belongs to this frame alone, unlike avoidPopup
         // above, which is held by the frame collection and shows the same tick in every frame.
         c.frame.alwaysOnTop = !c.frame.alwaysOnTop;
         c.frame.window().SetAlwaysOnTop(c.frame.alwaysOnTop);
     }},
    {Cmd::kLog, CmdKinds::kAll, nullptr,
     [](const Ctx& c) {
         // log() can be null for a frame, so it is tested before IsOpen(); no log at all and a
         // closed log both leave the item unticked.
         const FrameLog* log = c.frame.log();
         return log && log->IsOpen();
     },
     [](Ctx& c) { c.core.actions().ToggleLog(c.frame); }},
    {Cmd::kViewLog, CmdKinds::kAll,
     [](const Ctx& c) {
         // The same test as the tick on kLog, used here to enable: the log file can be viewed from
         // the menu only while logging is on for this frame.
         const FrameLog* log = c.frame.log();
         return log && log->IsOpen();
     },
     nullptr, [](Ctx& c) { c.core.actions().ViewLog(c.frame); }},
    {Cmd::kPaste, CmdKinds::kAll,
     [](const Ctx& c) { return c.core.port().Clipboard().Text().has_value(); }, nullptr,
     [](Ctx& c) { c.frame.Paste(); }},
    {Cmd::kShowIson, CmdKinds::kAll, nullptr,
     [](const Ctx& c) { return c.core.port().ToolWindowOpen(ToolWindow::kNickWatch); },
     [](Ctx& c) { Tool(c, ToolWindow::kNickWatch); }},
    {Cmd::kHomePage, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { c.core.actions().OpenWebAddress(c.frame, HelpPage::kHome); }},
    {Cmd::kMessageBoard, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { c.core.actions().OpenWebAddress(c.frame, HelpPage::kBoard); }},
    {Cmd::kTutorial, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { c.core.actions().OpenWebAddress(c.frame, HelpPage::kTutorial); }},
    {Cmd::kPageDown, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { Scroll(c, ViewScroll::kPageDown); }},
    {Cmd::kPageUp, CmdKinds::kAll, nullptr, nullptr, [](Ctx& c) { Scroll(c, ViewScroll::kPageUp); }},
    {Cmd::kLineUp, CmdKinds::kAll, nullptr, nullptr, [](Ctx& c) { Scroll(c, ViewScroll::kLineUp); }},
    {Cmd::kLineDown, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { Scroll(c, ViewScroll::kLineDown); }},
    {Cmd::kTop, CmdKinds::kAll, nullptr, nullptr, [](Ctx& c) { Scroll(c, ViewScroll::kTop); }},
    {Cmd::kBottom, CmdKinds::kAll, nullptr, nullptr, [](Ctx& c) { Scroll(c, ViewScroll::kBottom); }},
    // Nothing in the main and channel frames.
    {Cmd::kWhoisPartner, CmdKinds::kTalk | CmdKinds::kChat, TargetOnServer, nullptr,
     [](Ctx& c) {
         // A chat frame has its own Whois, so the query is left to it; a talk frame's target is
         // passed straight to the session. The cast holds because the kind was just tested.
         if (c.frame.kind() == FrameKind::kChat)
             static_cast<FrameChat&>(c.frame).Whois();
         else
             Session(c).Whois(c.frame.target());
     }},

    // ---- channel and talk frames: the sending code
    {Cmd::kCodeJis, CmdKinds::kChan | CmdKinds::kTalk, CodeChoosable,
     [](const Ctx& c) { return ShowsCode(c, SendCode::kJis); },
     [](Ctx& c) { c.frame.SetSendCode(SendCode::kJis); }},
    {Cmd::kCodeUtf8, CmdKinds::kChan | CmdKinds::kTalk, CodeChoosable,
     [](const Ctx& c) { return ShowsCode(c, SendCode::kUtf8); },
     [](Ctx& c) { c.frame.SetSendCode(SendCode::kUtf8); }},
    {Cmd::kCodeAuto, CmdKinds::kChan | CmdKinds::kTalk, CodeChoosable,
     [](const Ctx& c) { return ShowsCode(c, SendCode::kAuto); },
     [](Ctx& c) { c.frame.SetSendCode(SendCode::kAuto); }},

    // ---- channel frames
    {Cmd::kPart, CmdKinds::kChan, nullptr, nullptr, [](Ctx& c) { Chan(c)->CloseCommand(); }},
    {Cmd::kInvite, CmdKinds::kChan, Connected, nullptr,
     [](Ctx& c) {
         Ask(c, TextPrompt::kInvite, {}, {}, [](Ctx& again, const std::string& nick) {
             // The channel is read from the frame when the answer arrives, not when the prompt was
             // opened, so nothing about the channel has to be captured.
             Session(again).Invite(nick, again.frame.target());
         });
     }},
    {Cmd::kChannelMode, CmdKinds::kChan, nullptr, nullptr,
     [](Ctx& c) { Tool(c, ToolWindow::kChannelMode); }},
    {Cmd::kBanList, CmdKinds::kChan, Connected, nullptr,
     [](Ctx& c) { MaskList(c, ToolWindow::kBanList); }},
    {Cmd::kExceptionList, CmdKinds::kChan, Connected, nullptr,
     [](Ctx& c) { MaskList(c, ToolWindow::kExceptionList); }},
    {Cmd::kInviteList, CmdKinds::kChan, Connected, nullptr,
     [](Ctx& c) { MaskList(c, ToolWindow::kInviteList); }},
    {Cmd::kTopic, CmdKinds::kChan, Connected, nullptr,
     [](Ctx& c) {
         // The dereference needs no test because the row is routed by channel frames only. The
         // callback further down has no such guarantee from the table and checks for null itself.
         FrameChan& chan = *Chan(c);
         // The kept topic when there is one, else the topic as it is.
         const bool kept = !chan.keptTopic().empty();
         // Whether a kept topic exists decides both the text and the starting state of the "Keep"
         // box. With nothing kept, the prompt shows the current topic with the box unticked.
         PromptRequest request{.prompt = TextPrompt::kTopic,
                               .preset = kept ? chan.keptTopic() : chan.GetTopic(),
                               .keep = kept};
         // There are three outcomes: OK applies the text and the box, Cancel with the box unticked
         // applies an empty text with both flags false, and Cancel with it ticked leaves
         // everything as it was.
         Prompt(c, std::move(request), [](Ctx& again, const PromptAnswer& answer) {
             FrameChan* chan = Chan(again);
             if (!chan) return;
             // OK sends the text (an empty one clears the topic) and keeps
             // it or not; Cancel with "Keep" unticked drops the kept one.
             if (answer.accepted)
                 chan->ApplyTopicDialog(answer.text, answer.keep, true);
             else if (!answer.keep)
                 chan->ApplyTopicDialog({}, false, false);
         });
     }},
    {Cmd::kOpList, CmdKinds::kChan, nullptr, nullptr, [](Ctx& c) { Tool(c, ToolWindow::kOpList); }},
    {Cmd::kSplit, CmdKinds::kChan, nullptr, nullptr, [](Ctx& c) { c.frame.window().MoveSplitter(); }},

    // ---- the nick list's menu
    {Cmd::kNickWhois, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { Chan(c)->Whois(Selected(c)); }},
    {Cmd::kNickTalk, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { Chan(c)->Talk(Selected(c)); }},
    {Cmd::kNickIgnore, CmdKinds::kChan, OneSelected, nullptr,
     [](Ctx& c) { Tool(c, ToolWindow::kIgnore, Chan(c)->IgnorePreset(Selected(c).front())); }},
    {Cmd::kNickPing, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { CtcpToSelected(c, "PING"); }},
    {Cmd::kNickTime, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { CtcpToSelected(c, "TIME"); }},
    {Cmd::kNickUserInfo, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { CtcpToSelected(c, "USERINFO"); }},
    {Cmd::kNickFinger, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { CtcpToSelected(c, "FINGER"); }},
    {Cmd::kNickVersion, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { CtcpToSelected(c, "VERSION"); }},
    {Cmd::kNickClientInfo, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { CtcpToSelected(c, "CLIENTINFO"); }},
    {Cmd::kNickChat, CmdKinds::kChan, OneSelected, nullptr,
     [](Ctx& c) {
         // front() needs a non-empty selection, which OneSelected has just confirmed. The row
         // would need its own check if it were enabled for a wider selection.
         if (c.core.dcc()) c.core.dcc()->OfferChat(Selected(c).front());
     }},
    {Cmd::kNickSend, CmdKinds::kChan, OneSelected, nullptr,
     [](Ctx& c) {
         if (c.core.dcc()) c.core.dcc()->OfferSend(Selected(c).front(), {});
     }},
    {Cmd::kGiveOp, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { Chan(c)->GiveOp(Selected(c)); }},
    {Cmd::kStripOp, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { Chan(c)->StripOp(Selected(c)); }},
    {Cmd::kGiveHalfOp, CmdKinds::kChan, SomeSelectedWithHalfOps, nullptr,
     [](Ctx& c) { Chan(c)->GiveHalfOp(Selected(c)); }},
    {Cmd::kStripHalfOp, CmdKinds::kChan, SomeSelectedWithHalfOps, nullptr,
     [](Ctx& c) { Chan(c)->StripHalfOp(Selected(c)); }},
    {Cmd::kGiveVoice, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { Chan(c)->GiveVoice(Selected(c)); }},
    {Cmd::kStripVoice, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { Chan(c)->StripVoice(Selected(c)); }},
    {Cmd::kKick, CmdKinds::kChan, SomeSelected, nullptr, [](Ctx& c) { Chan(c)->Kick(Selected(c)); }},
    {Cmd::kBan, CmdKinds::kChan, SomeSelected, nullptr, [](Ctx& c) { Chan(c)->Ban(Selected(c)); }},
    {Cmd::kAutoOp, CmdKinds::kChan, OneSelected, nullptr,
     [](Ctx& c) { Tool(c, ToolWindow::kOpList, Chan(c)->AutoOpPreset(Selected(c).front())); }},
    {Cmd::kDnsLookup, CmdKinds::kChan, SomeSelected, nullptr,
     [](Ctx& c) { Chan(c)->DnsLookup(Selected(c)); }},
    {Cmd::kRefresh, CmdKinds::kChan, nullptr, nullptr, [](Ctx& c) { Chan(c)->Refresh(); }},
    {Cmd::kNickHelp, CmdKinds::kChan, nullptr, nullptr,
     [](Ctx& c) { c.frame.PrintLine({}, kNickListHelp, LineKind::kStatus, true); }},
    {Cmd::kInputHelp, CmdKinds::kAll, nullptr, nullptr,
     [](Ctx& c) { c.frame.PrintLine({}, kInputHelp, LineKind::kStatus, true); }},
};

// Turns a frame kind number into its CmdKinds bit: kind 2 gives 1 << 2 = 4, which is
// CmdKinds::kTalk. The clamp keeps the shift in range, so a negative kind counts as 0 and one
// above 3 counts as 3. The kind numbers and the CmdKinds bits must stay in step.
uint8_t KindBit(int kind) {
    return uint8_t(1u << unsigned(std::clamp(kind, 0, 3)));
}

// Gives one null result for two cases, an unknown id and a command that does not belong to this
// kind of frame, so the callers need not tell them apart. For example, kCloseTalk has the bits 4 |
// 8 = 12, and a frame with bit 2 gives 12 & 2 = 0, so it is not routed there.
const Command* Routed(int id, const Ctx& c) {
    const Command* command = FindCommand(id);
    if (!command || !(command->kinds & KindBit(c.frame.kind()))) return nullptr;
    return command;
}

// ---- the menus ---------------------------------------------------------------

constexpr MenuItem kServerMenu[] = {
    {Cmd::kConnect, "&Connect\tCtrl+A"},
    {Cmd::kDisconnect, "&Disconnect\tAlt+D"},
    {0, {}},
    {Cmd::kList, "&List..\tAlt+L"},
    {0, {}},
    {Cmd::kSetup, "&Setup..\tCtrl+S"},
    {0, {}},
    {Cmd::kExit, "E&xit Program"},
};
// Used by the main and channel bars. Talk and chat windows get the longer list below, which has
// the commands for the partner but no Ignore entry, because kTalkMenu already has one.
constexpr MenuItem kCommandMenu[] = {
    {Cmd::kJoin, "&Join to..\tCtrl+J"},  {Cmd::kTalkWith, "&Talk with..\tCtrl+T"},
    {Cmd::kNick, "&Nick..\tAlt+N"},      {Cmd::kAway, "&Away..\tAlt+A"},
    {Cmd::kQuit, "&Quit..\tAlt+Q"},      {0, {}},
    {Cmd::kIgnore, "&Ignore..\tCtrl+I"},
};
constexpr MenuItem kTargetCommandMenu[] = {
    {Cmd::kJoin, "&Join to..\tCtrl+J"},
    {Cmd::kTalkWith, "&Talk with..\tCtrl+T"},
    {Cmd::kNick, "&Nick..\tAlt+N"},
    {Cmd::kAway, "&Away..\tAlt+A"},
    {Cmd::kQuit, "&Quit..\tAlt+Q"},
    {0, {}},
    {Cmd::kMe, "M&e\tAlt+E"},
    {0, {}},
    {Cmd::kPing, "&Ping"},
    {Cmd::kTime, "&Time"},
    {Cmd::kUserInfo, "&UserInfo"},
    {Cmd::kFinger, "&Finger"},
    {Cmd::kVersion, "&Version"},
    {Cmd::kClientInfo, "&ClientInfo"},
};
constexpr MenuItem kViewMenu[] = {
    {Cmd::kPaste, "&Paste\tCtrl+V"},
    {0, {}},
    {Cmd::kRestoreByMessage, "&Restore by message"},
    {Cmd::kAvoidPopup, "Do not &popup windows"},
    {Cmd::kAlwaysOnTop, "&Always on top"},
    {0, {}},
    {Cmd::kLog, "&Log"},
    {Cmd::kViewLog, "&View log file"},
    {0, {}},
    {Cmd::kShowIson, "Show &ISON"},
};
// The same entries as kViewMenu plus the splitter command, which only channel frames route. A
// change to the shared entries has to be made in both arrays.
constexpr MenuItem kChanViewMenu[] = {
    {Cmd::kPaste, "&Paste\tCtrl+V"},
    {0, {}},
    {Cmd::kRestoreByMessage, "&Restore by message"},
    {Cmd::kAvoidPopup, "Do not &popup windows"},
    {Cmd::kAlwaysOnTop, "&Always on top"},
    {0, {}},
    {Cmd::kLog, "&Logging"},
    {Cmd::kViewLog, "&View log file"},
    {0, {}},
    {Cmd::kShowIson, "Show &ISON"},
    {Cmd::kSplit, "S&plit"},
};
constexpr MenuItem kWindowMenu[] = {
    {Cmd::kWindows, "&Windows\tAlt+W"},
};
constexpr MenuItem kHelpMenu[] = {
    {Cmd::kHomePage, "&Home Page"}, {Cmd::kMessageBoard, "&Message Board"},
    {Cmd::kTutorial, "T&utorial"},  {0, {}},
    {Cmd::kAbout, "&About.."},
};
constexpr MenuItem kChannelMenu[] = {
    {Cmd::kPart, "Clo&se\tAlt+S"},
    {0, {}},
    {Cmd::kInvite, "&Invite..\tAlt+I"},
    {Cmd::kChannelMode, "&Switch..\tAlt+M"},
    {Cmd::kTopic, "T&opic..\tAlt+T"},
    {0, {}},
    {Cmd::kBanList, "&Ban list..\tAlt+B"},
    {Cmd::kExceptionList, "&Exception list..\tCtrl+E"},
    {Cmd::kInviteList, "Invite.. list\tAlt+Shift+I"},
    {Cmd::kOpList, "Op&List\tCtrl+O"},
};
// PopupMenu::kNickList: the nick list's, also on the channel window's menu bar.
constexpr MenuItem kNamesMenu[] = {
    {Cmd::kNickWhois, "&Whois.."},
    {Cmd::kNickTalk, "&Talk"},
    {Cmd::kNickIgnore, "&Ignore.."},
    {0, {}},
    {Cmd::kNickPing, "&Ping"},
    {Cmd::kNickTime, "&Time"},
    {Cmd::kNickUserInfo, "&UserInfo"},
    {Cmd::kNickFinger, "&Finger"},
    {Cmd::kNickVersion, "&Version"},
    {Cmd::kNickClientInfo, "&ClientInfo"},
    {0, {}},
    {Cmd::kNickChat, "&Chat"},
    {Cmd::kNickSend, "&Send.."},
    {0, {}},
    {Cmd::kGiveOp, "&Give OP"},
    {Cmd::kStripOp, "&Strip OP"},
    {Cmd::kGiveHalfOp, "Give Half-op"},
    {Cmd::kStripHalfOp, "Strip Half-op"},
    {Cmd::kGiveVoice, "Give Voice"},
    {Cmd::kStripVoice, "Strip Voice"},
    // No Alt keys: a kick never runs on a single letter typed into the menu.
    {Cmd::kKick, "Kick"},
    {Cmd::kBan, "Ban"},
    {Cmd::kAutoOp, "&AutoOp"},
    {0, {}},
    {Cmd::kDnsLookup, "&DNS Lookup"},
    {Cmd::kRefresh, "&Refresh"},
    {0, {}},
    {Cmd::kNickHelp, "&Help"},
};
// Serves both the talk bar and the chat bar, under different titles.
constexpr MenuItem kTalkMenu[] = {
    {Cmd::kCloseTalk, "Clo&se\tAlt+S"},
    {Cmd::kWhoisPartner, "&Whois..\tCtrl+W"},
    {Cmd::kIgnore, "&Ignore..\tCtrl+I"},
    {0, {}},
    {Cmd::kChat, "&Chat"},
    {Cmd::kSend, "&Send"},
};
// The items are radio choices, and ShowsCode compares the frame with a single code at a time, so
// at most one of them is ticked. When the channel's name fixes the code, all three are greyed and
// the tick still shows the code in use.
constexpr MenuItem kCodeMenu[] = {
    {Cmd::kCodeJis, "&JIS", true},
    {Cmd::kCodeUtf8, "&UTF-8", true},
    {Cmd::kCodeAuto, "&Automatic (as last spoken to)", true},
};
constexpr MenuItem kInputMenu[] = {
    {Cmd::kPaste, "&Paste\tCtrl+V"},
    {Cmd::kInputNicks, "&Nicks\tCtrl+K"},
    {Cmd::kInputHelp, "&Help"},
};
// The tray icon belongs to no conversation, and each command listed here is routed by all frame
// kinds, so it does not matter which frame the context carries. An entry limited to some kinds
// could be refused here.
constexpr MenuItem kTrayMenu[] = {
    {Cmd::kOpenMain, "&Open main"},
    {0, {}},
    {Cmd::kJoin, "&Join to.."},
    {Cmd::kTalkWith, "&Talk with.."},
    {0, {}},
    {Cmd::kConnect, "&Connect"},
    {Cmd::kDisconnect, "&Disconnect"},
    {0, {}},
    {Cmd::kNick, "&Nick.."},
    {Cmd::kAway, "&Away.."},
    {0, {}},
    {Cmd::kWindows, "&Windows"},
    {Cmd::kAvoidPopup, "Avoid &popup"},
    {0, {}},
    {Cmd::kList, "&List.."},
    {Cmd::kSetup, "&Setup.."},
    {0, {}},
    {Cmd::kExit, "E&xit Program"},
};

// The bar's mnemonics keep clear of the Alt keys of the commands (Alt+S,
// Alt+N, Alt+W, ...), which would otherwise be taken by the menus.
constexpr Menu kMainBar[] = {
    {"Se&rver", kServerMenu}, {"&Command", kCommandMenu}, {"&View", kViewMenu},
    {"Wind&ow", kWindowMenu}, {"Hel&p", kHelpMenu},
};
constexpr Menu kChanBar[] = {
    {"Se&rver", kServerMenu},   {"C&hannel", kChannelMenu}, {"Nic&ks", kNamesMenu},
    {"&Command", kCommandMenu}, {"&View", kChanViewMenu},   {"Sendin&g code", kCodeMenu},
    {"Wind&ow", kWindowMenu},   {"Hel&p", kHelpMenu},
};
constexpr Menu kTalkBar[] = {
    {"Se&rver", kServerMenu}, {"Tal&k", kTalkMenu},         {"&Command", kTargetCommandMenu},
    {"&View", kViewMenu},     {"Sendin&g code", kCodeMenu}, {"Wind&ow", kWindowMenu},
    {"Hel&p", kHelpMenu},
};
// There is no sending code menu here, because the three code commands are routed only by channel
// and talk frames and would stay greyed in a chat window.
constexpr Menu kChatBar[] = {
    {"Se&rver", kServerMenu}, {"C&hat", kTalkMenu},     {"&Command", kTargetCommandMenu},
    {"&View", kViewMenu},     {"Wind&ow", kWindowMenu}, {"Hel&p", kHelpMenu},
};

// One list serves all frames, and the routing sorts out what applies: Ctrl+W in a channel frame
// finds kWhoisPartner, whose kinds leave channels out, and is refused. Alt+E is listed because the
// channel bar uses kCommandMenu, which has no entry for kMe.
constexpr Accelerator kViewKeys[] = {
    {Cmd::kPageDown, "PgDown"},     {Cmd::kPageUp, "PgUp"},   {Cmd::kLineUp, "Ctrl+Up"},
    {Cmd::kLineDown, "Ctrl+Down"},  {Cmd::kTop, "Ctrl+Home"}, {Cmd::kBottom, "Ctrl+End"},
    {Cmd::kWhoisPartner, "Ctrl+W"}, {Cmd::kMe, "Alt+E"},
};

constexpr MenuItem kMainTools[] = {
    {Cmd::kConnect, "&Connect"},
    {Cmd::kDisconnect, "&Disconnect"},
    {0, {}},
    {Cmd::kJoin, "&Join to.."},
    {Cmd::kTalkWith, "&Talk with.."},
    {Cmd::kList, "List Channels"},
    {0, {}},
    {Cmd::kSetup, "&Setup.."},
};
constexpr MenuItem kChanTools[] = {
    {Cmd::kPart, "Clo&se"},         {0, {}},
    {Cmd::kTopic, "T&opic.."},      {Cmd::kInvite, "&Invite.."},
    {Cmd::kBanList, "&Ban list.."}, {0, {}},
    {Cmd::kJoin, "&Join to.."},     {Cmd::kLog, "&Logging"},
};
constexpr MenuItem kTalkTools[] = {
    {Cmd::kCloseTalk, "Clo&se"},
    {Cmd::kWhoisPartner, "&Whois.."},
    {0, {}},
    {Cmd::kChat, "&Chat"},
    {Cmd::kSend, "&Send"},
    {0, {}},
    {Cmd::kLog, "&Log"},
};

}  // namespace

// A linear search that returns the first row with this id. The pointer refers to a constant table
// that lives as long as the program, so callers may keep it and must not free it.
const Command* FindCommand(int id) {
    for (const Command& command : kCommands)
        if (command.id == id) return &command;
    return nullptr;
}

bool CommandEnabled(int id, const CommandContext& context) {
    const Command* command = Routed(id, context);
    // A null enabled function means the command is available wherever it is routed, so it must be
    // tested before the call.
    return command && (!command->enabled || command->enabled(context));
}

bool CommandChecked(int id, const CommandContext& context) {
    const Command* command = Routed(id, context);
    // Does not look at the enabled test, so a greyed command can still be ticked. In a channel
    // whose name fixes UTF-8, kCodeUtf8 is disabled and yet checked, which is how the menu shows
    // the code in use.
    return command && command->checked && command->checked(context);
}

bool RunFrameCommand(int id, CommandContext& context) {
    // The state is tested again at the moment of running, not taken from when the menu was drawn.
    // If the connection drops while a menu is open, a command that needs it is refused here.
    if (!CommandEnabled(id, context)) return false;
    // The lookup cannot give null here, since CommandEnabled returns true only for an id that has
    // a row.
    FindCommand(id)->run(context);
    return true;
}

std::span<const Menu> MenuBarOf(FrameResource resource) {
    switch (resource) {
        case FrameResource::kChan:
            return kChanBar;
        case FrameResource::kTalk:
            return kTalkBar;
        case FrameResource::kChat:
            return kChatBar;
        case FrameResource::kMain:
            // The main frame leaves the switch and takes the return at the end, which also catches
            // a value outside the enumerators. With no default label, a compiler that checks enum
            // switches can point out a newly added resource.
            break;
    }
    return kMainBar;
}

// The returned span points into constant arrays, so it stays valid for the life of the program and
// owns nothing.
std::span<const MenuItem> PopupMenuOf(PopupMenu menu) {
    switch (menu) {
        case PopupMenu::kNickList:
            return kNamesMenu;
        case PopupMenu::kInputBar:
            return kInputMenu;
        case PopupMenu::kTray:
            return kTrayMenu;
    }
    // A number that matches no popup gives an empty menu. This differs from MenuBarOf and
    // ToolBarOf, which fall back to the main frame's entries.
    return {};
}

// The parameter has no name because the answer does not depend on it; each frame kind gets the
// same keys.
std::span<const Accelerator> AcceleratorsOf(FrameResource) {
    return kViewKeys;
}

std::span<const MenuItem> ToolBarOf(FrameResource resource) {
    switch (resource) {
        case FrameResource::kChan:
            return kChanTools;
        // Talk and chat share one set of buttons, and both commands that are specific to them,
        // kCloseTalk and kWhoisPartner, are routed by exactly these two kinds.
        case FrameResource::kTalk:
        case FrameResource::kChat:
            return kTalkTools;
        case FrameResource::kMain:
            break;
    }
    return kMainTools;
}
