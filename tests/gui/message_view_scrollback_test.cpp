// A real message view whose oldest lines the scrollback budget releases
// while it is scrolled to the top: it shows the notice and the oldest lines
// kept, its scroll bar stays at the top, and a selection from there copies
// what is shown.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_stores.h"
#include "frames/scrollback_budget.h"
#include "frames/text_model.h"
#include "settings/app_settings.h"
#include "settings/font_set.h"
#include "text_settings.h"
#include "ui/font_map.h"
#include "ui/message_view.h"

namespace {

class MessageViewScrollbackTest : public ::testing::Test {
  protected:
    MessageViewScrollbackTest() : text(Sources()) {
        fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
        view = std::make_unique<MessageView>(text, &fonts, settings);
        view->resize(400, 300);
    }
    CTextSources Sources() {
        CTextSources sources;
        sources.settings = &NoTimeStamps;
        sources.budget = &budget;
        sources.logPath = [] { return std::string("/tmp/seltr/#flood.log"); };
        // As the frame does: the window is told, whichever window appended.
        sources.released = [this] {
            if (view) view->LinesReleased();
        };
        return sources;
    }
    void AppendNumbered(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            text.AppendLine(0, {}, "line " + std::to_string(appended++));
            view->LinesAppended(1);
        }
    }
    void Paint() { view->viewport()->repaint(); }

    uint64_t limit = UINT64_MAX;
    ScrollbackBudget budget{[this] { return limit; }};
    MemoryProfile profile;
    FontSet fonts;
    AppSettings settings;
    size_t appended = 0;
    CText text;
    std::unique_ptr<MessageView> view;
};

TEST_F(MessageViewScrollbackTest, AViewAtTheTopStaysCorrectWhenItsOldestLinesGo) {
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    AppendNumbered(2000);
    view->ScrollTop();
    Paint();
    ASSERT_EQ(view->textView().topLine(), 0u);
    const size_t shown = view->textView().endLine();
    ASSERT_GT(shown, 3u);

    // The budget now holds what is there less a little: the next lines
    // take the oldest chunks.
    limit = budget.heldBytes() - 1000;
    AppendNumbered(600);
    QApplication::processEvents();
    Paint();
    ASSERT_GT(text.releasedLines(), 0u);
    CTextView& model = view->textView();
    EXPECT_EQ(model.topLine(), 0u);
    // The window is filled from the notice down (the notice may wrap).
    EXPECT_GE(model.endLine() + 1, shown);
    for (const PaintRow& row : model.RowsToPaint(0, view->viewport()->height()))
        EXPECT_LT(row.line, model.endLine());
    EXPECT_EQ(text.line(0).text(),
              CText::ReleasedNotice(text.releasedLines(), "/tmp/seltr/#flood.log"));
    EXPECT_EQ(text.line(1).text(), "line " + std::to_string(text.releasedLines()));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_LE(view->verticalScrollBar()->maximum(), int(CTextView::kMaxScrollRange));

    // A selection from the top row to the next copies the notice and the
    // oldest line kept.
    const int noticeHeight = model.LineHeightOf(0);
    QApplication::clipboard()->setText("before");
    const QPoint from(CTextView::kIndent, 2);
    const QPoint to(CTextView::kIndent + model.TextWidth(text.line(1), 0, 6), noticeHeight + 2);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    const std::string notice(text.line(0).text());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              notice + "\r\nline " + std::to_string(text.releasedLines()).substr(0, 1));

    // Down to the end and up again over the kept lines.
    view->ScrollBottom();
    Paint();
    EXPECT_EQ(model.endLine(), text.size());
    view->ScrollTop();
    Paint();
    EXPECT_EQ(model.topLine(), 0u);
}

}  // namespace
