// The servers to choose from, kept in "servers.txt": one line per server
// with host, port and, when the credential store cannot hold it, the
// password field; a line whose server logs in with SASL goes on with
// "name=value" words for it (the password field is then "*" when empty). A server may be listed
// more than once; each line has a password of its own (see ServerPasswordKey).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/credential_store.h"
#include "platform/files.h"
#include "settings/data_file.h"
#include "settings/report.h"
#include "settings/sasl_settings.h"

struct ServerEntry {
    std::string host;  // never empty in the list
    int port = 0;      // never 0 in the list
    std::string password;
    SaslSettings sasl = {};

    bool operator==(const ServerEntry&) const = default;
};

class ServerList {
  public:
    // credentials may be null. passwordKey is the key text of the scrambled
    // password fields (Options PasswordKey).
    ServerList(Files& files, std::string path, ErrorReporter report, CredentialStore* credentials,
               std::string passwordKey);

    // Replaces the list with the file's servers. Lines without a host or a
    // port are dropped.
    void LoadServerList();
    // Writes the file when the list differs from it. False when the file
    // could not be written (the user has been told).
    bool SaveServerList();

    // The server page's new list, in its order. Entries without a host or a
    // port are left out, so that the list holds only usable servers.
    void RebuildServerList(std::vector<ServerEntry> entries);
    // A server name from a WHO reply: added at the end with port 6667 unless
    // it is masked ("*...") or its host is listed already.
    void AddCollectedServer(std::string_view name);
    // The first entry with exactly this host.
    const ServerEntry* FindServerByHost(std::string_view host) const;

    const std::vector<ServerEntry>& Entries() const { return entries_; }
    bool Changed() const { return changed_; }

  private:
    void RebuildIndex();
    std::string PasswordField(const ServerEntry& entry, const std::string& key, int repeat,
                              bool storeUsable);
    // The words after the password field, empty for an entry without SASL.
    std::string SaslWords(const ServerEntry& entry, int repeat, bool storeUsable);

    DataFile file_;
    CredentialStore* credentials_;
    std::string passwordKey_;
    std::vector<ServerEntry> entries_;
    std::map<std::string, size_t, std::less<>> byHost_;
    // Credential store keys known to hold a password of ours, with the
    // repeat they are the key of. Only those are removed when a password is
    // cleared: a key the store could not be asked about may still hold a
    // password this run never saw.
    std::map<std::string, int> storedKeys_;
    bool changed_ = false;
};
