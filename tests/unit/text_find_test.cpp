/*
 * Checks text search on two levels: the hits inside one string, as byte offset and length, and the
 * walk from hit to hit through a CText of several lines. The first level pins down case, overlap
 * and Shift-JIS character boundaries. The second feeds each hit's start back in as the next
 * origin, so its checks depend on their order.
 */
#include "frames/text_find.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frames/text_model.h"

namespace {

using Hits = std::vector<std::pair<size_t, size_t>>;

TEST(TextFind, HitsInALineFallBetweenCharacters) {
    struct Case {
        const char* what;
        std::string text, needle;
        bool matchCase;
        // Byte offset and length, left to right; "aaaa" searched for "aa" gives 0 and 2 but not 1,
        // as the search resumes after a hit.
        Hits hits;
    };
    const Case cases[] = {
        {"either case", "Hello hello HELLO", "hello", false, {{0, 5}, {6, 5}, {12, 5}}},
        {"match case", "Hello hello HELLO", "hello", true, {{6, 5}}},
        {"no overlap", "aaaa", "aa", false, {{0, 2}, {2, 2}}},
        {"Japanese",
         "\x93\xfa\x96\x7b\x8c\xea\x82\xc6\x93\xfa\x96\x7b",
         "\x93\xfa\x96\x7b",
         true,
         {{0, 4}, {8, 4}}},
        // "ア" is 83 41: its trail byte is no "A", and no hit starts inside it.
        {"a trail byte is no letter", "\x83\x41", "a", false, {}},
        {"no start inside a character", "\x83\x41\x41", "\x41\x41", true, {}},
        {"a trail byte matched as written", "x\x83\x41", "\x83\x41", false, {{1, 2}}},
        {"empty needle", "abc", "", false, {}},
        {"longer than the line", "ab", "abc", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindInLine(c.text, c.needle, c.matchCase), c.hits);
    }
}

TEST(TextFind, HitsFollowEachOtherRoundTheTextBothWays) {
    CText text;
    text.AppendLine(0, {}, "one apple");
    text.AppendLine(0, {}, "nothing");
    text.AppendLine(0, {}, "apple, apple");
    // Each line's text begins with its time.
    const size_t base = text.line(0).text().find("one");
    ASSERT_NE(base, std::string::npos);
    const auto at = [base](size_t line, size_t offset) {
        return TextHit{{line, base + offset}, 5};
    };
    // From the newest line back, as the find bar starts.
    auto hit = FindHit(text, "APPLE", false, std::nullopt, true);
    EXPECT_EQ(hit, at(2, 7));
    // The hit at the origin itself is not found again, or the walk would never leave it.
    hit = FindHit(text, "APPLE", false, hit->start, true);
    EXPECT_EQ(hit, at(2, 0));
    hit = FindHit(text, "APPLE", false, hit->start, true);
    EXPECT_EQ(hit, at(0, 4));
    hit = FindHit(text, "APPLE", false, hit->start, true);  // round past the start
    EXPECT_EQ(hit, at(2, 7));
    hit = FindHit(text, "APPLE", false, hit->start, false);  // round past the end
    EXPECT_EQ(hit, at(0, 4));
    EXPECT_EQ(FindHit(text, "apple", false, std::nullopt, false), at(0, 4));
    EXPECT_EQ(FindHit(text, "APPLE", true, std::nullopt, false), std::nullopt);
    EXPECT_EQ(FindHit(text, "", false, std::nullopt, false), std::nullopt);

    CText one;
    one.AppendLine(0, {}, "just one apple");
    const auto only = FindHit(one, "apple", false, std::nullopt, false);
    ASSERT_TRUE(only.has_value());
    // With a single hit, the search comes round to that same hit in either direction instead of
    // finding nothing.
    EXPECT_EQ(FindHit(one, "apple", false, only->start, false), only);
    EXPECT_EQ(FindHit(one, "apple", false, only->start, true), only);
    EXPECT_EQ(FindHit(CText(), "apple", false, std::nullopt, false), std::nullopt);
}

}  // namespace
