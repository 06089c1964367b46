/*
 * Checks how a raw IRC line is split into a message record, how message tags and server times are
 * read, and how the parsed line reaches a handler. Tables of lines feed the parameterized tests,
 * which split a line and compare the record field by field. SplitIrcLine fills a record that the
 * caller may reuse, so several tests parse into a used one to show that old tags do not survive.
 * ParseLine goes one step further and hands the record to one of two handler methods.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/irc_msg.h"

namespace {

// The tables fill these by position, so the order here must match the columns below.
struct Fields {
    std::string prefix, nick, userHost, host, command, params, trailing;
};

// A line with the code SplitIrcLine returns and the fields it leaves behind. The code is 0 for a
// command that is not a number.
struct ParseCase {
    const char* line;
    int code;
    Fields want;
};

class ParseLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLineTest, SplitsIntoTheSevenFields) {
    const ParseCase& c = GetParam();
    CIrcMsg msg;
    // The code needs a command made of digits alone: "12a" gives 0 and "0042" gives 42. A number
    // too large for an int stops at 0x7FFFFFFF and does not wrap.
    EXPECT_EQ(SplitIrcLine(c.line, msg), c.code);
    EXPECT_EQ(msg.prefix, c.want.prefix);
    // The nick ends at the first "!", so "a!b!c@d" gives "a" and leaves "b!c@d" for userHost.
    // Without a "!" the whole prefix serves as the nick, as with a server name.
    EXPECT_EQ(msg.nick, c.want.nick);
    EXPECT_EQ(msg.userHost, c.want.userHost);
    // The part after the "@", or all of userHost when there is none: "n!u" gives "u".
    EXPECT_EQ(msg.host, c.want.host);
    // Kept as text exactly as received, so leading zeros survive even though the code drops them.
    EXPECT_EQ(msg.command, c.want.command);
    // Ends before the first " :" and loses just that one blank, so "CMD a  :b" leaves "a " with a
    // blank at its end.
    EXPECT_EQ(msg.params, c.want.params);
    // Starts after the first such colon. Later colons belong to the text, so "::topic" gives
    // ":topic".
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
    void DispatchServerMessage(const CIrcMsg& m) override { calls.emplace_back(0, m.command); }
};

// Tags are listed in the order they stand in the line, repeated keys included, with an empty value
// for a tag that has none.
struct TagCase {
    const char* line;
    std::vector<std::pair<std::string, std::string>> tags;
    const char* command;
    const char* params;
    const char* trailing;
};

class TagsTest : public ::testing::TestWithParam<TagCase> {};

// The tag part runs from "@" to the first blank. In "@k=;e;=v;;f=" the piece without a key and the
// empty piece are dropped, leaving k, e and f with empty values. Escapes are undone: "\s" becomes
// a blank and "\:" a semicolon, an unknown one such as "\b" keeps its letter, and a lone backslash
// at the end disappears.
TEST_P(TagsTest, TagsAreTakenOffAndTheRestParsedAsAlways) {
    const TagCase& c = GetParam();
    // A record that held another line's tags, as the connection reuses it.
    CIrcMsg msg;
    // Leaves three tags in the record. If the next split did not clear them, they would appear in
    // front of the expected ones.
    SplitIrcLine("@old=1;older=2;oldest :s NOTICE x :y", msg);
    SplitIrcLine(c.line, msg);
    std::vector<std::pair<std::string, std::string>> got;
    // Walks the stored tags directly, because Find would hide the earlier of two equal keys.
    for (const MsgTag& tag : msg.tags) got.emplace_back(tag.key, tag.value);
    EXPECT_EQ(got, c.tags);
    EXPECT_EQ(msg.command, c.command);
    EXPECT_EQ(msg.params, c.params);
    EXPECT_EQ(msg.trailing, c.trailing);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, TagsTest, ::testing::Values(
    TagCase{":n!u@h PRIVMSG #c :hi",                         {},                                   "PRIVMSG", "#c", "hi"},
    TagCase{"@time=2024-05-01T12:00:00.000Z :n!u@h PRIVMSG #c :hi",
                                                             {{"time", "2024-05-01T12:00:00.000Z"}}, "PRIVMSG", "#c", "hi"},
    TagCase{"@a=1;+b=two;vendor.example/c :s CMD x",         {{"a", "1"}, {"+b", "two"}, {"vendor.example/c", ""}}, "CMD", "x", ""},
    TagCase{"@k=semi\\:space\\sback\\\\cr\\rlf\\n CMD",      {{"k", "semi;space back\\cr\rlf\n"}}, "CMD", "", ""},
    TagCase{"@k=\\b\\x\\ CMD",                               {{"k", "bx"}},                        "CMD", "", ""},
    TagCase{"@k=;e;=v;;f= CMD",                              {{"k", ""}, {"e", ""}, {"f", ""}},    "CMD", "", ""},
    TagCase{"@a=1;a=2 CMD",                                  {{"a", "1"}, {"a", "2"}},             "CMD", "", ""},
    TagCase{"@a=b",                                          {{"a", "b"}},                         "",    "", ""},
    TagCase{"@",                                             {},                                   "",    "", ""},
    TagCase{"@a=b   :s   CMD  p :t",                         {{"a", "b"}},                         "CMD", "p",  "t"},
    TagCase{"@t=\x93\xfa :s PRIVMSG #c :\x96\x7b",       {{"t", "\x93\xfa"}},                "PRIVMSG", "#c", "\x96\x7b"}
));
// clang-format on

TEST(Tags, FindGivesTheLastOfARepeatedKey) {
    CIrcMsg msg;
    SplitIrcLine("@a=1;b;a=2 CMD", msg);
    // Both values of "a" are stored; the lookup prefers the later one.
    EXPECT_EQ(msg.tags.Find("a"), "2");
    // A tag without a value is found and is empty, which differs from the absent "c" below, where
    // the result holds nothing.
    EXPECT_EQ(msg.tags.Find("b"), "");
    EXPECT_FALSE(msg.tags.Find("c"));
    // A line without tags empties the reused record as well.
    SplitIrcLine("CMD", msg);
    EXPECT_TRUE(msg.tags.empty());
    EXPECT_FALSE(msg.tags.Find("a"));
}

// The result counts whole seconds, so the .620 is dropped. The third value is the last second of a
// leap day: one more gives 1709251200, the start of 1 March 2024 in UTC.
TEST(ServerTime, ReadsUtcWithOrWithoutFraction) {
    EXPECT_EQ(ParseServerTime("1970-01-01T00:00:00.000Z"), std::time_t(0));
    EXPECT_EQ(ParseServerTime("2011-10-19T16:40:51.620Z"), std::time_t(1319042451));
    EXPECT_EQ(ParseServerTime("2024-02-29T23:59:59Z"), std::time_t(1709251199));
    // Each entry breaks one rule: the closing Z, the T between date and time, the ranges of month,
    // day and hour, digits after the point, nothing after the Z. 29 February fails in 2023, a year
    // without a leap day, and times before 1970 are refused.
    for (const char* bad : {"", "2011-10-19T16:40:51.620", "2011-10-19 16:40:51.620Z",
                            "2011-13-19T16:40:51Z", "2023-02-29T00:00:00Z", "2011-10-19T24:00:00Z",
                            "2011-10-19T16:40:51.Z", "2011-10-19T16:40:51.620Zx",
                            "1969-12-31T23:59:59Z", "+011-10-19T16:40:51Z", "1319042451"})
        EXPECT_FALSE(ParseServerTime(bad)) << bad;
}

// Even an empty line reaches the handler, with an empty command, so the handler has to cope with
// one.
TEST(ParseLine, CallsExactlyOneConsumer) {
    Recorder r;
    // A non-zero code goes to OnNumeric together with the record.
    ParseLine(":s 376 me :End", r);
    ParseLine(":s 000 me :x", r);
    ParseLine("", r);
    ParseLine("PRIVMSG #a :b", r);
    const std::vector<std::pair<int, std::string>> want{
        {376, "376"}, {0, "000"}, {0, ""}, {0, "PRIVMSG"}};
    EXPECT_EQ(r.calls, want);
}

}  // namespace
