#include "frames/deferred_requests.h"

#include <algorithm>

#include "frames/frame.h"

DeferredRequests::~DeferredRequests() {
    timers_.Kill(FrameTimer::kDeferred);
}

bool DeferredRequests::IsPending(const CFrame& frame) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const auto& request) { return request.first == &frame; });
}

bool DeferredRequests::QueueRequest(CFrame& frame, DeferredRequest request) {
    if (IsPending(frame)) return true;
    queue_.emplace_back(&frame, request);
    if (!timers_.IsRunning(FrameTimer::kDeferred))
        timers_.Set(FrameTimer::kDeferred, kPeriodMs, [this] { OnTick(); });
    return timers_.IsRunning(FrameTimer::kDeferred);
}

void DeferredRequests::DropRequests(const CFrame& frame) {
    std::erase_if(queue_, [&](const auto& request) { return request.first == &frame; });
}

void DeferredRequests::OnTick() {
    if (queue_.empty()) {
        timers_.Kill(FrameTimer::kDeferred);
        return;
    }
    // A frame drops its requests when it goes, so every frame here is alive.
    // Out of the queue before it runs: the queue is whole whatever it does.
    const auto [frame, request] = queue_.front();
    queue_.pop_front();
    frame->RunDeferred(request);
}
