#include "frames/nick_row_order.h"

#include <algorithm>
#include <bit>

namespace {

size_t LowBit(size_t i) {
    return i & (~i + 1);
}

// Below this many empty slots compaction is not worth a pass over the rows.
constexpr size_t kMinDeadToCompact = 64;

}  // namespace

void NickRowOrder::PushTop(NickRowItem* item) {
    if (tree_.empty()) tree_.push_back(0);
    item->slot = slots_.size();
    slots_.push_back(item);
    // The new tree node covers the slots (i - LowBit(i), i]; all but the
    // new one are already counted by the nodes below it.
    const size_t i = slots_.size();
    const size_t covered = LiveBelow(i - 1) - LiveBelow(i - LowBit(i));
    tree_.push_back(static_cast<int32_t>(covered + 1));
    ++live_;
}

void NickRowOrder::InsertAt(NickRowItem* item, size_t row) {
    if (row == 0) {
        PushTop(item);
        return;
    }
    const bool squeezed = slots_.size() != live_;
    if (squeezed) std::erase(slots_, nullptr);
    const size_t slot = live_ - std::min(row, live_);
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(slot), item);
    for (size_t s = squeezed ? 0 : slot; s < slots_.size(); ++s) slots_[s]->slot = s;
    ++live_;
    RebuildTree();
}

void NickRowOrder::Remove(NickRowItem* item) {
    AddAt(item->slot, -1);
    slots_[item->slot] = nullptr;
    --live_;
    const size_t dead = slots_.size() - live_;
    if (dead >= kMinDeadToCompact && dead > live_) Compact();
}

void NickRowOrder::Clear() {
    slots_.clear();
    tree_.clear();
    live_ = 0;
}

void NickRowOrder::Assign(const std::vector<NickRowItem*>& rows) {
    slots_.assign(rows.rbegin(), rows.rend());
    for (size_t s = 0; s < slots_.size(); ++s) slots_[s]->slot = s;
    live_ = slots_.size();
    RebuildTree();
}

size_t NickRowOrder::RowOf(const NickRowItem* item) const {
    return live_ - LiveBelow(item->slot + 1);
}

NickRowItem* NickRowOrder::At(size_t row) const {
    if (row >= live_) return nullptr;
    // The item with exactly `row` live items above it is the live item
    // number live_ - row counted from slot 0.
    size_t want = live_ - row;
    size_t pos = 0;
    size_t step = std::bit_floor(tree_.size() - 1);
    for (; step != 0; step >>= 1) {
        const size_t next = pos + step;
        if (next < tree_.size() && static_cast<size_t>(tree_[next]) < want) {
            pos = next;
            want -= static_cast<size_t>(tree_[next]);
        }
    }
    return slots_[pos];  // slot pos holds the 1-based node pos + 1
}

std::vector<NickRowItem*> NickRowOrder::Rows() const {
    std::vector<NickRowItem*> rows;
    rows.reserve(live_);
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        if (*it) rows.push_back(*it);
    }
    return rows;
}

size_t NickRowOrder::LiveBelow(size_t count) const {
    int64_t sum = 0;
    for (size_t i = count; i > 0; i -= LowBit(i)) sum += tree_[i];
    return static_cast<size_t>(sum);
}

void NickRowOrder::AddAt(size_t slot, int32_t delta) {
    for (size_t i = slot + 1; i < tree_.size(); i += LowBit(i)) tree_[i] += delta;
}

void NickRowOrder::Compact() {
    std::erase(slots_, nullptr);
    for (size_t s = 0; s < slots_.size(); ++s) slots_[s]->slot = s;
    RebuildTree();
}

void NickRowOrder::RebuildTree() {
    tree_.assign(slots_.size() + 1, 1);
    tree_[0] = 0;
    for (size_t i = 1; i < tree_.size(); ++i) {
        const size_t parent = i + LowBit(i);
        if (parent < tree_.size()) tree_[parent] += tree_[i];
    }
}
