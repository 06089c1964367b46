/*
 * Runs text through ParseIpAddress and checks the family, the printed endpoint and the IPv4 number
 * that come out. Host names and incomplete addresses are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/net_address.h"

namespace {

TEST(NetAddress, NumericAddressesOfBothFamiliesReadAndPrintBack) {
    const struct {
        const char* text;
        bool ok;
        bool ipv6;
        const char* endpoint;  // with port 6667
    } cases[] = {
        {"192.0.2.1", true, false, "192.0.2.1:6667"},
        {"::1", true, true, "[::1]:6667"},
        {"[2001:db8::1]", true, true, "[2001:db8::1]:6667"},
        {"2001:DB8:0:0::1", true, true, "[2001:db8::1]:6667"},
        {"::ffff:192.0.2.1", true, true, "[::ffff:192.0.2.1]:6667"},
        {"fe80::1%1", true, true, nullptr},  // the zone prints by interface name
        {"irc.example", false, false, nullptr},
        {"192.0.2", false, false, nullptr},
        {"[::1", false, false, nullptr},
        {"fe80::1%", false, false, nullptr},
        {"fe80::1%no-such-interface", false, false, nullptr},
        {"", false, false, nullptr},
    };
    for (const auto& c : cases) {
        NetAddress a;
        // The text holds no port, so parsing has to leave this one as it is; it is checked again
        // below.
        a.port = 6667;
        ASSERT_EQ(ParseIpAddress(c.text, a), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(a.IsIpv6(), c.ipv6) << c.text;
        EXPECT_EQ(a.port, 6667) << c.text;
        if (c.endpoint) {
            EXPECT_EQ(IpEndpointText(a), c.endpoint) << c.text;
        }
    }
    NetAddress zoned;
    ASSERT_TRUE(ParseIpAddress("fe80::1%1", zoned));
    EXPECT_EQ(zoned.scopeId, 1u);
    // A NUL inside the text is no address, not the part before it.
    EXPECT_FALSE(ParseIpAddress(std::string_view("127.0.0.1\0x", 11), zoned));
}

TEST(NetAddress, OnlyIpv4AndIpv4MappedAddressesGiveDccAnIpv4Address) {
    const struct {
        const char* text;
        uint32_t ipv4;
    } cases[] = {
        {"192.0.2.1", 0xC0000201},
        {"::ffff:192.0.2.1", 0xC0000201},
        {"::1", 0},
        {"2001:db8::c000:201", 0},
    };
    for (const auto& c : cases) {
        NetAddress a;
        ASSERT_TRUE(ParseIpAddress(c.text, a)) << c.text;
        EXPECT_EQ(a.Ipv4OrZero(), c.ipv4) << c.text;
    }
}

}  // namespace
