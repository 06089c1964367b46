#include "client/whois_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WhoisRecord, IdleTextOfTheSecondsWord) {
    struct Case {
        // The word is shown unchanged after the slash, while the clock comes from its leading
        // digits. 90061 is 86400 + 3600 + 60 + 1, so 1 day 01:01:01; "12x" counts as 12, and "abc"
        // and "-5" as zero.
        std::string seconds;
        std::string idle;
    };
    const Case cases[] = {
        {"90061", "1 day 01:01:01 / 90061 seconds idle"},
        {"59", "00:00:59 / 59 seconds idle"},
        {"0", "00:00:00 / 0 seconds idle"},
        {"86399", "23:59:59 / 86399 seconds idle"},
        {"172800", "2 day 00:00:00 / 172800 seconds idle"},  // always "day"
        {"", "00:00:00 /  seconds idle"},
        {"abc", "00:00:00 / abc seconds idle"},
        {"-5", "00:00:00 / -5 seconds idle"},
        {"12x", "00:00:12 / 12x seconds idle"},
        // Far past what fits: the largest count, not an overflow.
        {"99999999999999999999999",
         "213503982334601 day 07:00:15 / 99999999999999999999999 seconds idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        WhoisRecord r;
        r.SetIdle(c.seconds, "seconds idle");
        EXPECT_EQ(r.idle, c.idle);
    }
}

TEST(WhoisRecord, ChannelsAreSortedTheFirstWordSelectedAndJoinedWithoutMarks) {
    WhoisRecord r;
    EXPECT_FALSE(r.canJoin());
    EXPECT_EQ(r.JoinChannel(ServerFeatures{}), std::nullopt);
    r.SetChannels("@#a +#b #c ");
    EXPECT_EQ(r.channels, (std::vector<std::string>{"#c", "+#b", "@#a"}));
    EXPECT_EQ(r.selectedChannel, "@#a");
    EXPECT_TRUE(r.canJoin());
    EXPECT_EQ(r.JoinChannel(ServerFeatures{}), "#a");

    // A second list replaces the first; letter case does not split the order.
    r.SetChannels("  #Zed  #abc #B");
    EXPECT_EQ(r.channels, (std::vector<std::string>{"#abc", "#B", "#Zed"}));
    EXPECT_EQ(r.JoinChannel(ServerFeatures{}), "#Zed");

    r.SetChannels("@+@");  // marks only: nothing to join
    EXPECT_EQ(r.JoinChannel(ServerFeatures{}), std::nullopt);
    r.SetChannels("");
    EXPECT_TRUE(r.channels.empty());
    EXPECT_FALSE(r.canJoin());
}

TEST(WhoisRecord, ANewUserReplyKeepsWhatOtherRepliesSaid) {
    WhoisRecord r;
    r.SetUser("Taro", "t", "host.example", "Taro Yamada");
    r.SetServer("irc.example", "Example server");
    r.SetAway("gone");
    r.SetUser("Taro", "t2", "other.example", "T");
    EXPECT_EQ(r.address, "t2@other.example");
    EXPECT_EQ(r.realName, "T");
    EXPECT_EQ(r.server, "irc.example");
    EXPECT_EQ(r.away, "gone");
}

TEST(WhoisRecord, CopyTextHasTwoLinesAndOneForEachKnownExtra) {
    WhoisRecord r;
    r.SetUser("taro", "t", "h.example", "\x93\xfa\x96\x7b");  // Shift-JIS passes as it is
    // The Server line is written even before a server reply, with its name and info empty.
    EXPECT_EQ(r.CopyText(), "taro (\x93\xfa\x96\x7b) t@h.example\r\nServer:  ()\r\n");
    EXPECT_FALSE(r.canUseServer());
    r.SetServer("irc.example", "Info");
    EXPECT_TRUE(r.canUseServer());
    const std::string two = "taro (\x93\xfa\x96\x7b) t@h.example\r\nServer: irc.example (Info)\r\n";
    EXPECT_EQ(r.CopyText(), two);
    r.SetOperator("is an IRC operator");
    EXPECT_EQ(r.CopyText(), two + "Info: is an IRC operator\r\n");
    r.SetAway("lunch");
    r.SetIdle("59", "seconds idle");
    // The extras follow a fixed order of away, idle, operator, although the operator text was set
    // first here.
    EXPECT_EQ(r.CopyText(), two +
                                "Away: lunch\r\nIdle: 00:00:59 / 59 seconds idle\r\n"
                                "Info: is an IRC operator\r\n");
}

TEST(WhoisRecord, IgnorePresetByAddressOrElseByNick) {
    WhoisRecord r;
    r.nick = "taro";
    EXPECT_EQ(r.IgnorePreset(), "taro!*");
    r.SetUser("taro", "", "", "");  // a reply that named neither
    EXPECT_EQ(r.IgnorePreset(), "taro!*");
    r.SetUser("taro", "~t", "h.example", "");
    EXPECT_EQ(r.IgnorePreset(), "*!~t@h.example");
}

TEST(WhoisRecord, UseNeedsANamedServer) {
    WhoisRecord r;
    // Info text alone is not enough; the name decides.
    r.SetServer("", "no name");
    EXPECT_FALSE(r.canUseServer());
}

}  // namespace
