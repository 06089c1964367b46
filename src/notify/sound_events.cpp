/*
 * Pairs each sound event's name and beep with its settings keys in a table built at compile time,
 * and sounds an event by its number. The number indexes this table and the settings' event array
 * alike, so all of them must keep one order. The result tells whether the event was switched on,
 * not whether anything was heard.
 */
#include "notify/sound_events.h"

#include <array>

#include "settings/app_settings.h"

namespace {

struct NameAndBeep {
    std::string_view displayName;
    SystemBeep beepType;
};

// The keys and defaults live with the other settings; this adds what only
// the sound events use.
constexpr std::array<NameAndBeep, kSoundEventCount> kNames = {{
    {"Connect", SystemBeep::kHand},
    {"Disconnect", SystemBeep::kHand},
    {"Kicked by somebody", SystemBeep::kHand},
    {"Invited", SystemBeep::kHand},
    {"Private message", SystemBeep::kHand},
    {"New private message", SystemBeep::kHand},
    {"Private message (icon)", SystemBeep::kHand},
    {"Channel message", SystemBeep::kHand},
    {"Channel message (icon)", SystemBeep::kHand},
    {"DCC request receive", SystemBeep::kHand},
    {"Found Nick", SystemBeep::kAsterisk},
    {"Join", SystemBeep::kHand},
    {"Part", SystemBeep::kHand},
    {"Quit", SystemBeep::kHand},
    {"Keyword", SystemBeep::kHand},
    {"Nick change", SystemBeep::kHand},
}};

constexpr std::array<SoundEventInfo, kSoundEventCount> MakeTable() {
    std::array<SoundEventInfo, kSoundEventCount> table{};
    for (size_t i = 0; i < kSoundEventCount; ++i) {
        // Entry i of both source tables describes the same event: an entry moved in only one of
        // them would tie a name to another event's switch.
        table[i] = {kNames[i].displayName, kBeepKeys[i].key, kBeepKeys[i].fileKey,
                    kBeepKeys[i].enabledByDefault != 0, kNames[i].beepType};
    }
    return table;
}

constexpr std::array<SoundEventInfo, kSoundEventCount> kTable = MakeTable();

}  // namespace

std::span<const SoundEventInfo> SoundEventTable() {
    return kTable;
}

bool SoundEvents::PlaySoundEvent(int n) {
    // The sign is tested before the casts, since -1 as a size_t would be a huge index.
    if (n < 0 || n >= static_cast<int>(kSoundEventCount)) return false;
    const AppSettings::BeepEvent& event = settings_.Beep.events[static_cast<size_t>(n)];
    if (!event.enabled) return false;
    if (!sound_) return true;
    // With the file switch on but no file chosen, the event still sounds its beep from the table.
    if (event.useFile && !event.file.empty())
        sound_->PlayFile(n, event.file);
    else
        sound_->Beep(kTable[static_cast<size_t>(n)].beepType);
    return true;
}

void SoundEvents::Beep(SystemBeep type) {
    if (sound_) sound_->Beep(type);
}
