/*
 * Checks how lines of a data file are split, written and read back, and when the file may be
 * overwritten. Splitting and appending mirror each other, so a written line comes back as one
 * line. A file object remembers how its read went, and that decides whether a later write is
 * allowed.
 */
#include "settings/data_file.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "fake_stores.h"

namespace {

TEST(DataFile, SplitsLinesAtLfDroppingOneCr) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string_view bytes;
        Lines lines;
    };
    // The last case gives its lengths explicitly, because a view made from a bare literal would
    // end at the zero byte.
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\n\nb", {"a", "", "", "b"}},  // no line end at the end of a cut file
        {"a\r", {"a"}},                        // cut between CR and LF
        {"a\r\r\n", {"a\r"}},                  // only the CR of the line end goes
        {"a\rb\r\n", {"a\rb"}},                // a CR alone ends nothing
        {std::string_view("\0\xff\r\n", 4), {std::string_view("\0\xff", 2)}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.bytes), c.lines) << c.bytes;
}

TEST(DataFile, WrittenLinesCannotSplit) {
    std::string out;
    // The inner LF becomes a space, since it would otherwise start a second line when read back.
    AppendLine(out, "topic :a\nop+ *!*@*");
    AppendLine(out, "x\r");
    EXPECT_EQ(out, "topic :a op+ *!*@*\r\nx\r\r\n");
    EXPECT_EQ(SplitLines(out), (std::vector<std::string_view>{"topic :a op+ *!*@*", "x\r"}));
}

TEST(DataFile, LeadingDecimal) {
    struct Case {
        std::string_view text;
        int value;
    };
    // Reading stops at the first non-digit, a sign counts as one, and too large a number is held
    // at INT_MAX.
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"0", 0},
        {"6667", 6667},
        {"6667x", 6667},
        {"-5", 0},
        {"+5", 0},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(LeadingDecimal(c.text), c.value) << c.text;
}

TEST(DataFile, PartialReadKeepsWholeLinesOnlyAndHoldsBackTheWrite) {
    MemoryFiles files;
    std::vector<std::string> errors;
    files.files["f.txt"] = "one\r\ntwo\r\nthree\r\n";
    files.unreadable.insert("f.txt");
    // Five bytes for "one\r\n" and three for "two". The second line lacks its end, so Read drops
    // it as possibly cut short.
    files.readablePrefix["f.txt"] = 8;  // "one\r\ntwo"
    DataFile file(files, "f.txt", [&errors](const std::string& e) { errors.push_back(e); });
    EXPECT_FALSE(file.MayWrite(false));  // never read: nothing is known of it yet
    EXPECT_EQ(file.Read(), "one\r\n");
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot read file: f.txt (Input/output error)"});
    EXPECT_FALSE(file.MayWrite(false));
    EXPECT_TRUE(file.MayWrite(true));

    // A missing file is not a failed read: it gives empty text and may be written.
    DataFile missing(files, "none.txt", nullptr);
    EXPECT_EQ(missing.Read(), "");
    EXPECT_TRUE(missing.MayWrite(false));
}

}  // namespace
