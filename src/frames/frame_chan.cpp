#include "frames/frame_chan.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "core/kanji.h"
#include "core/text.h"
#include "frames/frame_registry.h"
#include "frames/session_info.h"
#include "net/line_sender.h"
#include "settings/app_settings.h"
#include "settings/channel_store.h"

namespace {

constexpr std::string_view kServerChannels[] = {
    "&AUTH",  "&CHANNEL", "&ERRORS",   "&HASH",    "&KILLS",
    "&LOCAL", "&NOTICES", "&NUMERICS", "&SERVERS", "&SERVICES",
};

void SendWords(LineSender& out, std::initializer_list<std::string_view> words,
               bool priority = false) {
    for (auto word : words) out.AddWord(word);
    out.SendLine(priority);
}

// A query the user did not ask for: it waits behind everything else.
void SendInBackground(LineSender& out, std::initializer_list<std::string_view> words) {
    for (auto word : words) out.AddWord(word);
    out.SendBackgroundLine();
}

void SendTopic(CFrame& frame, std::string_view text) {
    frame.PrepareLineToTarget(text);
    const std::string_view channel = frame.target();
    LineSender& out = frame.lines();
    out.AddWord("TOPIC");
    out.AddWord(channel);
    // "TOPIC #channel" alone would only ask for the topic; an empty one is
    // cleared with an empty trailing parameter.
    if (text.empty())
        out.AddWord(":");
    else
        out.AddTrailing(text);
    out.SendLine();
}

// MODE changes gathered as many to a line as the server takes in one
// command (its MODES, three without one). The line builder of the frames
// writes them; the session's batch lives on the irc side, which the frames
// may not reach.
class ModeLines {
  public:
    ModeLines(CFrame& frame, std::string_view command, std::string_view channel, bool priority)
        : out_(frame.lines()),
          command_(command),
          channel_(channel),
          priority_(priority),
          changesPerLine_(std::max(frame.session().features().modes, 1)) {}
    ModeLines(const ModeLines&) = delete;
    ModeLines& operator=(const ModeLines&) = delete;

    void Add(bool plus, char letter, std::string_view parameter = {}) {
        // A sign opens every line and is repeated only where it changes.
        if (count_ == 0 || plus != plus_) letters_ += plus ? '+' : '-';
        plus_ = plus;
        letters_ += letter;
        if (!parameter.empty()) parameters_.emplace_back(parameter);
        if (++count_ >= changesPerLine_) Flush();
    }

    void Flush() {
        if (count_ == 0) return;
        out_.AddWord(command_);
        out_.AddWord(channel_);
        out_.AddWord(letters_);
        for (const std::string& parameter : parameters_) out_.AddWord(parameter);
        out_.SendLine(priority_);
        count_ = 0;
        letters_.clear();
        parameters_.clear();
    }

  private:
    LineSender& out_;
    std::string_view command_;
    std::string_view channel_;
    bool priority_;
    int changesPerLine_;
    int count_ = 0;
    bool plus_ = true;
    std::string letters_;
    std::vector<std::string> parameters_;
};

std::vector<int> NickColumns(const AppSettings& settings) {
    const NickListItems& items = settings.NickList.Items;
    return {items.begin(), items.end()};
}

// The nick list of a channel frame: ranked, then by name.
std::unique_ptr<NickListModel> MakeNickList(const CFrame& frame,
                                            const NickListModel::TextWidth& measure) {
    auto model = std::make_unique<NickListModel>(NickColumns(frame.settings()), measure,
                                                 &frame.session().features());
    model->KeepRankOrder();
    return model;
}

}  // namespace

bool IsServerChannel(std::string_view channel) {
    for (std::string_view name : kServerChannels)
        if (EqualsNoCase(channel, name)) return true;
    return false;
}

