/*
 * Keeps the list of watched nicks, polls for them on a window timer and decides which on-line
 * reports are new. StartWatchTimer sets the timer and posts a first tick. For each nick in a reply
 * MarkOnline renews its expiry and tells whether to report it, then ShowOnline hands it to the
 * view; ExpireWatch drops nicks that no reply has named for long enough. The online flags tie
 * these steps together: MarkOnline has to run before ShowOnline, which passes on the nicks flagged
 * so far.
 */
#include "irc/nick_watch.h"

#include <algorithm>
#include <utility>

#include "core/kanji.h"
#include "core/sound_event_no.h"
#include "core/text.h"

namespace {

// Whether the tick count now has reached due (on the wrapping count).
bool Reached(uint32_t now, uint32_t due) {
    // The signed difference stays right when the 32-bit count wraps: now 5 against due 0xFFFFFFF0
    // gives 21, so due is reached, where a plain now >= due would say no. It holds while the two
    // are less than 2^31 ms apart.
    return static_cast<int32_t>(now - due) >= 0;
}

}  // namespace

bool SameNick(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (IsSjisLead(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
            // A double-byte character: both bytes as they are, so that a
            // second byte in the letter range is never folded.
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

IsonView::Shown IsonView::ShowOnline(std::string_view nick, const std::vector<std::string>&) {
    if (!statusLine_) return Shown::kNone;
    statusLine_(Concat({"Found Nick: ", nick}));
    return Shown::kAsLine;
}

// file_ and defaultView_ are built from env_, not from the parameter, which has been moved from by
// then; env_ must therefore stay declared before them.
NickWatch::NickWatch(NickWatchEnv env)
    : env_(std::move(env)),
      file_(*env_.files, env_.path, env_.report),
      defaultView_(env_.statusLine) {}

NickWatch::~NickWatch() {
    // The timer's callback points at this watch.
    env_.windowTimers->Kill(kTimerId);
}

void NickWatch::LoadWatchList() {
    entries_.clear();
    changed_ = false;
    const std::string bytes = file_.Read();
    for (std::string_view line : SplitLines(bytes)) {
        size_t pos = 0;
        std::string nick = NextWord(line, pos);
        if (nick.empty()) continue;
        entries_.push_back(WatchEntry{std::move(nick)});
    }
}

bool NickWatch::SaveWatchList() {
    if (!file_.MayWrite(changed_)) return true;
    std::string out;
    for (const WatchEntry& entry : entries_) {
        if (!entry.nick.empty()) AppendLine(out, entry.nick);
    }
    // After a failed write changed_ stays as it was, so unsaved edits still count as unsaved at
    // the next call.
    if (!file_.Write(out)) return false;
    changed_ = false;
    return true;
}

void NickWatch::AddWatchedNick(std::string_view nick) {
    if (nick.empty()) return;
    entries_.push_back(WatchEntry{std::string(nick)});
    changed_ = true;
}

bool NickWatch::RemoveWatchedNick(std::string_view nick) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [nick](const WatchEntry& e) { return SameNick(e.nick, nick); });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    changed_ = true;
    return true;
}

std::vector<std::string> NickWatch::WatchedNicks() const {
    std::vector<std::string> nicks;
    nicks.reserve(entries_.size());
    for (const WatchEntry& entry : entries_) nicks.push_back(entry.nick);
    return nicks;
}

void NickWatch::StartWatchTimer(uint32_t seconds) {
    // Stopping first also clears the online flags, so nicks still on-line are reported afresh
    // after a restart.
    StopWatchTimer();
    intervalMs_ = std::max(seconds, kMinimumSeconds) * 1000;
    env_.windowTimers->Set(kTimerId, intervalMs_, [this] {
        if (env_.onTick) env_.onTick();
    });
    // The first poll at once, not one interval after registration.
    env_.timers->Post([this] {
        // Polling is tested when the posted call runs, since the timer may have been stopped in
        // between.
        if (env_.onTick && Polling()) env_.onTick();
    });
}

void NickWatch::StopWatchTimer() {
    env_.windowTimers->Kill(kTimerId);
    View().Close();
    for (WatchEntry& entry : entries_) entry.online = false;
}

bool NickWatch::Polling() const {
    return env_.windowTimers->IsRunning(kTimerId);
}

bool NickWatch::MarkOnline(std::string_view nick) {
    WatchEntry* entry = Find(nick);
    if (!entry) return true;
    // Renewed by every reply, reported or not. At a 30 s interval the entry lasts 40 s: with the
    // last reply at 1 s it survives the poll at 30 s and goes off-line at the one at 60 s.
    entry->expiresAt = env_.clock->TickCount() + intervalMs_ + kGraceSeconds * 1000;
    if (entry->online) return false;
    entry->online = true;
    return true;
}

bool NickWatch::ShowOnline(std::string_view nick) {
    switch (View().ShowOnline(nick, OnlineNicks())) {
        case IsonView::Shown::kNone:
            return false;
        case IsonView::Shown::kAdded:
            env_.sounds->Play(SoundEventNo::kFoundNick);
            return true;
        case IsonView::Shown::kAsLine:
        case IsonView::Shown::kOpened:
        case IsonView::Shown::kListed:
            return true;
    }
    return false;
}

void NickWatch::ExpireWatch() {
    const uint32_t now = env_.clock->TickCount();
    for (WatchEntry& entry : entries_) {
        if (!entry.online || !Reached(now, entry.expiresAt)) continue;
        entry.online = false;
        View().ShowOffline(entry.nick);
    }
}

WatchEntry* NickWatch::Find(std::string_view nick) {
    for (WatchEntry& entry : entries_) {
        if (SameNick(entry.nick, nick)) return &entry;
    }
    return nullptr;
}

std::vector<std::string> NickWatch::OnlineNicks() const {
    std::vector<std::string> nicks;
    for (const WatchEntry& entry : entries_) {
        if (entry.online) nicks.push_back(entry.nick);
    }
    return nicks;
}
