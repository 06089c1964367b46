// The senders whose private messages, notices and invitations are dropped,
// kept in "ignore.txt" as one nick!user@host line each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notify/ignore_query.h"
#include "platform/files.h"
#include "settings/data_file.h"
#include "settings/report.h"

// Each field is empty or "*" (anyone), or a literal; host may also be
// "*literal" (a suffix) or "literal*" (a prefix).
struct IgnoreEntry {
    std::string nick, user, host;

    bool operator==(const IgnoreEntry&) const = default;
};

// nick "!" user "@" host, the form written to the file and shown in the
// Ignore window.
std::string IgnoreEntryText(const IgnoreEntry& entry);

// Splits a file line (or an Ignore window line). Every field ends at a byte
// of 32 or less or of 128 or more; the nick also ends at "!", and the text
// after it is user "@" host, or the host alone without an "@". A first field
// without "!" but with "@" is user "@" host of any nick. A line that
// starts with such a byte (an empty line among them) names nobody and gives
// nothing: read as an entry it would ignore every sender.
std::optional<IgnoreEntry> ParseIgnoreLine(std::string_view line);

// Whether the entry covers the sender. address is the user@host part of the
// prefix, empty for a prefix without one (a server).
bool IgnoreEntryMatches(const IgnoreEntry& entry, std::string_view nick, std::string_view address);

// The Ignore window's Append text made into an entry text: a bare nick gets
// "!*@*", user@host gets "*!" in front, nick!host gets "*@" after the "!",
// an empty host becomes "*". Nothing when a nick or user holds a star
// beside other characters, or the host holds a star other than one at its
// start or end (or at both).
std::optional<std::string> NormaliseIgnoreText(std::string_view text);

class IgnoreStore : public IgnoreList {
  public:
    IgnoreStore(Files& files, std::string path, ErrorReporter report);

    // Replaces the list with the file's entries, in file order. A missing
    // file gives an empty list.
    void LoadIgnoreList();
    // Writes the file when the list was replaced since it was read, or when
    // it was read whole. False when it could not be written (the user has
    // been told; the list in memory stays as it is).
    bool SaveIgnoreList();

    // The Ignore window's lines in its order, each split as a file line.
    void ReplaceIgnoreLines(const std::vector<std::string>& lines);
    void ReplaceIgnoreList(std::vector<IgnoreEntry> entries);

    bool IsIgnored(std::string_view nick, std::string_view address) const override;

    const std::vector<IgnoreEntry>& Entries() const { return entries_; }
    bool Changed() const { return changed_; }

  private:
    DataFile file_;
    std::vector<IgnoreEntry> entries_;
    bool changed_ = false;
};
