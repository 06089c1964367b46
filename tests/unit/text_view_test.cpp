// The message view's layout, scrolling, wheel, hit testing and selection,
// with a measure of one pixel a byte so that every number can be worked
// out by hand.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/kanji.h"
#include "frames/text_view.h"
#include "text_settings.h"

namespace {

// One pixel a byte; bold text is 14 pixels high, all else 10. A reverse
// run cannot be measured.
class BytesMeasure : public TextMeasure {
  public:
    Extent Measure(const TextLine&, uint8_t attributes, size_t, size_t count,
                   int32_t width) override {
        ++calls;
        Extent extent;
        extent.fit = width <= 0 ? 0 : std::min(count, size_t(width));
        extent.width = int32_t(count);
        extent.height = (attributes & TextAttr::kBold) ? 14 : 10;
        extent.ok = !(attributes & TextAttr::kReverse);
        return extent;
    }
    size_t calls = 0;
};

class TextViewTest : public ::testing::Test {
  protected:
    static CTextSources Sources() {
        CTextSources sources;
        sources.settings = &NoTimeStamps;
        return sources;
    }
    TextViewTest() : text(Sources()), view(text, measure) { view.SetLineHeight(10); }
    void Append(std::string_view message, std::string_view prefix = {}) {
        text.AppendLine(0, prefix, message);
        view.OnAppended();
    }
    // count lines of one row each ("line 0", "line 1", ...).
    void AppendNumbered(size_t count) {
        const size_t first = text.size();
        for (size_t i = 0; i < count; ++i) Append("line " + std::to_string(first + i));
    }

