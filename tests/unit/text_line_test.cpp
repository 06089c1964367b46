#include "frames/text_line.h"

#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frames/text_model.h"
#include "settings/app_settings.h"

namespace {

// Shift-JIS: 日 本 語 表 (trail 0x5C, a backslash) ド (trail 0x68, "h") 。
#define SJ_NI "\x93\xFA"
#define SJ_HON "\x96\x7B"
#define SJ_GO "\x8C\xEA"
#define SJ_HYOU "\x95\x5C"
#define SJ_DO "\x83\x68"
#define SJ_MARU "\x81\x42"

TextLine Message(std::string_view message) {
    return BuildTextLine(0, std::nullopt, "", message, nullptr);
}

// One character per byte of the line from `from`: 'x' where bit is set.
std::string Marks(const TextLine& line, uint8_t bit, size_t from = 0) {
    std::string marks;
    for (size_t i = from; i < line.text().size(); ++i)
        marks.push_back((line.AttributeAt(i) & bit) ? 'x' : '.');
    return marks;
}

// Every byte's attribute and run end as the runs say, nothing past the end.
void ExpectRunsAgree(const TextLine& line) {
    for (const TextRun& run : TextRuns(line)) {
        for (size_t i = run.start; i < run.start + run.length; ++i) {
            ASSERT_EQ(line.AttributeAt(i), run.attributes) << i;
            ASSERT_EQ(line.RunEndAt(i), run.start + run.length) << i;
        }
    }
    EXPECT_EQ(line.AttributeAt(line.text().size()), 0);
    EXPECT_EQ(line.RunEndAt(line.text().size()), line.text().size());
}

TEST(TextLine, ControlCharactersBecomeAttributeRuns) {
    using R = TextRun;
    constexpr uint8_t B = TextAttr::kBold, U = TextAttr::kUnderline, V = TextAttr::kReverse;
    struct Case {
        std::string_view message;
        std::string_view text;
        std::vector<TextRun> runs;
    };
    const Case cases[] = {
        {"abc\x02"
         "def\x02"
         "ghi",
         "abcdefghi",
         {R{0, 3, 0}, R{3, 3, B}, R{6, 3, 0}}},
        // Each control toggles its own bit; they nest and overlap freely.
        {"\x02"
         "a\x1F"
         "b\x16"
         "c\x02"
         "d\x1F\x16"
         "e",
         "abcde",
         {R{0, 1, B}, R{1, 1, B | U}, R{2, 1, B | U | V}, R{3, 1, U | V}, R{4, 1, 0}}},
        {"\x16\x16x", "x", {R{0, 1, 0}}},
        // Switched on at the very end: nothing carries it, no attributes.
        {"abc\x02", "abc", {R{0, 3, 0}}},
        {"\x02\x1F\x16", "", {}},
        // Colour codes are not ours to interpret; they stay in the text.
        {"\x03"
         "4red\x0F",
         "\x03"
         "4red\x0F",
         {R{0, 6, 0}}},
        {"\x02" SJ_NI SJ_HON "\x02" SJ_GO, SJ_NI SJ_HON SJ_GO, {R{0, 4, B}, R{4, 2, 0}}},
        // A stray lead byte before a control joins the byte after it into one
        // character; that character is not split between two runs.
        {"\x83\x02"
         "Ab",
         "\x83"
         "Ab",
         {R{0, 2, 0}, R{2, 1, B}}},
        // A lead byte at the very end stays as it is.
        {"a\x02\x83", "a\x83", {R{0, 1, 0}, R{1, 1, B}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.message)));
        const TextLine line = Message(c.message);
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(TextRuns(line), c.runs);
        const bool anyAttribute = c.runs.size() > 1 || (c.runs.size() == 1 && c.runs[0].attributes);
        EXPECT_EQ(line.HasAttributes(), anyAttribute);
        ExpectRunsAgree(line);
    }
}

