// Window placement: the saved texts, the defaults and the clamping.
#include <gtest/gtest.h>

#include "frames/window_placement.h"

namespace {

TEST(WindowPlacementTest, ParsesWhatItWritesAndRefusesOtherTexts) {
    const PlacementRect rect{10, 20, 300, 200};
    // A rect holds left, top, width and height, but the text holds edges: 10 + 300 gives right 310
    // and 20 + 200 gives bottom 220.
    EXPECT_EQ(FormatPlacement(rect), "10,20,310,220");
    EXPECT_EQ(ParsePlacement4(FormatPlacement(rect)), (std::array<int, 4>{10, 20, 310, 220}));
    EXPECT_EQ(ParsePlacement8(FormatPlacement(rect, {1, 2, 3, 4})),
              (std::array<int, 8>{10, 20, 310, 220, 1, 2, 3, 4}));
    // Signs, a space before a number and text after the fourth number are accepted; too few
    // numbers, other separators or an empty field are not.
    EXPECT_EQ(ParsePlacement4("-5, 6,+7,8 trailing"), (std::array<int, 4>{-5, 6, 7, 8}));
    for (const char* bad : {"", "1,2,3", "a,b,c,d", "1;2;3;4", "1,2,,4"})
        EXPECT_FALSE(ParsePlacement4(bad)) << bad;
    // The reverse is fine: the four-number parser reads the first half of an eight-number text.
    EXPECT_FALSE(ParsePlacement8("1,2,3,4"));
}

TEST(WindowPlacementTest, SavedValueGivesSizeAndOnlyTheMainWindowItsPosition) {
    const PlacementRect current{5, 5, 640, 480};
    // Nothing kept: 60% of the work area, centred in it.
    EXPECT_EQ(PlacementFromSaved(std::nullopt, true, {0, 0, 1600, 1000}, current),
              (PlacementRect{320, 200, 960, 600}));
    EXPECT_EQ(PlacementFromSaved(std::nullopt, false, {100, 30, 1024, 738}, current),
              (PlacementRect{305, 178, 614, 442}));
    EXPECT_EQ(PlacementFromSaved("not numbers", true, {0, 0, 1600, 1000}, current), current);
    EXPECT_EQ(PlacementFromSaved("10,20,110,70", true, {100, 30, 1600, 1000}, current),
              (PlacementRect{110, 50, 100, 50}));
    EXPECT_EQ(PlacementFromSaved("10,20,110,70", false, {100, 30, 1600, 1000}, current),
              (PlacementRect{5, 5, 100, 50}));
}

TEST(WindowPlacementTest, ClampsOntoTheDesktop) {
    struct Case {
        PlacementRect in, out;
    };
    // A rect past the far edges lands at desktop minus size: 1024 - 400 = 624 and 768 - 250 = 518.
    const Case cases[] = {
        {{0, 0, 400, 250}, {0, 0, 400, 250}},
        {{900, 700, 400, 250}, {624, 518, 400, 250}},  // moved in from the far edges
        {{-30, -40, 400, 250}, {0, 0, 400, 250}},
        {{0, 0, 5, 5000}, {0, 0, 1024, 768}},  // too narrow, too tall
    };
    for (const Case& c : cases) EXPECT_EQ(ClampToDesktop(c.in, 1024, 768), c.out);
}

TEST(WindowPlacementTest, IsonWindowDefaultsToTheCornerAndIsPulledBackOnlyWhenOffTheDesktop) {
    struct Case {
        std::optional<std::string> saved;
        PlacementRect out;
    };
    const Case cases[] = {
        {std::nullopt, {884, 628, 140, 140}},
        {"10,20,160,220", {10, 20, 150, 200}},
        {"2000,20,2150,220", {874, 20, 150, 200}},     // entirely right of the desktop
        {"10,768,160,968", {10, 568, 150, 200}},       // top at the bottom edge
        {"1000,700,1150,900", {1000, 700, 150, 200}},  // still shows in part: left alone
        {"junk", {884, 628, 140, 140}},
        {"10,20,15,220", {884, 628, 140, 140}},  // too narrow
        {"0,0,5000,100", {884, 628, 140, 140}},  // wider than the desktop
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsonPlacement(c.saved, 1024, 768), c.out) << c.saved.value_or("(none)");
}

}  // namespace
