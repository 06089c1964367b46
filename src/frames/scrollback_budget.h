// The memory the lines of all windows of one connection may take together.
// Every frame's CText joins it; when an append takes the total past the
// limit, the oldest lines of the largest windows are released, a whole
// chunk at a time, until the total is under the limit again. A flood then
// costs a bounded amount of memory however long it runs, and a window that
// was quiet keeps its lines while the noisy one gives up its oldest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CText;

class ScrollbackBudget {
  public:
    // limitBytes is read at every check, so that a changed setting applies
    // from the next line on.
    explicit ScrollbackBudget(std::function<uint64_t()> limitBytes);
    ~ScrollbackBudget();
    ScrollbackBudget(const ScrollbackBudget&) = delete;
    ScrollbackBudget& operator=(const ScrollbackBudget&) = delete;

    uint64_t heldBytes() const { return held_; }
    uint64_t limitBytes() const { return limitBytes_(); }
    size_t textCount() const { return texts_.size(); }

    // For CText: a text joins when made and leaves when it goes; what it
    // holds changes by delta.
    void Join(CText& text);
    void Leave(CText& text);
    void Change(int64_t delta);
    // Releases the oldest chunk of the largest text that has one to spare
    // until the total is within the limit or nothing more can go.
    void Enforce();

  private:
    std::function<uint64_t()> limitBytes_;
    std::vector<CText*> texts_;
    uint64_t held_ = 0;
    bool enforcing_ = false;
};
