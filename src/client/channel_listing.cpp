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

}  // namespace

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
            c = Folded(a.title).compare(Folded(b.title));
            break;
    }
    // The folded copy compares byte by byte as the fields do ignoring case:
    // up to the first difference both sides folded the same bytes.
    if (c == 0) c = Folded(a.channel).compare(Folded(b.channel));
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

// Whether the filter found at offset hit of the folded copy lies inside
// the field and begins one of its characters.
bool ChannelListing::HitInField(std::string_view field, size_t hit) const {
    const size_t start = size_t(field.data() - bytes_.data());
    if (hit < start || hit + foldedFilter_.size() > start + field.size()) return false;
    size_t at = start;
    while (at < hit) at += IsSjisLead(static_cast<unsigned char>(folded_[at])) ? 2 : 1;
    return at == hit;
}

// One pass over the folded copy of the whole listing: each hit is mapped to
// its row (rows are in file order), which stays cache-friendly however the
// rows are sorted.
void ChannelListing::ApplyFilter() {
    if (foldedFilter_.empty()) {
        std::fill(matches_.begin(), matches_.end(), uint8_t{1});
        shown_ = order_;
        return;
    }
    std::fill(matches_.begin(), matches_.end(), uint8_t{0});
    const std::string_view all(folded_);
    size_t row = 0;
    for (size_t hit = all.find(foldedFilter_); hit != std::string_view::npos && row < rows_.size();
         hit = all.find(foldedFilter_, hit + 1)) {
        while (row + 1 < rows_.size() && size_t(rows_[row + 1].channel.data() - bytes_.data()) <= hit)
            ++row;
        if (matches_[row]) continue;
        if (HitInField(rows_[row].channel, hit) || HitInField(rows_[row].title, hit))
            matches_[row] = 1;
    }
    shown_.clear();
    for (uint32_t i : order_)
        if (matches_[i]) shown_.push_back(i);
}

bool ChannelListing::SetFilter(std::string_view text) {
    if (text == filter_) return false;
    filter_ = text;
    foldedFilter_ = FoldSjis(text);
    ApplyFilter();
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
