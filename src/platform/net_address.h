// Addresses of the server connection, which may be IPv4 or IPv6. DCC keeps
// Ipv4Address: its offers carry the address as one 32-bit number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct Ipv4Address {
    uint32_t address = 0;  // host byte order
    uint16_t port = 0;     // host byte order
};

struct NetAddress {
    enum class Family : uint8_t { kIpv4, kIpv6 };
    Family family = Family::kIpv4;
    uint32_t ipv4 = 0;               // host byte order (kIpv4)
    std::array<uint8_t, 16> ipv6{};  // network byte order (kIpv6)
    uint32_t scopeId = 0;            // the interface of a link-local IPv6 address
    uint16_t port = 0;               // host byte order

    NetAddress() = default;
    // Implicit: every IPv4 endpoint is an endpoint.
    NetAddress(const Ipv4Address& a) : ipv4(a.address), port(a.port) {}  // NOLINT
    static NetAddress Ipv6(const std::array<uint8_t, 16>& bytes, uint16_t port,
                           uint32_t scopeId = 0);

    bool IsIpv6() const { return family == Family::kIpv6; }
    // The IPv4 address this stands for: a plain one, or an IPv4-mapped IPv6
    // one (::ffff:a.b.c.d). 0 when there is none.
    uint32_t Ipv4OrZero() const;
    bool operator==(const NetAddress&) const = default;
};

// Dotted IPv4 text ("127.0.0.1") to an address; false for anything else.
bool ParseDottedIpv4(const std::string& text, uint32_t& address);
std::string DottedIpv4(uint32_t address);

// A numeric address of either family: "192.0.2.1", "::1", "[2001:db8::1]",
// "fe80::1%eth0". The port is left as it was. False for a host name.
bool ParseIpAddress(std::string_view text, NetAddress& address);
// "192.0.2.1" or "2001:db8::1".
std::string IpAddressText(const NetAddress& address);
// "192.0.2.1:6667" or "[2001:db8::1]:6667".
std::string IpEndpointText(const NetAddress& address);
