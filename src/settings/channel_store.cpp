/*
 * Keeps the remembered channels in memory and moves them to and from a text file in which a "chan"
 * line opens a channel and the lines after it fill that channel in. A vector holds the entries in
 * order and a map leads from name to vector index, so a change to one must be matched in the
 * other. Loading fills one current entry and stores it when the next "chan" line or the end of the
 * file is reached. Edits raise a changed flag, which saving hands to the data file to decide
 * whether writing may go ahead.
 */
#include "settings/channel_store.h"

#include <utility>

#include "core/text.h"

// The reporter is copied into file_ before it is moved into report_. This rests on file_ being
// declared first, since members are initialised in the order of declaration.
ChannelStore::ChannelStore(Files& files, std::string path, ErrorReporter report)
    : file_(files, std::move(path), report), report_(std::move(report)) {}

int ChannelStore::LoadChannelStore() {
    entries_.clear();
    byName_.clear();
    changed_ = false;
    const std::string bytes = file_.Read();
    int count = 0;
    ChannelEntry current;
    // A kept mode that sets nothing ("mode ey 10", or "+n" taken back by a
    // later "-n") is not written, so it is read as none: the entry then
    // reads back from its own file as it was read.
    auto finish = [this](ChannelEntry& entry) {
        if (entry.keptMode && SetsNothing(*entry.keptMode)) entry.keptMode.reset();
        Put(std::move(entry));
    };
    // Lines that are neither blank nor anything this program writes:
    // garbage, or a channel's lines without their "chan".
    bool unreadable = false;
    for (std::string_view line : SplitLines(bytes)) {
        size_t pos = 0;
        const std::string_view keyword = NextWordView(line, pos);
        const std::string_view args = line.substr(pos);
        size_t argPos = 0;
        // Blank lines are passed over anywhere and do not make the file count as unreadable.
        if (keyword.empty()) {
        } else if (keyword == "chan") {
            if (!current.name.empty()) finish(current);
            current = ChannelEntry{};
            // A "chan" without a name leaves the name empty: it is counted but never stored, and
            // the lines up to the next named "chan" count as unreadable.
            current.name = NextWord(args, argPos);
            ++count;
        } else if (current.name.empty()) {
            // Lines before the first named "chan" belong to no channel.
            unreadable = true;
        } else if (keyword == "join") {
            if (NextWordView(args, argPos) == "auto") current.autoJoin = true;
        } else if (keyword == "mode") {
            if (!args.empty()) {
                // Several mode lines add up in one mode: "+nt" followed by "-n" leaves only t set.
                if (!current.keptMode) current.keptMode.emplace();
                ParseChannelMode(args, *current.keptMode);
            }
        } else if (keyword == "topic") {
            std::string_view topic = args;
            // Just one colon is removed, so a topic that itself starts with one survives: ":x" is
            // written as "topic ::x" and read back as ":x".
            if (!topic.empty() && topic.front() == ':') topic.remove_prefix(1);
            if (!topic.empty()) current.keptTopic = topic;
        } else if (keyword == "op+") {
            const std::string_view mask = NextWordView(args, argPos);
            if (mask.empty()) continue;
            UserMask parsed = ParseUserMask(mask);
            if (UserMaskText(parsed).size() > kMaxUserMaskText) {
                if (report_)
                    report_(file_.Path() + ": operator mask of " + current.name +
                            " is longer than " + std::to_string(kMaxUserMaskText) +
                            " bytes and is not used; the file keeps it");
                // The number of masks accepted so far marks the place: after two of them the line
                // is kept with index 2 and written before the third.
                current.keptLines.emplace_back(current.opList.size(), std::string(line));
                continue;
            }
            current.opList.push_back(std::move(parsed));
        } else {
            unreadable = true;
        }
    }
    if (unreadable) file_.KeepCopyBeforeWriting(bytes);
    // The last channel has no "chan" line after it to finish it.
    if (!current.name.empty()) finish(current);
    return count;
}

