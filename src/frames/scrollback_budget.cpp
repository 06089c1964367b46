/*
 * Keeps one running total of the bytes the joined texts hold, and has the largest text give up
 * chunks while that total is over the limit.
 */
#include "frames/scrollback_budget.h"

#include <algorithm>
#include <utility>

#include "frames/text_model.h"

ScrollbackBudget::ScrollbackBudget(std::function<uint64_t()> limitBytes)
    : limitBytes_(std::move(limitBytes)) {
    if (!limitBytes_) limitBytes_ = [] { return UINT64_MAX; };
}

ScrollbackBudget::~ScrollbackBudget() {
    // A text outliving its budget would reach it when it goes.
    for (CText* text : texts_) text->DetachBudget();
}

void ScrollbackBudget::Join(CText& text) {
    texts_.push_back(&text);
    held_ += text.heldBytes();
}

void ScrollbackBudget::Leave(CText& text) {
    const auto it = std::find(texts_.begin(), texts_.end(), &text);
    if (it == texts_.end()) return;
    texts_.erase(it);
    // held_ is unsigned, so taking off more than it holds would wrap round to a huge total and
    // make Enforce release every chunk it can.
    held_ -= std::min<uint64_t>(held_, text.heldBytes());
}

void ScrollbackBudget::Change(int64_t delta) {
    if (delta < 0)
        held_ -= std::min<uint64_t>(held_, uint64_t(-delta));
    else
        held_ += uint64_t(delta);
}

void ScrollbackBudget::Enforce() {
    // Releasing tells the window, which must not start another round.
    if (enforcing_) return;
    enforcing_ = true;
    const uint64_t limit = limitBytes_();
    while (held_ > limit) {
        CText* largest = nullptr;
        for (CText* text : texts_)
            if (text->CanReleaseChunk() && (!largest || text->heldBytes() > largest->heldBytes()))
                largest = text;
        if (!largest) break;
        // The loop does not lower held_ itself: the total must fall through Change during this
        // call, or the next chunk goes as well.
        largest->ReleaseOldestChunk();
    }
    enforcing_ = false;
}
