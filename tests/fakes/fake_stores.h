// In-memory test doubles of the profile, the file system and the
// credential store, with failures a test can switch on.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/credential_store.h"
#include "platform/files.h"
#include "platform/profile_store.h"

class MemoryProfile : public ProfileStore {
  public:
    // Stored as a text, the way an INI file holds every value; ints are
    // their decimal text.
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::set<std::pair<std::string, std::string>> stringTyped;  // set with SetString
    bool flushOk = true;
    int flushes = 0;

    std::optional<int32_t> GetInt(std::string_view section, std::string_view key) override;
    std::optional<std::string> GetString(std::string_view section, std::string_view key) override;
    void SetInt(std::string_view section, std::string_view key, int32_t value) override;
    void SetString(std::string_view section, std::string_view key, std::string_view value) override;
    void Remove(std::string_view section, std::string_view key) override;
    bool Flush() override {
        ++flushes;
        return flushOk;
    }
    std::string Location() const override { return "memory profile"; }

    // Test helpers.
    bool Has(std::string_view section, std::string_view key) const;
    std::string Raw(std::string_view section, std::string_view key) const;
};

class MemoryFiles : public Files {
  public:
    std::map<std::string, std::string> files;
    std::set<std::string> unreadable;              // exists, but reading fails after partial bytes
    std::map<std::string, size_t> readablePrefix;  // with unreadable: bytes returned before failing
    std::set<std::string> unwritable;
    int writes = 0;

    ReadResult ReadAll(const std::string& path, std::string& bytes, std::string& error) override;
    bool WriteAtomically(const std::string& path, std::string_view bytes,
                         std::string& error) override;
};

class FakeCredentialStore : public CredentialStore {
  public:
    bool available = true;
    std::map<std::string, std::string> secrets;
    bool Available() override { return available; }
    bool Store(const std::string& key, const std::string& secret) override;
    std::optional<std::string> Load(const std::string& key) override;
    bool Remove(const std::string& key) override;
};
