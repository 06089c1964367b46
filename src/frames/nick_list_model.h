// The members of one channel as the nick list pane shows them, and which of
// them are selected: one entry per member, one row per entry, newest member
// on top.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/server_features.h"
#include "frames/nick_row_order.h"

struct NickEntry {
    std::string nick;
    std::string address;   // user@host; empty until known
    std::string server;    // empty until a WHO reply told it
    std::string realName;  // from the WHO reply
    // Channel operator or higher (o, or a rank above it).
    bool isOperator = false;
    int hops = 0;      // kept, not shown
    std::string mask;  // nick!user@host as it stood when the entry was last filled
    // The rank letters the member holds (o, v, and whatever else the
    // server's PREFIX names), highest first.
    std::string ranks{};
    bool away = false;
    std::string account{};  // empty: not known, or not logged in

    bool operator==(const NickEntry&) const = default;
};

// Column kinds of NickListItems: 0 nick, 1 address, 2 real name, 3 server;
// any other kind is shown as "?".
std::string_view NickColumnCaption(int kind);
int NickColumnDefaultWidth(int kind);
std::string_view NickCellText(const NickEntry& entry, int kind);

// What a view needs to follow the rows. "About to" events come before the
// rows change and the others after, so a view can bracket each change; the
// row is the one affected (0 for the whole-list events). A listener must
// not change the list from inside the call.
enum class NickListEvent {
    kRowAboutToBeInserted,
    kRowInserted,
    kRowAboutToBeRemoved,
    kRowRemoved,
    kRowChanged,  // same member, new texts or operator mark
    kAboutToReset,
    kReset,  // every row gone
    kAboutToReorder,
    kReordered,    // same members, new row order
    kUpdateEnded,  // time to apply the column widths and show the list
    // Other members are selected now; after the row events of the change
    // that caused it.
    kSelectionChanged,
};

class NickListModel {
  public:
    using Listener = std::function<void(NickListEvent event, size_t row)>;
    // Pixel width of a cell text in the list's font.
    using TextWidth = std::function<int(std::string_view text)>;
    using EntryLess = std::function<bool(const NickEntry& a, const NickEntry& b)>;

    // Without a measure the recorded widths stay at the column defaults.
    // features: the server's ranks and letter case rule (null: the
    // defaults); it outlives the model.
    explicit NickListModel(std::vector<int> columnKinds = {0}, TextWidth measure = {},
                           const ServerFeatures* features = nullptr);
    NickListModel(const NickListModel&) = delete;
    NickListModel& operator=(const NickListModel&) = delete;

    void SetListener(Listener listener) { listener_ = std::move(listener); }

    // Nicks are looked up with letters folded by the server's case mapping
    // (8-bit bytes are not). A nick already listed keeps its row and takes
    // the new values; a new one goes on top, or to its place in a kept
    // order. An empty nick is not filed: nothing could address its row
    // again.
    void AddNick(std::string_view nick, std::string_view address);
    void UpdateEntry(NickEntry entry);
    void RemoveNick(std::string_view nick);
    bool ContainsNick(std::string_view nick) const { return FindMember(nick) != nullptr; }
    // Everything but the nick stays, the mask included. A member already
    // listed under the new nick has gone (the server lets only one hold a
    // nick), so its row goes first. Unknown old nick or empty new nick:
    // nothing.
    void RenameNick(std::string_view oldNick, std::string_view newNick);
    // The operator flag alone, for servers whose ranks have no o.
    void SetOperator(std::string_view nick, bool flag);
    // A rank letter given or taken (MODE +o, +h, +v, ...); the operator
    // flag follows. A letter that is no rank of the server: nothing.
    void SetRank(std::string_view nick, char letter, bool held);
    // The mark of the member's highest rank; 0 without one.
    char MarkOf(const NickEntry& entry) const;
    // Changes a listed member's other fields (not the nick, not the
    // ranks); the row is redrawn. False for a nick not listed.
    bool ChangeEntry(std::string_view nick, const std::function<void(NickEntry&)>& change);
    void ClearNicks();

    // Bulk loading (WHO after a join): the view stays frozen in between.
    void BeginUpdate() { updating_ = true; }
    void EndUpdate();
    bool IsUpdating() const { return updating_; }