    CText text;
    BytesMeasure measure;
    CTextView view;
};

// The character boundaries of a Shift-JIS text, walked from its start.
std::vector<size_t> Boundaries(std::string_view text) {
    std::vector<size_t> at{0};
    for (size_t i = 0; i < text.size();) {
        const bool pair = IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                          IsSjisTrail(static_cast<unsigned char>(text[i + 1]));
        i += pair ? 2 : 1;
        at.push_back(i);
    }
    return at;
}

bool IsBoundary(const std::vector<size_t>& boundaries, size_t offset) {
    return std::find(boundaries.begin(), boundaries.end(), offset) != boundaries.end();
}

// ASCII, kanji whose second bytes look like ASCII ("本" is 0x96 0x7B,
// "表" 0x95 0x5C) and half-width katakana.
const std::string kMixed =
    "ab\x96\x7b"
    "c\x95\x5c\x95\x5c"
    "d\xb1\xb2"
    "\x93\xfa\x96\x7b\x8c\xea"
    "efg\x96\x7b";

TEST_F(TextViewTest, FittingNeverSplitsADoubleByteCharacter) {
    Append(kMixed);
    const TextLine& line = text.line(0);
    const std::vector<size_t> boundaries = Boundaries(line.text());
    for (int32_t width = -1; width <= int32_t(kMixed.size()) + 2; ++width) {
        SCOPED_TRACE(width);
        const CTextView::RowFit fit = view.FitRow(line, 0, line.text().size(), width);
        EXPECT_TRUE(IsBoundary(boundaries, fit.bytes));
        EXPECT_LE(int32_t(fit.bytes), std::max(width, 0));
        // The most that fits: one more character would not.
        const size_t next = *std::upper_bound(boundaries.begin(), boundaries.end() - 1, fit.bytes);
        if (fit.bytes < line.text().size()) {
            EXPECT_GT(int32_t(next), width);
        }
    }
    // Nothing at all when not even the first character fits.
    Append("\x93\xfa");
    EXPECT_EQ(view.FitRow(text.line(1), 0, 2, 1).bytes, 0u);
}

TEST_F(TextViewTest, RowsAtEveryWidthCoverTheLineOnCharacterBoundaries) {
    std::string longLine;
    for (int i = 0; i < 6; ++i) longLine += kMixed;
    Append(longLine);
    const std::vector<size_t> boundaries = Boundaries(text.line(0).text());
    for (int32_t width = CTextView::kMinWidth; width <= int32_t(longLine.size()) + 4; ++width) {
        SCOPED_TRACE(width);
        view.Resize(width, 200);
        const std::vector<TextRow> rows = view.Rows(0);
        size_t at = 0;
        for (const TextRow& row : rows) {
            EXPECT_EQ(row.start, at);
            EXPECT_TRUE(IsBoundary(boundaries, row.start + row.length));
            EXPECT_LE(int32_t(row.length), width - CTextView::kIndent);
            EXPECT_GT(row.length, 0u);
            at += row.length;
        }
        EXPECT_EQ(at, longLine.size());
        EXPECT_EQ(view.LineHeightOf(0), int32_t(rows.size()) * 10);
    }
}

TEST_F(TextViewTest, RunsFollowTheThreePixelRuleAndTheTallestFont) {
    // "<nick> " is one run (seven bytes), then a bold run, then plain.
    Append(
        "\x02"
        "bold\x02"
        "plain",
        "<nick> ");
    const TextLine& line = text.line(0);
    struct Case {
        int32_t width;
        size_t bytes;
        int32_t height;
    };
    const Case cases[] = {
        {3, 3, 10},    // inside the first run
        {7, 7, 10},    // the first run exactly: nothing left
        {9, 7, 10},    // two pixels left after it: the row ends there
        {10, 10, 14},  // three left: the bold run goes on
        {11, 11, 14},  // the whole bold run, then nothing left
        {13, 11, 14},  // two left after the bold run
        {15, 15, 14}, {100, 16, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const CTextView::RowFit fit = view.FitRow(line, 0, line.text().size(), c.width);
        EXPECT_EQ(fit.bytes, c.bytes);
        EXPECT_EQ(fit.height, c.height);
    }
}

TEST_F(TextViewTest, EmptyLinesAndUnmeasurableRuns) {
    Append("");
    EXPECT_EQ(view.Rows(0), (std::vector<TextRow>{{0, 0, 10}}));
    EXPECT_EQ(view.LineHeightOf(0), 10);
    // A run that cannot be measured counts as fitting whole, however wide.
    Append(
        "ab\x16"
        "0123456789012345678901234567890123456789\x16"
        "cd");
    view.Resize(20, 100);
    const std::vector<TextRow> rows = view.Rows(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].length, text.line(1).text().size());
}

TEST_F(TextViewTest, LayoutIsDoneOnlyForWhatIsShown) {
    view.Resize(400, 100);  // ten rows of 10 pixels
    AppendNumbered(50000);
    // Appending lays nothing out.
    EXPECT_EQ(measure.calls, 0u);
    EXPECT_EQ(view.endLine(), 50000u);
    EXPECT_EQ(view.topLine(), 49990u);
    EXPECT_LE(measure.calls, 20u);

    // Neither does a resize beyond the lines it shows.
    measure.calls = 0;
    view.Resize(300, 100);
    EXPECT_EQ(view.topLine(), 49990u);
    view.Resize(300, 50);
    EXPECT_EQ(view.topLine(), 49995u);
    EXPECT_LE(measure.calls, 40u);
}

TEST_F(TextViewTest, TwentyThousandLinesAndTheScrollBar) {
    view.Resize(400, 100);
    EXPECT_EQ(view.ScrollRange(), 1);
    AppendNumbered(20000);
    EXPECT_EQ(view.ScrollRange(), 10000);
    EXPECT_EQ(view.ThumbPosition(), 9995);  // 19990 * 10000 / 20000

    view.ThumbTo(0);
    EXPECT_EQ(view.topLine(), 0u);
    EXPECT_EQ(view.endLine(), 10u);
    view.ThumbTo(5000);
    EXPECT_EQ(view.topLine(), 10000u);
    EXPECT_EQ(view.ThumbPosition(), 5000);
    // The thumb at the end shows the last lines.
    view.ThumbTo(10000);
    EXPECT_EQ(view.endLine(), 20000u);
    EXPECT_EQ(view.topLine(), 19990u);
    const std::vector<PaintRow> rows = view.RowsToPaint(0, 100);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.back().line, 19999u);
    EXPECT_EQ(rows.back().top, 90);
    EXPECT_EQ(text.line(rows.back().line).text(), "line 19999");
}

TEST_F(TextViewTest, AppendsMoveOnlyAViewAtTheEnd) {
    view.Resize(400, 100);
    AppendNumbered(5);
    EXPECT_EQ(view.topLine(), 0u);
    EXPECT_EQ(view.endLine(), 5u);
    AppendNumbered(20);
    EXPECT_EQ(view.topLine(), 15u);
    EXPECT_EQ(view.endLine(), 25u);

    // Scrolled back by a line, a flood leaves the view where it is.
    view.LineUp();
    EXPECT_EQ(view.topLine(), 14u);
    EXPECT_EQ(view.endLine(), 24u);
    for (int i = 0; i < 1000; ++i) {
        AppendNumbered(1);
        ASSERT_EQ(view.topLine(), 14u);
    }
    EXPECT_EQ(view.endLine(), 24u);
    view.ScrollBottom();
    EXPECT_EQ(view.endLine(), 1025u);
    AppendNumbered(3);
    EXPECT_EQ(view.endLine(), 1028u);
    EXPECT_EQ(view.topLine(), 1018u);
}

