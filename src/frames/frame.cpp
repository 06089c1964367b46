#include "frames/frame.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "core/text.h"
#include "frames/frame_registry.h"
#include "frames/paste_lines.h"
#include "frames/session_info.h"
#include "frames/title_format.h"
#include "net/line_sender.h"
#include "settings/app_settings.h"
#include "settings/formatters.h"

// ---- CFrame -----------------------------------------------------------------

namespace {

// Decides where a nick ends inside a text: NamesNick takes a match only when the characters on
// both sides of it fail this test.
bool IsNickChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("[]\\`_^{|}-").find(c) != std::string_view::npos;
}

// The nick appears in text as a word of its own, in any case.
bool NamesNick(std::string_view text, std::string_view nick) {
    // An empty nick would match at the first position of an empty text, and a nick longer than the
    // text can match nowhere.
    if (nick.empty() || nick.size() > text.size()) return false;
    // Tries each start position and goes on after a match inside a longer word. With nick "bob"
    // and text "bobby: hi bob", position 0 matches but is followed by "b", a nick character;
    // position 10 has a space before it and the end of the text after it, so the result is true.
    for (size_t at = 0; at + nick.size() <= text.size(); ++at) {
        if (!EqualsNoCase(text.substr(at, nick.size()), nick)) continue;
        const bool before = at == 0 || !IsNickChar(text[at - 1]);
        const bool after = at + nick.size() == text.size() || !IsNickChar(text[at + nick.size()]);
        if (before && after) return true;
    }
    return false;
}

struct KindInfo {
    FrameResource resourceId;
    std::string_view section;
};

// Any kind other than channel, talk or chat gets the main window's values, so a new kind needs a
// case here and in TitleFormatOf.
KindInfo InfoOf(int kind) {
    switch (kind) {
        case FrameKind::kChan:
            return {FrameResource::kChan, "Chan"};
        case FrameKind::kTalk:
            return {FrameResource::kTalk, "Talk"};
        case FrameKind::kChat:
            return {FrameResource::kChat, "Chat"};
        default:
            return {FrameResource::kMain, "Main"};
    }
}

// Returns a reference into the settings, not a copy, so it is good only as long as they are.
const std::string& TitleFormatOf(const AppSettings& settings, int kind) {
    const auto& title = settings.Title;
    switch (kind) {
        case FrameKind::kChan:
            return title.Chan;
        case FrameKind::kTalk:
            return title.Talk;
        case FrameKind::kChat:
            return title.Chat;
        default:
            return title.Main;
    }
}

// The finder is looked up at each line, so that a list loaded after a frame
// was made (or none at all) is what the next line is searched with.
CTextSources ViewSources(const FrameEnv& env, CFrame& frame) {
    // The callbacks hold references to the frame and its environment, so each call sees the log,
    // settings and finder of that moment. This runs from the constructor's initialiser list:
    // window_ and log_ are declared before text_ and exist by then, while the members declared
    // after text_ do not.
    CTextSources sources;
    sources.budget = env.scrollback;
    // An empty path stands for no log or a closed one.
    sources.logPath = [&frame] {
        FrameLog* log = frame.log();
        return log && log->IsOpen() ? std::string(log->OpenPath()) : std::string();
    };
    sources.released = [&frame] { frame.window().LinesReleased(frame.text()); };
    sources.settings = [&env]() -> const AppSettings& { return *env.settings; };
    sources.lineTime = [&frame] { return frame.lines().currentLineTime(); };
    sources.findKeyword = [&env](std::string_view message, size_t from) -> std::optional<TextMark> {
        if (!env.findKeyword) return std::nullopt;
        return env.findKeyword(message, from);
    };
    return sources;
}

}  // namespace

CFrame::CFrame(int kind, std::string target, FrameEnv& env)
    : kind_(kind), target_(std::move(target)), env_(env), text_(ViewSources(env, *this)) {
    // Taken from the options once, at construction; AlertUser reads this member and not the
    // option, so the flag can differ from window to window.
    restoreByMessage = settings().Event.RestoreMinimized != 0;
}

CFrame::~CFrame() {
    // Goes first, while text_ and the other members still exist. A derived class that has released
    // the window already loses nothing: resetting an empty pointer does nothing.
    ReleaseWindow();
    // A frame that goes without OnDestroyed must not stay reachable.
    if (env_.registry) {
        // A key that is not empty is the sign of being registered, the same test as in
        // OnDestroyed.
        if (!registryKey_.empty()) env_.registry->UnregisterFrame(*this);
        // The queue holds plain pointers to frames, and its tick calls RunDeferred through them; a
        // request left behind would be run on a destroyed frame.
        env_.registry->deferred().DropRequests(*this);
        if (env_.registry->mainFrame() == this) env_.registry->SetMainFrame(nullptr);
    }
}

