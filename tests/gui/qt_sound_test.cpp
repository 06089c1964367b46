// The real sound service. Test machines usually have no audio device: then
// a play must fail quietly; Qt's players are driven all the same (they go
// through the motions without one) to show that a slot plays one sound at a
// time and that a file that cannot be played does no harm.
#include "platform/qt/qt_sound.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/qt/sjis_codec.h"

namespace {

// A mono 16-bit PCM wave of a square tone at 8 kHz.
QByteArray TinyWave(int samples) {
    QByteArray bytes;
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](quint16 v) {
        bytes.append(static_cast<char>(v & 0xFF));
        bytes.append(static_cast<char>(v >> 8));
    };
    const quint32 rate = 8000, dataSize = static_cast<quint32>(samples) * 2;
    bytes.append("RIFF");
    u32(36 + dataSize);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    bytes.append("data");
    u32(dataSize);
    for (int i = 0; i < samples; ++i) u16(i % 40 < 20 ? 3000 : static_cast<quint16>(-3000));
    return bytes;
}

class QtSoundTest : public testing::Test {
  protected:
    // A file in the temporary folder; its Shift-JIS path, as the program
    // keeps paths.
    std::string Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return UnicodeToSjis(path);
    }

    QTemporaryDir dir;
};

TEST_F(QtSoundTest, StartsOnlyWithAnAudioDevice) {
    const std::string path = Write("tone.wav", TinyWave(800));
    QtSound sound;
    EXPECT_EQ(sound.PlayFile(0, path), QtSound::HasAudioDevice());
    QTest::qWait(200);
    sound.Beep(SystemBeep::kHand);
    sound.Beep(SystemBeep::kQuestion);
}

TEST_F(QtSoundTest, ASlotPlaysOneSoundAtATime) {
    // A kanji file name: the Shift-JIS path must reach the file system.
    const std::string path = Write(QString::fromUtf8("\xe9\x9f\xb3.wav"), TinyWave(8000));
    QtSound sound(QtSound::Output::kNotRequired);
    EXPECT_TRUE(sound.PlayFile(0, path));
    EXPECT_FALSE(sound.PlayFile(0, path));  // still loading: the play is queued
    EXPECT_TRUE(sound.PlayFile(1, path));   // another slot has its own player
    QTest::qWait(300);
    EXPECT_FALSE(sound.PlayFile(0, path));  // a second long: still playing
    // Destroyed while playing: nothing is left behind.
}

QByteArray Cut(QByteArray bytes, qsizetype length) {
    bytes.truncate(length);
    return bytes;
}

TEST_F(QtSoundTest, OnlyCompleteWavesAreHandedOn) {
    const QByteArray good = TinyWave(400);
    QByteArray adpcm = good;
    adpcm[20] = 2;  // a format Qt cannot decode: it says so and stops
    const struct {
        const char* name;
        QByteArray bytes;
        bool complete;
    } cases[] = {
        {"good", good, true},
        {"silent", TinyWave(0), true},
        {"adpcm", adpcm, true},
        {"trailing chunk", good + QByteArray("LIST\x04\0\0\0abcd", 12), true},
        {"empty", {}, false},
        {"riff only", "RIFF", false},
        {"text", "hello, this is not a wave file at all", false},
        {"cut in the samples", Cut(good, good.size() - 10), false},
        {"cut in a chunk header", QByteArray("RIFF\x10\0\0\0WAVEjunk", 16), false},
        {"no format chunk", good.mid(0, 12) + good.mid(36), false},
    };
    for (const auto& c : cases) {
        const std::string path = Write(QString("%1.wav").arg(c.name), c.bytes);
        EXPECT_EQ(IsCompleteWave(SjisToUnicode(path)), c.complete) << c.name;
    }
}

TEST_F(QtSoundTest, MissingOrBrokenFilesGiveNoSoundAndBlockNothing) {
    QtSound sound(QtSound::Output::kNotRequired);
    EXPECT_FALSE(sound.PlayFile(0, UnicodeToSjis(dir.filePath("none.wav"))));
    EXPECT_FALSE(sound.PlayFile(0, UnicodeToSjis(dir.path())));  // a folder
    EXPECT_FALSE(sound.PlayFile(0, ""));
    const std::string cut = Write("cut.wav", Cut(TinyWave(400), 100));
    EXPECT_FALSE(sound.PlayFile(0, cut));

    // One Qt cannot decode fails in the background; the slot then takes a
    // good file, and offering the broken one again does not hang.
    QByteArray adpcm = TinyWave(400);
    adpcm[20] = 2;
    const std::string bad = Write("adpcm.wav", adpcm);
    EXPECT_TRUE(sound.PlayFile(2, bad));
    QTest::qWait(300);
    EXPECT_TRUE(sound.PlayFile(2, Write("good.wav", TinyWave(400))));
    QTest::qWait(300);
    EXPECT_FALSE(sound.PlayFile(2, bad));  // the good one is still playing
    EXPECT_TRUE(sound.PlayFile(3, bad));
    QTest::qWait(300);
    EXPECT_TRUE(sound.PlayFile(3, bad));  // read again after the failure
    QTest::qWait(300);
}

}  // namespace
