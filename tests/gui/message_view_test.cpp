// The message pane on a real window: wrapping with the real font metrics,
// the scroll bar over many lines, a flood that leaves a scrolled-back view
// alone, selection with the mouse onto the clipboard, reverse video and
// the highlight drawn inverted, and double-clicked web addresses.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_stores.h"
#include "frames/text_model.h"
#include "platform/qt/sjis_codec.h"
#include "settings/app_settings.h"
#include "settings/font_set.h"
#include "text_settings.h"
#include "ui/font_map.h"
#include "ui/message_view.h"

namespace {

// Runs a MessageView over a CText and checks it in two ways: through the view's text model, by
// line numbers and rows, and through grabbed pixels and the clipboard. Text is held as Shift_JIS,
// so literals with Japanese are converted first and offsets into a line count bytes, not
// characters. A test appends to the text, tells the view, and paints at once before it looks at
// the result. Line ranges are half open: endLine is one past the last line shown, so it equals the
// number of lines when the view is at the end.
std::string Sjis(const char* utf8) {
    return UnicodeToSjis(QString::fromUtf8(utf8));
}

class MessageViewTest : public ::testing::Test {
  protected:
    MessageViewTest() : text(Sources()) {
        // The fonts are filled in before the view is built, since the view is given a pointer to
        // them.
        fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
        view = std::make_unique<MessageView>(text, &fonts, settings);
        view->resize(400, 300);
    }
    static CTextSources Sources() {
        CTextSources sources;
        sources.settings = &NoTimeStamps;
        return sources;
    }
    void Show() {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void Append(std::string_view message, std::string_view prefix = {}) {
        text.AppendLine(0, prefix, message);
        // The view is told after the text has grown, and the count must match the lines added.
        view->LinesAppended(1);
    }
    void AppendNumbered(size_t count) {
        // Numbering goes on from the current size, so in a text filled only this way "line N" has
        // index N.
        const size_t first = text.size();
        for (size_t i = 0; i < count; ++i) Append("line " + std::to_string(first + i));
    }
    // Paints now, as the event loop would.
    void Paint() { view->viewport()->repaint(); }
    QWidget* Viewport() { return view->viewport(); }
    CTextView& Model() { return view->textView(); }
    // Where byte offset of the first row of a shown line is drawn.
    QPoint PointAt(size_t line, size_t offset) {
        // Adds up the heights of the lines from the top one down, so the line asked for must not
        // lie above topLine. The offset is measured from the line's start and therefore has to
        // fall in its first row.
        int32_t top = 0;
        for (size_t i = Model().topLine(); i < line; ++i) top += Model().LineHeightOf(i);
        const int32_t x = CTextView::kIndent + Model().TextWidth(text.line(line), 0, offset);
        return {x, top + 2};
    }

    MemoryProfile profile;
    FontSet fonts;
    CText text;
    AppSettings settings;
    // Declared last and so destroyed first, while the text, fonts and settings it was given still
    // exist.
    std::unique_ptr<MessageView> view;
};

TEST_F(MessageViewTest, JapaneseTextWrapsOnCharactersAtEveryWidth) {
    const std::string message =
        Sjis("今日はいい天気ですね、IRCで話しましょう。ｶﾀｶﾅ半角もあります 表示の確認 abc 日本語");
    Append(message + message, "<hanako> ");
    const TextLine& line = text.line(0);
    const QString whole = SjisToUnicode(line.text());
    ASSERT_FALSE(whole.contains(QChar(0xFFFD)));
    // Stepping the width by a few pixels moves the break to different places, so a break inside a
    // two-byte character would show up at some width.
    for (int32_t width = CTextView::kMinWidth; width <= 700; width += 7) {
        SCOPED_TRACE(width);
        Model().Resize(width, 300);
        const std::vector<TextRow> rows = Model().Rows(0);
        QString joined;
        size_t at = 0;
        for (const TextRow& row : rows) {
            // Each row must start where the one before ended; a gap would lose bytes and an
            // overlap would repeat them.
            ASSERT_EQ(row.start, at);
            const QString piece =
                SjisToUnicode(std::string_view(line.text()).substr(row.start, row.length));
            // A split character would come out as a replacement character.
            EXPECT_FALSE(piece.contains(QChar(0xFFFD)));
            // The indent is taken off the width because it is not part of the measured text.
            EXPECT_LE(Model().TextWidth(line, row.start, row.start + row.length),
                      width - CTextView::kIndent);
            EXPECT_GT(row.height, 0);
            joined += piece;
            at += row.length;
        }
        EXPECT_EQ(joined, whole);
        if (width == CTextView::kMinWidth) {
            EXPECT_GT(rows.size(), 50u);
        }
    }
}

TEST_F(MessageViewTest, TwentyThousandLinesAndTheThumbAtTheEnd) {
    Show();
    AppendNumbered(20000);
    Paint();
    QScrollBar* bar = view->verticalScrollBar();
    // The bar's range stops at 10000 although there are twice as many lines, so one thumb position
    // stands for two lines here.
    EXPECT_EQ(bar->maximum(), 10000);
    EXPECT_EQ(Model().endLine(), 20000u);
    EXPECT_EQ(bar->value(), Model().ThumbPosition());

    // Dragging the thumb to the top, the middle and the end.
    bar->setSliderPosition(0);
    EXPECT_EQ(Model().topLine(), 0u);
    bar->setSliderPosition(5000);
    EXPECT_EQ(Model().topLine(), 10000u);
    bar->setSliderPosition(10000);
    // The last position means the end of the text is in view, not that the last line is at the
    // top.
    EXPECT_EQ(Model().endLine(), 20000u);
    const std::vector<PaintRow> rows = Model().RowsToPaint(0, Viewport()->height());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().line, 19999u);
    EXPECT_LE(rows.back().top + rows.back().row.height, Viewport()->height());
    EXPECT_GT(rows.front().line, 19900u);

