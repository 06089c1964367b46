// The system's beeps and wave files. A machine without an audio device (or
// without a sound server) stays silent: nothing here fails loudly, blocks,
// or asks the user anything.
#pragma once

#include <cstdint>
#include <string_view>

// The system sounds by the numbers the program has always used for them.
enum class SystemBeep : uint32_t {
    kDefault = 0x00,
    kHand = 0x10,         // critical stop
    kQuestion = 0x20,     // question
    kExclamation = 0x30,  // warning
    kAsterisk = 0x40,     // information
};

class Sound {
  public:
    virtual ~Sound() = default;
    virtual void Beep(SystemBeep type) = 0;
    // Starts the wave file at path (Shift-JIS) for slot and returns at once;
    // each slot has one player. False, silently, when nothing was started:
    // the file cannot be opened, there is no audio device, or the slot's
    // last sound is still playing (that one is never cut short).
    virtual bool PlayFile(int slot, std::string_view path) = 0;
};
