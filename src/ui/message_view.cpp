/*
 * Paints a chat text as wrapped rows of styled Shift-JIS runs and turns mouse, wheel and scroll
 * bar input into calls on one CTextView. That view holds the scroll position and the selection,
 * and calls back into Measure to find how much text fits a row. After nearly every change the
 * pattern is the same: tell view_, bring the scroll bar into step, mark the viewport for
 * repainting, and let paintEvent ask view_ which rows to draw. Measuring and drawing pick fonts
 * through the same StyleOf, FaceOf and cached advances, so wrapping, selection edges and drawn
 * text agree only while both keep using them. Byte offsets into the Shift-JIS line are the common
 * currency; Unicode appears only at the font, painter and clipboard.
 */
#include "ui/message_view.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/kanji.h"
#include "frames/frame.h"
#include "platform/qt/sjis_codec.h"
#include "ui/font_map.h"

namespace {

constexpr int kAutoScrollMs = 50;

// The end of the run of equal attribute bytes that starts at from.
size_t RunEnd(const TextLine& line, size_t from, size_t end) {
    // A wrapped row can end in the middle of a run, so the run is cut at the row's end.
    return std::min(line.RunEndAt(from), end);
}

// Byte offsets (from 0) of the character boundaries of a Shift-JIS text:
// 0, after the first character, ..., text.size().
void CharBoundaries(std::string_view text, std::vector<size_t>& out) {
    // The result has one more entry than there are characters: the bytes 82 A0 41 give 0, 2, 3. A
    // lead byte with no valid trail byte after it counts as one character, so the walk never steps
    // past the end.
    out.clear();
    out.push_back(0);
    for (size_t i = 0; i < text.size();) {
        const bool pair = IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                          IsSjisTrail(static_cast<unsigned char>(text[i + 1]));
        i += pair ? 2 : 1;
        out.push_back(i);
    }
}

// Reverse video and the selection: the colours of the rectangle turned
// over, whatever they are.
void Invert(QPainter& painter, const QRect& rect) {
    painter.save();
    // Difference with white gives 255 minus each channel, so (255, 230, 0) becomes (0, 25, 255).
    // Doing it twice restores the original, which is why a reversed run inside the selection looks
    // normal again.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.fillRect(rect, Qt::white);
    painter.restore();
}

QFont WithFamilies(QFont font) {
    // The Japanese families go first so that they win over the font's own, which stay as
    // fallbacks.
    QStringList families = JapaneseFamilies();
    families.append(font.families());
    font.setFamilies(families);
    return font;
}

QFont Variant(QFont font, bool bold, bool underline) {
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

}  // namespace

MessageView::MessageView(const CText& text, const FontSet* fonts, const AppSettings& settings,
                         QWidget* parent)
    : QAbstractScrollArea(parent),
      view_(text, *this),
      fonts_(fonts),
      settings_(settings),
      wheelLines_(QApplication::wheelScrollLines()),
      autoScroll_(new QTimer(this)),
      repaintTimer_(new QTimer(this)) {
    // view_ already holds this object as its measurer, but the faces Measure needs exist only
    // after ApplyFonts, which therefore has to run before anything lays out text.
    setObjectName("view");
    // The input bar keeps the keyboard; the frame maps its scrolling keys
    // onto the slots.
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    // Painting fills every pixel.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->installEventFilter(this);
    // Qt emits actionTriggered before the bar takes its new value, which lets OnScrollBarAction
    // replace the bar's own step with the view's.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &MessageView::OnScrollBarAction);
    autoScroll_->setInterval(kAutoScrollMs);
    connect(autoScroll_, &QTimer::timeout, this, &MessageView::AutoScroll);
    // One shot per burst: the first appended line starts the timer and later ones join the repaint
    // already due.
    repaintTimer_->setSingleShot(true);
    repaintTimer_->setInterval(kFrameMs);
    connect(repaintTimer_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    ApplyFonts();
}

MessageView::~MessageView() = default;

// ---- fonts and measuring -----------------------------------------------

void MessageView::ApplyFonts() {
    // Dropping the faces also drops their cached character widths, which belong to the old fonts.
    // The new order is fixed, because FaceOf computes indexes from it: one face per font kind,
    // then bold, underline, and both together.
    faces_.clear();
    if (fonts_) {
        const FontEntry& message = (*fonts_)[FontKind::kMessage];
        // A kind without a font of its own uses the message font, which in turn falls back to the
        // normal font.
        const QFont messageFont = ToQFont(message.font.value_or(fonts_->normal));
        for (size_t kind = 0; kind < fonts_->entries.size(); ++kind) {
            const FontEntry& entry = fonts_->entries[kind];
            faces_.emplace_back(entry.font ? ToQFont(*entry.font) : messageFont);
            colours_[kind] = ToQColor(entry.colour);
        }
        faces_.emplace_back(ToQFont(fonts_->bold));
        faces_.emplace_back(ToQFont(fonts_->underline));
        faces_.emplace_back(ToQFont(fonts_->boldUnderline));
        back_ = ToQColor(fonts_->back);
    } else {
        // Without a font set the widget's own font and palette serve, and the faces must still be
        // added in the same order and number.
        const QFont base = WithFamilies(font());
        const Colour text = FromQColor(palette().color(QPalette::Text));
        for (size_t kind = 0; kind < colours_.size(); ++kind) {
            faces_.emplace_back(base);
            colours_[kind] = ToQColor(DefaultFontColour(static_cast<FontKind>(kind), text));
        }
        faces_.emplace_back(Variant(base, true, false));
        faces_.emplace_back(Variant(base, false, true));
        faces_.emplace_back(Variant(base, true, true));
        back_ = palette().color(QPalette::Base);
    }
    const QFontMetrics& metrics = faces_[0].metrics;
    // At least one pixel separates the lines even when the font asks for no leading: a height of
    // 16 with leading 0 gives 17.
    view_.SetLineHeight(metrics.height() + std::max(metrics.leading(), 1));
    Scrolled();
}

RunStyle MessageView::StyleOf(const TextLine& line, uint8_t attributes) const {
    // Measure and DrawRow both come through here; a style chosen elsewhere for only one of them
    // would make the measured widths differ from the drawn ones.
    return SelectRunStyle(line, attributes, settings_.Keyword.WholeLine != 0);
}

const MessageView::Face& MessageView::FaceOf(RunStyle style) const {
    if (style.variant == RunStyle::Variant::kNone) return faces_[size_t(style.kind)];
    // The variant faces follow the kind faces, and the plain variant has none, hence the minus
    // one: a variant of value 1 lands on index kFontKindCount, the first after the kinds.
    return faces_[kFontKindCount - 1 + size_t(style.variant)];
}

namespace {

// Relative luminance as the accessibility guidelines define it.
double Luminance(const QColor& c) {
    // Undoes the sRGB curve, so that the weighted sum below is taken over linear light.
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

}  // namespace

double Contrast(const QColor& a, const QColor& b) {
    // The order of the arguments does not matter. The result runs from 1 for equal luminance to 21
    // for black on white, which is 1.05 / 0.05.
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor MessageView::NickColour(std::string_view prefix, const QColor& back) {
    // Hues far enough apart to tell; FNV-1a picks one.
    static constexpr int kHues[] = {0, 25, 45, 90, 130, 160, 185, 205, 225, 255, 280, 310, 335};
    // The same text gives the same hue in every run of the program, since nothing random enters
    // the hash. Different nicks can share one of the hues.
    uint32_t hash = 2166136261u;
    for (const char c : prefix) {
        // Spaces are left out, so padding around a nick does not change its colour.
        if (c == ' ') continue;
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    const int hue = kHues[hash % std::size(kHues)];
    // Dark on a light background, light on a dark one, as far as it takes
    // to read as well as body text should (a contrast of 4.5).
    const bool lightBack = Luminance(back) >= 0.18;
    QColor colour;
    // Steps from 120 down to 0 or from 140 up to 254 and stops at the first lightness that reads
    // well, which keeps as much colour as possible. If none did, the last one tried would be
    // returned.
    for (int lightness = lightBack ? 120 : 140; lightness >= 0 && lightness <= 255;
         lightness += lightBack ? -6 : 6) {
        colour = QColor::fromHsl(hue, 190, lightness);
        if (Contrast(colour, back) >= 4.5) break;
    }
    return colour;
}

QColor MessageView::ColourOf(RunStyle style) const {
    return colours_[size_t(style.kind)];
}

MessageView::Face::Face(const QFont& f) : font(f), metrics(f), exact(f) {
    // Without kerning and optional shaping a text is as wide as its
    // characters one by one, which is how it is measured; scripts that need
    // shaping still get it.
    font.setKerning(false);
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    // Metrics keep the font they were built from, so both are rebuilt after the changes above;
    // otherwise they would measure with kerning still on.
    metrics = QFontMetrics(font);
    exact = QFontMetricsF(font);
}

double MessageView::Face::Advance(char16_t c) const {
    // Widths are cached in pages of 256 by the high byte, made on first use: U+3042 is slot 0x42
    // of page 0x30. Text usually touches few pages, so most are never allocated.
    std::unique_ptr<float[]>& page = pages[c >> 8];
    if (!page) {
        page = std::make_unique<float[]>(256);
        // Minus one means not measured yet; zero cannot serve, as it is a valid width for a
        // combining character.
        std::fill_n(page.get(), 256, -1.0f);
    }
    float& advance = page[c & 0xFF];
    if (advance < 0) advance = float(exact.horizontalAdvance(QChar(c)));
    return advance;
}

int MessageView::Face::Width(const QString& text) const {
    double sum = 0;
    for (const QChar c : text) {
        // A surrogate is half a character and has no width of its own, so the whole text goes to
        // the font metrics instead.
        if (c.isSurrogate()) return metrics.horizontalAdvance(text);
        sum += Advance(c.unicode());
    }
    // Rounding once at the end keeps the error under a pixel: ten characters of 7.4 make 74, where
    // rounding each would give 70.
    return int(std::lround(sum));
}

// Reports the width of all count bytes, and in fit how many of them, in whole characters, go into
// width. With three two-byte characters of 16 pixels and a width of 40, the sums are 16, 32 and
// 48, so fit is 4 and the extent's width is 48.
TextMeasure::Extent MessageView::Measure(const TextLine& line, uint8_t attributes, size_t from,
                                         size_t count, int32_t width) {
    const Face& face = FaceOf(StyleOf(line, attributes));
    const std::string_view bytes = line.text().substr(from, count);
    const QString text = SjisToUnicode(bytes);
    // Kept between calls to reuse its storage; CharBoundaries clears it first.
    static thread_local std::vector<size_t> boundaries;
    CharBoundaries(bytes, boundaries);
    const size_t chars = boundaries.size() - 1;
    Extent extent;
    extent.height = face.metrics.height();
    extent.fit = count;
    // Every code page 932 character is one UTF-16 unit; anything else
    // (there should be nothing) is measured the slow way.
    bool oneToOne = size_t(text.size()) == chars;
    // Equal counts alone are not enough, since a surrogate pair could make up for a character lost
    // elsewhere.
    for (qsizetype k = 0; oneToOne && k < text.size(); ++k) oneToOne = !text[k].isSurrogate();
    if (oneToOne) {
        double sum = 0;
        bool full = false;
        for (size_t k = 0; k < chars; ++k) {
            sum += face.Advance(text[qsizetype(k)].unicode());
            if (!full && std::lround(sum) > width) {
                // The character that overflowed starts at this boundary, so everything before it
                // fits; if it is the first one, fit is 0. The loop still goes on, because the full
                // width is wanted too.
                extent.fit = boundaries[k];
                full = true;
            }
        }
        extent.width = int32_t(std::lround(sum));
        return extent;
    }
    const QFontMetrics& metrics = face.metrics;
    extent.width = metrics.horizontalAdvance(text);
    if (extent.width <= width) return extent;
    extent.fit = 0;
    if (width <= 0) return extent;
    // The most whole characters whose text fits.
    size_t fits = 0, fails = chars;
    // Throughout, a prefix of fits characters fits and one of fails characters does not. That
    // holds at the start because the width is positive and the whole text was found too wide.
    while (fails - fits > 1) {
        const size_t mid = fits + (fails - fits) / 2;
        if (metrics.horizontalAdvance(SjisToUnicode(bytes.substr(0, boundaries[mid]))) <= width)
            fits = mid;
        else
            fails = mid;
    }
    extent.fit = boundaries[fits];
    return extent;
}

// ---- painting ----------------------------------------------------------

void MessageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    // With WA_OpaquePaintEvent set Qt does not clear the background, so without this fill old
    // pixels would show between and below the rows.
    painter.fillRect(area, back_);
    // QRect's bottom is the last row of pixels inside, so one is added to pass the end just past
    // it.
    for (const PaintRow& row : view_.RowsToPaint(area.top(), area.bottom() + 1)) {
        DrawRow(painter, row);
        if (unreadFrom_ && row.line == *unreadFrom_ && row.row.start == 0 && row.line > 0)
            painter.fillRect(QRect(0, row.top, viewport()->width(), 2), UnreadMarkColour());
    }
    // Comes after the rows, because asking for them is what settles the top line that the thumb
    // shows.
    SyncScrollBar();
}

void MessageView::SetUnreadMark(std::optional<size_t> firstUnseen) {
    unreadFrom_ = firstUnseen;
    viewport()->update();
}

void MessageView::DrawRow(QPainter& painter, const PaintRow& row) {
    const TextLine& line = view_.text().line(row.line);
    const QRect rect(0, row.top, viewport()->width(), row.row.height);
    painter.setClipRect(rect);
    const size_t end = row.row.start + row.row.length;
    // Hits are filled in before the text, so the letters stay on top of the colour.
    if (!findText_.empty()) MarkHits(painter, line, row, rect);
    int x = CTextView::kIndent;
    // A run that would start beyond the right edge ends the row, as nothing after it could be
    // seen.
    for (size_t pos = row.row.start; pos < end && x <= rect.right();) {
        const size_t runEnd = RunEnd(line, pos, end);
        const uint8_t attributes = line.AttributeAt(pos);
        const RunStyle style = StyleOf(line, attributes);
        const Face& face = FaceOf(style);
        const QString text = SjisToUnicode(line.text().substr(pos, runEnd - pos));
        painter.setFont(face.font);
        painter.setPen(style.kind == FontKind::kNick && settings_.Options.NickColours != 0
                           ? NickColour(line.text().substr(pos, runEnd - pos), back_)
                           : ColourOf(style));
        // Runs of different fonts share the row's bottom edge.
        painter.drawText(x, rect.bottom() + 1 - face.metrics.descent(), text);
        // This is the sum of the same advances that Measure uses, so the next run starts where the
        // layout expects it.
        const int width = face.Width(text);
        if (attributes & TextAttr::kReverse)
            Invert(painter, QRect(x, rect.top(), width, rect.height()));
        x += width;
        pos = runEnd;
    }
    // The selection is turned over last, on top of the finished text and any reversed runs.
    if (const auto span = view_.SelectionSpan(row))
        Invert(painter, QRect(span->first, rect.top(), span->second - span->first, rect.height()));
    painter.setClipping(false);
}

void MessageView::MarkHits(QPainter& painter, const TextLine& line, const PaintRow& row,
                           const QRect& rect) {
    const size_t rowEnd = row.row.start + row.row.length;
    // The whole line is searched for each row, so a hit that wraps is found from both rows. With a
    // row of bytes 40 to 80 and a hit of 8 bytes at 76, this row marks 76 to 80 and the next one
    // 80 to 84.
    for (const auto& [offset, length] : FindInLine(line.text(), findText_, findMatchCase_)) {
        const size_t from = std::max(offset, row.row.start);
        const size_t to = std::min(offset + length, rowEnd);
        if (from >= to) continue;
        const int left = CTextView::kIndent + view_.TextWidth(line, row.row.start, from);
        const int right = CTextView::kIndent + view_.TextWidth(line, row.row.start, to);
        const bool current = currentHit_ && currentHit_->start.line == row.line &&
                             currentHit_->start.offset == offset;
        painter.fillRect(QRect(left, rect.top(), right - left, rect.height()),
                         current ? QColor(255, 150, 0, 200) : QColor(255, 230, 0, 150));
    }
}

void MessageView::SetFindText(std::string needle, bool matchCase) {
    findText_ = std::move(needle);
    findMatchCase_ = matchCase;
    // A hit of the old needle means nothing for the new one, so the next FindNext starts without a
    // position.
    currentHit_.reset();
    viewport()->update();
}

bool MessageView::FindNext(bool backward) {
    std::optional<TextPoint> from;
    if (currentHit_) from = currentHit_->start;
    // When nothing is found the current hit is lost as well, so the following call starts afresh
    // instead of from the last hit.
    currentHit_ = FindHit(view_.text(), findText_, findMatchCase_, from, backward);
    if (currentHit_) view_.ShowLine(currentHit_->start.line);
    Scrolled();
    return currentHit_.has_value();
}

// ---- scrolling ---------------------------------------------------------

void MessageView::LinesAppended(size_t) {
    // The view settles where its top line is when it is next drawn. A flood
    // arrives a few lines per read, and Qt would draw after every read: new
    // lines are drawn at most once a frame.
    view_.OnAppended();
    // A running timer is left alone: restarting it at each append would put off the repaint for as
    // long as lines kept coming.
    if (!repaintTimer_->isActive()) repaintTimer_->start();
}

void MessageView::LinesReleased() {
    view_.OnReleased();
    currentHit_.reset();  // its line may have gone
    // The mark is a line index, which may no longer name the same line once lines are released.
    unreadFrom_.reset();
    if (!repaintTimer_->isActive()) repaintTimer_->start();
}

void MessageView::SyncScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    // The range and value are set here to follow the view, so the bar must not announce them as
    // changes.
    const QSignalBlocker blocker(bar);
    const int range = view_.ScrollRange();
    if (bar->maximum() != range) bar->setRange(0, range);
    const size_t lines = view_.lineCount();
    if (lines > 0) {
        // The thumb shows roughly how much of the text is on screen.
        const size_t shown = view_.endLine() - std::min(view_.topLine(), view_.endLine());
        // The share of lines on screen is scaled to the bar's range: 40 of 1000 lines with a range
        // of 500 give 20. The product is taken in 64 bits so that long texts do not overflow it.
        bar->setPageStep(int(std::max<uint64_t>(1, uint64_t(shown) * uint64_t(range) / lines)));
    }
    // A thumb being dragged stays under the pointer.
    if (!bar->isSliderDown()) bar->setValue(view_.ThumbPosition());
}

void MessageView::Scrolled() {
    SyncScrollBar();
    viewport()->update();
}

void MessageView::OnScrollBarAction(int action) {
    QScrollBar* bar = verticalScrollBar();
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            view_.LineDown();
            break;
        case QAbstractSlider::SliderSingleStepSub:
            view_.LineUp();
            break;
        case QAbstractSlider::SliderPageStepAdd:
            view_.PageDown();
            break;
        case QAbstractSlider::SliderPageStepSub:
            view_.PageUp();
            break;
        case QAbstractSlider::SliderToMinimum:
            view_.ScrollTop();
            break;
        case QAbstractSlider::SliderToMaximum:
            view_.ScrollBottom();
            break;
        case QAbstractSlider::SliderMove:
            // While dragged, the slider position runs ahead of the view. It is only read, not set
            // back, or the thumb would jump from under the pointer.
            view_.ThumbTo(bar->sliderPosition());
            viewport()->update();
            return;
        default:
            return;
    }
    // The slider is about to take this position instead of its own step.
    bar->setSliderPosition(view_.ThumbPosition());
    viewport()->update();
}

void MessageView::ScrollTop() {
    view_.ScrollTop();
    Scrolled();
}

void MessageView::ScrollBottom() {
    view_.ScrollBottom();
    Scrolled();
}

void MessageView::PageUp() {
    view_.PageUp();
    Scrolled();
}

void MessageView::PageDown() {
    view_.PageDown();
    Scrolled();
}

void MessageView::LineUp() {
    view_.LineUp();
    Scrolled();
}

void MessageView::LineDown() {
    view_.LineDown();
    Scrolled();
}

void MessageView::Wheel(int delta) {
    view_.OnWheel(delta, wheelLines_);
    Scrolled();
}

void MessageView::wheelEvent(QWheelEvent* event) {
    // Only vertical movement counts; Qt gives it in eighths of a degree, 120 for a usual wheel
    // notch.
    Wheel(event->angleDelta().y());
    event->accept();
}

bool MessageView::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over the scroll bar scrolls by the same rule as over the text.
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Returning true keeps the bar from also scrolling by its own rule.
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void MessageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The viewport is measured rather than the widget, whose width includes the scroll bar. The
    // base class runs first.
    view_.Resize(viewport()->width(), viewport()->height());
    Scrolled();
}

// ---- mouse -------------------------------------------------------------

void MessageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    view_.BeginSelection(at.x(), at.y());
    lastPointer_ = at;
    viewport()->update();
}

