/*
 * Keeps a map of folded names to frames and passes each event to the frames it concerns. Frames
 * enter through Adopt, whose OnCreated call leads to RegisterFrame, and leave through
 * DestroyFrame. Each frame stores the key it was filed under, so its entry can still be erased
 * after its target has changed. The main frame is outside the map: lookups and several fan-outs
 * fall back to it, and others address it separately.
 */
#include "frames/frame_registry.h"

#include <algorithm>

#include "core/kanji.h"
#include "core/text.h"
#include "frames/frame.h"
#include "frames/session_info.h"
#include "net/line_sender.h"
#include "settings/app_settings.h"

std::string FrameKeyLower(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A lead byte that ends the name has no partner and is handled as a single byte.
        if (IsSjisLead(static_cast<unsigned char>(c)) && i + 1 < name.size()) {
            out += c;
            out += name[++i];
        } else {
            out += AsciiLower(c);
        }
    }
    return out;
}

FrameRegistry::FrameRegistry(TimerSet& timers, const AppSettings& settings,
                             const ServerFeatures& features)
    : timers_(timers), settings_(settings), features_(features), deferred_(timers) {}

// Left to member destruction, deferred_, declared last, would be gone before owned_ deletes the
// frames, and UnregisterFrame needs it.
FrameRegistry::~FrameRegistry() {
    // The frames reach back into the registry while they go.
    DestroyAllFrames();
}

CFrame* FrameRegistry::FindRegistered(std::string_view name) const {
    if (name.empty()) return nullptr;
    const auto it = map_.find(features_.FoldName(name));
    return it == map_.end() ? nullptr : it->second;
}

CFrame* FrameRegistry::FindFrame(std::string_view name) const {
    CFrame* frame = FindRegistered(name);
    return frame ? frame : main_;
}

// A matching key is not enough: the entry may by now belong to another frame with the same name,
// so the pointer is compared as well.
bool FrameRegistry::IsRegistered(const CFrame& frame) const {
    if (frame.registryKey().empty()) return false;
    const auto it = map_.find(frame.registryKey());
    return it != map_.end() && it->second == &frame;
}

// Returns a copy, so callers may change the map while they loop. The pointers do not keep the
// frames alive.
std::vector<CFrame*> FrameRegistry::Frames() const {
    std::vector<CFrame*> frames;
    frames.reserve(map_.size());
    for (const auto& [key, frame] : map_) frames.push_back(frame);
    return frames;
}

// Several chats with one partner can be open together, so chats are numbered: with "bob-0" held by
// another frame, the next one gets "bob-1". A frame's own entry counts as free.
std::string FrameRegistry::KeyFor(const CFrame& frame) const {
    if (frame.kind() != FrameKind::kChat) return features_.FoldName(frame.target());
    for (int n = 0;; ++n) {
        std::string key = frame.target() + "-" + std::to_string(n);
        const auto it = map_.find(key);
        if (it == map_.end() || it->second == &frame) return key;
    }
}

void FrameRegistry::RegisterFrame(CFrame& frame) {
    if (frame.kind() == FrameKind::kMain) return;
    // The old entry goes before KeyFor runs, so a chat does not hold on to its own number: if
    // "bob-0" has gone, re-registering "bob-1" yields "bob-0".
    if (IsRegistered(frame)) map_.erase(frame.registryKey());
    std::string key = KeyFor(frame);
    CFrame*& slot = map_[key];
    // A frame pushed out of its entry must not erase its successor later.
    if (slot && slot != &frame) slot->SetRegistryKey({});
    // The newest frame wins a contested key. The one it replaces stays alive, and owned if it was
    // adopted, but lookups no longer find it.
    slot = &frame;
    frame.SetRegistryKey(std::move(key));
    // The title is renewed only once the key is stored, since a chat's number is settled here.
    if (frame.kind() == FrameKind::kChat) frame.RetitleFrame();
}

// The entry must be erased before the key is cleared, because IsRegistered and erase both read it.
// Calling this for a frame without an entry is harmless to the map, but still drops its request
// and can still restore a minimised main window.
void FrameRegistry::UnregisterFrame(CFrame& frame) {
    if (IsRegistered(frame)) map_.erase(frame.registryKey());
    frame.SetRegistryKey({});
    deferred_.DropRequests(frame);
    if (map_.empty() && main_ && main_->window().IsMinimised()) main_->window().Restore(false);
}

