/*
 * Keeps settings, files and secrets in maps that a test can fill and inspect directly. Each
 * operation looks at the test's failure switches as well as the map, and a refused write or store
 * leaves the map as it was. The profile holds text alone, so integers are parsed again on every
 * read.
 */
#include "fake_stores.h"

#include <cstdlib>

namespace {
// Owned copies let the pair outlive the views, and keeping the halves apart means "a" with "bc"
// never meets "ab" with "c".
std::pair<std::string, std::string> Key(std::string_view s, std::string_view k) {
    return {std::string(s), std::string(k)};
}
}  // namespace

std::optional<int32_t> MemoryProfile::GetInt(std::string_view section, std::string_view key) {
    auto it = values.find(Key(section, key));
    // An empty text counts as no number here, although GetString still returns it as a present
    // value.
    if (it == values.end() || it->second.empty()) return std::nullopt;
    const std::string& t = it->second;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // The whole text must be one number within 32 bits: "12x" stops at the x and "2147483648" is
    // one too large, so both give nullopt. Text beyond long long saturates and fails the range
    // check too.
    if (end == t.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return int32_t(v);
}

std::optional<std::string> MemoryProfile::GetString(std::string_view section,
                                                    std::string_view key) {
    auto it = values.find(Key(section, key));
    if (it == values.end()) return std::nullopt;
    return it->second;
}

void MemoryProfile::SetInt(std::string_view section, std::string_view key, int32_t value) {
    values[Key(section, key)] = std::to_string(value);
    // The mark follows the last setter, so an integer written over a string drops it.
    stringTyped.erase(Key(section, key));
}

void MemoryProfile::SetString(std::string_view section, std::string_view key,
                              std::string_view value) {
    values[Key(section, key)] = std::string(value);
    stringTyped.insert(Key(section, key));
}

void MemoryProfile::Remove(std::string_view section, std::string_view key) {
    values.erase(Key(section, key));
    stringTyped.erase(Key(section, key));
}

bool MemoryProfile::Has(std::string_view section, std::string_view key) const {
    return values.count(Key(section, key)) != 0;
}

std::string MemoryProfile::Raw(std::string_view section, std::string_view key) const {
    auto it = values.find(Key(section, key));
    return it == values.end() ? std::string() : it->second;
}

ReadResult MemoryFiles::ReadAll(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    auto it = files.find(path);
    if (it == files.end()) return ReadResult::kMissing;
    if (unreadable.count(path)) {
        // Without a planted prefix the read fails with no bytes; a prefix longer than the file
        // gives all of it, still with kFailed.
        const size_t n = readablePrefix.count(path) ? readablePrefix[path] : 0;
        bytes = it->second.substr(0, n);
        error = "Input/output error";
        return ReadResult::kFailed;
    }
    bytes = it->second;
    return ReadResult::kOk;
}

bool MemoryFiles::WriteAtomically(const std::string& path, std::string_view bytes,
                                  std::string& error) {
    if (unwritable.count(path)) {
        error = "Permission denied";
        return false;
    }
    files[path] = std::string(bytes);
    // A successful write makes the path readable again, and writes counts successes only.
    unreadable.erase(path);
    ++writes;
    return true;
}

bool FakeCredentialStore::Store(const std::string& key, const std::string& secret) {
    if (!available) return false;
    secrets[key] = secret;
    return true;
}

std::optional<std::string> FakeCredentialStore::Load(const std::string& key) {
    if (!available) return std::nullopt;
    auto it = secrets.find(key);
    if (it == secrets.end()) return std::nullopt;
    return it->second;
}

bool FakeCredentialStore::Remove(const std::string& key) {
    if (!available) return false;
    // Removing a key that is absent also succeeds.
    secrets.erase(key);
    return true;
}