// Drops bytes below 0x20 and 0x7F, so 0x02 "Hi" 0x0F becomes "Hi". Digits after a colour code are
// ordinary text and stay.
std::string StripControlChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A double-byte character is copied as a pair. A lead byte at the very end, or without a
        // valid trail, falls to the next test and is kept alone, being above 0x7F.
        if (IsSjisLead(c) && i + 1 < text.size() &&
            IsSjisTrail(static_cast<unsigned char>(text[i + 1]))) {
            out.append(text.substr(i, 2));
            ++i;
        } else if (c >= 0x20 && c != 0x7F) {
            out += text[i];
        }
    }
    return out;
}

FrameChan::FrameChan(std::string channel, FrameEnv& env, ChannelServices& services)
    : CFrame(FrameKind::kChan, std::move(channel), env),
      services_(services),
      nickList_(MakeNickList(*this, services.measureNickText)) {
    if (!services_.store) return;
    if (const ChannelEntry* entry = services_.store->FindChannel(target())) {
        keptMode_ = entry->keptMode;
        keptTopic_ = entry->keptTopic;
        opList_ = entry->opList;
    }
}

FrameChan::~FrameChan() {
    // The window shows the nick list model: it goes before the model, and
    // its pane with it.
    panes_ = nullptr;
    ReleaseWindow();
    // However the window went, a lookup's answer must not reach it later.
    services_.lookups->Cancel(*this);
}

// The panes belong to the window being attached, so panes_ may be used just as long as that window
// lives; the destructor clears it before releasing the window.
void FrameChan::AttachWindow(ChanWindow window) {
    panes_ = window.panes;
    CFrame::AttachWindow(std::move(window.window));
}

bool FrameChan::IsOwnNick(std::string_view nick) const {
    return !nick.empty() && session().features().SameName(nick, session().nick());
}

void FrameChan::SetMaskList(MaskListKind kind, MaskListWindow* window) {
    MaskListWindow*& slot = maskLists_[Index(kind)];
    const bool opened = window && !slot;
    slot = window;
    if (!opened) return;
    constexpr std::string_view kQueries[] = {"+b", "+e", "+I"};
    SendWords(lines(), {"MODE", target(), kQueries[Index(kind)]});
}

// ---- kept topic, kept mode, automatic operator ---------------------------

void FrameChan::KeepTopic() {
    // No operator check: a server that refuses says so in a reply.
    if (!keptTopic_.empty() && keptTopic_ != topic_) SendTopic(*this, keptTopic_);
}

void FrameChan::RestoreMode(const ChannelMode& wanted) {
    ModeLines lines(*this, "Mode", target(), false);
    const std::pair<bool ChannelMode::*, char> flags[] = {
        {&ChannelMode::privateChannel, 'p'},    {&ChannelMode::secret, 's'},
        {&ChannelMode::inviteOnly, 'i'},        {&ChannelMode::topicByOpOnly, 't'},
        {&ChannelMode::noOutsideMessages, 'n'}, {&ChannelMode::moderated, 'm'},
        {&ChannelMode::anonymous, 'a'},         {&ChannelMode::reop, 'r'},
    };
    for (const auto& [flag, letter] : flags)
        if (mode_.*flag != wanted.*flag) lines.Add(wanted.*flag, letter);
    if (mode_.limit != wanted.limit) {
        if (wanted.limit <= 0)
            lines.Add(false, 'l');
        else
            lines.Add(true, 'l', std::to_string(wanted.limit));
    }
    if (mode_.key != wanted.key) {
        // The old key has to go on a line before the new one is set.
        if (!mode_.key.empty()) {
            lines.Add(false, 'k', mode_.key);
            lines.Flush();
        }
        if (!wanted.key.empty()) lines.Add(true, 'k', wanted.key);
    }
    lines.Flush();
}

void FrameChan::AutoOpPass() {
    if (!isOp_) return;
    ModeLines lines(*this, "Mode", target(), true);
    for (size_t row = 0; row < nickList_->RowCount(); ++row) {
        const NickEntry* entry = nickList_->EntryAt(row);
        if (!entry->isOperator && AnyMaskMatches(opList_, entry->mask))
            lines.Add(true, 'o', entry->nick);
    }
    lines.Flush();
}

// A moment's delay lets a burst of joins and mode changes settle into one
// pass. False when the pass could not be queued.
bool FrameChan::QueueAutoOp() {
    return registry().deferred().QueueRequest(*this, DeferredRequest::kAutoOpPass);
}

