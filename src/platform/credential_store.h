// The desktop's protected store for secrets (the Secret Service on Linux).
#pragma once

#include <optional>
#include <string>

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    // False when no such store runs on this desktop.
    virtual bool Available() = 0;
    virtual bool Store(const std::string& key, const std::string& secret) = 0;
    // Nothing when the key is not there or the store cannot be asked.
    virtual std::optional<std::string> Load(const std::string& key) = 0;
    virtual bool Remove(const std::string& key) = 0;
};
