/*
 * Routes parsed server messages to the frames, sounds and services they concern. Numerics that
 * reveal the own mask are read first and then handed on or shown raw; named commands are matched
 * in upper case and go to a handler each, or to the raw display when unknown. The flood guard's
 * verdict is kept in verdict_ while a MessageScope is open, so nested handlers share one answer
 * per message. Messages and notices first have a CTCP part cut out; FrameForMessage then picks the
 * window for the rest and plays the sound.
 */
#include "irc/dispatcher.h"

#include <utility>

#include "core/text.h"
#include "frames/frame.h"
#include "frames/frame_registry.h"
#include "irc/ctcp_text.h"
#include "irc/ping.h"
#include "net/server_sock.h"
#include "settings/app_settings.h"

namespace {

// Changes the bytes a to z only, whatever the locale, so "privmsg" matches "PRIVMSG" and other
// bytes stay as they are.
std::string AsciiUpperCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return out;
}

std::string_view FirstWord(std::string_view text) {
    size_t pos = 0;
    return NextWordView(text, pos);
}

// Until a session is wired in: the nick of the settings, and JOIN and WHOIS
// through the line builder.
class SettingsSession : public DispatchSession {
  public:
    // Keeps references only: the line sender and the settings must outlive this session.
    SettingsSession(LineSender& lines, AppSettings& settings)
        : lines_(lines), settings_(settings) {}
    std::string_view nick() const override { return settings_.currentNick; }
    // Nothing here fills features_, so callers get the default-constructed set.
    const ServerFeatures& features() const override { return features_; }
    void SetCurrentNick(std::string nick) override { settings_.currentNick = std::move(nick); }
    void Join(std::string_view channel) override { Send("JOIN", channel); }
    void Whois(std::string_view nick) override { Send("WHOIS", nick); }

  private:
    void Send(std::string_view command, std::string_view word) {
        lines_.AddWord(command);
        lines_.AddWord(word);
        lines_.SendLine();
    }

    LineSender& lines_;
    AppSettings& settings_;
    ServerFeatures features_;
};

}  // namespace

bool IsSingleChannelName(std::string_view name, const ServerFeatures& features) {
    if (name.empty() || name == "0") return false;
    if (!features.IsChannelName(name)) return false;
    // The length 6 is needed because the set holds a NUL: without it the view would end there, and
    // CR and LF would not be looked for. "#a,#b" fails on its comma.
    return name.find_first_of(std::string_view(", \7\0\r\n", 6)) == std::string_view::npos;
}

// Only the outermost scope clears the verdict. A PRIVMSG takes depth_ from 0 to 1 in
// DispatchServerMessage, to 2 in OnPrivmsg and to 3 in FrameForMessage, and all three see the same
// verdict. Handlers open their own scope so that this also holds when one is entered directly.
MessageDispatcher::MessageScope::MessageScope(MessageDispatcher& d) : d_(d) {
    if (d_.depth_++ == 0) d_.verdict_.reset();
}

MessageDispatcher::MessageScope::~MessageScope() {
    // Cleared on the way out too, so that no later message is judged by this one's verdict.
    if (--d_.depth_ == 0) d_.verdict_.reset();
}

MessageDispatcher::MessageDispatcher(CServerSock& sock, Clock& clock, FrameRegistry& frames,
                                     AppSettings& settings, DispatchServices services)
    : sock_(sock),
      frames_(frames),
      settings_(settings),
      services_(std::move(services)),
      guard_(clock),
      ctcp_(sock, clock, frames, settings) {
    // The services argument has been moved from by now; only services_ may be read in this body.
    if (!services_.session) {
        fallbackSession_ = std::make_unique<SettingsSession>(sock_, settings_);
        services_.session = fallbackSession_.get();
    }
    // The finder captures this, so the dispatcher must stay at its address while ctcp_ can call
    // it. A query handled inside a message's scope reaches FrameForMessage with the verdict
    // already taken.
    ctcp_.SetFrameFinder([this](const CIrcMsg& msg, std::string_view target) {
        return FrameForMessage(msg, target);
    });
    ctcp_.SetDccOffers(services_.dcc);
    ctcp_.SetLocalTime(services_.localTime);
}

