// The scrollback budget: what the lines of all windows are counted as, which
// lines go when the total passes the limit, the notice that takes their
// place, the view over the lines kept, and a failed allocation that drops a
// line instead of ending the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "frame_fakes.h"
#include "frames/frame.h"
#include "frames/scrollback_budget.h"
#include "frames/text_view.h"
#include "text_settings.h"

namespace {

// A window's lines under a budget whose limit the test sets.
struct Budgeted {
    uint64_t limit = UINT64_MAX;
    ScrollbackBudget budget{[this] { return limit; }};

    std::unique_ptr<CText> MakeText(std::string path = {}) {
        CTextSources sources;
        sources.settings = &NoTimeStamps;
        sources.budget = &budget;
        if (!path.empty()) sources.logPath = [path] { return path; };
        return std::make_unique<CText>(std::move(sources));
    }
};

// Lines of one size each, numbered from the first the text ever took.
void AppendNumbered(CText& text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint64_t n = text.releasedLines() + text.keptLines();
        char number[16];
        std::snprintf(number, sizeof number, "%08llu", static_cast<unsigned long long>(n));
        text.AppendLine(0, "<flood> ", std::string("line ") + number + " of the flood");
    }
}

uint64_t SumHeld(const std::vector<std::unique_ptr<CText>>& texts) {
    uint64_t sum = 0;
    for (const auto& text : texts) sum += text->heldBytes();
    return sum;
}

TEST(ScrollbackBudget, CountsWhatTheLinesHoldAcrossWindows) {
    Budgeted rig;
    std::vector<std::unique_ptr<CText>> texts;
    texts.push_back(rig.MakeText());
    texts.push_back(rig.MakeText());
    EXPECT_EQ(rig.budget.heldBytes(), 0u);

    AppendNumbered(*texts[0], 1000);
    texts[1]->AppendLine(0, {}, std::string(5000, 'x'));
    texts[1]->AppendLine(0, {}, "");
    EXPECT_EQ(rig.budget.heldBytes(), SumHeld(texts));

    // At least each line's text and runs and one slot per line, at most
    // those with the allocator's rounding (16 bytes a block) and its word.
    const uint64_t text0 = texts[0]->heldBytes();
    const size_t lineSize = texts[0]->line(0).text().size();
    EXPECT_GE(text0, 1000 * (lineSize + sizeof(TextLine)));
    EXPECT_LE(text0, 1024 * (lineSize + 8 + 10 + 16 + 8 + sizeof(TextLine)) + 4 * 64);
    // The long line is counted by its length; the empty one takes its slot only.
    EXPECT_GE(texts[1]->heldBytes(), 5000u + 256 * sizeof(TextLine));
    EXPECT_LE(texts[1]->heldBytes(), 5000u + 64 + 256 * sizeof(TextLine) + 64);

    // A window that goes takes its lines out of the total.
    texts.erase(texts.begin());
    EXPECT_EQ(rig.budget.heldBytes(), SumHeld(texts));
    texts.clear();
    EXPECT_EQ(rig.budget.heldBytes(), 0u);
    EXPECT_EQ(rig.budget.textCount(), 0u);
}

TEST(ScrollbackBudget, ReleasesTheOldestChunksOfTheLargestWindowsFirst) {
    // Windows of whole chunks of equal lines, so that each chunk costs the
    // same; the limit in chunks, with half a chunk to spare.
    struct Case {
        std::vector<size_t> chunks;
        double limitChunks;
        std::vector<size_t> releasedChunks;
    };
    const Case cases[] = {
        {{10, 3, 1}, 20.5, {0, 0, 0}},  // within the limit: nothing goes
        {{10, 3, 1}, 8.5, {6, 0, 0}},   // the largest alone
        {{10, 3, 1}, 5.5, {8, 1, 0}},   // down to the next, then both in turn
        {{4, 4}, 2.5, {3, 3}},          // each keeps the chunk it fills
        {{1, 1, 1}, 0, {0, 0, 0}},      // nothing to spare: the lines stay
        {{2, 6, 2}, 5.5, {1, 4, 0}},    // the largest wherever it is, ties to the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.chunks) + " within " +
                     std::to_string(c.limitChunks));
        Budgeted rig;
        std::vector<std::unique_ptr<CText>> texts;
        for (size_t chunks : c.chunks) {
            texts.push_back(rig.MakeText());
            AppendNumbered(*texts.back(), chunks * CText::kChunkLines);
        }
        const uint64_t chunkBytes = texts[0]->heldBytes() / c.chunks[0];
        rig.limit = uint64_t(c.limitChunks * double(chunkBytes));
        rig.budget.Enforce();
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i]->releasedLines(), c.releasedChunks[i] * CText::kChunkLines)
                << "window " << i;
            EXPECT_EQ(texts[i]->heldBytes(), (c.chunks[i] - c.releasedChunks[i]) * chunkBytes);
        }
        EXPECT_EQ(rig.budget.heldBytes(), SumHeld(texts));
    }
}

