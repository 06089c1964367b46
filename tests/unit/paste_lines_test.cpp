/*
 * Checks how SplitPasteLines cuts pasted text: text without a CR or LF gives an empty list, not
 * one line, and a break at the very end adds no empty line after it.
 */
#include <gtest/gtest.h>

#include "frames/paste_lines.h"

namespace {

using Lines = std::vector<std::string>;

TEST(PasteLines, SplitsAtEveryKindOfLineBreak) {
    struct Case {
        std::string text;
        Lines expected;
    } cases[] = {
        {"no break", {}},
        {"", {}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\r\n\r\nthree\r\n", {"one", "", "three"}},
        {"one\ntwo", {"one", "two"}},  // the last line without a break counts
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
        {"\n", {""}},
        {"x\r", {"x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitPasteLines(c.text), c.expected) << c.text;
}

}  // namespace
