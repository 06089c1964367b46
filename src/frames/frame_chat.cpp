#include "frames/frame_chat.h"

#include <vector>

#include "core/kanji.h"
#include "core/text.h"
#include "core/utf8_sjis.h"
#include "net/dcc_offer.h"
#include "net/line_sender.h"
#include "platform/timers.h"
#include "settings/app_settings.h"

namespace {

// The JIS decoder never writes more than it reads, but wants this much room
// past that before it takes a whole line in one pass.
constexpr size_t kDecodeSlack = 80;
// The most SjisToJis writes for one byte: a half-width kana after ASCII
// becomes ESC $ B and a full-width pair.
constexpr size_t kEncodeGrowth = 5;
constexpr size_t kEncodeSlack = 8;

// How much of text goes out as the next chat line: all of it when it fits,
// otherwise kMaxChunk bytes, or one less when the last character would be
// cut in two. Only a walk from the start tells a lead byte from a trail
// byte that happens to look like one.
size_t ChunkLength(std::string_view text) {
    if (text.size() <= FrameChat::kMaxChunk) return text.size();
    size_t at = 0;
    while (at < FrameChat::kMaxChunk)
        at += IsSjisLead(static_cast<unsigned char>(text[at])) ? 2 : 1;
    return at > FrameChat::kMaxChunk ? FrameChat::kMaxChunk - 1 : FrameChat::kMaxChunk;
}

// The sockets of a chat that went inside one of their notifications.
struct RetiredSockets {
    std::unique_ptr<DccSocket> chat;
    std::unique_ptr<DccListenSocket> listen;  // goes first: it points at chat
};

// Without a poster there is no later moment to delete them at: they stay,
// closed, until the program ends.
std::vector<std::shared_ptr<RetiredSockets>>& Unposted() {
    static std::vector<std::shared_ptr<RetiredSockets>> retired;
    return retired;
}

}  // namespace

// Marks a socket notification as running for as long as it is in scope,
// and tells whether the frame went meanwhile.
class FrameChat::NotifyScope {
  public:
    explicit NotifyScope(FrameChat& frame) : state_(frame.notify_) { ++state_->depth; }
    ~NotifyScope() { --state_->depth; }
    NotifyScope(const NotifyScope&) = delete;
    NotifyScope& operator=(const NotifyScope&) = delete;
    const NotifyState& state() const { return *state_; }

  private:
    std::shared_ptr<NotifyState> state_;
};

FrameChat::FrameChat(std::string nick, FrameEnv& env, DccEnv& dcc)
    : CFrame(FrameKind::kChat, std::move(nick), env), dcc_(dcc) {}

FrameChat::~FrameChat() {
    ReleaseWindow();
    notify_->gone = true;
    if (notify_->depth == 0) return;  // the sockets go with the members
    // The socket that is notifying is still on the stack: closed now, it
    // tells nobody anything more and is deleted once its handler is over.
    if (listenSocket_) listenSocket_->Close();
    if (chatSocket_) chatSocket_->Close();
    auto retired = std::make_shared<RetiredSockets>();
    retired->chat = std::move(chatSocket_);
    retired->listen = std::move(listenSocket_);
    if (dcc_.timers)
        dcc_.timers->Post([retired] {});
    else
        Unposted().push_back(std::move(retired));
}

// ---- starting the chat ------------------------------------------------------

uint32_t FrameChat::OfferAddress() const {
    if (dcc_.announcedAddress) return dcc_.announcedAddress();
    return AnnouncedAddress(settings().Dcc, lines().localIpv4());
}

