/*
 * Checks how one IRC line is split into its parts and how the result is passed on. The table rows
 * go through SplitIrcLine, which fills a message object and returns a numeric code, and both are
 * compared with the row. The last test goes one level up: it feeds whole lines to ParseLine with a
 * recording handler and compares the sequence of callbacks. The cases share no state, since each
 * one fills its own message.
 */
#include <gtest/gtest.h>

#include "core/irc_msg.h"

namespace {

struct ParseCase {
    const char* line;
    // Expected return value: the command read as a decimal number, or 0 when it is not all digits.
    // "0042" gives 42 and "12a" gives 0, while "99999999999999" stops at 0x7FFFFFFF instead of
    // wrapping. A command of "000" also gives 0, so 0 alone does not tell a word from a number.
    int code;
    // Rows fill this by position, so their order must follow the field order of CIrcMsg. In the
    // row ":a!b!c@d QUIT" the first '!' ends the nick "a", userHost keeps "b!c@d", and host is
    // "d", the part after '@'. Without an '@', as in ":n!u", host equals userHost.
    CIrcMsg want;
};

class ParseLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLineTest, SplitsIntoTheSevenFields) {
    const ParseCase& c = GetParam();
    CIrcMsg msg;
    // EXPECT rather than ASSERT lets the field checks below still run when the code is wrong, so
    // one failure shows the whole split.
    EXPECT_EQ(SplitIrcLine(c.line, msg), c.code);
    EXPECT_EQ(msg.prefix, c.want.prefix);
    EXPECT_EQ(msg.nick, c.want.nick);
    EXPECT_EQ(msg.userHost, c.want.userHost);
    EXPECT_EQ(msg.host, c.want.host);
    EXPECT_EQ(msg.command, c.want.command);
    EXPECT_EQ(msg.params, c.want.params);
    EXPECT_EQ(msg.trailing, c.want.trailing);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, ParseLineTest, ::testing::Values(
    //        line                                         code  prefix          nick     userHost   host   command    params        trailing
    ParseCase{"",                                          0, {"",              "",      "",        "",    "",        "",           ""}},
    ParseCase{"     ",                                     0, {"",              "",      "",        "",    "",        "",           ""}},
    ParseCase{":irc.example 001 me :Welcome",              1, {"irc.example",   "irc.example", "",  "",    "001",     "me",         "Welcome"}},
    ParseCase{":n!u@h.jp PRIVMSG #c :hi there :)",         0, {"n!u@h.jp",      "n",     "u@h.jp",  "h.jp","PRIVMSG", "#c",         "hi there :)"}},
    ParseCase{":n!u NICK x",                               0, {"n!u",           "n",     "u",       "u",   "NICK",    "x",          ""}},
    ParseCase{":a!b!c@d QUIT",                             0, {"a!b!c@d",       "a",     "b!c@d",   "d",   "QUIT",    "",           ""}},
    ParseCase{":n! JOIN #x",                               0, {"n!",            "n",     "",        "",    "JOIN",    "#x",         ""}},
    ParseCase{"PING irc.example",                          0, {"",              "",      "",        "",    "PING",    "irc.example",""}},
    ParseCase{"PING :irc.example",                         0, {"",              "",      "",        "",    "PING",    "",           "irc.example"}},
    ParseCase{":s 12a x",                                  0, {"s",             "s",     "",        "",    "12a",     "x",          ""}},
    ParseCase{":s 0042 x",                                42, {"s",             "s",     "",        "",    "0042",    "x",          ""}},
    ParseCase{":s 1234 x",                              1234, {"s",             "s",     "",        "",    "1234",    "x",          ""}},
    ParseCase{":s 000 x",                                  0, {"s",             "s",     "",        "",    "000",     "x",          ""}},
    ParseCase{":s 99999999999999 x",              0x7FFFFFFF, {"s",             "s",     "",        "",    "99999999999999", "x",   ""}},
    ParseCase{":s 332 me #c ::topic :with colons",       332, {"s",             "s",     "",        "",    "332",     "me #c",      ":topic :with colons"}},
    ParseCase{"CMD :a :b c",                               0, {"",              "",      "",        "",    "CMD",     "",           "a :b c"}},
    ParseCase{"CMD a  :b",                                 0, {"",              "",      "",        "",    "CMD",     "a ",         "b"}},
    ParseCase{"  :p   CMD   a b",                          0, {"p",             "p",     "",        "",    "CMD",     "a b",        ""}},
    ParseCase{":onlyprefix",                               0, {"onlyprefix",    "onlyprefix", "",   "",    "",        "",           ""}},
    ParseCase{":n!u@h PRIVMSG #c :\x93\xfa\x96\x7b",       0, {"n!u@h",         "n",     "u@h",     "h",   "PRIVMSG", "#c",         "\x93\xfa\x96\x7b"}}
));
// clang-format on

struct Recorder : IrcMsgHandler {
    std::vector<std::pair<int, std::string>> calls;
    void OnNumeric(int code, const CIrcMsg& m) override { calls.emplace_back(code, m.command); }
    // The 0 is supplied here, because this callback receives no code.
    void DispatchServerMessage(const CIrcMsg& m) override { calls.emplace_back(0, m.command); }
};

TEST(ParseLine, CallsExactlyOneConsumer) {
    Recorder r;
    ParseLine(":s 376 me :End", r);
    ParseLine(":s 000 me :x", r);
    ParseLine("", r);
    ParseLine("PRIVMSG #a :b", r);
    // Entries stand in call order, one per line fed in, so a skipped or doubled callback fails the
    // comparison. The empty line still produces a call, with an empty command.
    const std::vector<std::pair<int, std::string>> want{
        {376, "376"}, {0, "000"}, {0, ""}, {0, "PRIVMSG"}};
    EXPECT_EQ(r.calls, want);
}

}  // namespace