void MessageView::mouseMoveEvent(QMouseEvent* event) {
    // Moves that do not belong to a selection begun by a press are ignored.
    if (!view_.selecting()) return;
    lastPointer_ = event->position().toPoint();
    if (view_.MoveSelection(lastPointer_.x(), lastPointer_.y())) Scrolled();
    // A pointer resting outside the view sends no more move events, so the timer repeats its last
    // position and the text keeps scrolling.
    const bool outside = lastPointer_.y() < 0 || lastPointer_.y() >= viewport()->height();
    if (outside && !autoScroll_->isActive())
        autoScroll_->start();
    else if (!outside)
        autoScroll_->stop();
}

void MessageView::AutoScroll() {
    // A selection that ended in some way other than a release stops the timer at its next tick.
    if (!view_.selecting()) {
        autoScroll_->stop();
        return;
    }
    if (view_.MoveSelection(lastPointer_.x(), lastPointer_.y())) Scrolled();
}

void MessageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !view_.selecting()) return;
    autoScroll_->stop();
    const QPoint at = event->position().toPoint();
    // Qt's clipboard takes the text without a failure to report.
    if (const std::optional<std::string> copied = view_.EndSelection(at.x(), at.y()))
        QGuiApplication::clipboard()->setText(SjisToUnicode(*copied));
    // Repaints even when nothing was copied, because the selection's look may have changed.
    viewport()->update();
}

void MessageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const std::optional<std::string> address = view_.WebAddressAt(at.x(), at.y());
    // openWebAddress is set from outside and may be empty; calling an empty std::function would
    // throw.
    if (address && openWebAddress) openWebAddress(*address);
}
