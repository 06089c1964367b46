#include "net/server_address.h"

#include "core/text.h"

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
    if (const size_t colon = a.rfind(':'); colon != std::string_view::npos) {
        // The value of the leading digits; one that is not a port gives
        // the default.
        unsigned long value = 0;
        for (char c : a.substr(colon + 1)) {
            if (c < '0' || c > '9') break;
            value = value * 10 + unsigned(c - '0');
            if (value > 65535) break;
        }
        out.port = value > 0 && value <= 65535 ? uint16_t(value) : defaultPort;
        a = a.substr(0, colon);
    }
    out.host.assign(a);
    return out;
}
