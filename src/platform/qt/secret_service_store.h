#pragma once

#include "platform/credential_store.h"

// The Secret Service of the desktop session, through libsecret. Without a
// session bus or a running service it is not available, and callers fall
// back to their own protected form.
class SecretServiceStore : public CredentialStore {
  public:
    bool Available() override;
    bool Store(const std::string& key, const std::string& secret) override;
    std::optional<std::string> Load(const std::string& key) override;
    bool Remove(const std::string& key) override;

  private:
    int available_ = -1;  // not yet asked
};