TEST(ScrollbackBudget, AppendingPastTheLimitKeepsTheTotalWithinIt) {
    Budgeted rig;
    auto quiet = rig.MakeText();
    auto busy = rig.MakeText();
    AppendNumbered(*quiet, 300);
    AppendNumbered(*busy, CText::kChunkLines);
    rig.limit = quiet->heldBytes() + 4 * busy->heldBytes();
    AppendNumbered(*busy, 50 * CText::kChunkLines);

    EXPECT_LE(rig.budget.heldBytes(), rig.limit);
    // The quiet window keeps every line; the busy one its newest, in order.
    EXPECT_EQ(quiet->releasedLines(), 0u);
    EXPECT_EQ(quiet->size(), 300u);
    ASSERT_GT(busy->releasedLines(), 0u);
    EXPECT_EQ(busy->releasedLines() % CText::kChunkLines, 0u);
    const uint64_t first = busy->releasedLines();
    char expected[64];
    std::snprintf(expected, sizeof expected, "<flood> line %08llu of the flood",
                  static_cast<unsigned long long>(first));
    EXPECT_EQ(busy->line(1).text(), expected);
    std::snprintf(expected, sizeof expected, "<flood> line %08llu of the flood",
                  static_cast<unsigned long long>(51 * CText::kChunkLines - 1));
    EXPECT_EQ(busy->line(busy->size() - 1).text(), expected);
    EXPECT_EQ(busy->size(), busy->keptLines() + 1);

    // A lower limit takes effect with the next line.
    rig.limit /= 2;
    AppendNumbered(*busy, 1);
    EXPECT_LE(rig.budget.heldBytes(), rig.limit);
}

TEST(ScrollbackBudget, TheFirstLineSaysHowManyWentAndWhere) {
    const struct {
        uint64_t lines;
        std::string_view path;
        std::string_view notice;
    } cases[] = {
        {1, "", "*1 earlier line is no longer held here."},
        {256, "", "*256 earlier lines are no longer held here."},
        {12345, "/home/u/.local/share/Dovra/seltr/#seltra.log",
         "*12,345 earlier lines are no longer held here; they are in the log file "
         "/home/u/.local/share/Dovra/seltr/#seltra.log."},
        {1234567, "", "*1,234,567 earlier lines are no longer held here."},
        {100000, "", "*100,000 earlier lines are no longer held here."},
    };
    for (const auto& c : cases) EXPECT_EQ(CText::ReleasedNotice(c.lines, c.path), c.notice);

    Budgeted rig;
    auto logged = rig.MakeText("/tmp/logs/#a.log");
    auto unlogged = rig.MakeText();
    AppendNumbered(*logged, 3 * CText::kChunkLines);
    AppendNumbered(*unlogged, 3 * CText::kChunkLines);
    rig.limit = 0;
    rig.budget.Enforce();
    ASSERT_EQ(logged->releasedLines(), 2 * CText::kChunkLines);
    EXPECT_EQ(logged->line(0).text(),
              "*512 earlier lines are no longer held here; they are in the log file "
              "/tmp/logs/#a.log.");
    EXPECT_EQ(logged->line(0).kind, LineKind::kStatus);
    EXPECT_EQ(unlogged->line(0).text(), "*512 earlier lines are no longer held here.");
    EXPECT_EQ(unlogged->size(), CText::kChunkLines + 1);
}

// ---- the view over the lines kept -----------------------------------------

class OneByteMeasure : public TextMeasure {
  public:
    Extent Measure(const TextLine&, uint8_t, size_t, size_t count, int32_t width) override {
        Extent extent;
        extent.fit = width <= 0 ? 0 : std::min(count, size_t(width));
        extent.width = int32_t(count);
        extent.height = 10;
        return extent;
    }
};

