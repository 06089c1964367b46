// Timers and posted tasks. Everything runs on the one GUI thread: a timer
// callback or a posted task runs to completion from the event loop, never
// from inside the call that started it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class Timers {
  public:
    using Handle = uint64_t;  // 0 is never a running timer
    virtual ~Timers() = default;
    // A periodic timer; it runs until killed.
    virtual Handle StartTimer(uint32_t periodMs, std::function<void()> onTick) = 0;
    virtual void KillTimer(Handle handle) = 0;
    // Runs task from the event loop, after the current handler has returned.
    virtual void Post(std::function<void()> task) = 0;
};

// Timers known by a small number, as a window keeps them: setting an id that
// runs already restarts it with the new period and callback. Tasks posted
// through it go to the same event loop.
class TimerSet {
  public:
    explicit TimerSet(Timers& timers) : timers_(timers) {}
    ~TimerSet() { KillAll(); }
    TimerSet(const TimerSet&) = delete;
    TimerSet& operator=(const TimerSet&) = delete;

    void Set(int id, uint32_t periodMs, std::function<void()> onTick) {
        Kill(id);
        running_[id] = timers_.StartTimer(periodMs, std::move(onTick));
    }
    void Kill(int id) {
        auto it = running_.find(id);
        if (it == running_.end()) return;
        timers_.KillTimer(it->second);
        running_.erase(it);
    }
    bool IsRunning(int id) const { return running_.count(id) != 0; }
    // Timers::Post: task runs from the event loop, after the current handler.
    void Post(std::function<void()> task) { timers_.Post(std::move(task)); }
    void KillAll() {
        for (auto& [id, handle] : running_) timers_.KillTimer(handle);
        running_.clear();
    }

  private:
    Timers& timers_;
    std::map<int, Timers::Handle> running_;
};
