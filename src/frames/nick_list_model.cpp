#include "frames/nick_list_model.h"

#include <algorithm>

#include "core/text.h"

namespace {

// Room for the operator mark in front of the first column's text.
constexpr int kMarkWidth = 18;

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

NickListModel::NickListModel(std::vector<int> columnKinds, TextWidth measure)
    : columnKinds_(std::move(columnKinds)), measure_(std::move(measure)) {
    columnWidths_.reserve(columnKinds_.size());
    for (int kind : columnKinds_) columnWidths_.push_back(NickColumnDefaultWidth(kind));
}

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

void NickListModel::File(NickEntry&& entry) {
    if (entry.nick.empty()) return;
    auto [it, added] = map_.try_emplace(AsciiLowerCopy(entry.nick), nullptr);
    if (added) it->second = NewMember();
    Member& member = *it->second;
    member.entry = std::move(entry);
    RaiseWidths(member.entry);
    if (!added) {
        NotifyChanged(member);
        return;
    }
    Notify(NickListEvent::kRowAboutToBeInserted, 0);
    rows_.PushTop(&member);
    Notify(NickListEvent::kRowInserted, 0);
}

NickListModel::Member* NickListModel::NewMember() {
    if (freeMembers_.empty()) return &pool_.emplace_back();
    Member* member = freeMembers_.back();
    freeMembers_.pop_back();
    return member;
}

void NickListModel::RemoveNick(std::string_view nick) {
    auto it = map_.find(AsciiLowerCopy(nick));
    if (it != map_.end()) Erase(it);
}

void NickListModel::Erase(Map::iterator it) {
    Member* member = it->second;
    const size_t row = rows_.RowOf(member);
    Notify(NickListEvent::kRowAboutToBeRemoved, row);
    rows_.Remove(member);
    map_.erase(it);
    *member = Member();
    freeMembers_.push_back(member);
    Notify(NickListEvent::kRowRemoved, row);
}

void NickListModel::RenameNick(std::string_view oldNick, std::string_view newNick) {
    if (newNick.empty()) return;
    auto it = map_.find(AsciiLowerCopy(oldNick));
    if (it == map_.end()) return;
    std::string newKey = AsciiLowerCopy(newNick);
    if (newKey != it->first) {
        if (auto other = map_.find(newKey); other != map_.end()) Erase(other);
        // Re-keying the node keeps the member where it is, so its row stays.
        auto node = map_.extract(it);
        node.key() = std::move(newKey);
        it = map_.insert(std::move(node)).position;
    }
    Member& member = *it->second;
    member.entry.nick.assign(newNick);
    RaiseWidths(member.entry);
    NotifyChanged(member);
}

void NickListModel::SetOperator(std::string_view nick, bool flag) {
    Member* member = FindMember(nick);
    if (!member || member->entry.isOperator == flag) return;
    member->entry.isOperator = flag;
    NotifyChanged(*member);
}

void NickListModel::ClearNicks() {
    Notify(NickListEvent::kAboutToReset, 0);
    rows_.Clear();
    map_.clear();
    freeMembers_.clear();
    pool_.clear();
    Notify(NickListEvent::kReset, 0);
}

void NickListModel::EndUpdate() {
    updating_ = false;
    Notify(NickListEvent::kUpdateEnded, 0);
}

void NickListModel::SortRows(const EntryLess& less) {
    std::vector<NickRowItem*> rows = rows_.Rows();
    std::stable_sort(rows.begin(), rows.end(), [&less](NickRowItem* a, NickRowItem* b) {
        return less(static_cast<Member*>(a)->entry, static_cast<Member*>(b)->entry);
    });
    Notify(NickListEvent::kAboutToReorder, 0);
    rows_.Assign(rows);
    Notify(NickListEvent::kReordered, 0);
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
    entries.reserve(map_.size());
    for (const auto& [key, member] : map_) entries.push_back(member->entry);
    return entries;
}

NickListModel::Member* NickListModel::FindMember(std::string_view nick) {
    auto it = map_.find(AsciiLowerCopy(nick));
    return it == map_.end() ? nullptr : it->second;
}

const NickListModel::Member* NickListModel::FindMember(std::string_view nick) const {
    auto it = map_.find(AsciiLowerCopy(nick));
    return it == map_.end() ? nullptr : it->second;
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
        if (i == 0) width += kMarkWidth;
        columnWidths_[i] = std::max(columnWidths_[i], width);
    }
}
