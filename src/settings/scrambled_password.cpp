/*
 * Passwords pass through here on their way to a settings field or the credential store and back.
 * ProtectPassword tries the store first and returns what the field must hold; RecoverPassword
 * picks the source from the field's first character. Both build a ScrambledPassword from the key
 * text on each call, so a field reads back right only with the text that wrote it.
 */
#include "settings/scrambled_password.h"

#include <numeric>
#include <utility>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

// The table is a permutation of 0..255 shuffled by the key text (the key
// schedule of RC4). Any table would do; this one depends on every byte of
// the key, and the same text always gives the same table.
ScrambledPassword::ScrambledPassword(std::string_view keyText) {
    std::iota(table_.begin(), table_.end(), uint8_t{0});
    unsigned j = 0;
    for (size_t i = 0; i < table_.size(); ++i) {
        // A short key text repeats over the 256 steps; the test for an empty one avoids a
        // remainder by zero.
        const uint8_t k = keyText.empty() ? 0 : static_cast<uint8_t>(keyText[i % keyText.size()]);
        j = (j + table_[i] + k) & 0xFF;
        std::swap(table_[i], table_[j]);
    }
}

std::string ScrambledPassword::Scramble(std::string_view password) const {
    if (password.empty()) return {};
    std::string out = "?";
    out.reserve(1 + 2 * password.size());
    for (size_t i = 0; i < password.size(); ++i) {
        // The sum wraps at 256 and the stream repeats after 256 bytes: 0x61 with table byte 0xF0
        // gives 0x151, kept as 0x51 and written "51".
        const auto b = static_cast<uint8_t>(static_cast<uint8_t>(password[i]) + table_[i % 256]);
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0xF];
    }
    return out;
}

std::string ScrambledPassword::Unscramble(std::string_view hex) const {
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const auto b = static_cast<uint8_t>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
        // The size before the append is this byte's index, the one Scramble used; the subtraction
        // wraps back, 0x51 - 0xF0 giving 0x61.
        out += static_cast<char>(static_cast<uint8_t>(b - table_[out.size() % 256]));
    }
    return out;
}

std::string ServerPasswordKey(std::string_view host, int port, int repeat) {
    std::string key = "seltr/";
    key += host;
    key += ':';
    key += std::to_string(port);
    // The port is digits after the last ':', the repeat digits after a '/':
    // no key of one line can be the key of another.
    if (repeat > 0) key += '/' + std::to_string(repeat + 1);
    return key;
}

// A repeat suffix is digits only, so "/sasl" cannot meet another line's server password key.
std::string SaslPasswordKey(std::string_view host, int port, int repeat) {
    return ServerPasswordKey(host, port, repeat) + "/sasl";
}

std::string ProtectPassword(CredentialStore* store, std::string_view keyText,
                            const std::string& storeKey, std::string_view password) {
    if (store && store->Available()) {
        if (password.empty()) {
            store->Remove(storeKey);
            return {};
        }
        // A refusal falls through to the scrambled field. Whatever the store still holds under the
        // key then does no harm, since RecoverPassword prefers a field with text.
        if (store->Store(storeKey, std::string(password))) return {};
    }
    return ScrambledPassword(keyText).Scramble(password);
}

std::string RecoverPassword(CredentialStore* store, std::string_view keyText,
                            const std::string& storeKey, std::string_view field) {
    // A lone "?" ends here as an empty password, without asking the store.
    if (!field.empty() && field.front() == '?') {
        return ScrambledPassword(keyText).Unscramble(field.substr(1));
    }
    if (!field.empty()) return std::string(field);
    if (store && store->Available()) return store->Load(storeKey).value_or(std::string());
    return {};
}

std::string ProtectPassword(CredentialStore* store, std::string_view keyText, std::string_view host,
                            int port, std::string_view password) {
    return ProtectPassword(store, keyText, ServerPasswordKey(host, port), password);
}

std::string RecoverPassword(CredentialStore* store, std::string_view keyText, std::string_view host,
                            int port, std::string_view field) {
    return RecoverPassword(store, keyText, ServerPasswordKey(host, port), field);
}