// ---- helpers ------------------------------------------------------------------

CFrame* MessageDispatcher::MainFrame() const {
    return frames_.mainFrame();
}

void MessageDispatcher::ShowRaw() {
    if (CFrame* main = MainFrame()) main->ShowRawLine();
}

// The result tells whether a sound was played; FrameForMessage uses false to fall back to a more
// general sound.
bool MessageDispatcher::Play(int event) {
    return services_.sounds->Play(event);
}

bool MessageDispatcher::IsOwn(std::string_view nick) const {
    return services_.session->features().SameName(nick, services_.session->nick());
}

bool MessageDispatcher::IsIgnored(const CIrcMsg& msg) const {
    return services_.ignore && services_.ignore->IsIgnored(msg.nick, msg.userHost);
}

bool MessageDispatcher::PassesGuard(const CIrcMsg& msg) {
    // Asking again would pass the same message to the guard twice and repeat its status line and
    // raw line.
    if (verdict_) return *verdict_;
    const FloodVerdict verdict = guard_.Guard(msg, services_.session->nick());
    verdict_ = verdict.Handle();
    CFrame* main = MainFrame();
    if (main && !verdict.statusLine.empty())
        main->PrintLine({}, verdict.statusLine, LineKind::kStatus, true);
    // A refused message is not lost: it appears raw in the main frame, once, because later calls
    // return the stored verdict.
    if (!verdict.Handle()) ShowRaw();
    return verdict.Handle();
}

CFrame* MessageDispatcher::NewFrame(bool channel, std::string_view name) {
    // A missing factory or a failed creation gives nullptr, and the callers then stay with the
    // frame they had found. On success the registry owns the frame.
    FrameFactory* factory = frames_.factory();
    if (!factory) return nullptr;
    std::unique_ptr<CFrame> frame =
        channel ? factory->CreateChannelFrame(name) : factory->CreateTalkFrame(name);
    if (!frame) return nullptr;
    return &frames_.Adopt(std::move(frame));
}

bool MessageDispatcher::MayOpenTalkForOthers() {
    size_t open = 0;
    // Each frame adds 1 or 0: only talk windows marked as opened by others count, not those opened
    // in another way.
    for (const CFrame* frame : frames_.Frames())
        open += frame->kind() == FrameKind::kTalk && frame->openedByOthers;
    if (open < kMaxTalksOpenedByOthers) {
        // Being below the limit rearms the notice, so it is printed again the next time the limit
        // is reached.
        toldTalkLimit_ = false;
        return true;
    }
    // exchange returns the old value: the first refusal prints the notice, and further ones stay
    // silent until the flag is cleared above.
    if (!std::exchange(toldTalkLimit_, true))
        if (CFrame* main = MainFrame())
            main->PrintLine({},
                            Concat({"*", std::to_string(open),
                                    " talk windows opened by others are open: private "
                                    "messages from new senders are shown here until one closes."}),
                            LineKind::kStatus, true);
    return false;
}

// ---- IrcMsgHandler -------------------------------------------------------------