// One function-local object serves all callers, made at the first call. It takes a command and
// does nothing with it.
TypedCommands& TypedCommands::None() {
    static class : public TypedCommands {
        void RunCommand(CFrame&, std::string_view) override {}
    } none;
    return none;
}

// Sends a plain JOIN: the words go in protocol order, channel and then key, and nothing leaves
// before SendLine.
void ChannelJoins::Join(CFrame& frame, std::string_view channel, std::string_view key) {
    LineSender& out = frame.lines();
    out.AddWord("JOIN");
    out.AddWord(channel);
    out.AddWord(key);
    out.SendLine();
}

ChannelJoins& ChannelJoins::PlainJoin() {
    static ChannelJoins plain;
    return plain;
}

// The null log it hands out is a valid answer: OnCreated opens a log only when it got one, and the
// printing code tests log_ before each use.
FrameLogMaker& FrameLogMaker::None() {
    static class : public FrameLogMaker {
        std::unique_ptr<FrameLog> MakeLog(CFrame&) override { return nullptr; }
    } none;
    return none;
}

// Shared by all frames that have no window at the moment, so it must not keep anything that
// belongs to one frame.
FrameWindow& CFrame::NoWindow() {
    static AbsentWindow absent;
    return absent;
}

LineSender& CFrame::NoLines() {
    static DroppedLines dropped;
    return dropped;
}

// The pointer is looked up at each call, so a connection set in or taken out of the environment
// counts from the next line on.
LineSender& CFrame::lines() const {
    return env_.lines ? *env_.lines : NoLines();
}

FrameResource CFrame::resourceId() const {
    return InfoOf(kind_).resourceId;
}

std::string_view CFrame::sectionName() const {
    return InfoOf(kind_).section;
}

const SessionInfo& CFrame::session() const {
    return *env_.session;
}

// Needs the registry and the log maker to be set in the environment, as neither is tested for null
// here. The title is made before the registration.
void CFrame::OnCreated() {
    RetitleFrame();
    if (kind_ != FrameKind::kMain) registry().RegisterFrame(*this);
    // A log handed in earlier through SetLog is kept; the maker is asked only when there is none.
    if (!log_) log_ = env_.logs->MakeLog(*this);
    if (log_) log_->Open(false);
    // There may be no main frame, hence the null test below. A main window that is minimised
    // already is left alone.
    CFrame* main = registry().mainFrame();
    if (settings().Options.MinimizeMain && kind_ != FrameKind::kMain && main &&
        !main->window().IsMinimised())
        main->window().Minimise();
    FocusInput();
}

// Only closes the log; the object stays with the frame, and lines printed afterwards skip it
// because IsOpen is tested each time.
void CFrame::OnDestroyed() {
    if (log_ && log_->IsOpen()) log_->Close();
    if (!registryKey_.empty()) registry().UnregisterFrame(*this);
}

// ---- event operations -------------------------------------------------------

std::string CFrame::GetTopic() const {
    return {};
}

bool CFrame::IsChanOp() const {
    return false;
}

std::string CFrame::GetModeString() const {
    return {};
}

// In the base the whole text is a command, so a line typed without "/" is run just like one with
// it. The answer is true whatever the command did, since RunCommand reports nothing back.
bool CFrame::SendText(std::string_view text) {
    RunCommand(text);
    return true;
}

// Tab does something here only together with Ctrl: the windows list command is posted to the main
// window, whichever frame the key was pressed in.
void CFrame::OnTabKey() {
    CFrame* main = registry().mainFrame();
    if (main && window().IsCtrlKeyDown()) main->window().PostCommand(FrameCommand::kWindowsList);
}

void CFrame::ShowConnected(bool) {}

void CFrame::ApplySettings() {
    window().ApplySettings();
}

