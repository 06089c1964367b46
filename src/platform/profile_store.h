// The user's settings profile: named sections of 32-bit integers and texts.
// A section "Options\Log" is a sub-section Log of Options. Texts are
// Shift-JIS on this side; the store converts them at its own boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ProfileStore {
  public:
    virtual ~ProfileStore() = default;
    // Nothing when the value is missing or is not of that type (an integer
    // that does not parse is not an integer).
    virtual std::optional<int32_t> GetInt(std::string_view section, std::string_view key) = 0;
    virtual std::optional<std::string> GetString(std::string_view section,
                                                 std::string_view key) = 0;
    virtual void SetInt(std::string_view section, std::string_view key, int32_t value) = 0;
    virtual void SetString(std::string_view section, std::string_view key,
                           std::string_view value) = 0;
    virtual void Remove(std::string_view section, std::string_view key) = 0;
    // Writes what was set through to the medium. False when that failed;
    // Location() then names what could not be written.
    virtual bool Flush() = 0;
    virtual std::string Location() const = 0;
};