TEST_F(TextViewTest, ScrollingCommands) {
    view.Resize(400, 100);
    AppendNumbered(35);
    struct Step {
        void (CTextView::*command)();
        size_t top, end;
    };
    const Step steps[] = {
        {&CTextView::PageDown, 25, 35},  // already at the end: nothing
        {&CTextView::PageUp, 15, 25},       {&CTextView::PageUp, 5, 15},
        {&CTextView::PageUp, 0, 10},        {&CTextView::PageUp, 0, 10},
        {&CTextView::LineUp, 0, 10},        {&CTextView::LineDown, 1, 11},
        {&CTextView::PageDown, 11, 21},     {&CTextView::PageDown, 21, 31},
        {&CTextView::PageDown, 31, 35},     {&CTextView::ScrollTop, 0, 10},
        {&CTextView::ScrollBottom, 25, 35},
    };
    for (const Step& step : steps) {
        (view.*step.command)();
        EXPECT_EQ(view.topLine(), step.top);
        EXPECT_EQ(view.endLine(), step.end);
    }
    // LineDown stops at the last line.
    for (int i = 0; i < 20; ++i) view.LineDown();
    EXPECT_EQ(view.topLine(), 34u);
}

TEST_F(TextViewTest, ALineTallerThanTheWindowIsStillShown) {
    view.Resize(22, 25);  // rows of 20 bytes, two and a half rows high
    AppendNumbered(3);
    Append(std::string(100, 'x'));  // five rows, 50 pixels
    EXPECT_EQ(view.topLine(), 3u);
    EXPECT_EQ(view.endLine(), 4u);
    // And a page up from it moves on.
    view.PageUp();
    EXPECT_EQ(view.topLine(), 1u);
    EXPECT_EQ(view.endLine(), 3u);
}

TEST_F(TextViewTest, Wheel) {
    view.Resize(400, 100);
    AppendNumbered(100);
    view.ScrollTop();
    // Half a notch toward the user does nothing; the second half scrolls.
    view.OnWheel(-60, 3);
    EXPECT_EQ(view.topLine(), 0u);
    EXPECT_EQ(view.wheelRest(), 60);
    view.OnWheel(-60, 3);
    EXPECT_EQ(view.topLine(), 3u);
    EXPECT_EQ(view.wheelRest(), 0);
    // Two and a half notches: two steps, half a notch kept.
    view.OnWheel(-300, 3);
    EXPECT_EQ(view.topLine(), 9u);
    EXPECT_EQ(view.wheelRest(), 60);
    view.OnWheel(180, 3);  // away from the user: up
    EXPECT_EQ(view.topLine(), 6u);
    EXPECT_EQ(view.wheelRest(), 0);
    view.OnWheel(-120, 0);  // no lines set: one
    EXPECT_EQ(view.topLine(), 7u);

    // Three lines visible, five a notch: three.
    view.Resize(400, 30);
    view.ScrollTop();
    view.OnWheel(-120, 5);
    EXPECT_EQ(view.topLine(), 3u);
    view.OnWheel(-12000, 5);
    EXPECT_EQ(view.topLine(), 99u);
}