TEST(TextLine, TimeStampAndPrefixAreMarkedButNeverScanned) {
    const TextLine line = BuildTextLine(2,
                                        "1\x02"
                                        "2",
                                        "<\x1F> ", "\x02m", nullptr);
    EXPECT_EQ(line.text(),
              "1\x02"
              "2 <\x1F> m");
    EXPECT_EQ(line.kind, 2);
    const std::vector<TextRun> runs = {
        {0, 3, TextAttr::kTime}, {3, 1, 0}, {4, 4, TextAttr::kNick}, {8, 1, TextAttr::kBold}};
    EXPECT_EQ(TextRuns(line), runs);

    // A prefix that ends in a lead byte takes the message's first byte with it.
    const TextLine joined = BuildTextLine(0, std::nullopt, "\x83", "Ab", nullptr);
    EXPECT_EQ(Marks(joined, TextAttr::kNick), "xx.");
    // Unless that byte is the second of a character the prefix holds.
    EXPECT_EQ(Marks(BuildTextLine(0, std::nullopt, "\x83\x83", "Ab", nullptr), TextAttr::kNick),
              "xx..");
    // The space after the time stamp keeps it apart from the prefix.
    const TextLine stamped = BuildTextLine(0, SJ_NI "\x83", "<\x83", "Ab", nullptr);
    EXPECT_EQ(Marks(stamped, TextAttr::kTime), "xxx.....");
    EXPECT_EQ(Marks(stamped, TextAttr::kNick), "....xxx.");
}

// The settings the views under test read.
AppSettings& TestSettings() {
    static AppSettings settings;
    return settings;
}
const AppSettings& ReadTestSettings() {
    return TestSettings();
}

std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 22;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    t.tm_wday = 2;
    return t;
}

TEST(CText, TimeStampFollowsTheSettingsOfEachAppend) {
    TestSettings() = AppSettings();
    CText view({&ReadTestSettings, &FixedTime, nullptr, nullptr, {}, {}});
    struct Case {
        int time;
        std::string_view format;
        std::string_view text;
        size_t stampSize;
    };
    const Case cases[] = {
        {1, "%H:%M", "09:05 <n> hi", 5},
        {1, "%Y-%m-%d %H:%M:%S", "2026-12-22 09:05:07 <n> hi", 19},
        // The user's text: only the conversions FormatTime takes are expanded.
        {1, "%s%n%d%", "%s\n22% <n> hi", 6},
        {1, SJ_NI "%#d", SJ_NI "22 <n> hi", 4},
        {1, "", " <n> hi", 0},
        {0, "%H:%M", "<n> hi", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " " << c.format);
        TestSettings().Messages.Time = c.time;
        TestSettings().Messages.TimeFormat = std::string(c.format);
        const TextLine& line = view.AppendLine(0, "<n> ", "hi");
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(
            Marks(line, TextAttr::kTime),
            std::string(c.stampSize, 'x') + std::string(line.text().size() - c.stampSize, '.'));
    }
    EXPECT_EQ(view.size(), std::size(cases));

    // Out of the box: Time on, "%H:%M".
    TestSettings() = AppSettings();
    EXPECT_EQ(view.AppendLine(1, "", "x").text(), "09:05 x");
}

TEST(TextLine, WebAddressesAreUnderlined) {
    struct Case {
        std::string_view message;
        std::string_view marks;
    };
    const Case cases[] = {
        {"see http://example.jp/a?b=1 now", "....xxxxxxxxxxxxxxxxxxxxxxx...."},
        {"ftp://x", "xxxxxxx"},
        {"go https://x.jp", "...xxxxxxxxxxxx"},
        {"a http://a b ftp://b", "..xxxxxxxx...xxxxxxx"},
        {"\thttp://x", ".xxxxxxxx"},
        {"http://x.jp" SJ_NI SJ_HON, "xxxxxxxxxxx...."},
        {"http://x.jp" SJ_MARU, "xxxxxxxxxxx.."},
        {"http://x.jp" SJ_HYOU, "xxxxxxxxxxx.."},  // the trail byte 0x5C is no "\"
        {"http://x.jp\xB1", "xxxxxxxxxxx."},       // half-width katakana
        {"http://x.jp, then", "xxxxxxxxxxxx....."},
        {"\x02http://x\x02 b", "xxxxxxxx.."},
        // Not addresses.
        {"a:b", "..."},
        {"http:x", "......"},
        {"http:/x", "......."},
        {"http://", "......."},
        {"http:///x", "........."},
        {"http:://x", "........."},
        {"://x", "...."},
        {"h2p://x", "......."},
        {"(http://x)", ".........."},
        // The "h" here is the trail byte of a double-byte character.
        {SJ_DO "://x", "......"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.message)));
        EXPECT_EQ(Marks(Message(c.message), TextAttr::kUnderline), c.marks);
    }
    // Only the message part is searched.
    const TextLine line = BuildTextLine(0, "http://t", "http://p ", "x", nullptr);
    EXPECT_EQ(Marks(line, TextAttr::kUnderline), std::string(line.text().size(), '.'));
}

