/*
 * Checks two helpers on plain strings: one cuts the first CTCP part out of a message in place, the
 * other recognises a fixed set of channel names starting with "&".
 */
#include <gtest/gtest.h>

#include <string>

#include "irc/ctcp_text.h"

namespace {

TEST(CtcpText, ExtractTakesTheFirstPartOut) {
    struct Case {
        const char* in;
        bool found;
        const char* text;
        const char* ctcp;
    };
    // The found flag is needed beside the part itself: "\1\1rest" holds an empty part, which the
    // text alone could not tell from no part.
    const Case cases[] = {
        {"", false, "", ""},
        {"plain words", false, "plain words", ""},
        {"\1VERSION\1", true, "", "VERSION"},
        {"\1VERSION\1 and more words", true, " and more words", "VERSION"},
        {"before \1PING 123\1 after", true, "before  after", "PING 123"},
        {"\1ACTION waves", true, "", "ACTION waves"},  // never closed
        {"hi \1ACTION", true, "hi ", "ACTION"},
        {"a\1X\1b\1Y\1c", true, "ab\1Y\1c", "X"},  // later parts stay in the text
        {"\1\1rest", true, "rest", ""},
        {"\1", true, "", ""},
        {"\x82\xa0\1PING 1\1\x82\xa2", true, "\x82\xa0\x82\xa2", "PING 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        std::string text = c.in;
        // Starts with a leftover value, so the cases without a CTCP part prove that the output is
        // cleared.
        std::string ctcp = "stale";
        EXPECT_EQ(ExtractCtcp(text, ctcp), c.found);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(ctcp, c.ctcp);
    }
}

TEST(CtcpText, ServerLocalChannels) {
    struct Case {
        const char* name;
        bool local;
    };
    // Names match whole and in either case, so one letter more or less, or a trailing space, makes
    // them ordinary.
    const Case cases[] = {
        {"&ERRORS", true},   {"&errors", true},  {"&Kills", true},    {"&AUTH", true},
        {"&services", true}, {"&CHANNEL", true}, {"&ERRORS2", false}, {"&ERROR", false},
        {"#ERRORS", false},  {"ERRORS", false},  {"&local ", false},  {"&", false},
        {"", false},         {"&mychan", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsServerLocalChannel(c.name), c.local) << c.name;
}

}  // namespace