void FrameRegistry::RekeyFrame(CFrame& frame) {
    // Not UnregisterFrame: the frame stays, so its pending request stays, and
    // a map empty for a moment must not restore the main window.
    if (IsRegistered(frame)) map_.erase(frame.registryKey());
    frame.SetRegistryKey({});
    RegisterFrame(frame);
}

// Needed when the folding rules change: entries are erased by their stored keys and filed again
// under the new folding. If two targets now fold alike, the frame handled last keeps the entry.
void FrameRegistry::RekeyAll() {
    for (CFrame* frame : Frames()) RekeyFrame(*frame);
}

CFrame& FrameRegistry::Adopt(std::unique_ptr<CFrame> frame) {
    CFrame& adopted = *frame;
    owned_.push_back(std::move(frame));
    // Ownership is settled before OnCreated runs, so DestroyFrame can already find the frame if
    // creation leads there.
    adopted.OnCreated();
    return adopted;
}

void FrameRegistry::DestroyFrame(CFrame& frame) {
    frame.OnDestroyed();
    const auto it = std::find_if(owned_.begin(), owned_.end(),
                                 [&](const auto& owned) { return owned.get() == &frame; });
    // A frame that was never adopted is told it is destroyed but is not deleted; its owner does
    // that.
    if (it == owned_.end()) return;
    // Out of the list first: the frame's destructor may look at the registry.
    std::unique_ptr<CFrame> gone = std::move(*it);
    owned_.erase(it);
}

// Each DestroyFrame call takes one frame out of owned_, which is what ends the second loop. The
// clear in between removes entries of frames that are not owned here.
void FrameRegistry::DestroyAllFrames() {
    for (CFrame* frame : Frames()) {
        if (IsRegistered(*frame)) DestroyFrame(*frame);
    }
    map_.clear();
    // Adopted frames that lost their entry go too.
    while (!owned_.empty()) DestroyFrame(*owned_.back());
}

// The lookup folds the nick, so another spelling of an open partner's nick brings up the existing
// window and makes no second one.
CFrame* FrameRegistry::OpenTalk(std::string_view nick) {
    if (nick.empty()) return nullptr;
    if (CFrame* frame = FindRegistered(nick)) {
        frame->window().Activate();
        return frame;
    }
    if (!factory_) return nullptr;
    std::unique_ptr<CFrame> frame = factory_->CreateTalkFrame(nick);
    if (!frame) return nullptr;
    return &Adopt(std::move(frame));
}

// Unlike OpenTalk, an existing frame is returned without being activated, so a join does not pull
// its window to the front.
CFrame* FrameRegistry::OpenChannel(std::string_view channel) {
    if (channel.empty()) return nullptr;
    if (CFrame* frame = FindRegistered(channel)) return frame;
    if (!factory_) return nullptr;
    std::unique_ptr<CFrame> frame = factory_->CreateChannelFrame(channel);
    if (!frame) return nullptr;
    return &Adopt(std::move(frame));
}

// ---- fan-outs -----------------------------------------------------------------
// Each works on a snapshot: a frame may re-key itself (a talk partner's nick
// change) while the fan-out runs.

void FrameRegistry::ApplyNickListSettingsAll() {
    for (CFrame* frame : Frames())
        if (frame->kind() == FrameKind::kChan) frame->ApplyNickListSettings();
}

void FrameRegistry::OpenLogsAll() {
    for (CFrame* frame : Frames())
        if (FrameLog* log = frame->log(); log && !log->IsOpen()) log->Open(false);
}

// More than one frame may take the change, for instance two channels and a talk window. The main
// frame hears of it only when none did.
void FrameRegistry::NickChanged(std::string_view oldNickView, std::string_view newNickView) {
    // Copies: the views may point into a frame's target, which OnNick changes.
    const std::string oldNick(oldNickView), newNick(newNickView);
    bool taken = false;
    for (CFrame* frame : Frames()) {
        if (!frame->HasNick(oldNick)) continue;
        frame->OnNick(oldNick, newNick);
        taken = true;
    }
    if (!taken && main_) main_->OnNick(oldNick, newNick);
}

