#include "settings/window_keys.h"

#include "core/text.h"

namespace {

// What channel and nick names commonly hold and no settings format reads
// as syntax. Anything else is encoded, so this list only affects how
// readable the keys are.
bool KeptAsIs(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    constexpr std::string_view kPunctuation = "#&!+-_.[]{}^`|~";
    return kPunctuation.find(c) != std::string_view::npos;
}

}  // namespace

std::string WindowPlacementKey(std::string_view name) {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string key;
    key.reserve(name.size());
    for (char raw : name) {
        const char c = AsciiLower(raw);
        if (KeptAsIs(c)) {
            key += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            key += '%';
            key += kHexDigits[b >> 4];
            key += kHexDigits[b & 0xF];
        }
    }
    return key;
}