class ReleasedViewTest : public ::testing::Test {
  protected:
    ReleasedViewTest() : text(rig.MakeText()), view(*text, measure) {
        view.SetLineHeight(10);
        // Five lines of one row each on screen.
        view.Resize(1000, 50);
        Append(4 * CText::kChunkLines);
    }
    void Append(size_t count) {
        AppendNumbered(*text, count);
        view.OnAppended();
    }
    // Lets the budget take the oldest chunk of the text.
    void ReleaseOneChunk() {
        const uint64_t before = text->releasedLines();
        rig.limit = text->heldBytes() - 1;
        rig.budget.Enforce();
        ASSERT_EQ(text->releasedLines(), before + CText::kChunkLines);
        rig.limit = UINT64_MAX;
    }
    std::string LineText(uint64_t number) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "<flood> line %08llu of the flood",
                      static_cast<unsigned long long>(number));
        return buffer;
    }
    std::vector<std::string> Painted() {
        std::vector<std::string> shown;
        for (const PaintRow& row : view.RowsToPaint(0, view.height()))
            shown.emplace_back(text->line(row.line).text());
        return shown;
    }

    Budgeted rig;
    std::unique_ptr<CText> text;
    OneByteMeasure measure;
    CTextView view;
};

TEST_F(ReleasedViewTest, AViewAtTheTopShowsTheNoticeAndTheOldestLinesKept) {
    view.ScrollTop();
    ReleaseOneChunk();
    view.OnReleased();
    EXPECT_EQ(view.topLine(), 0u);
    EXPECT_EQ(Painted(), (std::vector<std::string>{std::string(text->line(0).text()), LineText(256),
                                                   LineText(257), LineText(258), LineText(259)}));
    EXPECT_EQ(view.endLine(), 5u);
    // A second release while it stays there: the notice counts both.
    ReleaseOneChunk();
    EXPECT_EQ(Painted().front(), "*512 earlier lines are no longer held here.");
    EXPECT_EQ(Painted()[1], LineText(512));
    view.LineDown();
    EXPECT_EQ(Painted().front(), LineText(512));
    view.LineUp();
    view.LineUp();
    EXPECT_EQ(view.topLine(), 0u);
}

TEST_F(ReleasedViewTest, AViewScrolledBackKeepsShowingTheSameLines) {
    view.ScrollTop();
    for (int i = 0; i < 60; ++i) view.PageDown();  // top at line 300
    ASSERT_EQ(view.topLine(), 300u);
    ReleaseOneChunk();
    // Told nothing yet: the view finds out at its next call.
    EXPECT_EQ(Painted().front(), LineText(300));
    EXPECT_EQ(view.topLine(), 300u - 256 + 1);
    Append(3);
    EXPECT_EQ(Painted().front(), LineText(300));
    view.ScrollBottom();
    EXPECT_EQ(Painted().back(), LineText(4 * 256 + 2));
    EXPECT_EQ(view.endLine(), text->size());
    // The thumb at the top is the notice.
    view.ThumbTo(0);
    EXPECT_EQ(view.topLine(), 0u);
}

TEST_F(ReleasedViewTest, AViewAtTheEndStaysThere) {
    ReleaseOneChunk();
    Append(10);
    EXPECT_EQ(view.endLine(), text->size());
    EXPECT_EQ(Painted().back(), LineText(4 * 256 + 9));
}

TEST_F(ReleasedViewTest, SelectionAndCopyFollowTheLinesKept) {
    view.ScrollTop();
    for (int i = 0; i < 60; ++i) view.PageDown();  // top at line 300
    // From the start of line 301 to the end of line 302.
    view.BeginSelection(CTextView::kIndent, 15);
    ReleaseOneChunk();
    const std::optional<std::string> copied = view.EndSelection(1000, 25);
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, LineText(301) + "\r\n" + LineText(302));
    EXPECT_EQ(view.CopyText({1, 0}, {2, 8}), LineText(256) + "\r\n<flood> ");

    // A selection whose start went starts at the notice.
    view.ScrollTop();
    view.BeginSelection(CTextView::kIndent, 15);  // line 1: the oldest kept
    ReleaseOneChunk();
    const std::optional<std::string> rest = view.EndSelection(1000, 5);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, "*512 earlier lines are no longer held here.");
}

