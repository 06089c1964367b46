/*
 * Keeps a channel's members as entries that are looked up by folded nick, shown in rows and marked
 * as selected. A new entry passes through File, which updates the member found in the hash index
 * or takes one from the pool, indexes it and gives it a row. The index, the row order and the
 * selection all hold pointers to the same pooled members, so adding, erasing and clearing must
 * keep the three in step. Changes to a member's sort fields end in Replace, which moves its row
 * when an order is kept. The listener hears of row changes as they happen, while sorting waits for
 * EndUpdate during a bulk load.
 */
#include "frames/nick_list_model.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/text.h"

namespace {

// Room for the operator mark in front of the first column's text.
constexpr int kMarkWidth = 18;

// FNV-1a over the nick folded as nicks are looked up.
size_t FoldedHash(std::string_view folded) {
    // Must give the same number as AsciiFoldedHash for the same folded bytes. Where [ and { count
    // as one letter, "bob[" is hashed here after its fold and "bob{" there without one, and Lookup
    // finds one by the other only if the hashes agree.
    uint64_t hash = 14695981039346656037ull;
    for (char c : folded) {
        // Through unsigned char, since a signed char would spread its sign over the upper bits for
        // bytes from 0x80 up.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // The index takes its slot from the low bits alone, so the higher bits are mixed down into
    // them.
    return static_cast<size_t>(hash ^ (hash >> 29));
}

// The hash of a nick without its folded copy, for nicks that need no
// folding beyond ASCII letters (the common case of every lookup).
bool FoldsAsAscii(std::string_view nick, CaseMapping mapping) {
    if (mapping == CaseMapping::kAscii) {
        for (char c : nick)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }
    // Under the other mappings these four marks have a folded partner too, so a nick holding one
    // needs the full fold.
    for (char c : nick)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '[' || c == ']' || c == '\\' || c == '~')
            return false;
    return true;
}

// Only for nicks that pass FoldsAsAscii; folds each letter on the way into the hash, so a lookup
// allocates nothing.
size_t AsciiFoldedHash(std::string_view nick) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : nick) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash ^ (hash >> 29));
}

}  // namespace

std::string_view NickColumnCaption(int kind) {
    switch (kind) {
        case 0:
            return "Nick";
        case 1:
            return "Address";
        case 2:
            return "Name";
        case 3:
            return "Server";
        default:
            return "?";
    }
}

int NickColumnDefaultWidth(int kind) {
    switch (kind) {
        case 0:
            return 40;
        case 1:
        case 2:
        case 3:
            return 80;
        default:
            return 10;
    }
}

// The view points into the entry, so it holds only until the entry is changed or its member
// removed.
std::string_view NickCellText(const NickEntry& entry, int kind) {
    switch (kind) {
        case 0:
            return entry.nick;
        case 1:
            return entry.address;
        case 2:
            return entry.realName;
        case 3:
            return entry.server;
        default:
            return "?";
    }
}

// features_ is a reference, bound to the caller's features or to defaultFeatures_, which is
// declared before it. Nothing is copied, so the caller's object is read on each later call.
NickListModel::NickListModel(std::vector<int> columnKinds, TextWidth measure,
                             const ServerFeatures* features)
    : columnKinds_(std::move(columnKinds)),
      measure_(std::move(measure)),
      features_(features ? *features : defaultFeatures_) {
    // One width per column kind at the same position; RaiseWidths relies on the two vectors being
    // equally long.
    columnWidths_.reserve(columnKinds_.size());
    for (int kind : columnKinds_) columnWidths_.push_back(NickColumnDefaultWidth(kind));
}

// Builds a whole entry, so for a nick already listed the fields not given here go back to their
// defaults, the ranks among them. "bob" with "b@host" gets the mask "bob!b@host".
void NickListModel::AddNick(std::string_view nick, std::string_view address) {
    NickEntry entry;
    entry.nick.assign(nick);
    entry.address.assign(address);
    entry.mask.reserve(nick.size() + 1 + address.size());
    entry.mask.append(nick).append("!").append(address);
    File(std::move(entry));
}

void NickListModel::UpdateEntry(NickEntry entry) {
    File(std::move(entry));
}

size_t NickListModel::Hash(std::string_view nick) const {
    // Folding by ASCII alone is the same as the full fold for most nicks,
    // and needs no copy.
    if (FoldsAsAscii(nick, features_.caseMapping)) return AsciiFoldedHash(nick);
    return FoldedHash(features_.FoldName(nick));
}

