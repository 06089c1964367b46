// The rows of a finished channel listing as the channel list window shows
// them: read from "listchan.txt", kept in one order (a column, up or down)
// and narrowed by a filter text, without touching Unicode. The window's
// model converts only the rows it draws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ChannelListing {
  public:
    enum class Column { kChannel = 0, kUsers = 1, kTitle = 2 };

    struct Row {
        std::string_view channel;
        std::string_view users;  // the count as the server sent it
        std::string_view title;
        int userCount = 0;  // the decimal value of users, for sorting
    };

    // The lines of the file's bytes ("channel users title", CR LF or LF);
    // empty lines and hidden ("*") channels are left out. Sorted by channel,
    // ascending.
    explicit ChannelListing(std::string bytes);
    ChannelListing(const ChannelListing&) = delete;
    ChannelListing& operator=(const ChannelListing&) = delete;

    size_t size() const { return rows_.size(); }
    // The rows as shown: the ones the filter lets through, in the order.
    size_t shownCount() const { return shown_.size(); }
    const Row& Shown(size_t i) const { return rows_[shown_[i]]; }
    // Where row (one of Shown's) is shown now; npos: the filter hides it.
    size_t ShownPosition(const Row& row) const;

    // Sorts the rows by column; ties go by channel, then by the bytes. The
    // user count sorts by its value. Returns false when it was already so.
    bool Sort(Column column, bool ascending);
    Column sortColumn() const { return column_; }
    bool ascending() const { return ascending_; }

    // Keeps the rows whose channel or title contains text (Shift-JIS),
    // ignoring the case of ASCII letters; empty: every row. A match starts
    // on a character, never inside a double-byte one. Returns false when
    // the filter was already text.
    bool SetFilter(std::string_view text);
    const std::string& filter() const { return filter_; }

    // Every shown row, in the shown order, as "channel users title" CR LF:
    // the same lines the listing came in.
    std::string SavedText() const;

  private:
    bool Less(const Row& a, const Row& b) const;
    bool HitInField(std::string_view field, size_t hit) const;
    // The same bytes in folded_.
    std::string_view Folded(std::string_view field) const;
    void ApplyFilter();

    std::string bytes_;  // the rows' views point into it; it never moves
    std::string folded_;  // bytes_ with ASCII letters in lower case, for the filter
    std::vector<Row> rows_;
    std::vector<uint32_t> order_;  // every row, sorted
    std::vector<uint32_t> shown_;  // order_ narrowed by the filter
    std::vector<uint8_t> matches_;  // by row: the filter lets it through
    Column column_ = Column::kChannel;
    bool ascending_ = true;
    std::string filter_;
    std::string foldedFilter_;
};
