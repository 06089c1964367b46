// How a server entry logs in to its network's services with SASL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class SaslMechanism : int32_t { kNone = 0, kPlain = 1, kExternal = 2 };

struct SaslSettings {
    SaslMechanism mechanism = SaslMechanism::kNone;
    std::string account;
    // Kept like the server password: in the credential store, or scrambled.
    std::string password;
    // PLAIN goes out on a connection without TLS only when this is set.
    bool plainWithoutTls = false;
    // The client certificate the TLS connection presents (PEM), and its key
    // (PEM; empty: in the certificate's file). EXTERNAL logs in with it.
    std::string certFile;
    std::string keyFile;

    bool operator==(const SaslSettings&) const = default;
};

// "PLAIN", "EXTERNAL", or empty for none.
std::string_view SaslMechanismName(SaslMechanism mechanism);
// The mechanism a name (any letter case) gives; nothing for an unknown one.
std::optional<SaslMechanism> SaslMechanismFrom(std::string_view name);
