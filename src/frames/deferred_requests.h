// Actions a frame wants to run a moment later (the automatic operator pass,
// the op-list dialog), one every 2000 ms on timer 6 of the main window, at
// most one pending per frame.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "platform/timers.h"

class CFrame;

// What a frame asks to have run later; the frame runs it (CFrame::RunDeferred).
enum class DeferredRequest {
    kAutoOpPass,  // a channel's automatic operator pass
};

class DeferredRequests {
  public:
    static constexpr uint32_t kPeriodMs = 2000;

    // timers: the main window's; timer 6 is set on it while requests wait.
    explicit DeferredRequests(TimerSet& timers) : timers_(timers) {}
    ~DeferredRequests();
    DeferredRequests(const DeferredRequests&) = delete;
    DeferredRequests& operator=(const DeferredRequests&) = delete;

    // True at once when the frame has a request pending already (whatever
    // it is); otherwise queues it, starts the timer when it is not running,
    // and tells whether it runs.
    bool QueueRequest(CFrame& frame, DeferredRequest request);
    // Removes the frame's pending request (its window is going).
    void DropRequests(const CFrame& frame);
    // One tick: the oldest request is run by its frame; an empty list stops
    // the timer.
    void OnTick();

    bool IsPending(const CFrame& frame) const;
    size_t size() const { return queue_.size(); }

  private:
    TimerSet& timers_;
    std::deque<std::pair<CFrame*, DeferredRequest>> queue_;
};
