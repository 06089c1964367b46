#include "notify/ignore_list.h"

#include <utility>

#include "core/kanji.h"
#include "core/text.h"

namespace {

// A space, a control character or a byte of a double-byte character: the
// fields of an entry are 7-bit text.
bool EndsField(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 32 || b >= 128;
}

size_t FieldEnd(std::string_view line, size_t from) {
    while (from < line.size() && !EndsField(line[from])) ++from;
    return from;
}

bool IsAny(std::string_view field) {
    return field.empty() || field == "*";
}

// ASCII letters fold; the two bytes of a double-byte character compare as
// they are, since a trail byte may fall in the range of the letters.
bool EqualsNoCaseSjis(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto c = static_cast<unsigned char>(a[i]);
        if (IsSjisLead(c) && i + 1 < a.size() &&
            IsSjisTrail(static_cast<unsigned char>(a[i + 1]))) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Host names do not differ by case, in any of the three forms: an exact
// entry compared case-sensitively would let "PC1.lan" through an entry
// for "pc1.lan".
bool HostMatches(std::string_view pattern, std::string_view host) {
    if (IsAny(pattern)) return true;
    if (pattern.front() == '*') return EndsWithNoCase(host, pattern.substr(1));
    if (pattern.back() == '*') return StartsWithNoCase(host, pattern.substr(0, pattern.size() - 1));
    return EqualsNoCase(host, pattern);
}

// A nick or a user: "*" alone, or text without a star.
bool ValidNameField(std::string_view field) {
    return !field.empty() && (field.size() == 1 || field.find('*') == std::string_view::npos);
}

// A star only at the start, or only at the end.
bool ValidHostField(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '*') return host.find('*', 1) == std::string_view::npos;
    const size_t star = host.find('*');
    return star == std::string_view::npos || star == host.size() - 1;
}

}  // namespace

std::string IgnoreEntryText(const IgnoreEntry& entry) {
    return Concat({entry.nick, "!", entry.user, "@", entry.host});
}

std::optional<IgnoreEntry> ParseIgnoreLine(std::string_view line) {
    if (line.empty() || EndsField(line.front())) return std::nullopt;
    IgnoreEntry entry;
    size_t pos = 0;
    while (pos < line.size() && line[pos] != '!' && !EndsField(line[pos])) ++pos;
    entry.nick = line.substr(0, pos);
    if (pos < line.size() && line[pos] == '!') {
        ++pos;
    } else if (entry.nick.find('@') != std::string::npos) {
        // A hand-written "user@host" or "*@host": read as the Ignore window
        // makes it, "*!user@host". As a nick it would ignore nobody.
        entry.nick = "*";
        pos = 0;
    }
    const size_t end = FieldEnd(line, pos);
    const std::string_view rest = line.substr(pos, end - pos);
    if (const size_t at = rest.find('@'); at != std::string_view::npos) {
        entry.user = rest.substr(0, at);
        entry.host = rest.substr(at + 1);
    } else {
        entry.host = rest;
    }
    return entry;
}

bool IgnoreEntryMatches(const IgnoreEntry& entry, std::string_view nick, std::string_view address) {
    std::string_view user;
    std::string_view host = address;
    if (const size_t at = address.find('@'); at != std::string_view::npos) {
        user = address.substr(0, at);
        host = address.substr(at + 1);
    }
    return (IsAny(entry.nick) || EqualsNoCaseSjis(entry.nick, nick)) &&
           (IsAny(entry.user) || EqualsNoCaseSjis(entry.user, user)) &&
           HostMatches(entry.host, host);
}

std::optional<std::string> NormaliseIgnoreText(std::string_view text) {
    std::string nick;
    std::string_view rest;
    if (const size_t bang = text.find('!'); bang != std::string_view::npos) {
        nick = text.substr(0, bang);
        if (!ValidNameField(nick)) return std::nullopt;
        rest = text.substr(bang + 1);
    } else if (text.find('@') != std::string_view::npos) {
        nick = "*";
        rest = text;
    } else {
        nick = text;
    }
    std::string_view user = "*";
    std::string_view host = rest;
    if (const size_t at = rest.find('@'); at != std::string_view::npos) {
        user = rest.substr(0, at);
        if (!ValidNameField(user)) return std::nullopt;
        host = rest.substr(at + 1);
    }
    if (!host.empty() && !ValidHostField(host)) return std::nullopt;
    std::string result = Concat({nick, "!", user, "@", host.empty() ? "*" : host});
    // A text the list would read back as nobody is refused here rather
    // than dropped without a word when the window is confirmed.
    if (!ParseIgnoreLine(result)) return std::nullopt;
    return result;
}

IgnoreStore::IgnoreStore(Files& files, std::string path, ErrorReporter report)
    : file_(files, std::move(path), std::move(report)) {}

void IgnoreStore::LoadIgnoreList() {
    entries_.clear();
    changed_ = false;
    const std::string bytes = file_.Read();
    for (std::string_view line : SplitLines(bytes)) {
        if (auto entry = ParseIgnoreLine(line)) entries_.push_back(std::move(*entry));
    }
}

bool IgnoreStore::SaveIgnoreList() {
    // A file read only in part still holds entries this run never saw.
    if (!file_.MayWrite(changed_)) return true;
    std::string out;
    for (const IgnoreEntry& entry : entries_) AppendLine(out, IgnoreEntryText(entry));
    if (!file_.Write(out)) return false;
    changed_ = false;
    return true;
}

void IgnoreStore::ReplaceIgnoreLines(const std::vector<std::string>& lines) {
    std::vector<IgnoreEntry> entries;
    for (const std::string& line : lines) {
        if (auto entry = ParseIgnoreLine(line)) entries.push_back(std::move(*entry));
    }
    ReplaceIgnoreList(std::move(entries));
}

void IgnoreStore::ReplaceIgnoreList(std::vector<IgnoreEntry> entries) {
    if (entries != entries_) changed_ = true;
    entries_ = std::move(entries);
}

bool IgnoreStore::IsIgnored(std::string_view nick, std::string_view address) const {
    for (const IgnoreEntry& entry : entries_) {
        if (IgnoreEntryMatches(entry, nick, address)) return true;
    }
    return false;
}