// The first word of text is the channel and the rest is the topic. Without a channel nothing is
// sent and an error line is shown.
void CFrame::SetTopic(std::string_view text) {
    size_t pos = 0;
    const std::string channel = NextWord(text, pos);
    if (channel.empty()) {
        PrintLine({}, FrameText::kTopicOutsideChannel, LineKind::kError, true);
        return;
    }
    // Sets the code for this line, so it has to come before the words are added. A line without a
    // topic has no text to choose a code for.
    if (pos < text.size()) PrepareLineTo(channel, text.substr(pos));
    // Only a warning: the topic is sent whole all the same. With a limit of 80, a rest of 81 bytes
    // warns and one of 80 does not; a limit of 0 never warns. The std::min keeps the unsigned
    // subtraction from wrapping should pos lie past the end.
    const int keeps = session().features().topicLen;
    if (keeps > 0 && text.size() - std::min(pos, text.size()) > size_t(keeps))
        PrintLine({}, Concat({"*The server keeps ", std::to_string(keeps),
                              " bytes of a topic: this one will be cut"}),
                  LineKind::kStatus, true);
    LineSender& out = lines();
    out.AddWord("TOPIC");
    out.AddWord(channel);
    // Without a trailing part the line is a bare TOPIC, which in IRC asks for the topic instead of
    // changing it.
    if (pos < text.size()) out.AddTrailing(text.substr(pos));
    out.SendLine();
}

// The base has no member list to look in, so it answers yes for any nick; a frame that keeps a
// list has to override this.
bool CFrame::HasNick(std::string_view) const {
    return true;
}

void CFrame::SetLocalHost(std::string_view) {}

void CFrame::OnTopic(const CIrcMsg&) {
    ShowRawLine();
}

// For nick ann and host u@h joining #c the line reads "*ann (u@h) join #c"; the star and the nick
// are put on by EchoLine. With the option at 0 it goes to the status bar, and to an open log in
// both cases.
void CFrame::OnJoin(const CIrcMsg& msg, std::string_view channel, std::optional<std::string_view>) {
    EchoGated(msg.nick, Concat({"(", msg.userHost, ") join ", channel}), settings().Messages.Join);
}

void CFrame::OnPart(const CIrcMsg&, std::string_view) {}

void CFrame::OnKick(std::string_view, std::string_view, std::string_view, std::string_view) {
    ShowRawLine();
}

void CFrame::OnNick(std::string_view oldNick, std::string_view newNick) {
    EchoGated(oldNick, Concat({"nick ", newNick}), settings().Messages.Nick);
}

void CFrame::OnQuit(std::string_view nick, std::string_view reason) {
    EchoGated(nick, Concat({"quit (", reason, ")"}), settings().Messages.Quit);
}

void CFrame::OnMode(const CIrcMsg& msg, std::string_view target, std::string_view params) {
    PrintLine({}, Concat({"*", msg.nick, " mode ", target, " ", params}), LineKind::kStatus,
              settings().Messages.Mode != 0);
}

// Two calls because a line printed to the view does not touch the status bar: the first reaches
// the view and the log, the second the status bar alone.
void CFrame::OnDisconnect() {
    ShowStatusString(FrameText::kDisconnect, true);
    SetStatusString(FrameText::kDisconnect);
}

void CFrame::AddBanEntry(std::string_view channel, std::string_view mask) {
    EchoLine({}, Concat({"Ban: ", channel, " ", mask}), true);
}

void CFrame::AddExceptionEntry(std::string_view channel, std::string_view mask) {
    EchoLine({}, Concat({"Exception: ", channel, " ", mask}), true);
}

void CFrame::AddInviteEntry(std::string_view channel, std::string_view mask) {
    EchoLine({}, Concat({"Invite: ", channel, " ", mask}), true);
}

void CFrame::OnWhoReply(std::string_view, const NickEntry&) {}

void CFrame::OnEndOfWho() {}

void CFrame::OnNoTopic(std::string_view) {}

void CFrame::OnTopicReply(std::string_view, std::string_view) {}

void CFrame::OnChannelMode(const CIrcMsg& msg, std::string_view channel, std::string_view modes) {
    PrintLine({}, Concat({"*", msg.nick, " mode ", channel, " ", modes}), LineKind::kStatus,
              settings().Messages.Mode != 0);
}

void CFrame::ApplyNickListSettings() {}

void CFrame::RunDeferred(DeferredRequest) {}

// ---- output operations --------------------------------------------------------

void CFrame::PrintLine(std::string_view prefix, std::string_view text, int kind, bool toView) {
    // The joined line only where it is wanted: a view line has none.
    if (toView)
        AppendToView(kind, prefix, text);
    else
        window().SetStatusText(Concat({prefix, text}));
    // Does not depend on toView or on the view having kept the line.
    if (log_ && log_->IsOpen()) {
        // The log is where a line the view had no room for is kept.
        try {
            // The shown form is written first, then the received form if one is due. The flag is
            // cleared only when both got through, so a run of failures gives one message and the
            // next run gives a new one.
            log_->Write(prefix, text);
            KeepReceivedLine();
            toldLogOutOfMemory_ = false;
        } catch (const std::bad_alloc&) {
            TellOutOfMemory(FrameText::kLogOutOfMemory, toldLogOutOfMemory_);
        }
    }
}

