#include "client/channel_listing.h"

#include <algorithm>
#include <numeric>

#include "core/kanji.h"
#include "settings/data_file.h"
#include "settings/listchan.h"

namespace {

unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// <0, 0, >0 as a before, equal to, after b: ASCII letters folded outside
// double-byte characters, whose bytes compare as they are.
int CompareNoCaseSjis(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    bool trail = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (!trail) {
            x = Fold(x);
            y = Fold(y);
        }
        if (x != y) return x < y ? -1 : 1;
        // Both sides hold the same byte here, so they agree on where the
        // characters start.
        trail = !trail && IsSjisLead(static_cast<unsigned char>(a[i]));
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// text with the ASCII letters that begin a character in lower case: the
// bytes of double-byte characters stay as they are.
std::string FoldSjis(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsSjisLead(c))
            ++i;
        else
            out[i] = static_cast<char>(Fold(c));
    }
    return out;
}

// Whether folded (a field of the folded copy) holds needle (folded) at
// the start of a character.
bool FoldedContains(std::string_view folded, std::string_view needle) {
    size_t start = 0;  // a character start at or before the hit
    for (size_t hit = folded.find(needle); hit != std::string_view::npos;
         hit = folded.find(needle, hit + 1)) {
        while (start < hit)
            start += IsSjisLead(static_cast<unsigned char>(folded[start])) ? 2 : 1;
        if (start == hit) return true;
    }
    return false;
}

}  // namespace

bool ContainsNoCaseSjis(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > text.size()) return false;
    const unsigned char first = Fold(static_cast<unsigned char>(needle[0]));
    const size_t last = text.size() - needle.size();
    for (size_t i = 0; i <= last;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (Fold(c) == first && CompareNoCaseSjis(text.substr(i, needle.size()), needle) == 0)
            return true;
        i += IsSjisLead(c) ? 2 : 1;
    }
    return false;
}

ChannelListing::ChannelListing(std::string bytes) : bytes_(std::move(bytes)) {
    for (std::string_view line : SplitLines(bytes_)) {
        // The fields of the stored line, split where it was joined.
        const size_t channelEnd = std::min(line.find(' '), line.size());
        const std::string_view channel = line.substr(0, channelEnd);
        if (channel.empty() || channel.front() == '*') continue;
        std::string_view rest = line.substr(std::min(channelEnd + 1, line.size()));
        const size_t usersEnd = std::min(rest.find(' '), rest.size());
        Row row;
        row.channel = channel;
        row.users = rest.substr(0, usersEnd);
        row.title = rest.substr(std::min(usersEnd + 1, rest.size()));
        row.userCount = LeadingDecimal(row.users);
        rows_.push_back(row);
    }
    folded_ = FoldSjis(bytes_);
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    std::sort(order_.begin(), order_.end(),
              [this](uint32_t a, uint32_t b) { return Less(rows_[a], rows_[b]); });
    shown_ = order_;
    matches_.assign(rows_.size(), 1);
}

bool ChannelListing::Less(const Row& a, const Row& b) const {
    int c = 0;
    switch (column_) {
        case Column::kChannel:
            break;
        case Column::kUsers:
            c = a.userCount < b.userCount ? -1 : a.userCount > b.userCount ? 1 : 0;
            break;
        case Column::kTitle:
            c = CompareNoCaseSjis(a.title, b.title);
            break;
    }
    if (c == 0) c = CompareNoCaseSjis(a.channel, b.channel);
    if (c == 0) c = a.channel.compare(b.channel);
    if (c == 0) c = a.title.compare(b.title);
    return ascending_ ? c < 0 : c > 0;
}

bool ChannelListing::Sort(Column column, bool ascending) {
    if (column == column_ && ascending == ascending_) return false;
    column_ = column;
    ascending_ = ascending;
    std::sort(order_.begin(), order_.end(),
              [this](uint32_t a, uint32_t b) { return Less(rows_[a], rows_[b]); });
    shown_.clear();
    for (uint32_t i : order_)
        if (matches_[i]) shown_.push_back(i);
    return true;
}

std::string_view ChannelListing::Folded(std::string_view field) const {
    return {folded_.data() + (field.data() - bytes_.data()), field.size()};
}

bool ChannelListing::Matches(const Row& row) const {
    return FoldedContains(Folded(row.channel), foldedFilter_) ||
           FoldedContains(Folded(row.title), foldedFilter_);
}

void ChannelListing::ApplyFilter(const std::vector<uint32_t>& candidates) {
    std::vector<uint32_t> shown;
    shown.reserve(candidates.size());
    for (uint32_t i : candidates) {
        const bool match = Matches(rows_[i]);
        matches_[i] = match;
        if (match) shown.push_back(i);
    }
    shown_ = std::move(shown);
}

bool ChannelListing::SetFilter(std::string_view text) {
    if (text == filter_) return false;
    // A row without the old text cannot hold one that contains it: typing
    // on only looks at the rows still shown.
    const bool narrower = ContainsNoCaseSjis(text, filter_);
    filter_ = text;
    foldedFilter_ = FoldSjis(text);
    if (narrower) {
        std::fill(matches_.begin(), matches_.end(), uint8_t{0});
        const std::vector<uint32_t> candidates = std::move(shown_);
        ApplyFilter(candidates);
    } else {
        ApplyFilter(order_);
    }
    return true;
}

size_t ChannelListing::ShownPosition(const Row& row) const {
    for (size_t i = 0; i < shown_.size(); ++i)
        if (&rows_[shown_[i]] == &row) return i;
    return std::string::npos;
}

std::string ChannelListing::SavedText() const {
    std::string out;
    for (uint32_t i : shown_) out += ListChanLine(rows_[i].channel, rows_[i].users, rows_[i].title);
    return out;
}
