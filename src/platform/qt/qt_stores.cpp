/*
 * Holds settings in a QSettings object and reads and writes whole files, turning the callers'
 * Shift-JIS values and paths into Qt's Unicode on the way in and results and error texts back on
 * the way out. Section and key names take a separate path, as Latin-1. SELTR_HOME is read both
 * when the profile is opened and when the program folder is looked up, so the two move together.
 * Setters only change settings in memory; Flush is the call that writes them and tells whether
 * that worked.
 */
#include "platform/qt/qt_stores.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/qt/sjis_codec.h"

namespace {
// "Options\Log" and a key become the settings key "Options/Log/key".
QString SettingsKey(std::string_view section, std::string_view key) {
    QString path = QString::fromLatin1(section.data(), qsizetype(section.size()));
    path.replace('\\', '/');
    // An empty section adds no slash, so the key stands at the top level: "" and "Width" give
    // "Width", not "/Width".
    if (!path.isEmpty()) path += '/';
    path += QString::fromLatin1(key.data(), qsizetype(key.size()));
    return path;
}
}  // namespace

// ---- profile --------------------------------------------------------------

QtProfileStore::QtProfileStore(const QString& iniPath)
    : settings_(iniPath.isEmpty() ? std::make_unique<QSettings>("Dovra", "seltr")
                                  : std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

// Destroying the QSettings also writes changes not yet flushed, but no error is reported then.
QtProfileStore::~QtProfileStore() = default;

// A number set in this run is still an integer, while one read from an INI file is text, so both
// forms are taken. " 12 " gives 12; "12px" and "0x10" give nullopt, the same answer as a missing
// key.
std::optional<int32_t> QtProfileStore::GetInt(std::string_view section, std::string_view key) {
    const QVariant v = settings_->value(SettingsKey(section, key));
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        const qlonglong n = v.toLongLong();
        // Checked while still 64 bits wide: 2147483648 gives nullopt instead of wrapping to a
        // negative number.
        if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
        return int32_t(n);
    }
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return int32_t(n);
}

std::optional<std::string> QtProfileStore::GetString(std::string_view section,
                                                     std::string_view key) {
    const QVariant v = settings_->value(SettingsKey(section, key));
    if (!v.isValid()) return std::nullopt;
    // An INI value with unquoted commas reads as a list; it was one text.
    if (v.typeId() == QMetaType::QStringList) return UnicodeToSjis(v.toStringList().join(", "));
    // A value stored by SetInt passes here too: 5 comes back as the text "5".
    if (!v.canConvert<QString>()) return std::nullopt;
    return UnicodeToSjis(v.toString());
}

void QtProfileStore::SetInt(std::string_view section, std::string_view key, int32_t value) {
    settings_->setValue(SettingsKey(section, key), int(value));
}

void QtProfileStore::SetString(std::string_view section, std::string_view key,
                               std::string_view value) {
    settings_->setValue(SettingsKey(section, key), SjisToUnicode(value));
}

void QtProfileStore::Remove(std::string_view section, std::string_view key) {
    settings_->remove(SettingsKey(section, key));
}

bool QtProfileStore::Flush() {
    // setValue() and remove() return nothing, so a write error shows only in the status after
    // sync().
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

std::string QtProfileStore::Location() const {
    return UnicodeToSjis(settings_->fileName());
}

// ---- files ----------------------------------------------------------------

ReadResult QtFiles::ReadAll(const std::string& path, std::string& bytes, std::string& error) {
    // Cleared before anything can fail, so old contents never pass for the file's. After kFailed
    // it may hold the part read before the error.
    bytes.clear();
    QFile file(SjisToUnicode(path));
    if (!file.exists()) return ReadResult::kMissing;
    if (!file.open(QIODevice::ReadOnly)) {
        error = UnicodeToSjis(file.errorString());
        return ReadResult::kFailed;
    }
    char buf[65536];
    for (;;) {
        const qint64 n = file.read(buf, sizeof buf);
        if (n < 0) {
            error = UnicodeToSjis(file.errorString());
            return ReadResult::kFailed;
        }
        // Zero is the end of the file; an empty file therefore gives kOk with no bytes.
        if (n == 0) break;
        bytes.append(buf, size_t(n));
    }
    return ReadResult::kOk;
}

bool QtFiles::WriteAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    QSaveFile file(SjisToUnicode(path));
    // Unbuffered, so that a short write (a full disk) shows in write()'s
    // result: a buffered flush at commit has been seen to lose it and
    // rename a cut file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = UnicodeToSjis(file.errorString());
        return false;
    }
    // QSaveFile writes a temporary file and commit() renames it over the target. A short write
    // skips commit(), so the old file stays as it was.
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
        error = UnicodeToSjis(file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

// ---- where things live ----------------------------------------------------

QString ProgramFolderPath() {
    const QByteArray home = qgetenv("SELTR_HOME");
    const QString folder = home.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               : QString::fromLocal8Bit(home);
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

std::unique_ptr<QtProfileStore> OpenProfile() {
    // Set but empty counts as unset, as in ProgramFolderPath.
    const QByteArray home = qgetenv("SELTR_HOME");
    if (home.isEmpty()) return std::make_unique<QtProfileStore>();
    // ProgramFolderPath runs first and makes the folder the INI file goes into.
    return std::make_unique<QtProfileStore>(ProgramFolderPath() + "/seltr.ini");
}
