// The sixteen sound events of a conversation. Each sounds the system beep of
// its kind or a wave file the user chose, and can be switched off; the
// switches and files are Options\Beep of AppSettings. Callers raise an event
// by its number and learn whether it sounded, so that they can fall back
// from a specific event to a general one (a private message tries "New
// private message" and then "Private message").
#pragma once

#include "core/event_sounds.h"

#include <span>
#include <string_view>

#include "core/sound_event_no.h"
#include "platform/sound.h"

struct AppSettings;

struct SoundEventInfo {
    std::string_view displayName;  // the Beep page's text
    std::string_view key;          // Options\Beep: the switch
    std::string_view fileKey;      // Options\Beep: the wave file
    bool enabledByDefault;
    SystemBeep beepType;  // sounded when no wave file is in use
};

// In event number order.
std::span<const SoundEventInfo> SoundEventTable();

class SoundEvents final : public EventSounds {
  public:
    // sound may be null: enabled events then count as sounded, silently.
    SoundEvents(const AppSettings& settings, Sound* sound) : settings_(settings), sound_(sound) {}

    // True when event n is switched on, whether or not the sound could be
    // played (a missing file or a busy device is not the caller's concern,
    // and must not make it fall back to a general event). False, silently,
    // for a number outside the table or an event switched off.
    bool PlaySoundEvent(int n);

    // The fixed beeps outside the table.
    void Beep(SystemBeep type);

    // EventSounds
    bool Play(int event) override { return PlaySoundEvent(event); }
    void QuestionBeep() override { Beep(SystemBeep::kQuestion); }

  private:
    const AppSettings& settings_;
    Sound* sound_;
};
