// A sound service that records what it was asked to sound. A slot that
// started stays playing until the test finishes it, so that the skipping of
// a second play can be scripted.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound.h"

class FakeSound : public Sound {
  public:
    void Beep(SystemBeep type) override { beeps.push_back(type); }
    bool PlayFile(int slot, std::string_view path) override;

    void Finish(int slot) { playing.erase(slot); }

    // The script: false is a machine without an audio device.
    bool deviceOk = true;

    std::vector<SystemBeep> beeps;
    std::vector<std::pair<int, std::string>> played;  // each play that started
    std::set<int> playing;
};
