/*
 * Runs tables of address strings through ParseServerAddress and compares host, port, password and
 * TLS flag with the expected values. The second table passes the parsed rest on to AddressChannel,
 * which turns it into the channel a link names. The scheme picks the default port, 6667 for irc or
 * no scheme and 6697 for ircs, and its letters may be in either case.
 */
#include <gtest/gtest.h>

#include "net/server_address.h"

namespace {

struct AddressCase {
    const char* text;
    const char* host;
    uint16_t port;
    const char* password;
    // Rows that leave this out expect a connection without TLS; the ircs rows set it.
    bool tls = false;
};

TEST(ParseServerAddress, TakesTheAddressApart) {
    // A port of zero, below zero or above 65535 gives way to the scheme's default, while "6669x"
    // keeps its leading digits. The password follows the last comma, so "h,a,b" is host "h,a" with
    // password "b".
    const AddressCase cases[] = {
        {"irc://irc.example:6668", "irc.example", 6668, ""},
        {"irc:irc.example", "irc.example", 6667, ""},
        {"IRC://irc.example:7000", "irc.example", 7000, ""},
        {"irc://h:0", "h", 6667, ""},
        {"irc://h:-5", "h", 6667, ""},
        {"irc://h:70000", "h", 6667, ""},
        {"irc://h:6669x", "h", 6669, ""},
        {"irc://h/#chan", "h", 6667, ""},
        {"irc://h:7000/#chan,secret", "h", 7000, "secret"},
        {"irc://h,a,b", "h,a", 6667, "b"},
        {"irc:", "", 6667, ""},
        {"127.0.0.1:16667", "127.0.0.1", 16667, ""},
        // IPv6 addresses, in brackets as in a URL, or bare without a port.
        {"irc://[::1]:16667", "::1", 16667, ""},
        {"irc://[2001:db8::1]", "2001:db8::1", 6667, ""},
        {"irc://[2001:db8::1]:7000/#chan,secret", "2001:db8::1", 7000, "secret"},
        {"irc://[fe80::1%eth0]:6668", "fe80::1%eth0", 6668, ""},
        {"irc://2001:db8::1", "2001:db8::1", 6667, ""},
        {"irc://[::1]x", "::1", 6667, ""},
        {"ircs://irc.example", "irc.example", 6697, "", true},
        {"IRCS://irc.example:7070/#chan,pw", "irc.example", 7070, "pw", true},
        {"ircs://h:0", "h", 6697, "", true},
        {"ircs:", "", 6697, "", true},
        {"ircs://[::1]", "::1", 6697, "", true},
        {"ircs://[::1]:7000", "::1", 7000, "", true},
    };
    for (const auto& c : cases) {
        const ServerAddress a = ParseServerAddress(c.text);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
        EXPECT_EQ(a.password, c.password) << c.text;
        EXPECT_EQ(a.tls, c.tls) << c.text;
    }
}

// The channel a link names, joined once registered.
TEST(ParseServerAddress, TheRestNamesAChannelAsLinksWriteIt) {
    // A bare name gets "#" in front, but "&" and "+" names stay as they are. A lone "#" counts as
    // no channel.
    const std::pair<const char*, const char*> cases[] = {
        {"irc://h:7000/#seltra", "#seltra"},
        {"irc://h/seltra", "#seltra"},
        {"irc://h/%23seltra", "#seltra"},
        {"irc://h/&local", "&local"},
        {"irc://h/+modeless", "+modeless"},
        {"irc://h/#chan?key=x", "#chan"},
        {"irc://h/#chan,secret", "#chan"},
        {"irc://h/", ""},
        {"irc://h/#", ""},
        {"irc://h", ""},
    };
    for (const auto& [text, channel] : cases)
        EXPECT_EQ(AddressChannel(ParseServerAddress(text).rest), channel) << text;
}

}  // namespace