bool FrameChat::OfferChat() {
    if (chatSocket_) return false;  // a new chat needs a new window
    // 0.0.0.0 would be an offer no peer can take (and most reject).
    const uint32_t address = OfferAddress();
    if (address == 0) {
        ShowErrorString(DccNoIpv4AddressText());
        return false;
    }
    chatSocket_ = std::make_unique<DccSocket>(*dcc_.sockets, owner(), true);
    listenSocket_ = std::make_unique<DccListenSocket>(*dcc_.sockets, owner(), *chatSocket_);
    // A port the profile holds out of range would wrap to an unrelated one:
    // the system picks instead.
    const int32_t setting = settings().Dcc.Port;
    uint16_t port = setting >= 0 && setting <= 65535 ? uint16_t(setting) : 0;
    if (!listenSocket_->ListenOn(port)) {
        ShowErrorString(ChatText::kListenFailed);
        return false;
    }
    const std::string ctcp = DccChatOfferCtcp(address, port);
    if (dcc_.sendOffer) {
        dcc_.sendOffer(target(), ctcp);
    } else {
        LineSender& out = lines();
        out.AddWord("PRIVMSG");
        out.AddWord(target());
        out.AddTrailing(ctcp);
        out.SendLine();
    }
    ShowStatusString(Concat({ChatText::kWaiting, target()}), true);
    return true;
}

bool FrameChat::AcceptChat(uint32_t address, uint16_t port, std::string_view userHost) {
    if (chatSocket_) return false;
    // The server vouches for the offer's prefix: the ignore preset can name
    // the partner without waiting for a WHO reply that may never come.
    if (userHost.find('@') != std::string_view::npos) partnerAddress_ = userHost;
    chatSocket_ = std::make_unique<DccSocket>(*dcc_.sockets, owner(), true);
    if (!chatSocket_->ConnectTo(address, port)) {
        ShowErrorString(ChatText::kConnectFailed);
        return false;
    }
    return true;
}

// ---- the socket's notifications ----------------------------------------------

void FrameChat::OnDccStatus(DccStatus status, std::string_view text) {
    NotifyScope scope(*this);
    switch (status) {
        case DccStatus::kText:
            ShowStatusString(text, true);
            break;
        case DccStatus::kConnected:
            connected_ = true;
            ShowStatusString(ChatText::kEstablished, true);
            break;
        case DccStatus::kClosed:
            connected_ = false;
            ShowStatusString(ChatText::kClosed, true);
            // Safe inside the notification; the descriptor is not kept for
            // a chat that cannot come back.
            if (!scope.state().gone && chatSocket_) chatSocket_->Close();
            break;
    }
}

