#include "frames/nick_completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Nicks = std::vector<std::string>;

TEST(NickCompletion, AWordBeginsANickByItsBytesAsciiInEitherCase) {
    struct Case {
        const char* nick;
        const char* word;
        bool begins;
    };
    const Case cases[] = {
        {"Alice", "al", true},
        {"Alice", "ALICE", true},
        {"Alice", "Alicea", false},
        {"alice", "b", false},
        {"\x93\xfa\x96\x7b", "\x93\xfa", true},   // 日本 begins with 日
        {"\x93\xfa\x96\x7b", "\x93\xda", false},  // another trail byte
        {"\x83\x41ko", "\x83\x61", false},        // a trail byte is no ASCII letter
        {"[away]", "[aW", true},
        {"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nick) + " / " + c.word);
        EXPECT_EQ(BeginsNick(c.nick, c.word), c.begins);
    }
}

TEST(NickCompletion, CompletesCyclesBothWaysAndKnowsTheLineStart) {
    NickCompleter completer;
    const Nicks nicks{"bea", "Bob", "carol", "bea", "bobby"};  // the most recent speakers first
    EXPECT_EQ(completer.Complete("b", true, nicks), "bea: ");
    EXPECT_EQ(completer.Cycle(false), "Bob: ");
    EXPECT_EQ(completer.inserted(), "Bob: ");
    EXPECT_EQ(completer.Cycle(false), "bobby: ");
    EXPECT_EQ(completer.Cycle(false), "bea: ");  // round again; "bea" once
    EXPECT_EQ(completer.Cycle(true), "bobby: ");

    EXPECT_EQ(completer.Complete("CA", false, nicks), "carol ");
    EXPECT_EQ(completer.Cycle(false), "carol ");

    // Nothing to complete: the Tab is the window's, and no cycle goes on.
    EXPECT_EQ(completer.Complete("z", true, nicks), std::nullopt);
    EXPECT_FALSE(completer.active());
    EXPECT_EQ(completer.Cycle(false), std::nullopt);
    EXPECT_EQ(completer.Complete("", true, nicks), std::nullopt);
    EXPECT_EQ(completer.Complete("b", true, {}), std::nullopt);
}

}  // namespace