// Appends straight to text_ and not through PrintLine or AppendToView, which call this function
// when they fail. told is set before the attempt, so a message that cannot be stored is not tried
// again at each line.
void CFrame::TellOutOfMemory(std::string_view text, bool& told) {
    if (told) return;
    told = true;
    // This may fail too; the frame then stays quiet until memory returns.
    try {
        text_.AppendLine(LineKind::kError, {}, text);
        window().LinesAppended(text_, 1);
    } catch (const std::bad_alloc&) {
    }
}

// A UTF-8 line with characters Shift-JIS cannot hold is shown with geta
// marks; the log, which is Shift-JIS like every other file, also gets the
// line as it came, marked, right after the shown one. So nothing received is
// lost, every other line stays as readers of the log expect, and the cost
// falls on those rare lines alone.
void CFrame::KeepReceivedLine() {
    // Uses log_ without a test: PrintLine, the caller, has found it open.
    const LineSender& sock = lines();
    if (sock.currentLineGeta() == 0 || sock.receivedLine().empty()) return;
    // One received line can print several lines in this frame. The count tells whether its UTF-8
    // form is in the log already, so it is written only once, after the first of them.
    if (keptReceivedLine_ == sock.receivedCount()) return;
    keptReceivedLine_ = sock.receivedCount();
    log_->WriteUtf8(FrameText::kKeptUtf8, sock.receivedLine());
}

void CFrame::AppendToView(int kind, std::string_view prefix, std::string_view text) {
    // A pointer, because the line is used after the try block and a reference could not be
    // declared before it without a value.
    const TextLine* added = nullptr;
    try {
        added = &text_.AppendLine(kind, prefix, text);
    } catch (const std::bad_alloc&) {
        // The line is dropped from the view and the session goes on; the
        // log, if open, still gets it.
        TellOutOfMemory(FrameText::kViewOutOfMemory, toldViewOutOfMemory_);
        return;
    }
    toldViewOutOfMemory_ = false;
    const TextLine& line = *added;
    window().LinesAppended(text_, 1);
    // Posted: restoring and sounding wait until the line being handled is
    // done. Only a frame with a window has a view to alert for, and a frame
    // gone by then is not alerted.
    if (line.hasKeyword && hasWindow())
        registry().Post([this, alive = std::weak_ptr<char>(alive_), said = Concat({prefix, text})] {
            // said is a joined copy because prefix and text are views that may be gone by the time
            // the task runs. The expiry test has to come before anything is called through this.
            if (!alive.expired()) OnKeywordSeen(said);
        });
}

void CFrame::EchoLine(std::string_view nick, std::string_view text, bool toView) {
    if (nick.empty())
        PrintLine({}, text, LineKind::kNotice, toView);
    else
        PrintLine({}, Concat({"*", nick, " ", text}), LineKind::kNotice, toView);
}

void CFrame::EchoGated(std::string_view nick, std::string_view text, int32_t gate) {
    EchoLine(nick, text, gate != 0);
}

// Also used for the user's own lines (SayToTarget passes the own nick). Those are printed and go
// through AlertUser, but are not noted as a speaker's and raise no notification.
void CFrame::ShowMessage(std::string_view nick, std::string_view text) {
    if (!nick.empty() && !EqualsNoCase(nick, session().nick())) NoteSpeaker(nick);
    const std::string prefix =
        nick.empty() ? std::string() : FormatNickPrefix(settings().Messages.NickFormat, nick);
    PrintLine(prefix, text, LineKind::kMessage, true);
    AlertUser();
    // Own lines and lines without a nick stop here. What is left is told with the nick as title in
    // a talk or chat; in a channel, only when the text names the user, with nick and channel as
    // title, such as "ann #c".
    if (nick.empty() || EqualsNoCase(nick, session().nick())) return;
    // Said to the user: in private, or in a channel with the user's nick.
    if (kind() == FrameKind::kTalk || kind() == FrameKind::kChat)
        NotifyLine(nick, text);
    else if (kind() == FrameKind::kChan && NamesNick(text, session().nick()))
        NotifyLine(Concat({nick, " ", target()}), text);
}

