// The remembered channels of "channels.txt": auto-join, kept mode, kept
// topic and the automatic operator list of each channel.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mask.h"
#include "platform/files.h"
#include "settings/channel_mode.h"
#include "settings/data_file.h"
#include "settings/report.h"

struct ChannelEntry {
    std::string name;  // never empty in the store
    bool autoJoin = false;
    std::optional<ChannelMode> keptMode;
    std::string keptTopic;  // empty = none
    std::vector<UserMask> opList;
    // Lines of the file this run cannot use (an operator mask too long to
    // keep), written back as they were, each before the operator mask it
    // came before (index into opList; at the end when past it).
    std::vector<std::pair<size_t, std::string>> keptLines;
};

// Entries are found by exact (case-sensitive) name and kept in the order
// they first appeared: file order, then new channels at the end. A file
// therefore reads and writes back unchanged, and the automatic joins run in
// the order of the file.
class ChannelStore {
  public:
    ChannelStore(Files& files, std::string path, ErrorReporter report);

    // Replaces the store with the file's channels; the number of "chan"
    // lines seen, named or not.
    int LoadChannelStore();
    // Writes the file at exit. A file read only in part (or never read) is
    // left alone unless the store was changed since. False when the file
    // could not be written (the user has been told).
    bool SaveChannelStore();

    // The entry of that name, created empty when missing; null for an empty
    // name. The caller may edit the entry (the operator list dialog does),
    // so the store counts as changed. Entry pointers hold until the store
    // next gains or loses an entry.
    ChannelEntry* GetOrCreateChannel(std::string_view name);
    const ChannelEntry* FindChannel(std::string_view name) const;
    bool RemoveChannel(std::string_view name);
    // Each changes an existing entry; only setting something (the flag on, a
    // mode, a non-empty topic) creates a missing one.
    void SetAutoJoin(std::string_view name, bool on);
    void SetKeptMode(std::string_view name, const std::optional<ChannelMode>& mode);
    void SetKeptTopic(std::string_view name, std::string_view topic);
    // Sends JOIN for each auto-join channel, in store order, with the key of
    // its kept mode (empty: none).
    void JoinAutoChannels(const std::function<void(const std::string& channel,
                                                   const std::string& key)>& sendJoin) const;

    const std::vector<ChannelEntry>& Entries() const { return entries_; }
    bool Changed() const { return changed_; }

  private:
    ChannelEntry* Find(std::string_view name);
    // A later entry of a name already stored replaces the earlier one in its
    // place, so the position stays that of the name's first appearance.
    ChannelEntry& Put(ChannelEntry entry);

    DataFile file_;
    ErrorReporter report_;
    std::vector<ChannelEntry> entries_;
    std::map<std::string, size_t, std::less<>> byName_;
    bool changed_ = false;
};