TEST_F(TextViewTest, HitTesting) {
    EXPECT_FALSE(view.HitTest(10, 10).hit);
    view.Resize(22, 100);                                  // rows of 20 bytes
    Append("0123456789");                                  // 0..10
    Append("0123456789012345678901234567890123456789ab");  // three rows, 10..40
    Append("\x93\xfa\x96\x7b\x8c\xea");                    // 40..50
    struct Case {
        int32_t x, y;
        size_t line, offset;
    };
    const Case cases[] = {
        {0, 0, 0, 0},    {2, 5, 0, 0},    {7, 5, 0, 5},    {300, 9, 0, 10},
        {-5, -20, 0, 0}, {12, 10, 1, 10}, {12, 25, 1, 30}, {300, 35, 1, 42},
        {5, 45, 2, 2},   {6, 45, 2, 4},   {7, 45, 2, 4},   {10, 70, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const CTextView::Hit hit = view.HitTest(c.x, c.y);
        EXPECT_TRUE(hit.hit);
        EXPECT_EQ(hit.point, (TextPoint{c.line, c.offset}));
    }
}

TEST_F(TextViewTest, SelectionCopiesWholeCharactersWithCrLf) {
    view.Resize(400, 100);
    Append("first line");
    Append("hello", "<nick> ");
    Append("\x93\xfa\x96\x7b\x8c\xea end");
    // From the fourth byte of the first line to the second character of
    // the last, dragged downward or upward alike.
    for (bool upward : {false, true}) {
        SCOPED_TRACE(upward);
        const int32_t x0 = upward ? 2 + 4 : 2 + 3, y0 = upward ? 25 : 5;
        const int32_t x1 = upward ? 2 + 3 : 2 + 4, y1 = upward ? 5 : 25;
        view.BeginSelection(x0, y0);
        EXPECT_TRUE(view.selecting());
        EXPECT_TRUE(view.MoveSelection(x1, y1));
        EXPECT_FALSE(view.MoveSelection(x1, y1));
        // Highlighted: the end of the first line, all of the second, the
        // first two characters of the last.
        const std::vector<PaintRow> rows = view.RowsToPaint(0, 100);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(view.SelectionSpan(rows[0]), (std::pair{5, 12}));
        EXPECT_EQ(view.SelectionSpan(rows[1]), (std::pair{2, 14}));
        EXPECT_EQ(view.SelectionSpan(rows[2]), (std::pair{2, 6}));
        EXPECT_EQ(view.EndSelection(x1, y1), "st line\r\n<nick> hello\r\n\x93\xfa\x96\x7b");
        EXPECT_FALSE(view.selecting());
        EXPECT_FALSE(view.SelectionSpan(rows[0]));
    }
    // A click without a drag copies nothing.
    view.BeginSelection(5, 5);
    EXPECT_EQ(view.EndSelection(5, 5), std::nullopt);
}

TEST_F(TextViewTest, SelectionScrollsWhenThePointerLeavesTheView) {
    view.Resize(400, 100);
    AppendNumbered(30);
    view.ScrollTop();
    view.BeginSelection(2, 5);
    EXPECT_TRUE(view.MoveSelection(50, 150));  // below: one line down
    EXPECT_EQ(view.topLine(), 1u);
    EXPECT_EQ(view.current(), (TextPoint{10, 7}));  // the last line shown, whole
    EXPECT_TRUE(view.MoveSelection(50, -10));       // above: back up
    EXPECT_EQ(view.topLine(), 0u);
    EXPECT_EQ(view.current(), (TextPoint{0, 6}));
    EXPECT_EQ(view.EndSelection(50, -10), "line 0");
}

TEST_F(TextViewTest, DoubleClickedWordsAndWebAddresses) {
    view.Resize(400, 100);
    // "本" (0x96 0x7B) ends in a byte that would pass for a word byte.
    Append("see \x96\x7bhttp://example.jp/a?b=1 and x:/y http://");
    const std::string_view line = text.line(0).text();
    struct Case {
        size_t offset;
        std::string_view word;
    };
    const size_t address = line.find("http");
    const Case cases[] = {
        {0, "see"},
        {2, "see"},
        {3, "see"},  // right after a word
        {4, ""},     // on the kanji
        {address, "http://example.jp/a?b=1"},
        {address + 10, "http://example.jp/a?b=1"},
        {line.find("x:/"), "x:/y"},
        {line.size(), "http://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(view.WordAt({0, c.offset}), c.word);
    }
    EXPECT_EQ(view.WebAddressAt(2 + int32_t(address) + 3, 5), "http://example.jp/a?b=1");
    EXPECT_EQ(view.WebAddressAt(2 + int32_t(line.find("x:/")), 5), std::nullopt);
    EXPECT_EQ(view.WebAddressAt(2 + int32_t(line.size()), 5), std::nullopt);  // ends at "//"
}

TEST(RunStyleTest, FontAndColourOfARun) {
    using V = RunStyle::Variant;
    TextLine notice;
    notice.kind = 1;
    TextLine keywordLine;
    keywordLine.hasKeyword = true;
    struct Case {
        const TextLine* line;
        uint8_t attributes;
        bool wholeLine;
        RunStyle style;
    };
    const Case cases[] = {
        {&notice, TextAttr::kTime | TextAttr::kBold, false, {FontKind::kTime}},
        {&notice, TextAttr::kNick, false, {FontKind::kNick}},
        {&notice, TextAttr::kKeyword | TextAttr::kBold, false, {FontKind::kKeyword}},
        {&notice,
         TextAttr::kBold | TextAttr::kUnderline,
         false,
         {FontKind::kNotice, V::kBoldUnderline}},
        {&notice, TextAttr::kBold | TextAttr::kReverse, false, {FontKind::kNotice, V::kBold}},
        {&notice, TextAttr::kUnderline, false, {FontKind::kNotice, V::kUnderline}},
        {&notice, 0, true, {FontKind::kNotice}},
        {&keywordLine, 0, false, {FontKind::kMessage}},
        {&keywordLine, 0, true, {FontKind::kKeyword}},
        {&keywordLine, TextAttr::kTime, true, {FontKind::kTime}},
        {&keywordLine, TextAttr::kBold, true, {FontKind::kMessage, V::kBold}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.attributes));
        EXPECT_EQ(SelectRunStyle(*c.line, c.attributes, c.wholeLine), c.style);
    }
}

}  // namespace