void FrameRegistry::QuitSeen(std::string_view nickView, std::string_view reasonView) {
    const std::string nick(nickView), reason(reasonView);
    bool taken = false;
    for (CFrame* frame : Frames()) {
        if (!frame->HasNick(nick)) continue;
        frame->OnQuit(nick, reason);
        taken = true;
    }
    if (!taken && main_) main_->OnQuit(nick, reason);
}

// Chats are left out, as a DCC chat does not run over the server connection. The main frame comes
// last.
void FrameRegistry::DisconnectAll() {
    for (CFrame* frame : Frames())
        if (frame->kind() != FrameKind::kChat) frame->OnDisconnect();
    if (main_) main_->OnDisconnect();
}

// With ReplyToMain on, the text goes to the main frame alone, and is dropped when there is none.
void FrameRegistry::ShowFromNick(std::string_view nick, std::string_view text) {
    if (settings_.Messages.ReplyToMain) {
        if (main_) main_->EchoLine(nick, text, true);
        return;
    }
    bool taken = false;
    for (CFrame* frame : Frames()) {
        if (!frame->HasNick(nick)) continue;
        frame->EchoLine(nick, text, true);
        taken = true;
    }
    if (!taken && main_) main_->EchoLine(nick, text, true);
}

// The main frame gets nothing, and a frame that refuses the text, such as a talk window while
// disconnected, is passed over silently.
void FrameRegistry::Broadcast(std::string_view text) {
    const std::string copy(text);
    for (CFrame* frame : Frames()) frame->SendText(copy);
}

void FrameRegistry::BroadcastMe(std::string_view text) {
    const std::string copy(text);
    for (CFrame* frame : Frames()) frame->SendAction(copy);
}

void FrameRegistry::MemberChanged(std::string_view nick,
                                  const std::function<void(NickEntry&)>& change) {
    for (CFrame* frame : Frames())
        if (frame->kind() == FrameKind::kChan) frame->OnMemberChange(nick, change);
}

// Channel frames match on the channel, the others on the nick: a reply for bob in #a reaches the
// #a frame and bob's talk window, but not #b, even if bob is there too.
void FrameRegistry::WhoReply(std::string_view channel, const NickEntry& entry) {
    bool taken = false;
    for (CFrame* frame : Frames()) {
        const bool takes = frame->kind() == FrameKind::kChan
                               ? features_.SameName(frame->target(), channel)
                               : frame->HasNick(entry.nick);
        if (!takes) continue;
        frame->OnWhoReply(channel, entry);
        taken = true;
    }
    if (!taken && main_) main_->OnWhoReply(channel, entry);
}

// The channel name and key come from the frame itself, so a channel frame has to outlive the
// disconnect to be joined again.
void FrameRegistry::RejoinAll() {
    for (CFrame* frame : Frames()) {
        if (frame->kind() != FrameKind::kChan) continue;
        frame->env().joins->Join(*frame, frame->target(), frame->JoinKey());
    }
}

void FrameRegistry::RetitleAll() {
    if (main_) main_->RetitleFrame();
    for (CFrame* frame : Frames()) frame->RetitleFrame();
}

void FrameRegistry::ApplySettingsAll() {
    if (main_) main_->ApplySettings();
    for (CFrame* frame : Frames()) frame->ApplySettings();
}

void FrameRegistry::ReloadSendCodesAll() {
    for (CFrame* frame : Frames()) frame->ReloadSendCode();
}

void FrameRegistry::ShowConnectedAll(bool connected) {
    if (main_) main_->ShowConnected(connected);
    for (CFrame* frame : Frames()) frame->ShowConnected(connected);
}

void FrameRegistry::MinimizeAll() {
    if (main_ && !main_->window().IsMinimised()) main_->window().Minimise();
    for (CFrame* frame : Frames())
        if (!frame->window().IsMinimised()) frame->window().Minimise();
}

// Close only posts a request that a window may refuse, so frames can still be registered when this
// returns. The main window is not asked.
void FrameRegistry::CloseAll() {
    for (CFrame* frame : Frames()) frame->window().Close();
}
