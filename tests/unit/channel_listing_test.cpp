#include "client/channel_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/listchan.h"

namespace {

using Column = ChannelListing::Column;

std::vector<std::string> Channels(const ChannelListing& list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.shownCount(); ++i) out.emplace_back(list.Shown(i).channel);
    return out;
}

// "\x93\xfa\x96\x7b" is 日本 in Shift-JIS: the second byte of 本 is "{".
// "\x83\x41" is ア, whose second byte is "A" and must not count as a letter.
const std::string kFile =
    "#tokyo 12 welcome to tokyo\r\n"
    "#Beta 3 \x93\xfa\x96\x7b only\r\n"
    "\r\n"
    "*hidden 9 never shown\r\n"
    "#alpha 100 two  spaces   inside \r\n"
    "#nocount  topic after an empty count\r\n"
    "#\x83\x41 7 katakana\n"
    "#short 5";

TEST(ChannelListing, ReadsTheFieldsAsStoredSortedByChannel) {
    ChannelListing list(kFile);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(Channels(list), (std::vector<std::string>{"#alpha", "#Beta", "#nocount", "#short",
                                                        "#tokyo", "#\x83\x41"}));
    const ChannelListing::Row& alpha = list.Shown(0);
    EXPECT_EQ(alpha.users, "100");
    EXPECT_EQ(alpha.userCount, 100);
    EXPECT_EQ(alpha.title, "two  spaces   inside ");
    const ChannelListing::Row& nocount = list.Shown(2);
    EXPECT_EQ(nocount.users, "");
    EXPECT_EQ(nocount.title, "topic after an empty count");
    EXPECT_EQ(list.Shown(3).title, "");
    EXPECT_EQ(list.Shown(3).userCount, 5);
}

TEST(ChannelListing, SortsByEachColumnBothWays) {
    ChannelListing list(kFile);
    struct Case {
        Column column;
        bool ascending;
        std::vector<std::string> channels;
    };
    const Case cases[] = {
        // The count by its value (100 after 12), ties by channel.
        {Column::kUsers, true, {"#nocount", "#Beta", "#short", "#\x83\x41", "#tokyo", "#alpha"}},
        {Column::kUsers, false, {"#alpha", "#tokyo", "#\x83\x41", "#short", "#Beta", "#nocount"}},
        // An empty title first, then case does not count.
        {Column::kTitle, true, {"#short", "#\x83\x41", "#nocount", "#alpha", "#tokyo", "#Beta"}},
        {Column::kChannel, false, {"#\x83\x41", "#tokyo", "#short", "#nocount", "#Beta", "#alpha"}},
        {Column::kChannel, true, {"#alpha", "#Beta", "#nocount", "#short", "#tokyo", "#\x83\x41"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.column) * 2 + c.ascending);
        EXPECT_TRUE(list.Sort(c.column, c.ascending));
        EXPECT_EQ(Channels(list), c.channels);
    }
    EXPECT_FALSE(list.Sort(Column::kChannel, true));
}

TEST(ChannelListing, FilterNarrowsByChannelOrTitleIgnoringCase) {
    ChannelListing list(kFile);
    struct Case {
        std::string filter;
        std::vector<std::string> channels;
    };
    const Case cases[] = {
        {"TOKYO", {"#tokyo"}},
        {"to", {"#nocount", "#tokyo"}},            // "topic", "tokyo"
        {"top", {"#nocount"}},                     // typing on narrows
        {"", {"#alpha", "#Beta", "#nocount", "#short", "#tokyo", "#\x83\x41"}},
        {"b", {"#Beta"}},
        {"\x93\xfa\x96\x7b", {"#Beta"}},           // 日本
        {"{", {}},                                 // only inside 本
        {"a", {"#alpha", "#Beta", "#nocount", "#\x83\x41"}},  // katakana: the "a" of the title
        {"#\x83\x61", {}},                         // ア's trail byte is not folded
        {"  spaces   ", {"#alpha"}},
        {"none such", {}},
        {"tokyo 12", {}},                          // never across the fields
        {"12 welcome", {}},
        {"\r\n#", {}},                             // nor across the lines
        {"S", {"#alpha", "#short"}},               // widening again after a miss
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        list.SetFilter(c.filter);
        EXPECT_EQ(Channels(list), c.channels);
    }
    // The order holds under the filter and the filter under a new order.
    list.Sort(Column::kUsers, false);
    EXPECT_EQ(Channels(list), (std::vector<std::string>{"#alpha", "#short"}));
    EXPECT_FALSE(list.SetFilter("S"));
}

TEST(ChannelListing, SavedTextIsTheShownRowsAsStoredLines) {
    ChannelListing list(kFile);
    list.Sort(Column::kUsers, false);
    list.SetFilter("o");
    const std::string saved = list.SavedText();
    EXPECT_EQ(saved, "#alpha 100 two  spaces   inside \r\n"
                     "#tokyo 12 welcome to tokyo\r\n"
                     "#short 5 \r\n"
                     "#Beta 3 \x93\xfa\x96\x7b only\r\n"
                     "#nocount  topic after an empty count\r\n");
    // Read back, the same rows come out.
    list.SetFilter("");
    ChannelListing again(saved);
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again.Shown(0).channel, "#alpha");
    EXPECT_EQ(again.Shown(0).title, "two  spaces   inside ");
    EXPECT_EQ(again.Shown(2).users, "");
    EXPECT_EQ(again.Shown(2).title, "topic after an empty count");
}

TEST(ChannelListing, LinesWrittenByTheListingReadBack) {
    std::string file = ListChanLine("#a", "5", "[+nt]  topic") + ListChanLine("#b", "", "") +
                       ListChanLine("#c", "x", "\x82\xa0");
    file.resize(file.size() - 1);  // cut short inside the last line end
    ChannelListing list(file);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.Shown(0).title, "[+nt]  topic");
    EXPECT_EQ(list.Shown(1).users, "");
    EXPECT_EQ(list.Shown(2).userCount, 0);
    EXPECT_EQ(list.Shown(2).title, "\x82\xa0");
    EXPECT_EQ(ChannelListing("").size(), 0u);
}

}  // namespace
