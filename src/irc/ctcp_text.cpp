#include "irc/ctcp_text.h"

#include <array>

#include "core/text.h"

// Scanning byte by byte is safe in Shift-JIS: a trail byte is never below
// 0x40, so a 0x01 is always a Ctrl-A of its own.
bool ExtractCtcp(std::string& text, std::string& ctcp) {
    constexpr char kDelim = '\1';
    ctcp.clear();
    const size_t open = text.find(kDelim);
    if (open == std::string::npos) return false;
    const size_t close = text.find(kDelim, open + 1);
    if (close == std::string::npos) {
        ctcp.assign(text, open + 1);
        text.erase(open);
        return true;
    }
    ctcp.assign(text, open + 1, close - open - 1);
    text.erase(open, close - open + 1);
    return true;
}

bool IsServerLocalChannel(std::string_view name) {
    static constexpr std::array<std::string_view, 10> kChannels = {
        "&AUTH",  "&CHANNEL", "&ERRORS",   "&HASH",    "&KILLS",
        "&LOCAL", "&NOTICES", "&NUMERICS", "&SERVERS", "&SERVICES",
    };
    if (name.empty() || name[0] != '&') return false;
    for (std::string_view channel : kChannels) {
        if (EqualsNoCase(name, channel)) return true;
    }
    return false;
}