// The replies that tell the own nick!user@host as others see it; the room a
// relayed message has depends on it.
void MessageDispatcher::NoteOwnMask(int code, const CIrcMsg& msg) {
    size_t pos = 0;
    const std::string_view me = NextWordView(msg.params, pos);
    // A numeric's first parameter is its addressee; when that is not the own nick, the mask is
    // left alone.
    if (!IsOwn(me)) return;
    const std::string& mask = sock_.ownMask();
    const size_t at = mask.find('@');
    if (code == 1) {
        // "Welcome to the Internet Relay Network nick!user@host"
        const std::string_view text = msg.trailing;
        // Without a space rfind gives npos, and adding 1 wraps to 0, so the whole text is the
        // word. In "Welcome me!u@h" the space is at 7 and the word starts at 8: "me!u@h".
        const std::string_view last = text.substr(std::min(text.rfind(' ') + 1, text.size()));
        // A last word counts as a mask only with the own nick before the "!" and an "@" after it;
        // any other greeting changes nothing.
        const size_t bang = last.find('!');
        if (bang != std::string_view::npos && last.find('@', bang) != std::string_view::npos &&
            IsOwn(last.substr(0, bang)))
            sock_.SetOwnMask(std::string(last));
    } else if (code == 396) {
        // "<nick> <host> :is now your displayed host"
        const std::string_view host = NextWordView(msg.params, pos);
        // Only the host is news here, so a known mask is needed to supply the rest: "me!u@old" and
        // host "new" give "me!u@new". Concat builds the new string before SetOwnMask replaces the
        // old mask.
        if (!host.empty() && at != std::string::npos)
            sock_.SetOwnMask(Concat({std::string_view(mask).substr(0, at + 1), host}));
    } else if (code == 352) {
        // "<me> <channel> <user> <host> <server> <nick> ..."
        NextWordView(msg.params, pos);
        const std::string_view user = NextWordView(msg.params, pos);
        const std::string_view host = NextWordView(msg.params, pos);
        NextWordView(msg.params, pos);
        const std::string_view nick = NextWordView(msg.params, pos);
        // A WHO reply has rows for other users as well; only the row with the own nick may set the
        // mask.
        if (!host.empty() && IsOwn(nick)) sock_.SetOwnMask(Concat({nick, "!", user, "@", host}));
    }
}

void MessageDispatcher::OnNumeric(int code, const CIrcMsg& msg) {
    if (code == 1 || code == 396 || code == 352) NoteOwnMask(code, msg);
    if (services_.numerics)
        services_.numerics->OnNumeric(code, msg);
    else
        ShowRaw();
}

void MessageDispatcher::DispatchServerMessage(const CIrcMsg& msg) {
    MessageScope scope(*this);
    // Whatever the own nick does shows its mask as the server relays it.
    if (!msg.userHost.empty() && IsOwn(msg.nick)) sock_.SetOwnMask(msg.prefix);
    const std::string command = AsciiUpperCopy(msg.command);
    if (command == "PRIVMSG") {
        // Not guarded here: OnPrivmsg asks the guard for a CTCP part, and FrameForMessage asks it
        // before opening a talk window. A plain channel message does not go through it.
        OnPrivmsg(msg);
    } else if (command == "PING") {
        AnswerPing(sock_, msg);
    } else if (command == "JOIN") {
        if (PassesGuard(msg)) OnJoin(msg);
    } else if (command == "PART") {
        if (PassesGuard(msg)) OnPart(msg);
    } else if (command == "QUIT") {
        OnQuit(msg);
    } else if (command == "MODE") {
        OnMode(msg);
    } else if (command == "TOPIC") {
        OnTopic(msg);
    } else if (command == "KICK") {
        OnKick(msg);
    } else if (command == "NICK") {
        if (PassesGuard(msg)) OnNick(msg);
    } else if (command == "INVITE") {
        if (PassesGuard(msg)) OnInviteMessage(msg);
    } else if (command == "NOTICE") {
        if (PassesGuard(msg)) OnNotice(msg);
    } else if (command == "AWAY" || command == "ACCOUNT" || command == "CHGHOST" ||
               command == "SETNAME") {
        OnMemberNews(command, msg);
    } else {
        ShowRaw();
    }
}

// ---- channel and user events ------------------------------------------------------

void MessageDispatcher::OnJoin(const CIrcMsg& msg) {
    // With extended-join the channel comes first and the trailing is the
    // real name: "JOIN #c account :Real Name".
    std::string_view channel = FirstWord(msg.params);
    if (channel.empty()) channel = FirstWord(msg.trailing);
    // The server tells the modes given at the join after a Ctrl-G.
    std::string_view modeSuffix;
    // "#c\7o" is split into channel "#c" and suffix "o". Both are views into msg.
    if (const size_t bell = channel.find('\7'); bell != std::string_view::npos) {
        modeSuffix = channel.substr(bell + 1);
        channel = channel.substr(0, bell);
    }
    if (channel.empty()) {
        ShowRaw();
        return;
    }
    CFrame* frame = frames_.FindFrame(channel);
    // FindFrame answering with the main frame means that the channel has no window yet. Only the
    // own join makes one; if that fails, or for a server's report channel, the join is shown in
    // the main frame.
    if (IsOwn(msg.nick) && frame == MainFrame() && !IsServerLocalChannel(channel)) {
        if (CFrame* created = NewFrame(true, channel)) frame = created;
    }
    Play(SoundEventNo::kJoin);
    if (!frame) return;
    frame->OnJoin(msg, channel,
                  modeSuffix.empty() ? std::nullopt : std::optional<std::string_view>(modeSuffix));
}