void CFrame::NotifyLine(std::string_view title, std::string_view text) {
    if (settings().Event.Notify == 0 || window().IsActive()) return;
    // A line both a keyword and the user's nick mark is told once.
    if (text == lastNotified_) return;
    // Remembered only when it is really told: a line skipped because the window was active or the
    // option off does not replace the last one.
    lastNotified_ = text;
    window().Notify(title, text);
}

// Moves nick to the front: [bob, ann] becomes [ann, bob] when ann speaks. One call adds at most
// one entry, so a single pop_back holds the list at 32. nick must not be a view into the list
// itself, because erasing moves the strings.
void CFrame::NoteSpeaker(std::string_view nick) {
    constexpr size_t kKept = 32;
    std::erase_if(recentSpeakers_, [nick](const std::string& seen) { return seen == nick; });
    recentSpeakers_.insert(recentSpeakers_.begin(), std::string(nick));
    if (recentSpeakers_.size() > kKept) recentSpeakers_.pop_back();
}

// The partner of a talk or chat is added after the speakers, so the nick can be completed before a
// word has come from that side.
std::vector<std::string> CFrame::CompletionNicks() const {
    std::vector<std::string> nicks = recentSpeakers_;
    if (kind() == FrameKind::kTalk || kind() == FrameKind::kChat) nicks.push_back(target());
    return nicks;
}

void CFrame::ShowRawLine() {
    PrintLine({}, lines().currentLine(), LineKind::kMessage, true);
}

void CFrame::ShowUserMode(std::string_view nick, std::string_view modes) {
    PrintLine({}, Concat({"*", nick, " usermode ", modes}), LineKind::kStatus,
              settings().Messages.Mode != 0);
}

void CFrame::ShowNames(std::string_view channel, std::string_view names) {
    EchoLine({}, Concat({"*Names ", channel, ": ", names}), true);
}

void CFrame::OnNames(std::string_view channel, std::string_view names) {
    ShowNames(channel, names);
}

void CFrame::OnEndOfNames(std::string_view) {}

void CFrame::OnMemberChange(std::string_view, const std::function<void(NickEntry&)>&) {}

void CFrame::ShowErrorString(std::string_view text) {
    PrintLine({}, text, LineKind::kError, true);
}

void CFrame::ShowStatusString(std::string_view text, bool toView) {
    PrintLine({}, text, LineKind::kStatus, toView);
}

void CFrame::SetStatusString(std::string_view text) {
    window().SetStatusText(text);
}

// For "waves" the line carries "\1ACTION waves\1", the CTCP form of an action, while the view
// shows "*nick waves". The code is set before the first word is added.
void CFrame::SendAction(std::string_view text) {
    if (target_.empty()) return;
    PrepareLineToTarget(text);
    LineSender& out = lines();
    out.AddWord("PRIVMSG");
    out.AddWord(target_);
    out.AddTrailing(Concat({"\1ACTION ", text, "\1"}));
    // Gets the bare text, without the CTCP frame, so the pieces it returns can be shown as they
    // are, each on a line of its own.
    for (const std::string& piece : SendMessagePieces(out, text))
        EchoLine(session().nick(), piece, true);
}

// Looked up once and then kept until SetSendCode replaces it or ReloadSendCode clears it. An
// option value that SendCodeOf does not know counts as JIS, and without a store the option alone
// decides.
SendCode CFrame::sendCode() const {
    if (!sendCode_) {
        const auto fallback = SendCodeOf(settings().Options.SendCode).value_or(SendCode::kJis);
        const SendCodes* store = env_.sendCodes;
        sendCode_ =
            store ? store->Get(settings().CurrentServer.Hostname, target_, fallback) : fallback;
    }
    return *sendCode_;
}

// Without a store the choice still holds for this window, as long as the frame lives.
void CFrame::SetSendCode(SendCode code) {
    sendCode_ = code;
    if (SendCodes* store = env_.sendCodes)
        store->Set(settings().CurrentServer.Hostname, target_, code);
}

std::optional<WireCode> CFrame::NameCode() const {
    return lines().NameCode(target_);
}

// The first rule that applies wins: a code fixed by the target's name, then the window's choice.
// Under the automatic choice the code last heard here comes before the server's announcement, and
// JIS is what remains.
WireCode CFrame::OutgoingCode() {
    if (const std::optional<WireCode> fixed = NameCode()) return *fixed;
    switch (sendCode()) {
        case SendCode::kUtf8:
            return WireCode::kUtf8;
        case SendCode::kAuto:
            // Before anyone was heard here: what the server announced.
            if (heardCode_) return *heardCode_;
            return session().features().AnnouncesUtf8() ? WireCode::kUtf8 : WireCode::kJis;
        case SendCode::kJis:
            break;
    }
    return WireCode::kJis;
}

