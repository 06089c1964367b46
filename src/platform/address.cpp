#include "platform/stream_socket.h"

#include <arpa/inet.h>

bool ParseDottedIpv4(const std::string& text, uint32_t& address) {
    in_addr a{};
    // inet_pton takes only the full four-part dotted form, which is what a
    // server address typed as numbers is.
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    address = ntohl(a.s_addr);
    return true;
}

std::string DottedIpv4(uint32_t address) {
    in_addr a{};
    a.s_addr = htonl(address);
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}