void FrameChan::SetOp(bool flag, std::string_view nick) {
    SetRank(flag, 'o', nick);
}

void FrameChan::SetRank(bool held, char letter, std::string_view nick) {
    const ServerFeatures& features = session().features();
    if (features.RankOfMode(letter) == std::string::npos && letter == 'o')
        nickList_->SetOperator(nick, held);
    else
        nickList_->SetRank(nick, letter, held);
    const bool changesOp = letter == 'o' || features.RankOfMode(letter) < features.RankOfMode('o');
    if (!changesOp) return;
    if (IsOwnNick(nick)) {
        // A rank above operator taken away may leave operator status.
        const NickEntry* own = nickList_->Find(nick);
        isOp_ = own ? own->isOperator : held;
        RetitleFrame();
        KeepTopic();
    }
    if (isOp_ && !QueueAutoOp()) AutoOpPass();
}

// The mode is sent whether or not it is kept. Without keep an earlier kept mode is forgotten, in
// the store too, and changes by others are no longer undone.
void FrameChan::ApplyModeDialog(const ChannelMode& newMode, bool keep) {
    RestoreMode(newMode);
    if (keep)
        keptMode_ = newMode;
    else
        keptMode_.reset();
    if (services_.store) services_.store->SetKeptMode(target(), keptMode_);
}

// send and keep are independent: a topic can be kept without being sent. Without keep the kept
// topic becomes empty, which means none.
void FrameChan::ApplyTopicDialog(std::string_view text, bool keep, bool send) {
    if (send) SendTopic(*this, text);
    keptTopic_ = keep ? std::string(text) : std::string();
    StoreKeptTopic();
}

void FrameChan::ApplyOpListDialog(std::vector<UserMask> list, bool added) {
    opList_ = std::move(list);
    if (services_.store)
        if (ChannelEntry* entry = services_.store->GetOrCreateChannel(target()))
            entry->opList = opList_;
    // Removed masks need no pass, since a pass never takes operator status away.
    if (added && !QueueAutoOp()) AutoOpPass();
}

void FrameChan::StoreKeptTopic() {
    if (services_.store) services_.store->SetKeptTopic(target(), keptTopic_);
}

// ---- closing ---------------------------------------------------------------

void FrameChan::OnCloseRequest() {
    services_.queries->RememberClosedChannel(target());
    if (joined_) SendWords(lines(), {"PART", target()});
    joined_ = false;
    services_.lookups->Cancel(*this);
}

void FrameChan::CloseCommand() {
    // Without a channel to leave no PART would ever be confirmed, and the
    // command would do nothing at all.
    if (joined_)
        SendWords(lines(), {"PART", target()});
    else
        window().Close();
}

// ---- the nick list's commands ----------------------------------------------

void FrameChan::SendRankModes(bool plus, char letter, const std::vector<std::string>& nicks) {
    ModeLines lines(*this, "MODE", target(), true);
    for (const std::string& nick : nicks)
        if (!nick.empty()) lines.Add(plus, letter, nick);
    lines.Flush();
}

void FrameChan::GiveOp(const std::vector<std::string>& nicks) {
    SendRankModes(true, 'o', nicks);
}

void FrameChan::StripOp(const std::vector<std::string>& nicks) {
    SendRankModes(false, 'o', nicks);
}

bool FrameChan::HasHalfOps() const {
    return session().features().RankOfMode('h') != std::string::npos;
}

void FrameChan::GiveHalfOp(const std::vector<std::string>& nicks) {
    if (HasHalfOps()) SendRankModes(true, 'h', nicks);
}

void FrameChan::StripHalfOp(const std::vector<std::string>& nicks) {
    if (HasHalfOps()) SendRankModes(false, 'h', nicks);
}

void FrameChan::GiveVoice(const std::vector<std::string>& nicks) {
    SendRankModes(true, 'v', nicks);
}

void FrameChan::StripVoice(const std::vector<std::string>& nicks) {
    SendRankModes(false, 'v', nicks);
}

