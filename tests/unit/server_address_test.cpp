#include <gtest/gtest.h>

#include "net/server_address.h"

namespace {

struct AddressCase {
    const char* text;
    const char* host;
    uint16_t port;
    const char* password;
    bool tls = false;
};

TEST(ParseServerAddress, TakesTheAddressApart) {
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
        {"ircs://irc.example", "irc.example", 6697, "", true},
        {"IRCS://irc.example:7070/#chan,pw", "irc.example", 7070, "pw", true},
        {"ircs://h:0", "h", 6697, "", true},
        {"ircs:", "", 6697, "", true},
    };
    for (const auto& c : cases) {
        const ServerAddress a = ParseServerAddress(c.text);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
        EXPECT_EQ(a.password, c.password) << c.text;
        EXPECT_EQ(a.tls, c.tls) << c.text;
    }
}

}  // namespace
