#include "settings/server_list.h"

#include <utility>

#include "core/text.h"
#include "settings/scrambled_password.h"

namespace {

constexpr int kCollectedServerPort = 6667;

bool Usable(const ServerEntry& entry) {
    return !entry.host.empty() && entry.port > 0;
}

}  // namespace

ServerList::ServerList(Files& files, std::string path, ErrorReporter report,
                       CredentialStore* credentials, std::string passwordKey)
    : file_(files, std::move(path), std::move(report)),
      credentials_(credentials),
      passwordKey_(std::move(passwordKey)) {}

void ServerList::LoadServerList() {
    entries_.clear();
    storedKeys_.clear();
    changed_ = false;
    const std::string bytes = file_.Read();
    const bool storeUsable = credentials_ && credentials_->Available();
    // A password the file holds in a form this run would not write (plain
    // text, or scrambled while the credential store could hold it) is
    // written again, protected, at exit.
    bool unprotected = false;
    for (std::string_view line : SplitLines(bytes)) {
        auto [host, portText, field] = SplitWords<3>(line);
        ServerEntry entry{std::move(host), LeadingDecimal(portText), {}};
        if (!Usable(entry)) continue;
        entry.password = RecoverPassword(credentials_, passwordKey_, entry.host, entry.port, field);
        if (!field.empty() && (storeUsable || field.front() != '?')) unprotected = true;
        if (storeUsable) {
            std::string key = ServerPasswordKey(entry.host, entry.port);
            const bool held =
                field.empty() ? !entry.password.empty() : credentials_->Load(key).has_value();
            if (held) storedKeys_.insert(std::move(key));
        }
        entries_.push_back(std::move(entry));
    }
    RebuildIndex();
    // Rewriting a file read only in part would lose the rest of it.
    changed_ = unprotected && file_.MayWrite(false);
}

std::string ServerList::PasswordField(const ServerEntry& entry, bool storeUsable,
                                      const std::map<std::string, std::string>& storeOwners) {
    const std::string key = ServerPasswordKey(entry.host, entry.port);
    auto owner = storeOwners.find(key);
    if (entry.password.empty()) {
        // Another entry for the same server may hold the key; an entry of
        // ours that had a password and lost it clears it from the store.
        if (storeUsable && owner == storeOwners.end() && storedKeys_.count(key)) {
            ProtectPassword(credentials_, passwordKey_, entry.host, entry.port, {});
            storedKeys_.erase(key);
        }
        return {};
    }
    // The store holds one password per server; a second entry for the same
    // host and port with another password keeps it in its line.
    if (storeUsable && owner != storeOwners.end() && owner->second == entry.password) {
        std::string field =
            ProtectPassword(credentials_, passwordKey_, entry.host, entry.port, entry.password);
        if (field.empty()) storedKeys_.insert(key);
        return field;
    }
    return ProtectPassword(nullptr, passwordKey_, entry.host, entry.port, entry.password);
}

bool ServerList::SaveServerList() {
    if (!changed_) return true;
    const bool storeUsable = credentials_ && credentials_->Available();
    std::map<std::string, std::string> storeOwners;
    if (storeUsable) {
        for (const ServerEntry& entry : entries_) {
            if (!entry.password.empty())
                storeOwners.try_emplace(ServerPasswordKey(entry.host, entry.port), entry.password);
        }
    }
    std::string out;
    for (const ServerEntry& entry : entries_) {
        std::string line = entry.host + " " + std::to_string(entry.port);
        const std::string field = PasswordField(entry, storeUsable, storeOwners);
        if (!field.empty()) line += " " + field;
        AppendLine(out, line);
    }
    if (!file_.Write(out)) return false;
    changed_ = false;
    return true;
}

void ServerList::RebuildServerList(std::vector<ServerEntry> entries) {
    entries_.clear();
    for (ServerEntry& entry : entries) {
        if (Usable(entry)) entries_.push_back(std::move(entry));
    }
    RebuildIndex();
    changed_ = true;
}

void ServerList::AddCollectedServer(std::string_view name) {
    if (name.empty() || name.front() == '*' || byHost_.count(name)) return;
    entries_.push_back({std::string(name), kCollectedServerPort, {}});
    byHost_.emplace(std::string(name), entries_.size() - 1);
    changed_ = true;
}

const ServerEntry* ServerList::FindServerByHost(std::string_view host) const {
    auto it = byHost_.find(host);
    return it == byHost_.end() ? nullptr : &entries_[it->second];
}

void ServerList::RebuildIndex() {
    byHost_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) byHost_.try_emplace(entries_[i].host, i);
}
