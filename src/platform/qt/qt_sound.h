// Sound on Qt 6: the desktop's bell for the system beeps, one QSoundEffect
// for each slot's wave file.
#pragma once

#include <map>
#include <memory>

#include "platform/sound.h"

class QSoundEffect;
class QString;

// The file is a RIFF wave whose chunks up to the sample data are all there.
// Qt's wave loader waits for ever on a file shorter than its headers say,
// and while it waits no other wave loads and replacing the source hangs the
// program; such files are turned away before they reach it.
bool IsCompleteWave(const QString& path);

class QtSound : public Sound {
  public:
    // Whether a play needs an audio output first. Without one Qt's players
    // go through the motions silently, which is what a test on a machine
    // without sound wants to drive; the program asks for one.
    enum class Output { kRequired, kNotRequired };
    explicit QtSound(Output output = Output::kRequired);
    ~QtSound() override;
    QtSound(const QtSound&) = delete;
    QtSound& operator=(const QtSound&) = delete;

    // The desktop has one bell, so every kind sounds the same. Silent
    // without a QApplication (there is no window system to ring).
    void Beep(SystemBeep type) override;
    bool PlayFile(int slot, std::string_view path) override;

    // An output the sound server offers; without one nothing is played.
    static bool HasAudioDevice();

  private:
    Output output_;
    std::map<int, std::unique_ptr<QSoundEffect>> players_;
};