void FrameChat::OnDccData(std::string_view bytes) {
    NotifyScope scope(*this);
    // CR, LF and CR LF each end a line; what follows the last end is a line
    // too (a piece the socket gave up waiting for its LF on).
    size_t start = 0, at = 0;
    while (at < bytes.size()) {
        const char c = bytes[at];
        if (c != '\r' && c != '\n') {
            ++at;
            continue;
        }
        const std::string_view line = bytes.substr(start, at - start);
        ++at;
        if (c == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
        start = at;
        if (!ShowReceivedLine(line, scope.state())) return;
    }
    if (start < bytes.size()) ShowReceivedLine(bytes.substr(start), scope.state());
}

bool FrameChat::ShowReceivedLine(std::string_view line, const NotifyState& state) {
    // Sized for the line, so that nothing of a long one is cut.
    // A partner that speaks UTF-8 is read as such, as on the server.
    std::string text(line.size() + kDecodeSlack, '\0');
    const DecodedLine decoded =
        DecodeReceivedLine(line.data(), line.size(), text.data(), text.size());
    text.resize(decoded.length);
    if (decoded.code == WireCode::kUtf8)
        heardCode_ = ChatCode::kUtf8;
    else if (line.find('\x1b') != std::string_view::npos)
        heardCode_ = ChatCode::kJis;
    else if (std::any_of(line.begin(), line.end(), [](char c) { return uint8_t(c) >= 0x80; }))
        heardCode_ = ChatCode::kSjis;
    ShowMessage(target(), text);
    if (state.gone) return false;
    PlayMessageSound();
    return !state.gone;
}

void FrameChat::PlayMessageSound() {
    EventSounds& sounds = *env().sounds;
    if (window().IsMinimised() && sounds.Play(SoundEventNo::kPrivMsgIcon)) return;
    sounds.Play(SoundEventNo::kPrivMsg);
}

// ---- typed lines ------------------------------------------------------------

bool FrameChat::SendText(std::string_view text) {
    if (!connected_ || !chatSocket_) {
        ShowErrorString(ChatText::kNoConnection);
        return false;
    }
    while (!text.empty()) {
        const size_t length = ChunkLength(text);
        SendChunk(text.substr(0, length));
        text.remove_prefix(length);
    }
    return true;
}

int32_t FrameChat::OutgoingChatCode() const {
    const int32_t code = settings().Dcc.ChatCode;
    return code == ChatCode::kAuto ? heardCode_ : code;
}

void FrameChat::SendChunk(std::string_view chunk) {
    ShowMessage(session().nick(), chunk);
    const auto& dcc = settings().Dcc;
    const std::string line = Concat({chunk, dcc.ChatEOL == 1 ? "\n" : "\r\n"});
    const int32_t code = OutgoingChatCode();
    if (code == ChatCode::kSjis) {
        chatSocket_->SendData(line.data(), line.size());
        return;
    }
    if (code == ChatCode::kUtf8) {
        const std::string utf8 = SjisToUtf8(line);
        chatSocket_->SendData(utf8.data(), utf8.size());
        return;
    }
    // Room for the worst case, so that no chunk is ever cut short.
    std::string jis(line.size() * kEncodeGrowth + kEncodeSlack, '\0');
    size_t taken = line.size(), written = jis.size();
    SjisToJis(line.data(), taken, jis.data(), written, settings().Options.Kana1ByteConv != 0);
    chatSocket_->SendData(jis.data(), written);
}

bool FrameChat::CarriesWideText() {
    return OutgoingChatCode() == ChatCode::kUtf8;
}

// Shown once, whole; sent in pieces of at most kMaxChunk bytes, each ending
// on a character.
bool FrameChat::SendWideLine(std::string_view shown, std::string_view written) {
    if (!connected_ || !chatSocket_) {
        ShowErrorString(ChatText::kNoConnection);
        return false;
    }
    ShowMessage(session().nick(), shown);
    const std::string_view eol = settings().Dcc.ChatEOL == 1 ? "\n" : "\r\n";
    while (!written.empty()) {
        size_t n = std::min(written.size(), kMaxChunk);
        while (n < written.size() && n > 0 && (uint8_t(written[n]) & 0xC0) == 0x80) --n;
        if (n == 0) n = std::min(written.size(), kMaxChunk);
        const std::string line = Concat({written.substr(0, n), eol});
        chatSocket_->SendData(line.data(), line.size());
        written.remove_prefix(n);
    }
    return true;
}

// ---- the partner ---------------------------------------------------------------

bool FrameChat::HasNick(std::string_view nick) const {
    return EqualsNoCase(nick, target());
}

void FrameChat::OnNick(std::string_view oldNickView, std::string_view newNickView) {
    // Copies: the views may point into the target that changes here. The
    // registration key stays: each chat keeps the one it was given.
    const std::string oldNick(oldNickView), newNick(newNickView);
    SetTarget(newNick);
    RetitleFrame();
    CFrame::OnNick(oldNick, newNick);
}

// The chat is not on the server: the partner's QUIT means nothing here.
void FrameChat::OnQuit(std::string_view, std::string_view) {}

void FrameChat::OnWhoReply(std::string_view, const NickEntry& entry) {
    if (EqualsNoCase(entry.nick, target())) partnerAddress_ = entry.address;
}

std::string FrameChat::IgnoreMask() const {
    return partnerAddress_.empty() ? std::string() : "*!" + partnerAddress_;
}

void FrameChat::Ignore() {
    if (openIgnore) openIgnore(IgnoreMask());
}

void FrameChat::Whois() {
    if (whois) {
        whois(target());
        return;
    }
    LineSender& out = lines();
    out.AddWord("WHOIS");
    out.AddWord(target());
    // Asked twice, the nick's own server answers, which also knows the idle
    // time.
    if (settings().Options.WhoisDetail != 0) out.AddWord(target());
    out.SendLine();
}