// Takes the same steps as SendAction but shows the pieces through ShowMessage, so they get the
// nick prefix and the message kind.
void CFrame::SayToTarget(std::string_view text) {
    PrepareLineToTarget(text);
    LineSender& out = lines();
    out.AddWord("PRIVMSG");
    out.AddWord(target_);
    out.AddTrailing(text);
    for (const std::string& piece : SendMessagePieces(out, text))
        ShowMessage(session().nick(), piece);
}

void CFrame::PrepareLineToTarget(std::string_view text) {
    const WireCode code = OutgoingCode();
    lines().SetLineCode(code);
    // The flag is tested before the text is scanned, so the scan stops once the warning was given.
    // The warning does not hold the line back; the caller goes on to send it.
    if (code == WireCode::kJis && !warnedOutsideJis_ && HasCharOutsideJis(text)) {
        warnedOutsideJis_ = true;
        ShowErrorString(FrameText::kOutsideJis);
    }
}

// When the target has a channel or talk window, that window chooses the code and also shows the
// warning about characters outside JIS, even if the line was typed elsewhere. Without one, the
// code is set and no warning is given.
void CFrame::PrepareLineTo(std::string_view target, std::string_view text) {
    CFrame* window = EqualsNoCase(target, target_) ? this : registry().FindRegistered(target);
    if (window && (window->kind() == FrameKind::kChan || window->kind() == FrameKind::kTalk)) {
        window->PrepareLineToTarget(text);
        return;
    }
    lines().SetLineCode(CodeFor(target));
}

void CFrame::NoteHeardCode(std::string_view nick) {
    const LineSender& sock = lines();
    // An empty received line means there is no line from the server whose code could be noted;
    // one's own nick says nothing about what the others write.
    if (sock.receivedLine().empty() || nick.empty()) return;
    if (EqualsNoCase(nick, session().nick())) return;
    // Noted whatever the window's choice is, so a later change to automatic has a code to go by at
    // once.
    heardCode_ = sock.currentLineCode();
    // The hint advises changing the window's choice, so it is left out where that would not help:
    // OutgoingCode lets a code fixed by the name win over the choice.
    if (*heardCode_ == WireCode::kUtf8 && !toldHeardUtf8_ && sendCode() == SendCode::kJis &&
        (kind_ == FrameKind::kChan || kind_ == FrameKind::kTalk) && !NameCode()) {
        toldHeardUtf8_ = true;
        ShowStatusString(Concat({"*", nick, FrameText::kHeardUtf8}), true);
    }
}

namespace {

// Where the text after the first words of a typed line (and the spaces after
// them) starts. A space is never part of a character in Shift-JIS or UTF-8,
// so the same words are found in both forms of a line.
size_t AfterWords(std::string_view line, int words) {
    // For "/me  hi" and one word, the first inner loop stops at 3 and the second at 5, where "hi"
    // starts. A line with fewer words gives its size, which callers read as no text.
    size_t at = 0;
    for (int i = 0; i < words; ++i) {
        while (at < line.size() && line[at] != ' ') ++at;
        while (at < line.size() && line[at] == ' ') ++at;
    }
    return at;
}

}  // namespace