// The lengths are compared first, as a cheap way to turn down most candidates before the folding
// comparison.
bool NickListModel::SameNick(std::string_view a, std::string_view b) const {
    return a.size() == b.size() && features_.CompareNames(a, b) == 0;
}

std::string NickListModel::Folded(std::string_view nick) const {
    return features_.FoldName(nick);
}

// A member without ranks gets npos, the largest size_t, and so sorts below every ranked one. Only
// the first rank letter counts, which is why ranks must stay highest first. Nicks equal but for
// case are settled by their bytes.
bool NickListModel::RowLess(const NickEntry& a, const NickEntry& b) const {
    const size_t rankA = a.ranks.empty() ? std::string::npos : features_.RankOfMode(a.ranks[0]);
    const size_t rankB = b.ranks.empty() ? std::string::npos : features_.RankOfMode(b.ranks[0]);
    if (rankA != rankB) return rankA < rankB;
    const int names = features_.CompareNames(a.nick, b.nick);
    if (names != 0) return names < 0;
    return a.nick < b.nick;
}

void NickListModel::KeepRankOrder() {
    rankOrder_ = true;
    // The function holds this model's address, which stays right because the model can't be
    // copied.
    order_ = [this](const NickEntry& a, const NickEntry& b) { return RowLess(a, b); };
    SortKept();
}

void NickListModel::SortKept() {
    // Fewer than two rows are in order already, so the view is spared the reorder events.
    if (!order_ || rows_.Size() < 2) return;
    SortRows(order_);
}

