#include "platform/qt/qt_sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <cstring>

#include "platform/qt/sjis_codec.h"

namespace {
quint32 LittleEndian32(const char* p) {
    return static_cast<quint32>(static_cast<unsigned char>(p[0])) |
           static_cast<quint32>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<quint32>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<quint32>(static_cast<unsigned char>(p[3])) << 24;
}
}  // namespace

bool IsCompleteWave(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    char header[12];
    if (file.read(header, 12) != 12) return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    qint64 pos = 12;
    while (pos + 8 <= size) {
        char chunk[8];
        if (!file.seek(pos) || file.read(chunk, 8) != 8) return false;
        const qint64 length = LittleEndian32(chunk + 4);
        pos += 8;
        if (length > size - pos) return false;
        if (std::memcmp(chunk, "data", 4) == 0) return haveFormat;
        if (std::memcmp(chunk, "fmt ", 4) == 0) haveFormat = length >= 16;
        pos += length + (length & 1);  // chunks are padded to even lengths
    }
    return false;
}

QtSound::QtSound(Output output) : output_(output) {}
QtSound::~QtSound() = default;

void QtSound::Beep(SystemBeep) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

bool QtSound::HasAudioDevice() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool QtSound::PlayFile(int slot, std::string_view path) {
    const QFileInfo info(SjisToUnicode(path));
    if (!info.isFile() || !IsCompleteWave(info.absoluteFilePath())) return false;
    // Without a device the effect would pretend to play into nothing.
    if (output_ == Output::kRequired && !HasAudioDevice()) return false;

    std::unique_ptr<QSoundEffect>& player = players_[slot];
    if (!player) player = std::make_unique<QSoundEffect>();
    // Loading means a play is already queued for when it is loaded; the
    // source must not be replaced then either (see IsCompleteWave).
    if (player->isPlaying() || player->status() == QSoundEffect::Loading) return false;

    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    // A file that failed before is read again: it may have been replaced.
    if (player->status() == QSoundEffect::Error) player->setSource(QUrl());
    if (player->source() != url) player->setSource(url);
    player->play();
    return true;
}
