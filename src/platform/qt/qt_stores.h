// The profile, files and secrets on Qt 6 (and the Secret Service).
#pragma once

#include <QSettings>

#include <memory>

#include "platform/credential_store.h"
#include "platform/files.h"
#include "platform/profile_store.h"
#include "platform/qt/secret_service_store.h"

// With a path, the INI file there; without, the per-user native profile
// of the application (on Linux ~/.config/Dovra/seltr.conf).
class QtProfileStore : public ProfileStore {
  public:
    explicit QtProfileStore(const QString& iniPath = {});
    ~QtProfileStore() override;
    std::optional<int32_t> GetInt(std::string_view section, std::string_view key) override;
    std::optional<std::string> GetString(std::string_view section, std::string_view key) override;
    void SetInt(std::string_view section, std::string_view key, int32_t value) override;
    void SetString(std::string_view section, std::string_view key, std::string_view value) override;
    void Remove(std::string_view section, std::string_view key) override;
    bool Flush() override;
    std::string Location() const override;

  private:
    std::unique_ptr<QSettings> settings_;
};

class QtFiles : public Files {
  public:
    ReadResult ReadAll(const std::string& path, std::string& bytes, std::string& error) override;
    bool WriteAtomically(const std::string& path, std::string_view bytes,
                         std::string& error) override;
};

// The program folder: $SELTR_HOME when set, otherwise the per-user data
// folder; created when missing. Absolute, without a trailing separator.
QString ProgramFolderPath();
// The profile for this run: $SELTR_HOME/seltr.ini with SELTR_HOME set,
// otherwise the native per-user profile.
std::unique_ptr<QtProfileStore> OpenProfile();