void FrameChan::Kick(const std::vector<std::string>& nicks) {
    for (const std::string& nick : nicks)
        if (!nick.empty()) SendWords(lines(), {"KICK", target(), nick}, true);
}

void FrameChan::Ban(const std::vector<std::string>& nicks) {
    std::vector<std::string> hosts;
    for (const std::string& nick : nicks) {
        const NickEntry* entry = nickList_->Find(nick);
        if (!entry || entry->address.empty()) continue;
        const size_t at = entry->address.find('@');
        std::string host = at == std::string::npos ? entry->address : entry->address.substr(at + 1);
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end())
            hosts.push_back(std::move(host));
    }
    for (const std::string& host : hosts)
        SendWords(lines(), {"MODE", target(), "+b", "*!*@" + host}, true);
    Kick(nicks);
}

void FrameChan::Invite(const std::vector<std::string>& nicks, std::string_view channel) {
    for (const std::string& nick : nicks)
        if (!nick.empty()) SendWords(lines(), {"INVITE", nick, channel});
}

void FrameChan::StartRefresh() {
    nickList_->BeginUpdate();
    nickList_->ClearNicks();
    namesIntake_ = false;
}

void FrameChan::Refresh() {
    // NAMES fills the list again and WHO adds to it, so a server that does
    // not answer WHO still gets its list back.
    StartRefresh();
    namesIntake_ = true;
    SendWords(lines(), {"NAMES", target()});
    SendWords(lines(), {"WHO", target()});
}

void FrameChan::RequestWho() {
    SendWords(lines(), {"WHO", target()});
}

void FrameChan::Whois(const std::vector<std::string>& nicks) {
    for (const std::string& nick : nicks)
        if (!nick.empty()) services_.queries->Whois(nick);
}

void FrameChan::Talk(const std::vector<std::string>& nicks) {
    for (const std::string& nick : nicks) registry().OpenTalk(nick);
}

void FrameChan::CtcpQuery(const std::vector<std::string>& nicks, std::string_view query) {
    for (const std::string& nick : nicks)
        if (!nick.empty()) services_.queries->CtcpQuery(nick, query);
}

void FrameChan::DnsLookup(const std::vector<std::string>& nicks) {
    if (nicks.empty()) return;
    const NickEntry* entry = nickList_->Find(nicks.front());
    services_.lookups->Start(*this, nicks.front(), entry ? std::string_view(entry->address) : "");
}

// With a known address the mask is "*!user@host", which holds through a nick change; otherwise it
// is "nick!*".
std::string FrameChan::IgnorePreset(std::string_view nick) const {
    const NickEntry* entry = nickList_->Find(nick);
    if (entry && !entry->address.empty()) return "*!" + entry->address;
    return Concat({nick, "!*"});
}

std::string FrameChan::AutoOpPreset(std::string_view nick) const {
    const NickEntry* entry = nickList_->Find(nick);
    return entry ? entry->mask : std::string();
}

void FrameChan::RebuildNickList() {
    // New columns need a new model; the members stay (bottom row first, as
    // each goes on top) so the list is not blank until WHO has answered.
    auto rebuilt = MakeNickList(*this, services_.measureNickText);
    for (size_t row = nickList_->RowCount(); row-- > 0;)
        rebuilt->UpdateEntry(*nickList_->EntryAt(row));
    for (const std::string& nick : nickList_->SelectedNicks()) rebuilt->SetSelected(nick, true);
    std::unique_ptr<NickListModel> old = std::exchange(nickList_, std::move(rebuilt));
    if (panes_) panes_->NickListReplaced(*nickList_);
    // The members are all there: WHO only brings their details up to date.
    if (joined_) RequestWho();
}

// ---- CFrame ------------------------------------------------------------------

std::string FrameChan::GetTopic() const {
    return StripControlChars(topic_);
}

std::string FrameChan::GetModeString() const {
    return ChannelModeText(mode_);
}

bool FrameChan::SendText(std::string_view text) {
    if (!joined_) return false;
    SayToTarget(text);
    return true;
}

