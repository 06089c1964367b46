#include "settings/server_list.h"

#include <set>
#include <utility>

#include "core/text.h"
#include "settings/scrambled_password.h"

namespace {

constexpr int kCollectedServerPort = 6667;
// The field of a repeated line without a password. An empty field there
// would read as the one password earlier versions kept for the whole
// server; "?" is an empty scrambled password to every version.
constexpr std::string_view kNoPasswordField = "?";

// The password field of a line with SASL words after it, when the field
// would be empty. Earlier versions never wrote more than three words.
constexpr std::string_view kEmptyFieldBeforeWords = "*";

// A value in a word: "%", spaces and control bytes as "%XX".
std::string EscapeWord(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || c == '%' || byte == 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string UnescapeWord(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The SASL words of a line; unknown words are left alone (a later
// version's), a bad mechanism reads as none. saslField: the password
// field among them ("saslpass=").
SaslSettings ReadSaslWords(std::string_view rest, std::string& saslField) {
    SaslSettings sasl;
    size_t pos = 0;
    while (pos < rest.size()) {
        const std::string_view word = NextWordView(rest, pos);
        const size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        const std::string value = equals == std::string_view::npos
                                      ? std::string()
                                      : UnescapeWord(word.substr(equals + 1));
        if (name == "sasl")
            sasl.mechanism = SaslMechanismFrom(value).value_or(SaslMechanism::kNone);
        else if (name == "account")
            sasl.account = value;
        else if (name == "saslpass")
            saslField = value;
        else if (name == "plain-without-tls")
            sasl.plainWithoutTls = true;
        else if (name == "cert")
            sasl.certFile = value;
        else if (name == "key")
            sasl.keyFile = value;
    }
    return sasl;
}

bool Usable(const ServerEntry& entry) {
    return !entry.host.empty() && entry.port > 0;
}

// How many lines before each one name the same host and port.
std::vector<int> Repeats(const std::vector<ServerEntry>& entries) {
    std::map<std::pair<std::string_view, int>, int> seen;
    std::vector<int> repeats;
    repeats.reserve(entries.size());
    for (const ServerEntry& entry : entries) repeats.push_back(seen[{entry.host, entry.port}]++);
    return repeats;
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
    std::map<std::pair<std::string, int>, int> seen;
    bool unreadable = false;
    for (std::string_view line : SplitLines(bytes)) {
        size_t wordsEnd = 0;
        auto [host, portText, field] = SplitWords<3>(line, &wordsEnd);
        ServerEntry entry{std::move(host), LeadingDecimal(portText), {}, {}};
        const std::string_view rest = line.substr(std::min(wordsEnd, line.size()));
        std::string saslField;
        if (rest.find_first_not_of(' ') != std::string_view::npos) {
            entry.sasl = ReadSaslWords(rest, saslField);
            if (field == kEmptyFieldBeforeWords) field.clear();
        }
        if (!Usable(entry)) {
            // A blank line loses nothing; anything else would be dropped
            // by the next writing.
            if (line.find_first_not_of(" \t") != std::string_view::npos) unreadable = true;
            continue;
        }
        const int repeat = seen[{entry.host, entry.port}]++;
        const std::string key = ServerPasswordKey(entry.host, entry.port, repeat);
        entry.password = RecoverPassword(credentials_, passwordKey_, key, field);
        bool held = false;
        if (storeUsable) {
            held = field.empty() ? !entry.password.empty() : credentials_->Load(key).has_value();
            if (field.empty() && repeat > 0 && !held) {
                // Earlier versions kept one password per server, under the
                // first line's key, and every line of it without a field
                // read that one. It moves to this line's own key; the first
                // line keeps it too.
                entry.password = credentials_->Load(ServerPasswordKey(entry.host, entry.port))
                                     .value_or(std::string());
                if (!entry.password.empty()) {
                    held = credentials_->Store(key, entry.password);
                    if (!held) unprotected = true;
                }
            }
        }
        if (held) storedKeys_.emplace(key, repeat);
        const bool ownForm = field.empty() || (repeat > 0 && field == kNoPasswordField);
        if (!ownForm && (storeUsable || field.front() != '?')) unprotected = true;
        if (entry.sasl.mechanism != SaslMechanism::kNone) {
            const std::string saslKey = SaslPasswordKey(entry.host, entry.port, repeat);
            entry.sasl.password = RecoverPassword(credentials_, passwordKey_, saslKey, saslField);
            if (storeUsable && saslField.empty() && !entry.sasl.password.empty())
                storedKeys_.emplace(saslKey, repeat);
            if (!saslField.empty() && (storeUsable || saslField.front() != '?')) unprotected = true;
        }
        entries_.push_back(std::move(entry));
    }
    RebuildIndex();
    if (unreadable) file_.KeepCopyBeforeWriting(bytes);
    // Rewriting a file read only in part would lose the rest of it.
    changed_ = unprotected && file_.MayWrite(false);
}

std::string ServerList::PasswordField(const ServerEntry& entry, const std::string& key, int repeat,
                                      bool storeUsable) {
    if (entry.password.empty()) {
        // An entry of ours that had a password and lost it clears it from
        // the store.
        if (storeUsable && storedKeys_.count(key)) {
            ProtectPassword(credentials_, passwordKey_, key, {});
            storedKeys_.erase(key);
        }
        return repeat > 0 ? std::string(kNoPasswordField) : std::string();
    }
    std::string field =
        ProtectPassword(storeUsable ? credentials_ : nullptr, passwordKey_, key, entry.password);
    if (storeUsable && field.empty()) storedKeys_[key] = repeat;
    return field;
}

std::string ServerList::SaslWords(const ServerEntry& entry, int repeat, bool storeUsable) {
    const SaslSettings& sasl = entry.sasl;
    const std::string key = SaslPasswordKey(entry.host, entry.port, repeat);
    if (sasl.mechanism == SaslMechanism::kNone) {
        // A server that no longer logs in keeps no SASL password.
        if (storeUsable && storedKeys_.count(key)) {
            credentials_->Remove(key);
            storedKeys_.erase(key);
        }
        return {};
    }
    std::string words = " sasl=" + std::string(SaslMechanismName(sasl.mechanism));
    if (!sasl.account.empty()) words += " account=" + EscapeWord(sasl.account);
    if (!sasl.password.empty() || (storeUsable && storedKeys_.count(key))) {
        const std::string field =
            ProtectPassword(storeUsable ? credentials_ : nullptr, passwordKey_, key, sasl.password);
        if (storeUsable && field.empty()) {
            if (sasl.password.empty())
                storedKeys_.erase(key);
            else
                storedKeys_[key] = repeat;
        }
        if (!field.empty()) words += " saslpass=" + field;
    }
    if (sasl.plainWithoutTls) words += " plain-without-tls";
    if (!sasl.certFile.empty()) words += " cert=" + EscapeWord(sasl.certFile);
    if (!sasl.keyFile.empty()) words += " key=" + EscapeWord(sasl.keyFile);
    return words;
}

bool ServerList::SaveServerList() {
    if (!changed_) return true;
    const bool storeUsable = credentials_ && credentials_->Available();
    const std::vector<int> repeats = Repeats(entries_);
    std::set<std::string> keysInUse;
    std::string out;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ServerEntry& entry = entries_[i];
        const std::string key = ServerPasswordKey(entry.host, entry.port, repeats[i]);
        std::string line = entry.host + " " + std::to_string(entry.port);
        const std::string field = PasswordField(entry, key, repeats[i], storeUsable);
        const std::string sasl = SaslWords(entry, repeats[i], storeUsable);
        if (!field.empty())
            line += " " + field;
        else if (!sasl.empty())
            line += " " + std::string(kEmptyFieldBeforeWords);
        line += sasl;
        keysInUse.insert(SaslPasswordKey(entry.host, entry.port, repeats[i]));
        AppendLine(out, line);
        keysInUse.insert(key);
    }
    if (!file_.Write(out)) return false;
    // A repeated line's key is that line's alone: when the list has fewer
    // lines for the server, the password goes with the line. The first
    // line's key stays, as it always did: the profile's current server may
    // be using it.
    if (storeUsable) {
        for (auto it = storedKeys_.begin(); it != storedKeys_.end();) {
            if (it->second > 0 && !keysInUse.count(it->first)) {
                credentials_->Remove(it->first);
                it = storedKeys_.erase(it);
            } else {
                ++it;
            }
        }
    }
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
    entries_.push_back({std::string(name), kCollectedServerPort, {}, {}});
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
