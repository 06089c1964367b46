// What sounds the program's events: a numbered sound event (SoundEventNo),
// as the settings switch it, and the beep before a question the user did
// not ask for. The program's is the sound events of the settings.
#pragma once

class EventSounds {
  public:
    virtual ~EventSounds() = default;
    // True when the event is switched on and sounded.
    virtual bool Play(int event) = 0;
    virtual void QuestionBeep() = 0;

    // Sounds nothing, and no event counts as sounded: where a part is given
    // no sounds of its own.
    static EventSounds& Silent();
};

class SilentSounds final : public EventSounds {
  public:
    bool Play(int) override { return false; }
    void QuestionBeep() override {}
};

inline EventSounds& EventSounds::Silent() {
    static SilentSounds silent;
    return silent;
}