    // The arrows step a line, the track a page.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(Model().topLine(), 0u);
    // An arrow moves one line even though a thumb position covers two, so the step cannot be
    // derived from the bar's value.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Model().topLine(), 1u);
    const size_t end = Model().endLine();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The old endLine was the first line not shown; making it the top means a page neither skips
    // nor repeats a line.
    EXPECT_EQ(Model().topLine(), end);
    EXPECT_EQ(bar->value(), Model().ThumbPosition());
}

TEST_F(MessageViewTest, AFloodLeavesAScrolledBackViewWhereItIs) {
    Show();
    AppendNumbered(200);
    Paint();
    EXPECT_EQ(Model().endLine(), 200u);
    // Moving off the end is what stops the view from following new lines.
    view->LineUp();
    view->LineUp();
    const size_t top = Model().topLine();
    const size_t end = Model().endLine();
    for (int i = 0; i < 50; ++i) {
        AppendNumbered(100);
        QApplication::processEvents();
    }
    EXPECT_EQ(Model().topLine(), top);
    EXPECT_EQ(Model().endLine(), end);
    // At the end again, it follows.
    view->ScrollBottom();
    AppendNumbered(10);
    QApplication::processEvents();
    // 200 lines, 50 batches of 100 and these 10 make 5210.
    EXPECT_EQ(Model().endLine(), 5210u);
}

TEST_F(MessageViewTest, MouseSelectionGoesToTheClipboard) {
    Show();
    Append("first line");
    Append("hello", "<nick> ");
    Append(Sjis("日本語 end"));
    Paint();
    // A known value beforehand shows later that the release really wrote to the clipboard.
    QApplication::clipboard()->setText("before");
    const QPoint from = PointAt(0, 3);
    // Byte 4 lies behind the second kanji, so the copy ends in the middle of the line but between
    // characters.
    const QPoint to = PointAt(2, 4);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(Viewport(), to);
    EXPECT_TRUE(Model().selecting());
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
    EXPECT_FALSE(Model().selecting());
    // The copy runs from byte 3 of the first line, includes the nick prefix of the second and
    // joins lines with CR LF.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromUtf8("st line\r\n<nick> hello\r\n日本"));

    // A click alone leaves the clipboard as it was.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, from);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromUtf8("st line\r\n<nick> hello\r\n日本"));
}

TEST_F(MessageViewTest, ReverseVideoAndTheSelectionAreDrawnInverted) {
    Show();
    Append("plain \x16reversed\x16 plain");
    Paint();
    const TextLine& line = text.line(0);
    // The offset is taken from the stored text, so it counts the 0x16 that switches reverse video
    // on.
    const size_t reversed = line.text().find("reversed");
    const QPoint inside = PointAt(0, reversed) + QPoint(1, -1);  // the row's top left corner
    const QPoint before = PointAt(0, 0) + QPoint(0, -1);
    const QColor back = ToQColor(fonts.back);
    // Inverting takes each channel from 255, so a white background would turn black.
    const QColor inverted(255 - back.red(), 255 - back.green(), 255 - back.blue());
    QImage image = Viewport()->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(inside)), inverted);
    EXPECT_EQ(QColor(image.pixel(before)), back);
    // Below the text: background.
    EXPECT_EQ(QColor(image.pixel(10, Viewport()->height() - 2)), back);

    // While the button is held the selected bytes are inverted too.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, PointAt(0, 0));
    QTest::mouseMove(Viewport(), PointAt(0, 3));
    image = Viewport()->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(before + QPoint(1, 0))), inverted);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, PointAt(0, 3));
    image = Viewport()->grab().toImage();
    // The highlight lasts only while the button is held; after the release the plain background is
    // back.
    EXPECT_EQ(QColor(image.pixel(before + QPoint(1, 0))), back);
}