// Needs a kept order and rows already sorted by it. A row equal to the entry does not sort before
// it, so the entry lands above its equals; past all rows the result is the row count, which
// appends at the bottom.
size_t NickListModel::PlaceOf(const NickEntry& entry) const {
    // The first row that sorts after the entry: binary search over the rows.
    size_t low = 0;
    size_t high = rows_.Size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (order_(*EntryAt(mid), entry))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void NickListModel::Replace(Member& member) {
    // Without an order the row can't be wrong, and during a bulk load EndUpdate sorts everything,
    // so a redraw is enough.
    if (!order_ || updating_) {
        NotifyChanged(member);
        return;
    }
    const size_t row = rows_.RowOf(&member);
    const NickEntry* above = row > 0 ? EntryAt(row - 1) : nullptr;
    const NickEntry* below = EntryAt(row + 1);
    // The other rows are in order, so comparing with the two neighbours is enough to tell whether
    // the member may stay. At either end the missing neighbour is null and passes.
    const bool inPlace =
        (!above || !order_(member.entry, *above)) && (!below || !order_(*below, member.entry));
    if (inPlace) {
        NotifyChanged(member);
        return;
    }
    Notify(NickListEvent::kAboutToReorder, 0);
    // Taken out before PlaceOf runs: the binary search needs sorted rows, and this member is the
    // one out of order.
    rows_.Remove(&member);
    rows_.InsertAt(&member, PlaceOf(member.entry));
    Notify(NickListEvent::kReordered, 0);
}

void NickListModel::File(NickEntry&& entry) {
    if (entry.nick.empty()) return;
    const size_t hash = Hash(entry.nick);
    if (Member* known = Lookup(entry.nick, hash)) {
        // The same member is kept, so its row, index slot and selection mark stay. Its hash stays
        // valid too, as the new spelling folds to the same nick.
        known->entry = std::move(entry);
        RaiseWidths(known->entry);
        Replace(*known);
        return;
    }
    Member& member = *NewMember();
    member.entry = std::move(entry);
    member.hash = hash;
    IndexInsert(&member);
    RaiseWidths(member.entry);
    // A bulk load goes in as it comes and is put in order at its end.
    const size_t row = order_ && !updating_ ? PlaceOf(member.entry) : 0;
    Notify(NickListEvent::kRowAboutToBeInserted, row);
    rows_.InsertAt(&member, row);
    Notify(NickListEvent::kRowInserted, row);
    // Each awaited nick is erased as it is matched, so a member is chosen again once. This comes
    // after the insertion, when the member already has a row to report.
    if (!reselect_.empty() && reselect_.erase(Folded(member.entry.nick)) > 0) {
        MarkSelected(&member);
        Notify(NickListEvent::kSelectionChanged, 0);
    }
}

NickListModel::Member* NickListModel::NewMember() {
    // A deque's emplace_back moves no existing element, so the pointers held by the index, rows
    // and selection stay good.
    if (freeMembers_.empty()) return &pool_.emplace_back();
    Member* member = freeMembers_.back();
    freeMembers_.pop_back();
    return member;
}

void NickListModel::RemoveNick(std::string_view nick) {
    // Gone before its WHO reply came: nothing comes back to choose.
    if (!reselect_.empty()) reselect_.erase(Folded(nick));
    if (Member* member = FindMember(nick)) Erase(member);
}

void NickListModel::Erase(Member* member) {
    // Row and selection mark are read first: the row can't be asked for once the item is removed,
    // and the mark is lost when the member is reset for reuse. IndexRemove must also come before
    // that reset, since it finds the slot by the member's hash.
    const size_t row = rows_.RowOf(member);
    const bool wasSelected = member->selected;
    Notify(NickListEvent::kRowAboutToBeRemoved, row);
    rows_.Remove(member);
    IndexRemove(member);
    if (wasSelected) selected_.erase(std::find(selected_.begin(), selected_.end(), member));
    *member = Member();
    freeMembers_.push_back(member);
    Notify(NickListEvent::kRowRemoved, row);
    if (wasSelected) Notify(NickListEvent::kSelectionChanged, 0);
}

void NickListModel::RenameNick(std::string_view oldNick, std::string_view newNick) {
    if (newNick.empty()) return;
    Member* found = FindMember(oldNick);
    if (!reselect_.empty()) {
        // A chosen member still awaited comes back under the new nick;
        // whoever was awaited under that nick has gone.
        const bool awaited = reselect_.erase(Folded(oldNick)) > 0;
        reselect_.erase(Folded(newNick));
        if (awaited && !found) reselect_.insert(Folded(newNick));
    }
    if (!found) return;
    Member& member = *found;
    // A change of letter case alone folds to the same nick, so the index needs no work and only
    // the spelling below changes.
    if (!SameNick(member.entry.nick, newNick)) {
        // Erasing another member leaves this reference good, since members never move in the pool.
        if (Member* other = FindMember(newNick)) Erase(other);
        // Filed again under the new nick; without a kept order the member
        // stays where it is, so its row does too.
        IndexRemove(&member);
        member.entry.nick.assign(newNick);
        member.hash = Hash(newNick);
        IndexInsert(&member);
    }
    member.entry.nick.assign(newNick);
    RaiseWidths(member.entry);
    Replace(member);
}

void NickListModel::SetOperator(std::string_view nick, bool flag) {
    Member* member = FindMember(nick);
    if (!member || member->entry.isOperator == flag) return;
    member->entry.isOperator = flag;
    Replace(*member);
}

void NickListModel::SetRank(std::string_view nick, char letter, bool held) {
    // The letter's place in the server's order, 0 being the highest; npos means it is no rank
    // there.
    const size_t rank = features_.RankOfMode(letter);
    Member* member = FindMember(nick);
    if (rank == std::string::npos || !member) return;
    std::string& ranks = member->entry.ranks;
    const bool has = ranks.find(letter) != std::string::npos;
    if (has == held) return;
    if (held) {
        // Highest first, by the server's order.
        size_t at = 0;
        while (at < ranks.size() && features_.RankOfMode(ranks[at]) < rank) ++at;
        // Inserted ahead of the first lower rank. With the server order o, h, v, giving h to a
        // holder of "ov" passes o, stops at 1 and makes "ohv". RowLess and MarkOf read the first
        // letter only.
        ranks.insert(at, 1, letter);
    } else {
        ranks.erase(ranks.find(letter), 1);
    }
    member->entry.isOperator = features_.HoldsOperator(ranks);
    Replace(*member);
}

char NickListModel::MarkOf(const NickEntry& entry) const {
    if (entry.ranks.empty()) return entry.isOperator ? '@' : '\0';
    const size_t rank = features_.RankOfMode(entry.ranks[0]);
    // An unknown letter gives npos, which fails this test and leaves the member without a mark.
    return rank < features_.rankMarks.size() ? features_.rankMarks[rank] : '\0';
}

bool NickListModel::ChangeEntry(std::string_view nick,
                                const std::function<void(NickEntry&)>& change) {
    Member* member = FindMember(nick);
    if (!member) return false;
    // The callback gets the whole entry, so nick and ranks are saved and put back. The index slot
    // hangs on the nick, and rank order on both, so the row can stay in that order without a move.
    const std::string keptNick = member->entry.nick;
    const std::string keptRanks = member->entry.ranks;
    change(member->entry);
    member->entry.nick = keptNick;
    member->entry.ranks = keptRanks;
    RaiseWidths(member->entry);
    NotifyChanged(*member);
    return true;
}

void NickListModel::ClearNicks() {
    Notify(NickListEvent::kAboutToReset, 0);
    rows_.Clear();
    // Emptied but not shrunk, so a refill of the same size does not have to grow the index again.
    std::fill(index_.begin(), index_.end(), nullptr);
    indexed_ = 0;
    freeMembers_.clear();
    // The members go, and so does the choice among them: a refill brings
    // the list back in a new order, and a mark left on a row would name
    // whoever lands there. A refill marks them again as they come back.
    const bool hadSelection = !selected_.empty();
    if (updating_) {
        // Reads the nicks while the pool still holds the members. A second clear in the same load
        // adds to the names already awaited.
        for (const Member* member : selected_) reselect_.insert(Folded(member->entry.nick));
    } else {
        reselect_.clear();
    }
    selected_.clear();
    pool_.clear();
    Notify(NickListEvent::kReset, 0);
    if (hadSelection) Notify(NickListEvent::kSelectionChanged, 0);
}

void NickListModel::EndUpdate() {
    // Put in order while the view is still frozen: it takes the list once.
    SortKept();
    updating_ = false;
    // Whoever has not come back by now is forgotten, so a later join under that nick is not
    // selected.
    reselect_.clear();
    Notify(NickListEvent::kUpdateEnded, 0);
}

void NickListModel::SortRows(const EntryLess& less) {
    // SortKept passes order_ itself, which needs no copying onto itself. With no order kept, less
    // is used for this one sort and not stored.
    if (order_ && &less != &order_) {
        // A chosen order lasts: later members go to their place in it.
        order_ = less;
    }
    std::vector<NickRowItem*> rows = rows_.Rows();
    std::stable_sort(rows.begin(), rows.end(), [&less](NickRowItem* a, NickRowItem* b) {
        return less(static_cast<Member*>(a)->entry, static_cast<Member*>(b)->entry);
    });
    Notify(NickListEvent::kAboutToReorder, 0);
    rows_.Assign(rows);
    Notify(NickListEvent::kReordered, 0);
}

void NickListModel::SetSelected(std::string_view nick, bool selected) {
    // A choice made now outweighs the one a running refill restores.
    reselect_.clear();
    Member* member = FindMember(nick);
    if (!member || member->selected == selected) return;
    if (selected) {
        MarkSelected(member);
    } else {
        member->selected = false;
        selected_.erase(std::find(selected_.begin(), selected_.end(), member));
    }
    Notify(NickListEvent::kSelectionChanged, 0);
}

void NickListModel::MarkSelected(Member* member) {
    member->selected = true;
    selected_.push_back(member);
}

void NickListModel::SelectRows(const std::vector<size_t>& rows) {
    reselect_.clear();
    std::vector<Member*> chosen;
    chosen.reserve(rows.size());
    for (size_t row : rows)
        if (NickRowItem* item = rows_.At(row)) chosen.push_back(static_cast<Member*>(item));
    // Sorted by address only to drop members named twice: rows 2, 2 and 9 of a five-row list leave
    // one member.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    // With duplicates gone, equal counts and every chosen member already marked mean the two sets
    // are the same.
    const bool same = chosen.size() == selected_.size() &&
                      std::all_of(chosen.begin(), chosen.end(),
                                  [](const Member* member) { return member->selected; });
    if (same) return;
    for (Member* member : selected_) member->selected = false;
    for (Member* member : chosen) member->selected = true;
    selected_ = std::move(chosen);
    Notify(NickListEvent::kSelectionChanged, 0);
}

bool NickListModel::IsSelected(std::string_view nick) const {
    const Member* member = FindMember(nick);
    return member && member->selected;
}

std::vector<size_t> NickListModel::SelectedRows() const {
    std::vector<size_t> rows;
    rows.reserve(selected_.size());
    for (const Member* member : selected_) rows.push_back(rows_.RowOf(member));
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> NickListModel::SelectedNicks() const {
    std::vector<std::string> nicks;
    nicks.reserve(selected_.size());
    for (size_t row : SelectedRows()) nicks.push_back(EntryAt(row)->nick);
    return nicks;
}

const NickEntry* NickListModel::FirstSelected() const {
    const Member* first = nullptr;
    size_t firstRow = 0;
    // One pass over the selection finds the topmost row, without the list and sort that
    // SelectedRows makes.
    for (const Member* member : selected_) {
        const size_t row = rows_.RowOf(member);
        if (!first || row < firstRow) {
            first = member;
            firstRow = row;
        }
    }
    return first ? &first->entry : nullptr;
}

const NickEntry* NickListModel::EntryAt(size_t row) const {
    NickRowItem* item = rows_.At(row);
    return item ? &static_cast<Member*>(item)->entry : nullptr;
}

std::optional<size_t> NickListModel::RowOf(std::string_view nick) const {
    const Member* member = FindMember(nick);
    if (!member) return std::nullopt;
    return rows_.RowOf(member);
}

const NickEntry* NickListModel::Find(std::string_view nick) const {
    const Member* member = FindMember(nick);
    return member ? &member->entry : nullptr;
}

std::vector<NickEntry> NickListModel::AllEntries() const {
    std::vector<NickEntry> entries;
    entries.reserve(indexed_);
    // Walks the index and not the pool, because the pool also holds emptied members waiting for
    // reuse.
    for (const Member* member : index_)
        if (member) entries.push_back(member->entry);
    return entries;
}

NickListModel::Member* NickListModel::FindMember(std::string_view nick) {
    return Lookup(nick, Hash(nick));
}

const NickListModel::Member* NickListModel::FindMember(std::string_view nick) const {
    return Lookup(nick, Hash(nick));
}

// Probes from the hash's home slot to the first empty one. The index is at most half full, so an
// empty slot always ends the loop. With 16 slots a hash of 31 starts at 15 and goes on at 0.
// Comparing the stored hash first saves most nick comparisons.
NickListModel::Member* NickListModel::Lookup(std::string_view nick, size_t hash) const {
    if (index_.empty()) return nullptr;
    const size_t mask = index_.size() - 1;
    for (size_t i = hash & mask; index_[i]; i = (i + 1) & mask) {
        Member* member = index_[i];
        if (member->hash == hash && SameNick(member->entry.nick, nick)) return member;
    }
    return nullptr;
}

void NickListModel::IndexInsert(Member* member) {
    // Grows before the index would pass half full: from nothing to 16 slots, then to 32 at the
    // ninth member, as 9 * 2 exceeds 16. Slots depend on the size, so all members are inserted
    // anew. Duplicates are not looked for; the caller must have ruled them out.
    if ((indexed_ + 1) * 2 > index_.size()) {
        std::vector<Member*> old = std::exchange(index_, {});
        index_.assign(std::max<size_t>(16, old.size() * 2), nullptr);
        indexed_ = 0;
        for (Member* m : old)
            if (m) IndexInsert(m);
    }
    const size_t mask = index_.size() - 1;
    size_t i = member->hash & mask;
    while (index_[i]) i = (i + 1) & mask;
    index_[i] = member;
    ++indexed_;
}

// The member must be in the index under its present hash, since the search for its slot stops only
// on finding it.
void NickListModel::IndexRemove(Member* member) {
    const size_t mask = index_.size() - 1;
    size_t hole = member->hash & mask;
    while (index_[hole] != member) hole = (hole + 1) & mask;
    // Later members of the probe run move back into the hole when their home
    // slot does not lie after it, so no run is broken.
    for (size_t next = (hole + 1) & mask; index_[next]; next = (next + 1) & mask) {
        // A member may move only if the hole lies between its home and its present slot, counted
        // around the end. With the hole at 3 and next at 5, home 3 moves and home 4 stays. With
        // the hole at 15 and next at 0, home 15 moves and home 0 stays.
        const size_t home = index_[next]->hash & mask;
        const bool movable =
            hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (movable) {
            index_[hole] = index_[next];
            hole = next;
        }
    }
    index_[hole] = nullptr;
    --indexed_;
}

void NickListModel::Notify(NickListEvent event, size_t row) const {
    if (listener_) listener_(event, row);
}

void NickListModel::NotifyChanged(const Member& member) const {
    if (listener_) listener_(NickListEvent::kRowChanged, rows_.RowOf(&member));
}

void NickListModel::RaiseWidths(const NickEntry& entry) {
    if (!measure_) return;
    for (size_t i = 0; i < columnKinds_.size(); ++i) {
        int width = measure_(NickCellText(entry, columnKinds_[i]));
        // The mark's room is added to the first column whatever its kind. A nick 30 wide needs 48
        // and raises the default of 40; one 20 wide needs 38 and leaves it.
        if (i == 0) width += kMarkWidth;
        columnWidths_[i] = std::max(columnWidths_[i], width);
    }
}
