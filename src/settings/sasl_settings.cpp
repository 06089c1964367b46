/*
 * Maps SASL mechanisms to their names and back, ignoring case when reading; an empty name or
 * "none" means no mechanism, while an unknown name gives nullopt, so callers can tell them apart.
 */
#include "settings/sasl_settings.h"

#include "core/text.h"

std::string_view SaslMechanismName(SaslMechanism mechanism) {
    switch (mechanism) {
        case SaslMechanism::kPlain:
            return "PLAIN";
        case SaslMechanism::kExternal:
            return "EXTERNAL";
        default:
            return {};
    }
}

std::optional<SaslMechanism> SaslMechanismFrom(std::string_view name) {
    if (EqualsNoCase(name, "PLAIN")) return SaslMechanism::kPlain;
    if (EqualsNoCase(name, "EXTERNAL")) return SaslMechanism::kExternal;
    if (name.empty() || EqualsNoCase(name, "none")) return SaslMechanism::kNone;
    return std::nullopt;
}