// Tab moves between the input bar and the nick list; with Ctrl held the base decides.
void FrameChan::OnTabKey() {
    if (window().IsCtrlKeyDown()) {
        CFrame::OnTabKey();
    } else if (panes_ && panes_->InputHasFocus()) {
        panes_->FocusNickList();
    } else {
        FocusInput();
    }
}

std::vector<std::string> FrameChan::CompletionNicks() const {
    std::vector<std::string> nicks;
    for (const std::string& nick : recentSpeakers())
        if (HasNick(nick)) nicks.push_back(nick);
    for (size_t row = 0; row < nickList_->RowCount(); ++row) {
        const std::string& nick = nickList_->EntryAt(row)->nick;
        if (!EqualsNoCase(nick, session().nick())) nicks.push_back(nick);
    }
    return nicks;
}

void FrameChan::ApplySettings() {
    RebuildNickList();
    CFrame::ApplySettings();
}

void FrameChan::SetTopic(std::string_view text) {
    if (text.empty()) {
        SendWords(lines(), {"TOPIC", target()});
        return;
    }
    if (!keptTopic_.empty()) {
        keptTopic_ = text;
        StoreKeptTopic();
    }
    SendTopic(*this, text);
}

bool FrameChan::HasNick(std::string_view nick) const {
    return nickList_->ContainsNick(nick);
}

void FrameChan::OnTopic(const CIrcMsg& msg) {
    const std::string line = Concat({"*", msg.nick, " Topic: ", msg.trailing});
    if (settings().Messages.Topic)
        EchoLine({}, line, true);
    else
        SetStatusString(line);
    topic_ = msg.trailing;
    RetitleFrame();
    if (IsOwnNick(msg.nick) && !keptTopic_.empty()) {
        keptTopic_ = topic_;
        StoreKeptTopic();
    } else {
        KeepTopic();
    }
}

void FrameChan::OnJoin(const CIrcMsg& msg, std::string_view,
                       std::optional<std::string_view> suffix) {
    if (!joined_ && IsOwnNick(msg.nick)) {
        // Emptied before the user is filed, so the list shows the user (and
        // a mark from the suffix) before WHO answers.
        // The list is shown once NAMES has ended; WHO then adds the
        // addresses, servers and names.
        StartRefresh();
        namesIntake_ = true;
        mode_ = {};
        isOp_ = false;
        topic_.clear();
        joined_ = true;
        // The server knows a name that is not plain ASCII in the code it was
        // joined in: every line naming the channel must use that one.
        lines().RememberNameCode(target(), lines().currentLineCode());
        AddJoined(msg);
        RetitleFrame();
        SendInBackground(lines(), {"WHO", target()});
        SendInBackground(lines(), {"MODE", target()});
    } else {
        AddJoined(msg);
    }
    const std::string_view modes = suffix.value_or(std::string_view());
    bool opBySuffix = false;
    for (char c : modes) {
        if (session().features().RankOfMode(c) == std::string::npos && c != 'o') continue;
        opBySuffix = opBySuffix || c == 'o';
        SetRank(true, c, msg.nick);
    }
    if (isOp_ && !opBySuffix && AnyMaskMatches(opList_, msg.prefix) && !QueueAutoOp())
        SendWords(lines(), {"MODE", target(), "+o", msg.nick}, true);
    const std::string text = modes.empty() ? Concat({"join (", msg.prefix, ")"})
                                           : Concat({"join (", msg.prefix, ") +", modes});
    EchoGated(msg.nick, text, settings().Messages.Join);
}

void FrameChan::AddJoined(const CIrcMsg& msg) {
    nickList_->AddNick(msg.nick, msg.userHost);
    // An extended JOIN ("JOIN #c account :real name") tells who the joiner
    // is logged in as and the real name.
    size_t pos = 0;
    NextWordView(msg.params, pos);
    const std::string_view account = NextWordView(msg.params, pos);
    if (account.empty()) return;
    nickList_->ChangeEntry(msg.nick, [&](NickEntry& entry) {
        entry.account = account == "*" ? std::string() : std::string(account);
        entry.realName = msg.trailing;
    });
}