// ---- allocation failures ------------------------------------------------------

// Fails the model's allocations while it lives and failing is set.
struct FailingAllocations {
    FailingAllocations() {
        gTextAllocationFails = [this] { return failing; };
    }
    ~FailingAllocations() { gTextAllocationFails = nullptr; }
    bool failing = false;
};

TEST(TextAllocation, AFailedAppendLeavesTheModelAsItWas) {
    FailingAllocations fail;
    Budgeted rig;
    auto text = rig.MakeText();
    AppendNumbered(*text, CText::kChunkLines);
    const uint64_t held = text->heldBytes();
    fail.failing = true;
    EXPECT_THROW(text->AppendLine(0, {}, "lost"), std::bad_alloc);
    EXPECT_EQ(text->size(), CText::kChunkLines);
    EXPECT_EQ(text->heldBytes(), held);
    EXPECT_EQ(rig.budget.heldBytes(), held);
    fail.failing = false;
    text->AppendLine(0, {}, "kept");
    EXPECT_EQ(text->line(text->size() - 1).text(), "kept");
}

class FrameOutOfMemoryTest : public ::testing::Test, public FrameRig {
  protected:
    FrameOutOfMemoryTest() { settings.Messages.Time = 0; }
    FailingAllocations fail;
};

TEST_F(FrameOutOfMemoryTest, ALineTheViewCannotHoldGoesToTheLogAndTheFrameSaysSoOnce) {
    CFrame& chan = Channel("#seltra");
    auto log = std::make_unique<RecordingLog>();
    RecordingLog& logged = *log;
    log->open = true;
    chan.SetLog(std::move(log));
    chan.PrintLine({}, "before", LineKind::kStatus, true);

    // Nothing can be held, not even the error line: the lines go to the
    // log alone, and the frame goes on.
    fail.failing = true;
    chan.PrintLine({}, "dropped 1", LineKind::kStatus, true);
    chan.PrintLine({}, "dropped 2", LineKind::kStatus, true);
    EXPECT_EQ(chan.text().size(), 1u);
    fail.failing = false;
    chan.PrintLine({}, "after", LineKind::kStatus, true);

    // Only the line fails: the error line is told once for the spell.
    int calls = 0;
    gTextAllocationFails = [&calls] { return ++calls == 1; };
    chan.PrintLine({}, "dropped 3", LineKind::kStatus, true);
    calls = 0;
    chan.PrintLine({}, "dropped 4", LineKind::kStatus, true);
    gTextAllocationFails = nullptr;
    chan.PrintLine({}, "again", LineKind::kStatus, true);

    std::vector<std::string> shown;
    for (size_t i = 0; i < chan.text().size(); ++i) shown.emplace_back(chan.text().line(i).text());
    const std::string error(FrameText::kViewOutOfMemory);
    EXPECT_EQ(shown, (std::vector<std::string>{"before", "after", error, "again"}));
    EXPECT_EQ(logged.lines, (std::vector<std::string>{"before", "dropped 1", "dropped 2", "after",
                                                      "dropped 3", "dropped 4", "again"}));
}

class ThrowingLog : public RecordingLog {
  public:
    using FrameLog::Write;
    void Write(std::string_view prefix, std::string_view text) override {
        if (failing) throw std::bad_alloc();
        RecordingLog::Write(prefix, text);
    }
    bool failing = true;
};

TEST_F(FrameOutOfMemoryTest, ALogThatRunsOutOfMemoryLeavesTheViewItsLines) {
    CFrame& chan = Channel("#seltra");
    auto log = std::make_unique<ThrowingLog>();
    ThrowingLog& logged = *log;
    log->open = true;
    chan.SetLog(std::move(log));
    chan.PrintLine({}, "one", LineKind::kStatus, true);
    chan.PrintLine({}, "two", LineKind::kStatus, true);
    logged.failing = false;
    chan.PrintLine({}, "three", LineKind::kStatus, true);
    std::vector<std::string> shown;
    for (size_t i = 0; i < chan.text().size(); ++i) shown.emplace_back(chan.text().line(i).text());
    EXPECT_EQ(shown, (std::vector<std::string>{"one", std::string(FrameText::kLogOutOfMemory),
                                               "two", "three"}));
    EXPECT_EQ(logged.lines, (std::vector<std::string>{"three"}));
}

}  // namespace
