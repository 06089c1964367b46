#include "net/server_address.h"

#include "core/text.h"

namespace {

// The value of the leading digits; one that is not a port gives the
// scheme's default.
uint16_t PortOf(std::string_view text, uint16_t defaultPort) {
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + unsigned(c - '0');
        if (value > 65535) break;
    }
    return value > 0 && value <= 65535 ? uint16_t(value) : defaultPort;
}

}  // namespace

ServerAddress ParseServerAddress(std::string_view a) {
    ServerAddress out;
    if (StartsWithNoCase(a, "ircs:")) {
        a.remove_prefix(5);
        out.tls = true;
        out.port = 6697;
    } else if (StartsWithNoCase(a, "irc:")) {
        a.remove_prefix(4);
    }
    const uint16_t defaultPort = out.port;
    if (a.substr(0, 2) == "//") a.remove_prefix(2);
    if (const size_t comma = a.rfind(','); comma != std::string_view::npos) {
        out.password.assign(a.substr(comma + 1));
        a = a.substr(0, comma);
    }
    if (const size_t slash = a.rfind('/'); slash != std::string_view::npos) {
        out.rest.assign(a.substr(slash + 1));
        a = a.substr(0, slash);
    }
    // An IPv6 address is written in brackets ("[2001:db8::1]:6667"), as in
    // every URL; its own colons are no port.
    if (const size_t close = a.find(']');
        !a.empty() && a.front() == '[' && close != std::string_view::npos) {
        std::string_view after = a.substr(close + 1);
        if (!after.empty() && after.front() == ':') out.port = PortOf(after.substr(1), defaultPort);
        out.host.assign(a.substr(1, close - 1));
        return out;
    }
    const size_t colon = a.rfind(':');
    // Two colons or more without brackets: an IPv6 address without a port.
    if (colon != std::string_view::npos && a.find(':') == colon) {
        out.port = PortOf(a.substr(colon + 1), defaultPort);
        a = a.substr(0, colon);
    }
    out.host.assign(a);
    return out;
}

std::string AddressChannel(std::string_view rest) {
    std::string name;
    if (StartsWithNoCase(rest, "%23")) {
        name = "#";
        rest.remove_prefix(3);
    } else if (!rest.empty() &&
               std::string_view("#&+!").find(rest.front()) == std::string_view::npos) {
        name = "#";
    }
    // What a link may add after the name (a query, a key) is not the name.
    rest = rest.substr(0, rest.find_first_of("?, ", 1));
    if (rest.empty() || (name.empty() && rest.size() == 1)) return {};
    return name.append(rest);
}