// What the capabilities the server was asked for tell of members: away
// (AWAY with a text) and back (without), the account logged in as ("*":
// none), a new user and host, a new real name.
void MessageDispatcher::OnMemberNews(std::string_view command, const CIrcMsg& msg) {
    if (msg.nick.empty()) {
        ShowRaw();
        return;
    }
    size_t pos = 0;
    const std::string_view first = NextWordView(msg.params, pos);
    if (command == "AWAY") {
        // The text may come as trailing or as a plain parameter: "AWAY :lunch" marks the member
        // away, and a bare "AWAY" marks them back.
        const bool away = !msg.trailing.empty() || !first.empty();
        frames_.MemberChanged(msg.nick, [away](NickEntry& entry) { entry.away = away; });
    } else if (command == "ACCOUNT") {
        const std::string_view name = first.empty() ? FirstWord(msg.trailing) : first;
        const std::string account = name == "*" ? std::string() : std::string(name);
        // The lambda refers to a local, as the one for CHGHOST does, so MemberChanged must run it
        // before returning.
        frames_.MemberChanged(msg.nick, [&account](NickEntry& entry) { entry.account = account; });
    } else if (command == "CHGHOST") {
        std::string_view host = NextWordView(msg.params, pos);
        if (host.empty()) host = FirstWord(msg.trailing);
        // Checked before any entry is touched, so user and host change together or not at all.
        if (first.empty() || host.empty()) {
            ShowRaw();
            return;
        }
        const std::string address = Concat({first, "@", host});
        frames_.MemberChanged(msg.nick, [&address](NickEntry& entry) {
            entry.address = address;
            // Built from each entry's own nick: user "u" and host "h" give the address "u@h" and a
            // mask of that nick, "!" and "u@h".
            entry.mask = Concat({entry.nick, "!", address});
        });
    } else {
        // The trailing goes first because a real name may hold spaces, while first is a single
        // word.
        const std::string_view name = msg.trailing.empty() ? first : msg.trailing;
        frames_.MemberChanged(msg.nick, [name](NickEntry& entry) { entry.realName = name; });
    }
}

void MessageDispatcher::OnPart(const CIrcMsg& msg) {
    const std::string_view channel = FirstWord(msg.params);
    if (CFrame* frame = frames_.FindFrame(channel)) frame->OnPart(msg, channel);
    Play(SoundEventNo::kPart);
}

void MessageDispatcher::OnQuit(const CIrcMsg& msg) {
    if (msg.nick.empty()) {
        ShowRaw();
        return;
    }
    // QUIT names no channel, so the registry is told instead of one frame.
    frames_.QuitSeen(msg.nick, msg.trailing);
    Play(SoundEventNo::kQuit);
}

void MessageDispatcher::OnMode(const CIrcMsg& msg) {
    size_t pos = 0;
    const std::string_view target = NextWordView(msg.params, pos);
    // The last parameter may come after a colon ("MODE #c +o :nick", as
    // some servers send it): a parameter like any other.
    std::string modes(std::string_view(msg.params).substr(pos));
    while (!modes.empty() && modes.back() == ' ') modes.pop_back();
    // "+o" with trailing "nick" becomes "+o nick"; for "MODE me :+i" there is nothing before the
    // colon, and no leading space is added.
    if (!msg.trailing.empty()) {
        if (!modes.empty()) modes += ' ';
        modes += msg.trailing;
    }
    // The own user modes belong to no channel; they go to the main frame and no further.
    if (IsOwn(target)) {
        if (CFrame* main = MainFrame()) main->ShowUserMode(target, modes);
        return;
    }
    if (CFrame* frame = frames_.FindFrame(target)) frame->OnMode(msg, target, modes);
}

