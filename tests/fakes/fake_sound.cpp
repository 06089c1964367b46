/*
 * Records a play only if the device works and the slot is idle.
 */
#include "fake_sound.h"

bool FakeSound::PlayFile(int slot, std::string_view path) {
    if (!deviceOk || playing.count(slot)) return false;
    playing.insert(slot);
    played.emplace_back(slot, std::string(path));
    return true;
}