TEST_F(MessageViewTest, DoubleClickOpensAWebAddress) {
    Show();
    std::vector<std::string> opened;
    // The address arrives as a string_view, so it is copied into a string to be compared after the
    // call.
    view->openWebAddress = [&](std::string_view address) { opened.emplace_back(address); };
    Append("see http://example.jp/page and x:/y");
    Paint();
    const std::string_view line = text.line(0).text();
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, PointAt(0, line.find("example")));
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, PointAt(0, line.find("x:/")));
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, PointAt(0, 1));
    // A click in the middle of the address yields all of it from the scheme on, while "x:/y" and
    // the plain word "see" open nothing.
    EXPECT_EQ(opened, std::vector<std::string>{"http://example.jp/page"});
}

TEST_F(MessageViewTest, ResizeKeepsTheEndInView) {
    Show();
    AppendNumbered(1000);
    Paint();
    view->resize(300, 150);
    QApplication::processEvents();
    EXPECT_EQ(Model().endLine(), 1000u);
    // The model takes the viewport's size, not the widget's, which also includes the frame and the
    // scroll bar.
    EXPECT_EQ(Model().width(), Viewport()->width());
    EXPECT_EQ(Model().height(), Viewport()->height());
    // Scrolled back, the top line stays.
    view->PageUp();
    const size_t top = Model().topLine();
    view->resize(500, 400);
    QApplication::processEvents();
    EXPECT_EQ(Model().topLine(), top);
}

}  // namespace

namespace {

// The pixels of the image near colour.
int PixelsNear(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The comparison binds looser than the sums, so each pixel adds 1 or 0. Channel
            // differences of 10, 10 and 9 count as near; 10, 10 and 10 do not. The tolerance is
            // needed because glyph edges may be blended with the background.
            count += std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                         std::abs(p.blue() - colour.blue()) <
                     30;
        }
    return count;
}

}  // namespace

TEST_F(MessageViewTest, EachNickIsDrawnInAColourOfItsOwnThatReadsOnTheBackground) {
    // The measure itself, at its two known ends.
    EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(Contrast(QColor(0x777777), QColor(0x777777)), 1.0, 0.001);
    std::set<QRgb> seen;
    for (int i = 0; i < 40; ++i) {
        const std::string prefix = "<nick" + std::to_string(i) + "> ";
        // The colour must depend on nothing but the prefix and the background, or a nick would
        // change colour between paints.
        EXPECT_EQ(MessageView::NickColour(prefix, Qt::white),
                  MessageView::NickColour(prefix, Qt::white));
        seen.insert(MessageView::NickColour(prefix, Qt::white).rgb());
        for (const QColor back : {QColor(Qt::white), QColor(0xFFFFE0), QColor(Qt::black),
                                  QColor(0x202020), QColor(0x3F3F3F), QColor(0xE0E0E0)}) {
            SCOPED_TRACE(prefix + " on " + back.name().toStdString());
            // The same nick may get different colours on different backgrounds; what has to hold
            // is the contrast on each one, light or dark.
            EXPECT_GE(Contrast(MessageView::NickColour(prefix, back), back), 4.5);
        }
    }
    // Nicks may share a colour, but 40 of them have to spread over at least 8.
    EXPECT_GE(seen.size(), 8u);

    Show();
    Append("hello", "<bea> ");
    Paint();
    const QColor bea = MessageView::NickColour("<bea> ", ToQColor(fonts.back));
    EXPECT_GT(PixelsNear(Viewport()->grab().toImage(), bea), 0);
    // The option takes effect at the next paint, without the view being rebuilt.
    settings.Options.NickColours = 0;
    Paint();
    EXPECT_EQ(PixelsNear(Viewport()->grab().toImage(), bea), 0);
}

// The mark of where the user left off: drawn above the first line not yet
// seen, only once there is one.
TEST_F(MessageViewTest, TheUnreadMarkSitsAboveTheFirstLineNotSeen) {
    Show();
    AppendNumbered(3);
    // The mark is the index of the next line to come, here 3. No such line exists yet, so nothing
    // may be drawn.
    view->SetUnreadMark(text.size());
    Paint();
    EXPECT_EQ(PixelsNear(Viewport()->grab().toImage(), MessageView::UnreadMarkColour()), 0);
    AppendNumbered(2);
    Paint();
    const QImage shot = Viewport()->grab().toImage();
    // A mark one pixel high across the viewport would give exactly its width, so more than that
    // means it is thicker.
    EXPECT_GT(PixelsNear(shot, MessageView::UnreadMarkColour()), Viewport()->width());
    // On the row where the fourth line begins.
    const QPoint fourth = PointAt(3, 0);
    // PointAt lies two pixels below the top of the row, so taking 2 off reaches the row's first
    // pixels, where the mark starts.
    EXPECT_EQ(shot.pixelColor(10, fourth.y() - 2), MessageView::UnreadMarkColour());
    view->SetUnreadMark(std::nullopt);
    Paint();
    EXPECT_EQ(PixelsNear(Viewport()->grab().toImage(), MessageView::UnreadMarkColour()), 0);
}
