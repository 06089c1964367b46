// The event sounds a part asked for, in order. answer decides what Play
// returns (unset: every event is switched on), and may act on the part.
#pragma once

#include <functional>
#include <vector>

#include "core/event_sounds.h"

class RecordingSounds final : public EventSounds {
  public:
    bool Play(int event) override {
        played.push_back(event);
        return answer ? answer(event) : true;
    }
    void QuestionBeep() override { ++questionBeeps; }

    std::function<bool(int event)> answer;
    std::vector<int> played;
    int questionBeeps = 0;
};