// Earliest match, longest of those, by plain byte search: it does not know
// about double-byte characters, so it can hit a trail byte.
std::optional<TextMark> FindListed(std::string_view text, size_t from) {
    static const std::string_view keywords[] = {"foo", "foobar", SJ_NI SJ_HON, "\\"};
    std::optional<TextMark> best;
    for (std::string_view k : keywords) {
        const size_t at = text.find(k, from);
        if (at == std::string_view::npos) continue;
        if (!best || at < best->start || (at == best->start && k.size() > best->length))
            best = TextMark{at, k.size()};
    }
    return best;
}

TEST(TextLine, KeywordsAreMarkedInWhatSomeoneSays) {
    struct Case {
        std::string_view prefix;
        std::string_view message;
        std::string_view marks;  // of the message
    };
    const Case cases[] = {
        {"<a> ", "xfoo foobarfoo", ".xxx.xxxxxxxxx"},
        {"<a> ", "no match", "........"},
        {"<a> ", "f\x02oo", "xxx"},
        {"<a> ", SJ_GO SJ_NI SJ_HON, "..xxxx"},
        // A match on a trail byte marks the whole character.
        {"<a> ", SJ_HYOU "\\", "xxx"},
        {"", "foo", "..."},
        {"<foo> ", "bar", "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.message)));
        const TextLine line = BuildTextLine(0, "00:00", c.prefix, c.message, FindListed);
        const size_t messageStart = 6 + c.prefix.size();
        EXPECT_EQ(Marks(line, TextAttr::kKeyword, messageStart), c.marks);
        EXPECT_EQ(line.hasKeyword, c.marks.find('x') != std::string_view::npos);
        EXPECT_EQ(Marks(line, TextAttr::kKeyword).substr(0, messageStart),
                  std::string(messageStart, '.'));
    }
}

TEST(TextLine, KeywordFinderAnswersOutOfBoundsEndTheSearch) {
    struct Case {
        const char* name;
        KeywordFinder finder;
        std::string_view marks;
    };
    using V = std::string_view;
    const Case cases[] = {
        {"empty match",
         [](V, size_t from) {
             return TextMark{from + 1, 0};
         },
         "....."},
        {"past the end",
         [](V t, size_t) {
             return TextMark{t.size(), 1};
         },
         "....."},
        {"too long",
         [](V, size_t) {
             return TextMark{3, 100};
         },
         "...xx"},
        {"behind from",
         [](V, size_t) {
             return TextMark{0, 2};
         },
         "xx..."},
        {"every byte",
         [](V, size_t from) {
             return TextMark{from, 1};
         },
         "xxxxx"},
        {"no finder", nullptr, "....."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLine line = BuildTextLine(0, std::nullopt, "<a>", "abcde", c.finder);
        EXPECT_EQ(Marks(line, TextAttr::kKeyword, 3), c.marks);
    }
}

TEST(CText, KeepsEveryLineInOrder) {
    TestSettings() = AppSettings();
    TestSettings().Messages.Time = 0;
    CText view({&ReadTestSettings, &FixedTime, FindListed, nullptr, {}, {}});
    constexpr size_t kLines = 20000;
    for (size_t i = 0; i < kLines; ++i)
        view.AppendLine(static_cast<int>(i % 4), "<a> ", std::to_string(i));
    ASSERT_EQ(view.size(), kLines);
    EXPECT_EQ(view.line(0).text(), "<a> 0");
    EXPECT_EQ(view.line(kLines - 1).text(), "<a> 19999");
    EXPECT_EQ(view.line(kLines - 1).kind, 3);

    EXPECT_TRUE(view.AppendLine(0, "<a> ", "foo").hasKeyword);
}

// The kept form against the byte array it was made from: random attribute
// arrays of every length around the eight-byte steps of the run scan, some
// shorter than the text (the rest has none).
TEST(TextLine, KeepsTheAttributesOfEveryByte) {
    std::mt19937 random(11);
    for (size_t size = 0; size <= 40; ++size) {
        for (int round = 0; round < 20; ++round) {
            std::string text(size, 'a');
            for (char& c : text) c = char('a' + random() % 26);
            std::vector<uint8_t> attributes(size);
            // Long runs with the odd change, as lines have them.
            uint8_t value = 0;
            for (uint8_t& a : attributes) {
                if (random() % 6 == 0)
                    value = uint8_t(random() % 3 == 0 ? 0 : 1u << (random() % 8));
                a = value;
            }
            const size_t given = round % 4 == 0 ? random() % (size + 1) : size;
            attributes.resize(given);
            SCOPED_TRACE(testing::Message() << "size " << size << " round " << round);
            const TextLine line(3, text, attributes, round % 2 == 0);
            EXPECT_EQ(line.text(), text);
            EXPECT_EQ(line.kind, 3);
            EXPECT_EQ(line.hasKeyword, round % 2 == 0);
            bool any = false;
            for (size_t i = 0; i < size; ++i) {
                const uint8_t expected = i < given ? attributes[i] : 0;
                ASSERT_EQ(line.AttributeAt(i), expected) << i;
                any = any || expected != 0;
            }
            EXPECT_EQ(line.HasAttributes(), any);
            // Maximal runs: no two neighbours alike.
            const std::vector<TextRun> runs = TextRuns(line);
            for (size_t r = 1; r < runs.size(); ++r)
                EXPECT_NE(runs[r].attributes, runs[r - 1].attributes);
            ExpectRunsAgree(line);
        }
    }
}

TEST(TextLine, RunsGivenAreKeptMaximal) {
    using R = TextRun;
    constexpr uint8_t B = TextAttr::kBold, N = TextAttr::kNick;
    struct Case {
        const char* name;
        std::vector<TextRun> given;
        std::vector<TextRun> kept;  // as TextRuns reads them back
    };
    const Case cases[] = {
        {"none", {}, {R{0, 6, 0}}},
        {"gaps have none",
         {R{1, 2, B}, R{4, 1, N}},
         {R{0, 1, 0}, R{1, 2, B}, R{3, 1, 0}, R{4, 1, N}, R{5, 1, 0}}},
        {"neighbours alike join", {R{0, 2, B}, R{2, 3, B}}, {R{0, 5, B}, R{5, 1, 0}}},
        {"empty ones go", {R{0, 0, N}, R{0, 2, B}, R{2, 0, N}}, {R{0, 2, B}, R{2, 4, 0}}},
        {"all of none is none", {R{0, 3, 0}, R{3, 3, 0}}, {R{0, 6, 0}}},
        {"an overlap starts after the one before",
         {R{0, 3, B}, R{1, 4, N}},
         {R{0, 3, B}, R{3, 2, N}, R{5, 1, 0}}},
        {"cut at the end", {R{4, 100, B}, R{9, 1, N}}, {R{0, 4, 0}, R{4, 2, B}}},
        {"a huge length", {R{5, size_t(-1), B}}, {R{0, 5, 0}, R{5, 1, B}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLine line(0, "abcdef", std::span<const TextRun>(c.given), false);
        EXPECT_EQ(line.text(), "abcdef");
        EXPECT_EQ(TextRuns(line), c.kept);
        EXPECT_EQ(line.HasAttributes(), c.kept.size() > 1 || c.kept[0].attributes != 0);
        ExpectRunsAgree(line);
    }
}

TEST(TextLine, CopiesOwnTheirText) {
    const std::vector<uint8_t> bold(5, TextAttr::kBold);
    auto original = std::make_unique<TextLine>(1, "hello", bold, true);
    TextLine copy = *original;
    TextLine assigned;
    assigned = *original;
    assigned = assigned;  // to itself: stays
    original.reset();
    for (const TextLine* line : {&copy, &assigned}) {
        EXPECT_EQ(line->text(), "hello");
        EXPECT_EQ(line->kind, 1);
        EXPECT_TRUE(line->hasKeyword);
        EXPECT_EQ(TextRuns(*line), (std::vector<TextRun>{{0, 5, TextAttr::kBold}}));
    }
    TextLine moved = std::move(copy);
    EXPECT_EQ(moved.text(), "hello");
    EXPECT_EQ(moved.AttributeAt(4), TextAttr::kBold);
    // An empty line holds nothing and has no runs.
    const TextLine empty(0, "", bold, false);
    EXPECT_EQ(empty.text(), "");
    EXPECT_FALSE(empty.HasAttributes());
    EXPECT_TRUE(TextRuns(empty).empty());
}

}  // namespace