// kNeedsUtf8 says that the line cannot go out as written from here, kNotSent that the code was
// right but nothing was sent. The command is read from sjis; utf8 only supplies the text.
CFrame::WideResult CFrame::SubmitWideInput(std::string_view sjis, std::string_view utf8) {
    if (sjis.empty() || utf8.empty()) return WideResult::kNeedsUtf8;
    // In the main window every line is a command, with or without its "/".
    const size_t slash = sjis.front() == '/' ? 1 : 0;
    if (!slash && kind_ != FrameKind::kMain) {
        if (!CarriesWideText()) return WideResult::kNeedsUtf8;
        return SendWideText(sjis, utf8) ? WideResult::kSent : WideResult::kNotSent;
    }
    // std::min turns "no space found" into the whole line. For "/msg bob hi" slash is 1 and
    // wordEnd is 4, which gives "msg".
    const size_t wordEnd = std::min(sjis.find(' '), sjis.size());
    const std::string_view command = sjis.substr(slash, wordEnd - slash);
    const auto is = [&](std::initializer_list<std::string_view> names) {
        for (std::string_view name : names)
            if (EqualsNoCase(command, name)) return true;
        return false;
    };
    if (is({"me"})) {
        // Each form has its own offset, because a character and the mark shown for it can differ
        // in length in bytes.
        const size_t shownAt = AfterWords(sjis, 1), writtenAt = AfterWords(utf8, 1);
        if ((kind_ != FrameKind::kChan && kind_ != FrameKind::kTalk) || shownAt >= sjis.size() ||
            !CarriesWideText())
            return WideResult::kNeedsUtf8;
        if (!session().connected()) return WideResult::kNotSent;
        const std::string_view written = utf8.substr(writtenAt);
        // Has to be set before SendAction sends the line. The ACTION frame is put on here as well,
        // since SendAction frames only the shown form.
        lines().SetTrailingUtf8(Concat({"\1ACTION ", written, "\1"}));
        SendAction(sjis.substr(shownAt));
        if (log_ && log_->IsOpen()) log_->WriteUtf8(FrameText::kKeptSentUtf8, written);
        return WideResult::kSent;
    }
    if (is({"msg", "priv", "notice", "n"})) {
        // In "/msg bob hi" the target starts at 5 and ends before the space at 8, and the text
        // starts at 9. When nothing follows the command, both bounds are the line's size and the
        // target is empty.
        const size_t targetAt = AfterWords(sjis, 1);
        const std::string_view target =
            sjis.substr(targetAt, std::min(sjis.find(' ', targetAt), sjis.size()) - targetAt);
        const size_t shownAt = AfterWords(sjis, 2), writtenAt = AfterWords(utf8, 2);
        // Asks for the target's code, not this window's, which is why the command works from the
        // main window too.
        if (target.empty() || shownAt >= sjis.size() || CodeFor(target) != WireCode::kUtf8)
            return WideResult::kNeedsUtf8;
        if (!session().connected()) return WideResult::kNotSent;
        lines().SetTrailingUtf8(std::string(utf8.substr(writtenAt)));
        RunCommand(sjis.substr(slash));
        lines().SetTrailingUtf8({});  // unused when the command sent nothing
        return WideResult::kSent;
    }
    return WideResult::kNeedsUtf8;
}

// Finds the code by the same order as PrepareLineTo but sets nothing. A window of another kind
// under that name, such as a DCC chat, is passed over in favour of the name's fixed code and then
// the stored one.
WireCode CFrame::CodeFor(std::string_view target) {
    CFrame* window = EqualsNoCase(target, target_) ? this : registry().FindRegistered(target);
    if (window && (window->kind() == FrameKind::kChan || window->kind() == FrameKind::kTalk))
        return window->OutgoingCode();
    if (const std::optional<WireCode> fixed = lines().NameCode(target)) return *fixed;
    return TargetWireCode(env_.sendCodes, settings().CurrentServer.Hostname, target,
                          settings().Options.SendCode, session().features().AnnouncesUtf8());
}

bool CFrame::SendWideText(std::string_view shown, std::string_view written) {
    // The UTF-8 form is logged only after the line went out, so the log claims nothing as sent
    // that was not.
    if (!SendWideLine(shown, written)) return false;
    if (log_ && log_->IsOpen()) log_->WriteUtf8(FrameText::kKeptSentUtf8, written);
    return true;
}

bool CFrame::CarriesWideText() {
    return (kind_ == FrameKind::kChan || kind_ == FrameKind::kTalk) &&
           OutgoingCode() == WireCode::kUtf8;
}

bool CFrame::SendWideLine(std::string_view shown, std::string_view written) {
    lines().SetTrailingUtf8(std::string(written));
    if (SendText(shown)) return true;
    // Taken back when the line was not sent; otherwise the text would still be waiting when the
    // next line is built.
    lines().SetTrailingUtf8({});
    return false;
}

void CFrame::AlertUser() {
    const auto& event = settings().Event;
    FrameWindow& w = window();
    // Restoring comes before the flash test, which asks for the window's state again, so the flash
    // rules are applied to the window as it is after the restore.
    if (!registry().avoidPopup && restoreByMessage && w.IsMinimised()) w.Restore(true);
    if ((event.FlashMinimized && w.IsMinimised()) || (event.FlashInactive && !w.IsActive()))
        w.Flash();
}

void CFrame::FocusInput() {
    window().FocusInput();
}

