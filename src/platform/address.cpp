/*
 * Turns numeric IPv4 and IPv6 text into addresses and back. Parsing strips brackets, tries dotted
 * IPv4, then splits off a zone and tries IPv6; it writes to the caller's address only once the
 * text has proved valid. Formatting goes the other way, and the endpoint text builds on the plain
 * address text. IPv4 values are held in host byte order and swapped only around the system calls.
 */
#include "platform/net_address.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>

NetAddress NetAddress::Ipv6(const std::array<uint8_t, 16>& bytes, uint16_t port, uint32_t scopeId) {
    NetAddress a;
    a.family = Family::kIpv6;
    a.ipv6 = bytes;
    a.port = port;
    a.scopeId = scopeId;
    return a;
}

uint32_t NetAddress::Ipv4OrZero() const {
    if (!IsIpv6()) return ipv4;
    static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(ipv6.data(), kMappedPrefix, sizeof kMappedPrefix) != 0) return 0;
    return uint32_t(ipv6[12]) << 24 | uint32_t(ipv6[13]) << 16 | uint32_t(ipv6[14]) << 8 |
           uint32_t(ipv6[15]);
}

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

bool ParseIpAddress(std::string_view text, NetAddress& address) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() > 100 || text.find('\0') != std::string_view::npos)
        return false;
    uint32_t v4 = 0;
    if (ParseDottedIpv4(std::string(text), v4)) {
        address.family = NetAddress::Family::kIpv4;
        address.ipv4 = v4;
        // The IPv6 fields are cleared because equality compares every field; leftovers would make
        // two equal IPv4 addresses differ.
        address.ipv6 = {};
        address.scopeId = 0;
        return true;
    }
    // A zone ("%eth0" or "%2") names the interface of a link-local address.
    uint32_t scope = 0;
    // The zone comes off first, as inet_pton does not take one.
    if (const size_t percent = text.find('%'); percent != std::string_view::npos) {
        const std::string zone(text.substr(percent + 1));
        text = text.substr(0, percent);
        if (zone.empty()) return false;
        scope = if_nametoindex(zone.c_str());
        // An interface name wins over a number. For "%2" with no interface called "2", the digits
        // give scope 2. Zero is refused, since a scope of 0 stands for no zone.
        if (scope == 0) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(zone.c_str(), &end, 10);
            if (*end != '\0' || n == 0 || n > 0xFFFFFFFFul) return false;
            scope = uint32_t(n);
        }
    }
    in6_addr a{};
    if (inet_pton(AF_INET6, std::string(text).c_str(), &a) != 1) return false;
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &a, bytes.size());
    // The caller's port is passed back in, so it survives the replacement of the whole address.
    address = NetAddress::Ipv6(bytes, address.port, scope);
    return true;
}

std::string IpAddressText(const NetAddress& address) {
    if (!address.IsIpv6()) return DottedIpv4(address.ipv4);
    in6_addr a{};
    std::memcpy(&a, address.ipv6.data(), address.ipv6.size());
    char buf[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &a, buf, sizeof buf);
    std::string text = buf;
    if (address.scopeId != 0) {
        char name[IF_NAMESIZE] = {};
        text += '%';
        text += if_indextoname(address.scopeId, name) ? std::string(name)
                                                      : std::to_string(address.scopeId);
    }
    return text;
}

std::string IpEndpointText(const NetAddress& address) {
    const std::string port = std::to_string(address.port);
    if (!address.IsIpv6()) return IpAddressText(address) + ":" + port;
    // The brackets keep the colon before the port apart from those inside the address.
    return "[" + IpAddressText(address) + "]:" + port;
}