bool ChannelStore::SaveChannelStore() {
    if (!file_.MayWrite(changed_)) return true;
    std::string out;
    for (const ChannelEntry& entry : entries_) {
        AppendLine(out, "chan " + entry.name);
        if (entry.autoJoin) AppendLine(out, "join auto");
        // A bare "mode " line would read back as no kept mode anyway.
        if (entry.keptMode && !SetsNothing(*entry.keptMode))
            AppendLine(out, "mode " + ChannelModeText(*entry.keptMode));
        if (!entry.keptTopic.empty()) AppendLine(out, "topic :" + entry.keptTopic);
        auto kept = entry.keptLines.begin();
        for (size_t i = 0; i < entry.opList.size(); ++i) {
            // Kept lines were gathered in file order, so their indexes never fall and one pass
            // merges both lists. A line with index 1 comes out between the first and the second
            // mask.
            for (; kept != entry.keptLines.end() && kept->first <= i; ++kept)
                AppendLine(out, kept->second);
            AppendLine(out, "op+ " + UserMaskText(entry.opList[i]));
        }
        // Writes lines that stood after the last mask, and those whose index is now past the end
        // because the list has become shorter.
        for (; kept != entry.keptLines.end(); ++kept) AppendLine(out, kept->second);
    }
    // A failed write leaves changed_ as it was, so a later save still knows of the edits.
    if (!file_.Write(out)) return false;
    changed_ = false;
    return true;
}

ChannelEntry* ChannelStore::GetOrCreateChannel(std::string_view name) {
    if (name.empty()) return nullptr;
    // Raised even for an existing entry, because edits made through the returned pointer cannot be
    // seen by the store.
    changed_ = true;
    if (ChannelEntry* entry = Find(name)) return entry;
    ChannelEntry entry;
    entry.name = name;
    return &Put(std::move(entry));
}

const ChannelEntry* ChannelStore::FindChannel(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

ChannelEntry* ChannelStore::Find(std::string_view name) {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

bool ChannelStore::RemoveChannel(std::string_view name) {
    auto it = byName_.find(name);
    if (it == byName_.end()) return false;
    // The index is copied out first, since erasing from the map makes the iterator invalid.
    const size_t removed = it->second;
    byName_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(removed));
    // Entries behind the removed one have moved up by one: with index 1 removed, the name that led
    // to 2 must now lead to 1.
    for (auto& [entryName, index] : byName_) {
        if (index > removed) --index;
    }
    changed_ = true;
    return true;
}

// The setters mark the store changed only for a real change, so that the
// channel window repeating what is kept does not count as an edit.
void ChannelStore::SetAutoJoin(std::string_view name, bool on) {
    ChannelEntry* entry = Find(name);
    // An empty name gives null here as well, which the next test catches.
    if (!entry && on) entry = GetOrCreateChannel(name);
    if (!entry || entry->autoJoin == on) return;
    entry->autoJoin = on;
    changed_ = true;
}

void ChannelStore::SetKeptMode(std::string_view name, const std::optional<ChannelMode>& mode) {
    ChannelEntry* entry = Find(name);
    if (!entry && mode) entry = GetOrCreateChannel(name);
    // No mode and a mode that sets nothing compare as different, so going from one to the other
    // counts as a change.
    if (!entry || entry->keptMode == mode) return;
    entry->keptMode = mode;
    changed_ = true;
}

void ChannelStore::SetKeptTopic(std::string_view name, std::string_view topic) {
    ChannelEntry* entry = Find(name);
    if (!entry && !topic.empty()) entry = GetOrCreateChannel(name);
    if (!entry || entry->keptTopic == topic) return;
    entry->keptTopic = topic;
    changed_ = true;
}

void ChannelStore::JoinAutoChannels(
    const std::function<void(const std::string& channel, const std::string& key)>& sendJoin) const {
    if (!sendJoin) return;
    for (const ChannelEntry& entry : entries_) {
        // The loop walks the vector itself, so sendJoin must not add or remove channels while it
        // runs.
        if (entry.autoJoin) sendJoin(entry.name, entry.keptMode ? entry.keptMode->key : "");
    }
}

ChannelEntry& ChannelStore::Put(ChannelEntry entry) {
    // The current size is the index a new entry will get, so it has to be taken before the push.
    // The name is copied as the map's key before the entry is moved away.
    auto [it, added] = byName_.try_emplace(entry.name, entries_.size());
    if (added) {
        entries_.push_back(std::move(entry));
        return entries_.back();
    }
    entries_[it->second] = std::move(entry);
    return entries_[it->second];
}