// An empty line counts as handled: it minimises the window or beeps. Ordinary text goes to
// SendText, whose answer is passed on. A command typed while disconnected gives false and so stays
// in the input bar; "/join #a" is run as "join #a".
bool CFrame::SubmitInput(std::string_view line) {
    if (line.empty()) {
        if (settings().Options.MinimizeByReturnKey)
            window().Minimise();
        else
            window().Beep();
        return true;
    }
    if (line.front() != '/') return SendText(line);
    if (!session().connected()) return false;
    RunCommand(line.substr(1));
    return true;
}

void CFrame::RunCommand(std::string_view command) {
    env_.commands->RunCommand(*this, command);
}

void CFrame::RetitleFrame() {
    const SessionInfo& s = session();
    const std::string topic = GetTopic();
    const std::string modes = GetModeString();
    TitleValues values;
    values.server = s.serverHost();
    values.port = s.serverPort();
    values.nick = s.nick();
    values.target = target_;
    values.topic = topic;
    values.modes = modes;
    values.chanOp = IsChanOp();
    title_ = ExpandTitle(TitleFormatOf(settings(), kind_), values);
    // A second chat with the same partner is told apart by its number.
    if (kind_ == FrameKind::kChat) {
        // The number after the last dash of the key counts from 0 for the first chat, the title
        // from 1: a key "ann-1" gives " (2)". No dash, or no number after it, leaves the title as
        // it is.
        const size_t dash = registryKey_.rfind('-');
        const int n = dash == std::string::npos ? 0 : std::atoi(registryKey_.c_str() + dash + 1);
        if (n > 0) title_ += Concat({" (", std::to_string(n + 1), ")"});
    }
    window().SetTitle(title_);
}

// ---- commands -----------------------------------------------------------------

void CFrame::Paste() {
    if (!env_.clipboard) return;
    const std::optional<std::string> text = env_.clipboard->Text();
    if (!text || text->empty()) return;
    // Characters Shift-JIS cannot hold would be "?" in text: then the
    // UTF-8 form is what the lines are made of.
    const std::optional<std::string> utf8 = env_.clipboard->Utf8Text();
    std::string utf8AsSjis;
    // Utf8ToSjis gives more than 0 when some character had no Shift-JIS form. A clipboard without
    // a UTF-8 form is never wide.
    const bool wide = utf8 && Utf8ToSjis(*utf8, utf8AsSjis) > 0;
    // This local hides the member function lines() for the rest of the function.
    const std::vector<std::string> lines = SplitPasteLines(wide ? *utf8 : *text);
    // With no lines to send, the text is put into the input bar for the user to edit, and nothing
    // goes out.
    if (lines.empty()) {
        if (wide)
            window().InsertUtf8IntoInput(*utf8);
        else
            window().InsertIntoInput(*text);
        return;
    }
    // Refused before anything goes out, so that no part of it is sent.
    if (wide && !CarriesWideText()) {
        ShowErrorString(FrameText::kPasteOutsideSjis);
        return;
    }
    // With the option on, a missing prompt object counts as "no", so nothing is sent unasked.
    if (settings().Options.ConfirmPaste &&
        !(env_.prompts && env_.prompts->AskYesNo(FrameText::kConfirmPaste)))
        return;
    for (const std::string& line : lines) {
        if (!wide) {
            SendText(line);
            continue;
        }
        std::string shown;
        // Decided line by line: in a wide paste, a line that fits Shift-JIS whole still goes the
        // ordinary way.
        if (Utf8ToSjis(line, shown) > 0)
            SendWideText(shown, line);
        else
            SendText(shown);
    }
}

// Restoring comes first, so NotifyLine judges whether the window is active as the restore left it.
// A frame without a target is named by its title. The sound depends on neither of the two.
void CFrame::OnKeywordSeen(std::string_view line) {
    if (!registry().avoidPopup && settings().Keyword.Restore && window().IsMinimised())
        window().Restore(true);
    NotifyLine(target().empty() ? title() : target(), line);
    env_.sounds->Play(SoundEventNo::kKeyword);
}

// A known id gives true even when its callback is not set: the answer says whose timer it is, not
// whether anything was done.
bool CFrame::OnTimer(int id) {
    switch (id) {
        case FrameTimer::kIsOn:
            if (env_.nickWatchTick) env_.nickWatchTick();
            return true;
        case FrameTimer::kQuit:
            if (env_.quitTimeout) env_.quitTimeout();
            return true;
        case FrameTimer::kDeferred:
            registry().deferred().OnTick();
            return true;
        default:
            return false;
    }
}
