/*
 * Checks that a channel list line, made from a channel, a user count and a topic, splits and
 * parses back into the same fields. The count is kept both as text and as a number, which is 0
 * when the text is not numeric. Short lines and topics with line breaks are tried as well.
 */
#include "settings/listchan.h"

#include <gtest/gtest.h>

#include "settings/data_file.h"

namespace {

TEST(ListChan, LinesReadBackAsWritten) {
    struct Case {
        std::string_view channel, users, topic;
        int userCount;
    };
    // Long enough to show that neither writing nor parsing cuts a topic at some fixed buffer size.
    const std::string longTopic(100000, 'x');
    const Case cases[] = {
        {"#tokyo", "12", "welcome to tokyo", 12},
        {"#\x93\x8c\x8b\x9e", "3", "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd", 3},
        {"#empty", "0", "", 0},
        {"#spaced", "5", "  leading and trailing  ", 5},
        {"#nocount", "", "topic", 0},
        {"#odd", "many", "t", 0},
        {"#long", "1", longTopic, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        const std::string line = ListChanLine(c.channel, c.users, c.topic);
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        const auto lines = SplitLines(line);
        ASSERT_EQ(lines.size(), 1u);
        const ListChanEntry entry = ParseListChanLine(lines[0]);
        EXPECT_EQ(entry.channel, c.channel);
        EXPECT_EQ(entry.users, c.users);
        EXPECT_EQ(entry.userCount, c.userCount);
        EXPECT_EQ(entry.topic, c.topic);
    }
}

TEST(ListChan, ATopicCannotAddALine) {
    // The line feed inside the topic must not survive as a line end, or the rest would read back
    // as a channel of its own.
    EXPECT_EQ(SplitLines(ListChanLine("#a", "1", "x\n#fake 999 y")).size(), 1u);
}

TEST(ListChan, ShortLinesGiveEmptyFields) {
    const ListChanEntry none = ParseListChanLine("");
    EXPECT_EQ(none.channel, "");
    EXPECT_EQ(none.users, "");
    EXPECT_EQ(none.topic, "");
    const ListChanEntry channelOnly = ParseListChanLine("#a");
    EXPECT_EQ(channelOnly.channel, "#a");
    EXPECT_EQ(channelOnly.users, "");
    const ListChanEntry noTopic = ParseListChanLine("#a 4");
    EXPECT_EQ(noTopic.userCount, 4);
    EXPECT_EQ(noTopic.topic, "");
}

}  // namespace