void MessageDispatcher::OnTopic(const CIrcMsg& msg) {
    if (CFrame* frame = frames_.FindFrame(FirstWord(msg.params))) frame->OnTopic(msg);
}

void MessageDispatcher::OnKick(const CIrcMsg& msg) {
    size_t pos = 0;
    const std::string_view channel = NextWordView(msg.params, pos);
    if (CFrame* frame = frames_.FindFrame(channel))
        frame->OnKick(msg.nick, channel, std::string_view(msg.params).substr(pos), msg.trailing);
}

void MessageDispatcher::OnNick(const CIrcMsg& msg) {
    // Servers may send the new nick as a plain parameter instead of a
    // trailing one; without it the own nick would become empty.
    std::string_view newNick = FirstWord(msg.trailing);
    if (newNick.empty()) newNick = FirstWord(msg.params);
    if (msg.nick.empty() || newNick.empty()) {
        ShowRaw();
        return;
    }
    // The frames hear of the change first, while the session still has the old nick.
    // IsOwn(msg.nick) below depends on that too, so SetCurrentNick must come after it.
    frames_.NickChanged(msg.nick, newNick);
    if (IsOwn(msg.nick)) {
        // DispatchServerMessage has just stored the prefix, which carries the old nick; this
        // replaces it with the new one.
        if (!msg.userHost.empty()) sock_.SetOwnMask(Concat({newNick, "!", msg.userHost}));
        services_.session->SetCurrentNick(std::string(newNick));
        // Last, so that the titles are renewed when the session already knows the new nick.
        frames_.RetitleAll();
    } else {
        Play(SoundEventNo::kNickChange);
    }
}

void MessageDispatcher::OnInviteMessage(const CIrcMsg& msg) {
    size_t pos = 0;
    const std::string_view invitee = NextWordView(msg.params, pos);
    std::string_view channel = NextWordView(msg.params, pos);
    // Covers "INVITE me :#c", where the channel comes as trailing.
    if (channel.empty()) channel = FirstWord(msg.trailing);
    if (CFrame* frame = frames_.FindFrame(channel))
        frame->EchoLine({}, Concat({"*", msg.nick, " Invite ", invitee, " to ", channel}), true);
    // Invitations of other people are only echoed; one for the own nick goes on to the setting.
    if (IsOwn(invitee)) OnInvite(msg, channel);
}

void MessageDispatcher::OnInvite(const CIrcMsg& msg, std::string_view channel) {
    MessageScope scope(*this);
    if (IsIgnored(msg)) return;
    // A channel with a window of its own needs no invitation, so only one that falls back to the
    // main frame goes on.
    if (channel.empty() || frames_.FindFrame(channel) != MainFrame()) return;
    // 1 joins at once, 2 does nothing, and any other value asks. With 1, a name such as "#a,#b" is
    // not a single channel and ends in the prompt as well.
    switch (settings_.Event.Invite) {
        case 1:
            // Joining at once is for one plain channel only: an inviter must
            // not make us leave every channel (JOIN 0) or join a list.
            if (IsSingleChannelName(channel, services_.session->features())) {
                Play(SoundEventNo::kInvited);
                services_.session->Join(channel);
                return;
            }
            OpenInvitation(msg, channel);
            return;
        case 2:
            return;
        default:
            OpenInvitation(msg, channel);
            return;
    }
}

void MessageDispatcher::OpenInvitation(const CIrcMsg& msg, std::string_view channel) {
    services_.sounds->QuestionBeep();
    // A prompt that cannot be shown is a cancelled one: nothing to do.
    if (services_.invitation) services_.invitation->Open(msg.nick, channel);
}

// ---- messages ---------------------------------------------------------------------

