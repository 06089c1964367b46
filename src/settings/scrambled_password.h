// Passwords kept in the program's own files and profile. The desktop's
// credential store holds them when it runs; otherwise the file holds them
// scrambled, so that they are not readable at a glance. Scrambling is no
// protection against anyone who has the key text, which is a setting.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/credential_store.h"

// The key text used unless the user sets another one (Options PasswordKey).
// Changing it makes passwords scrambled with the old text unreadable.
inline constexpr std::string_view kDefaultPasswordKey = "Seltra scrambles passwords with this text";

// Adds a key stream derived from the key text to the password bytes. Every
// password starts at the beginning of the stream, so passwords read back
// right whatever order they are written and read in.
class ScrambledPassword {
  public:
    explicit ScrambledPassword(std::string_view keyText);

    // "?" and two upper-case hex digits per scrambled byte; empty stays empty.
    std::string Scramble(std::string_view password) const;
    // The password from the hex digits after the "?". A character that is
    // not a hex digit counts as 0; an odd last character is ignored.
    std::string Unscramble(std::string_view hex) const;

  private:
    std::array<uint8_t, 256> table_{};
};

// The credential store key of a server's password: "seltr/<host>:<port>".
// A second or later line of servers.txt for the same host and port (repeat
// 1, 2, ...) has a key of its own, "seltr/<host>:<port>/<repeat + 1>", so
// that each line keeps its own password. The first line's key is the one
// earlier versions used for every line of the server, and the one the
// current server's password in the profile shares.
std::string ServerPasswordKey(std::string_view host, int port, int repeat = 0);
// The key of the same line's SASL password: its server password's key with
// "/sasl" after it.
std::string SaslPasswordKey(std::string_view host, int port, int repeat = 0);

// The password field to write for a password kept under storeKey. With a
// store that is available the password goes into the store and the field is
// empty (an empty password removes what the store held); without one, or
// when the store refuses it, the field is the scrambled form.
std::string ProtectPassword(CredentialStore* store, std::string_view keyText,
                            const std::string& storeKey, std::string_view password);
// The password a field gives: "?" starts a scrambled password, any other
// text is a password in plain text (files of old versions), and an empty
// field asks the store under storeKey, when there is one that is available.
std::string RecoverPassword(CredentialStore* store, std::string_view keyText,
                            const std::string& storeKey, std::string_view field);
// The same for the password of a server's first line and the profile's.
std::string ProtectPassword(CredentialStore* store, std::string_view keyText, std::string_view host,
                            int port, std::string_view password);
std::string RecoverPassword(CredentialStore* store, std::string_view keyText, std::string_view host,
                            int port, std::string_view field);
