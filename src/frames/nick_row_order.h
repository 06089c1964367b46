// The row order of a nick list: newest member on top, no order of its own
// otherwise, and a row number that is cheap to find in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the order holds; the holder derives its member record from it. The
// slot is the order's bookkeeping and means nothing outside it.
struct NickRowItem {
    size_t slot = 0;
};

// Items sit in slots in the order they went on top, so row 0 is the last
// slot. A removed item leaves an empty slot behind, and a Fenwick tree over
// the slots counts the live ones: putting on top, removing and converting
// between row and item all take O(log n). The empty slots are squeezed out
// once they outnumber the live ones, which keeps memory and the tree in
// proportion at amortised O(1) per removal.
class NickRowOrder {
  public:
    size_t Size() const { return live_; }

    // item becomes row 0; every other row moves down by one.
    void PushTop(NickRowItem* item);
    // item becomes row `row` (at most Size()); the rows from there move
    // down by one. O(n): for single members into a kept order.
    void InsertAt(NickRowItem* item, size_t row);
    // item must be in the order.
    void Remove(NickRowItem* item);
    void Clear();
    // Replaces the whole order; rows[0] becomes row 0.
    void Assign(const std::vector<NickRowItem*>& rows);

    // item must be in the order.
    size_t RowOf(const NickRowItem* item) const;
    // nullptr past the last row.
    NickRowItem* At(size_t row) const;
    // Every item, row 0 first.
    std::vector<NickRowItem*> Rows() const;

  private:
    // Live slots among the first count slots.
    size_t LiveBelow(size_t count) const;
    void AddAt(size_t slot, int32_t delta);
    void Compact();
    void RebuildTree();

    std::vector<NickRowItem*> slots_;  // nullptr: the item has gone
    std::vector<int32_t> tree_;        // 1-based; tree_[0] unused
    size_t live_ = 0;
};