void FrameChan::OnPart(const CIrcMsg& msg, std::string_view) {
    nickList_->RemoveNick(msg.nick);
    EchoGated(msg.nick, Concat({"part (", msg.userHost, ") ", msg.trailing}),
              settings().Messages.Part);
    if (!IsOwnNick(msg.nick)) return;
    joined_ = false;
    window().Close();
}

void FrameChan::OnKick(std::string_view kicker, std::string_view, std::string_view params,
                       std::string_view reason) {
    size_t pos = 0;
    const std::string kicked = NextWord(params, pos);
    EchoGated(kicker, Concat({"kick ", kicked, " (", reason, ")"}), settings().Messages.Kick);
    nickList_->RemoveNick(kicked);
    if (!IsOwnNick(kicked)) return;
    env().sounds->Play(SoundEventNo::kKicked);
    ShowErrorString(Concat({ChanText::kKickedOut, kicker}));
    nickList_->ClearNicks();
    if (settings().Event.Rejoin) env().joins->Join(*this, target(), mode_.key);
    joined_ = false;
    // Out of the channel the user holds no operator status; the rejoin
    // learns it anew.
    isOp_ = false;
    RetitleFrame();
}

void FrameChan::OnNick(std::string_view oldNick, std::string_view newNick) {
    nickList_->RenameNick(oldNick, newNick);
    CFrame::OnNick(oldNick, newNick);
}

void FrameChan::OnQuit(std::string_view nick, std::string_view reason) {
    nickList_->RemoveNick(nick);
    CFrame::OnQuit(nick, reason);
}

void FrameChan::OnMode(const CIrcMsg& msg, std::string_view target, std::string_view params) {
    PrintLine({}, Concat({"*", msg.nick, " mode ", params}), LineKind::kStatus,
              settings().Messages.Mode != 0);
    OnChannelMode(msg, target, params);
}

// A window already out of its channel ignores the disconnect, so a second one prints nothing.
// Clearing joined_ also lets the JOIN after a reconnect start afresh.
void FrameChan::OnDisconnect() {
    if (!joined_) return;
    joined_ = false;
    isOp_ = false;
    nickList_->ClearNicks();
    RetitleFrame();
    CFrame::OnDisconnect();
}

// An open list window takes the entry; without one the base handles it. The two operations below
// do the same for their own lists.
void FrameChan::AddBanEntry(std::string_view channel, std::string_view mask) {
    if (MaskListWindow* list = maskList(MaskListKind::kBan))
        list->AddMask(mask);
    else
        CFrame::AddBanEntry(channel, mask);
}

void FrameChan::AddExceptionEntry(std::string_view channel, std::string_view mask) {
    if (MaskListWindow* list = maskList(MaskListKind::kException))
        list->AddMask(mask);
    else
        CFrame::AddExceptionEntry(channel, mask);
}

void FrameChan::AddInviteEntry(std::string_view channel, std::string_view mask) {
    if (MaskListWindow* list = maskList(MaskListKind::kInvite))
        list->AddMask(mask);
    else
        CFrame::AddInviteEntry(channel, mask);
}

void FrameChan::OnWhoReply(std::string_view, const NickEntry& entry) {
    // WHO adds what NAMES does not tell; the ranks NAMES and MODE gave stay.
    const bool known = nickList_->ChangeEntry(entry.nick, [&entry](NickEntry& member) {
        member.address = entry.address;
        member.server = entry.server;
        member.realName = entry.realName;
        member.hops = entry.hops;
        member.mask = entry.mask;
        member.away = entry.away;
    });
    if (!known) nickList_->UpdateEntry(entry);
    // Ranks only WHO tells (a server whose NAMES came without marks), and
    // through SetRank so that operator status first learnt here also keeps
    // the topic and starts the automatic grants.
    const NickEntry* member = nickList_->Find(entry.nick);
    if (known && member && member->ranks.empty())
        for (char letter : entry.ranks) SetRank(true, letter, entry.nick);
    if (IsOwnNick(entry.nick) && member && member->isOperator != isOp_)
        SetOp(member->isOperator || entry.isOperator, entry.nick);
}