void MessageDispatcher::OnPrivmsg(const CIrcMsg& msg) {
    MessageScope scope(*this);
    const std::string_view target = FirstWord(msg.params);
    // Tested before anything else happens, so an ignored sender causes no sound, window, WHOIS or
    // CTCP answer.
    if (IsIgnored(msg)) return;
    std::string text = msg.trailing;
    std::string ctcp;
    // With a CTCP part the message ends here, whatever the guard says: text that stood around the
    // part is not shown.
    if (ExtractCtcp(text, ctcp)) {
        if (PassesGuard(msg)) ctcp_.OnCtcpQuery(msg, ctcp);
        return;
    }
    if (text.empty()) return;
    CFrame* frame = FrameForMessage(msg, target);
    // No frame also means that the plug-ins are not told, for instance when the guard refused a
    // new sender.
    if (!frame) return;
    frame->ShowMessage(msg.nick, text);
    if (services_.plugins)
        services_.plugins->OnMessage(services_.session->nick(), msg, target, text);
}

void MessageDispatcher::OnNotice(const CIrcMsg& msg) {
    MessageScope scope(*this);
    if (IsIgnored(msg)) return;
    std::string text = msg.trailing;
    std::string ctcp;
    if (ExtractCtcp(text, ctcp)) {
        // true ends the notice, including any text around the reply. Otherwise the reply is shown
        // in angle brackets, "PING 1" as "<PING 1>", and the remaining text goes on below.
        if (ctcp_.OnCtcpReply(msg, ctcp)) return;
        frames_.ShowFromNick(msg.nick, Concat({"<", ctcp, ">"}));
    }
    if (text.empty()) return;
    // Without a user host the notice is taken as the server's own: it goes to the main frame
    // without a nick.
    if (msg.userHost.empty()) {
        if (CFrame* main = MainFrame()) main->EchoLine({}, text, true);
        return;
    }
    if (CFrame* frame = FrameForMessage(msg, FirstWord(msg.params)))
        frame->EchoLine(msg.nick, text, true);
}

CFrame* MessageDispatcher::FrameForMessage(const CIrcMsg& msg, std::string_view target) {
    // More than a lookup: it plays sounds and may open a window or send WHOIS, so it should run
    // once per message. nullptr tells the caller to show nothing.
    MessageScope scope(*this);
    const AppSettings::EventSection& event = settings_.Event;
    // Private means a sender and the own nick as target; anything else is looked up by its target.
    if (!msg.nick.empty() && IsOwn(target)) {
        CFrame* frame = frames_.FindFrame(msg.nick);
        bool played = false;
        // The main frame here means that the sender has no talk window yet. It also remains the
        // answer when pop-ups are off, the limit is reached or no frame can be made.
        if (frame == MainFrame()) {
            played = Play(SoundEventNo::kPrivMsgNoTalk);
            if (event.PrivMsgPopup) {
                // A stranger's flood must not open a window per message.
                if (!PassesGuard(msg)) return nullptr;
                if (MayOpenTalkForOthers()) {
                    if (CFrame* talk = NewFrame(false, msg.nick)) {
                        talk->openedByOthers = true;
                        frame = talk;
                    }
                }
            }
            // insert reports true only for a nick not yet in the set, so repeated messages from
            // one sender do not repeat the WHOIS.
            if (event.PrivMsgWhois && whoised_.insert(msg.nick).second)
                services_.session->Whois(msg.nick);
        } else if (frame && frame->window().IsMinimised()) {
            played = Play(SoundEventNo::kPrivMsgIcon);
        }
        // The general sound is the fallback when no special one applied or the special one was not
        // played.
        if (!played) Play(SoundEventNo::kPrivMsg);
        // A window on automatic answers in the code it was spoken to in.
        if (frame) frame->NoteHeardCode(msg.nick);
        return frame;
    }
    CFrame* frame = frames_.FindFrame(target);
    if (frame && frame->window().IsMinimised()) {
        // The same fallback as for private messages: the sound for a minimised window first, the
        // general one if that did not play.
        if (!Play(SoundEventNo::kChanMsgIcon)) Play(SoundEventNo::kChanMsg);
    } else {
        Play(SoundEventNo::kChanMsg);
    }
    if (frame) frame->NoteHeardCode(msg.nick);
    return frame;
}