    // Puts every row in the order of less once (stable: equal rows keep
    // their order). Members added later still go on top, unless an order
    // is kept: then less becomes the kept order.
    void SortRows(const EntryLess& less);
    // Keeps the rows in the order of rank (highest first) then nick, letter
    // case aside: every member goes to its place as it comes and when its
    // rank changes. A bulk load is put in order once, at its end.
    void KeepRankOrder();

    size_t RowCount() const { return rows_.Size(); }
    // nullptr past the last row. Valid until the list next changes.
    const NickEntry* EntryAt(size_t row) const;
    std::optional<size_t> RowOf(std::string_view nick) const;
    const NickEntry* Find(std::string_view nick) const;
    // Copies of every entry, in no particular order (the auto-op pass).
    std::vector<NickEntry> AllEntries() const;

    // The members chosen in the list. The choice belongs to the member, not
    // to its row: it stays through a rename, an update and a sort, and goes
    // with the member (a part, a kick, a clear). A refill (ClearNicks inside
    // BeginUpdate/EndUpdate) chooses again each member who was chosen as it
    // comes back before the load ends. Unknown nicks and rows past the last
    // are passed over; a call that changes nothing tells the listener
    // nothing.
    void SetSelected(std::string_view nick, bool selected);
    // The selection becomes exactly the members of these rows. Either call
    // ends what a running refill would still choose again.
    void SelectRows(const std::vector<size_t>& rows);
    void ClearSelection() { SelectRows({}); }
    bool IsSelected(std::string_view nick) const;
    size_t SelectedCount() const { return selected_.size(); }
    // Ascending.
    std::vector<size_t> SelectedRows() const;
    // In row order.
    std::vector<std::string> SelectedNicks() const;
    // The selected member in the topmost row; nullptr with none.
    const NickEntry* FirstSelected() const;

    const std::vector<int>& ColumnKinds() const { return columnKinds_; }
    // The widest text seen so far per column, the mark included in the
    // first; never shrinks, not even when the list is cleared.
    const std::vector<int>& ColumnWidths() const { return columnWidths_; }

  private:
    struct Member : NickRowItem {
        NickEntry entry;
        size_t hash = 0;  // of the nick with letters folded
        bool selected = false;
    };

    size_t Hash(std::string_view nick) const;
    bool SameNick(std::string_view a, std::string_view b) const;
    std::string Folded(std::string_view nick) const;
    bool RowLess(const NickEntry& a, const NickEntry& b) const;
    // Where an entry goes in the kept order.
    size_t PlaceOf(const NickEntry& entry) const;
    // A member of a kept order whose sort fields changed moves to its place.
    void Replace(Member& member);
    void SortKept();

    Member* FindMember(std::string_view nick);
    const Member* FindMember(std::string_view nick) const;
    void File(NickEntry&& entry);
    Member* NewMember();
    void Erase(Member* member);
    // The nick index: open addressing over the folded nick's hash, linear
    // probing, at most half full. The members themselves live in pool_,
    // side by side in the order they came, so a big channel's WHO intake
    // and its clearing walk memory in order instead of chasing one
    // scattered map node per member; they never move, so the row order can
    // point at them.
    Member* Lookup(std::string_view nick, size_t hash) const;
    void IndexInsert(Member* member);
    void IndexRemove(Member* member);
    void Notify(NickListEvent event, size_t row) const;
    void NotifyChanged(const Member& member) const;
    void RaiseWidths(const NickEntry& entry);
    void MarkSelected(Member* member);

    std::vector<Member*> index_;  // nullptr: empty slot; size a power of two
    size_t indexed_ = 0;
    std::deque<Member> pool_;
    std::vector<Member*> freeMembers_;  // in pool_, emptied, for the next member
    std::vector<Member*> selected_;     // the members marked selected, in no order
    // While a refill runs: the folded nicks of the chosen members that have
    // not come back yet.
    std::unordered_set<std::string> reselect_;
    NickRowOrder rows_;
    std::vector<int> columnKinds_;
    std::vector<int> columnWidths_;
    TextWidth measure_;
    const ServerFeatures defaultFeatures_;
    const ServerFeatures& features_;
    EntryLess order_;  // empty: newest on top, no order kept
    bool rankOrder_ = false;
    Listener listener_;
    bool updating_ = false;
};