void FrameChan::OnEndOfWho() {
    // A refresh (WHO alone) ends here; after a join NAMES has ended it
    // already, unless the server sent none.
    namesIntake_ = false;
    if (nickList_->IsUpdating()) nickList_->EndUpdate();
}

void FrameChan::OnNames(std::string_view channel, std::string_view names) {
    // A NAMES the user asked for outside the join is shown as well.
    if (!namesIntake_) CFrame::OnNames(channel, names);
    const ServerFeatures& features = session().features();
    size_t pos = 0;
    while (pos < names.size()) {
        const std::string_view word = NextWordView(names, pos);
        if (word.empty()) continue;
        const size_t marks = features.MarksLength(word);
        std::string_view nick = word.substr(marks);
        // userhost-in-names: "nick!user@host".
        std::string_view address;
        if (const size_t bang = nick.find('!'); bang != std::string_view::npos) {
            address = nick.substr(bang + 1);
            nick = nick.substr(0, bang);
        }
        if (nick.empty()) continue;
        if (!nickList_->ContainsNick(nick)) {
            nickList_->AddNick(nick, address);
        } else if (!address.empty()) {
            nickList_->ChangeEntry(nick, [&](NickEntry& entry) {
                entry.address = address;
                entry.mask = Concat({entry.nick, "!", address});
            });
        }
        // NAMES tells every rank the member holds (all of them with
        // multi-prefix, the highest without).
        const std::string ranks = features.RanksOfMarks(word.substr(0, marks));
        for (char letter : ranks) SetRank(true, letter, nick);
    }
}

void FrameChan::OnEndOfNames(std::string_view) {
    if (!namesIntake_) return;
    namesIntake_ = false;
    if (nickList_->IsUpdating()) nickList_->EndUpdate();
}

void FrameChan::OnMemberChange(std::string_view nick,
                               const std::function<void(NickEntry&)>& change) {
    nickList_->ChangeEntry(nick, change);
}

// A kept topic goes out at once if the user is operator. If not, it waits: topic_ is empty and so
// differs from it, and SetOp sends it when the status comes.
void FrameChan::OnNoTopic(std::string_view) {
    if (!topic_.empty()) {
        topic_.clear();
        RetitleFrame();
    }
    if (isOp_ && !keptTopic_.empty()) SendTopic(*this, keptTopic_);
}

void FrameChan::OnTopicReply(std::string_view channel, std::string_view topic) {
    topic_ = topic;
    RetitleFrame();
    EchoLine({}, Concat({"*Topic ", channel, ": ", topic}), true);
    // Comes after topic_ is set, because KeepTopic compares the two and sends nothing when they
    // agree.
    KeepTopic();
}

void FrameChan::OnChannelMode(const CIrcMsg& msg, std::string_view, std::string_view modes) {
    const auto listHandler = [this](MaskListKind kind) {
        return [this, kind](bool plus, const std::string& mask) {
            MaskListWindow* list = maskList(kind);
            if (!list) return;
            if (plus)
                list->AddMask(mask);
            else
                list->RemoveMask(mask);
        };
    };
    ChannelModeHandlers handlers;
    handlers.ban = listHandler(MaskListKind::kBan);
    handlers.exception = listHandler(MaskListKind::kException);
    handlers.invitation = listHandler(MaskListKind::kInvite);
    handlers.rank = [this](bool plus, char letter, const std::string& nick) {
        SetRank(plus, letter, nick);
    };
    ParseChannelMode(modes, mode_, handlers, session().features());
    // The user's own changes are what the user wants; anyone else's are
    // undone towards the kept mode.
    if (isOp_ && !IsOwnNick(msg.nick) && keptMode_) RestoreMode(*keptMode_);
    RetitleFrame();
}

void FrameChan::ApplyNickListSettings() {
    RebuildNickList();
}

void FrameChan::RunDeferred(DeferredRequest request) {
    switch (request) {
        case DeferredRequest::kAutoOpPass:
            AutoOpPass();
            return;
    }
    CFrame::RunDeferred(request);
}
