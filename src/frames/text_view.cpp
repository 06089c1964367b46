/*
 * Keeps the shown lines as the half-open range from topLine_ to endLine_. A scroll, resize or
 * append fixes one end of it and notes in pending_ how the other is to be found; Settle does that
 * work once the line height is known. Settle first calls Sync, which moves the stored indexes when
 * the model has released lines, so a method settles before it relies on the range. Line heights
 * are cached under a generation number, while the rows themselves are wrapped anew when painting
 * or hit testing asks for them.
 */
#include "frames/text_view.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/kanji.h"

namespace {

// Byte i starts a double-byte character (the same rule the lines are built
// with: a lead byte followed by a trail byte).
bool IsPair(std::string_view text, size_t i) {
    // The bounds check stands before the read of the second byte. A lead byte at the very end of
    // the text counts as a single character.
    return IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
           IsSjisTrail(static_cast<unsigned char>(text[i + 1]));
}

size_t CharSize(std::string_view text, size_t i) {
    return IsPair(text, i) ? 2 : 1;
}

// The last character boundary at or before at, walking from from (itself a
// boundary): a trail byte cannot be told from a lead byte on its own.
size_t BoundaryAtOrBefore(std::string_view text, size_t from, size_t at) {
    // With one single byte followed by a pair, at = 2 falls inside the pair: the walk reaches 1,
    // sees that the pair would end at 3, and returns 1.
    size_t i = from;
    while (i < at && i + CharSize(text, i) <= at) i += CharSize(text, i);
    return i;
}

// Leaves out the space, control bytes and everything from 0x80 up, so Japanese text ends a word.
bool IsWordByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7F;
}

// The end of the run of equal attribute bytes that starts at from, no
// further than end.
size_t RunEnd(const TextLine& line, size_t from, size_t end) {
    return std::min(line.RunEndAt(from), end);
}

// Index x of a model that had released r0 lines, in the indexes of the same
// model once it has released r1 (more): with lines released, index 0 is the
// notice and index i the line appended as number r + i - 1. lost: the line
// went, and the notice stands for it.
size_t ShiftIndex(size_t x, uint64_t r0, uint64_t r1, bool& lost) {
    // With r0 = 0 and r1 = 256, index 300 becomes 45, and index 100 is lost. With r0 = 256 and r1
    // = 512, index 300 is the line appended as number 555 and becomes 44. An index one past the
    // last line shifts just as well, which Sync needs for endLine_ and knownLines_.
    lost = false;
    // The notice stays at 0 and is not lost, so a selection point on it keeps its offset.
    if (r0 > 0 && x == 0) return 0;
    const uint64_t appended = x + r0 - (r0 > 0 ? 1 : 0);
    if (appended < r1) {
        lost = true;
        return 0;
    }
    return size_t(appended - r1 + 1);
}

FontKind KindFont(int32_t kind) {
    return kind >= 0 && kind <= 3 ? static_cast<FontKind>(kind) : FontKind::kMessage;
}

}  // namespace

// The order of the tests is the precedence: time, nick and keyword runs ignore bold and underline,
// and a bold or underlined run keeps its own style even in a line that a keyword colours whole.
RunStyle SelectRunStyle(const TextLine& line, uint8_t attributes, bool wholeLineKeyword) {
    using V = RunStyle::Variant;
    if (attributes & TextAttr::kTime) return {FontKind::kTime};
    if (attributes & TextAttr::kNick) return {FontKind::kNick};
    if (attributes & TextAttr::kKeyword) return {FontKind::kKeyword};
    const FontKind kind = KindFont(line.kind);
    const bool bold = attributes & TextAttr::kBold;
    const bool underline = attributes & TextAttr::kUnderline;
    if (bold && underline) return {kind, V::kBoldUnderline};
    if (bold) return {kind, V::kBold};
    if (underline) return {kind, V::kUnderline};
    if (line.hasKeyword && wholeLineKeyword) return {FontKind::kKeyword};
    return {kind};
}

// Starts at the end of what the model holds. Nothing is measured here; the pending request waits
// for the first Settle that has a line height.
CTextView::CTextView(const CText& text, TextMeasure& measure) : text_(text), measure_(measure) {
    knownLines_ = text_.size();
    endLine_ = knownLines_;
    seenReleased_ = text_.releasedLines();
    pending_ = Pending::kEndIntoView;
}

void CTextView::Sync() {
    const uint64_t released = text_.releasedLines();
    if (released == seenReleased_) return;
    const uint64_t before = seenReleased_;
    seenReleased_ = released;
    // Read before the shift, while both numbers still count in the old indexes.
    const bool followsEnd = endLine_ >= knownLines_;
    bool lost = false;
    knownLines_ = ShiftIndex(knownLines_, before, released, lost);
    endLine_ = ShiftIndex(endLine_, before, released, lost);
    topLine_ = ShiftIndex(topLine_, before, released, lost);
    for (TextPoint* point : {&anchor_, &current_}) {
        // A point whose line went lands at the start of the notice, since its offset belonged to
        // other text.
        point->line = ShiftIndex(point->line, before, released, lost);
        if (lost) point->offset = 0;
    }
    // The entries are indexed by line: each now belongs to another.
    ForgetLayouts();
    // A view scrolled back fills down from its top again: lines under the
    // notice may have gone with those above.
    if (!followsEnd && pending_ == Pending::kNone) pending_ = Pending::kEndFromTop;
}

// ---- layout ------------------------------------------------------------

CTextView::RowFit CTextView::FitRow(const TextLine& line, size_t start, size_t count,
                                    int32_t width) {
    const std::string_view text = line.text();
    const size_t end = std::min(start + count, text.size());
    size_t pos = start;
    int32_t remaining = width;
    int32_t tallest = 0;
    while (pos < end) {
        const size_t runEnd = RunEnd(line, pos, end);
        const size_t n = runEnd - pos;
        const TextMeasure::Extent extent =
            measure_.Measure(line, line.AttributeAt(pos), pos, n, remaining);
        // Taken before the fit is checked, so a run of which nothing fits still adds its height to
        // the row.
        tallest = std::max(tallest, extent.height);
        if (!extent.ok) {
            // What cannot be measured is taken as fitting: a row must never
            // lose text over it.
            pos = runEnd;
            continue;
        }
        if (extent.fit < n) {
            // The measured fit may end inside a double-byte character; stepping back keeps the
            // pair whole for the next row. The result may be 0 bytes, which Rows deals with.
            pos = BoundaryAtOrBefore(text, pos, pos + extent.fit);
            break;
        }
        remaining -= extent.width;
        pos = runEnd;
        // In a row 100 wide, runs of 60 and 39 leave 1, so the row ends here without trying the
        // next run.
        if (remaining < kMinRest) break;
    }
    return {pos - start, tallest};
}

// Measures run by run without a width limit. A run that cannot be measured adds nothing.
int32_t CTextView::TextWidth(const TextLine& line, size_t from, size_t to) {
    to = std::min(to, line.text().size());
    int32_t width = 0;
    for (size_t pos = from; pos < to;) {
        const size_t runEnd = RunEnd(line, pos, to);
        const TextMeasure::Extent extent = measure_.Measure(
            line, line.AttributeAt(pos), pos, runEnd - pos, std::numeric_limits<int32_t>::max());
        if (extent.ok) width += extent.width;
        pos = runEnd;
    }
    return width;
}

std::vector<TextRow> CTextView::Rows(size_t index) {
    std::vector<TextRow> rows;
    if (index >= text_.size()) return rows;
    const TextLine& line = text_.line(index);
    const size_t size = line.text().size();
    if (size == 0) {
        rows.push_back({0, 0, kEmptyLineHeight});
        return rows;
    }
    for (size_t pos = 0; pos < size;) {
        const RowFit fit = FitRow(line, pos, size - pos, RowWidth());
        // A font that reports no height still takes a row of text.
        const int32_t height = fit.height > 0 ? fit.height : std::max(lineHeight_, 1);
        // Not even one character fits. The rest of the line becomes one row, as pos would
        // otherwise never advance and the loop never end.
        if (fit.bytes == 0) {
            rows.push_back({pos, size - pos, height});
            break;
        }
        rows.push_back({pos, fit.bytes, height});
        pos += fit.bytes;
    }
    return rows;
}

void CTextView::Grow() {
    // Rounds up: 4097 lines need 2 chunks. New entries start at generation 0, which generation_
    // never holds, so they count as not laid out.
    const size_t need = (text_.size() + kChunkLines - 1) / kChunkLines;
    while (layouts_.size() < need) layouts_.push_back(std::make_unique<Layout[]>(kChunkLines));
}

CTextView::Layout& CTextView::LayoutOf(size_t index) {
    Grow();
    return layouts_[index / kChunkLines][index % kChunkLines];
}

// Wraps the line only when its entry is from an older generation. The notice at index 0 can change
// its text without changing its index, but that happens in a release, after which Sync forgets the
// layouts.
int32_t CTextView::LineHeightOf(size_t index) {
    if (index >= text_.size()) return 0;
    Layout& layout = LayoutOf(index);
    if (layout.generation != generation_) {
        int32_t height = 0;
        for (const TextRow& row : Rows(index)) height += row.height;
        layout.height = height;
        layout.generation = generation_;
    }
    return layout.height;
}

// ---- visible range -----------------------------------------------------

void CTextView::Settle() {
    Sync();
    Grow();
    // With no line height yet the request stays in pending_ and is met by a later call.
    if (lineHeight_ <= 0 || pending_ == Pending::kNone) return;
    const Pending pending = pending_;
    pending_ = Pending::kNone;
    if (pending == Pending::kEndFromTop)
        RecomputeEnd();
    else
        BringEndIntoView();
}

// Fills the window downwards from topLine_. The last line may show only in part: in a height of
// 50, lines of 20 add up to 20, 40, 60, so three lines are taken and the third is cut.
void CTextView::RecomputeEnd() {
    const size_t count = text_.size();
    int32_t sum = 0;
    size_t end = topLine_;
    while (end < count && sum < height_) sum += LineHeightOf(end++);
    endLine_ = end;
}

void CTextView::BringEndIntoView() {
    endLine_ = std::min(endLine_, text_.size());
    int32_t sum = 0;
    for (size_t i = endLine_; i > 0; --i) {
        sum += LineHeightOf(i - 1);
        if (sum > height_) {
            // A last line taller than the window is still shown from its
            // top, rather than nothing at all.
            topLine_ = std::min(i, endLine_ - 1);
            return;
        }
    }
    // The first line was reached with the window not overfull. The end is worked out again from
    // the top, so that lines after the old end fill the space left.
    topLine_ = 0;
    RecomputeEnd();
}

void CTextView::SetLineHeight(int32_t lineHeight) {
    lineHeight_ = std::max(lineHeight, 0);
    Relayout();
}

void CTextView::Resize(int32_t width, int32_t height) {
    width = std::max(width, kMinWidth);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    // Only the width decides where lines wrap. A change of height alone keeps the cached line
    // heights.
    const bool wraps = width != width_;
    width_ = width;
    height_ = height;
    if (wraps) {
        Relayout();
        return;
    }
    // Carries out an earlier request first; the next line replaces pending_ and judges by
    // endLine_, which that request may still move.
    Settle();
    pending_ = endLine_ >= text_.size() ? Pending::kEndIntoView : Pending::kEndFromTop;
    Settle();
}

void CTextView::ForgetLayouts() {
    // Raising the number makes the cached entries stale at once, without visiting them.
    if (++generation_ == 0) {
        // Four thousand million relayouts later: no entry may look current.
        for (auto& chunk : layouts_)
            for (size_t i = 0; i < kChunkLines; ++i) chunk[i].generation = 0;
        generation_ = 1;
    }
}

void CTextView::Relayout() {
    Sync();
    ForgetLayouts();
    if (lineHeight_ <= 0) return;
    // The first Settle meets a request still waiting, the second one fits the range to the new
    // layouts from whichever end is to be kept.
    Settle();
    pending_ = endLine_ >= text_.size() ? Pending::kEndIntoView : Pending::kEndFromTop;
    Settle();
}

void CTextView::OnAppended() {
    Sync();
    Grow();
    // Sync has already put knownLines_ into the model's present indexes, so the two counts
    // compare. If the 601st line releases 256, the known 600 becomes 345 and the new size is 346:
    // one line more.
    const size_t old = knownLines_;
    knownLines_ = text_.size();
    if (knownLines_ == old) return;
    // Only an end in view follows the new lines; where the top line lands
    // is worked out when it is next asked for.
    if (endLine_ >= old) {
        endLine_ = knownLines_;
        pending_ = Pending::kEndIntoView;
    }
}

size_t CTextView::topLine() {
    Settle();
    return topLine_;
}

size_t CTextView::endLine() {
    Settle();
    return endLine_;
}

// ---- scrolling ---------------------------------------------------------

void CTextView::ScrollTop() {
    Settle();
    topLine_ = 0;
    pending_ = Pending::kEndFromTop;
    Settle();
}

// A line above the window becomes the top, one at or below the end becomes the last, and one in
// between moves nothing. An index past the last line is ignored.
void CTextView::ShowLine(size_t index) {
    Settle();
    if (index >= text_.size()) return;
    if (index < topLine_) {
        topLine_ = index;
        pending_ = Pending::kEndFromTop;
    } else if (index + 1 >= endLine_) {
        // The end line may show only in part: it is brought in whole.
        endLine_ = index + 1;
        pending_ = Pending::kEndIntoView;
    }
    Settle();
}

void CTextView::ScrollBottom() {
    Settle();
    endLine_ = text_.size();
    pending_ = Pending::kEndIntoView;
    Settle();
}

void CTextView::PageUp() {
    Settle();
    if (topLine_ == 0) return;
    // endLine_ is exclusive, so the line just above the old top becomes the last one shown. Near
    // the start BringEndIntoView fills the window downwards again.
    endLine_ = topLine_;
    pending_ = Pending::kEndIntoView;
    Settle();
}

void CTextView::PageDown() {
    Settle();
    if (endLine_ >= text_.size()) return;
    topLine_ = endLine_;
    pending_ = Pending::kEndFromTop;
    Settle();
}

void CTextView::LineUp() {
    Settle();
    if (topLine_ == 0) return;
    --topLine_;
    pending_ = Pending::kEndFromTop;
    Settle();
}

void CTextView::LineDown() {
    Settle();
    // Goes on until the last line stands at the top, whereas PageDown stops as soon as the end is
    // in view.
    if (topLine_ + 1 >= text_.size()) return;
    ++topLine_;
    pending_ = Pending::kEndFromTop;
    Settle();
}

void CTextView::OnWheel(int delta, int wheelLines) {
    Settle();
    // The sign is turned, so a positive rest means towards newer lines. Parts of a notch add up:
    // three deltas of -50 give 50, 100 and 150, which is one notch with 30 left over.
    wheelRest_ -= delta;
    if (std::abs(wheelRest_) < 120) return;
    const size_t lines = wheelLines <= 0 ? 1 : size_t(wheelLines);
    // The inner min keeps the unsigned subtraction from wrapping; at least one line counts as
    // visible.
    const size_t visible = std::max<size_t>(endLine_ - std::min(topLine_, endLine_), 1);
    const int notches = wheelRest_ / 120;
    wheelRest_ %= 120;
    // A notch moves no further than the lines in view: two notches of 3 lines with 2 visible make
    // 4 steps.
    const size_t steps = size_t(std::abs(notches)) * std::min(visible, lines);
    // As many single line steps, each of which stops at its own end.
    const size_t count = text_.size();
    if (notches > 0) {
        if (topLine_ + 1 >= count) return;
        topLine_ = std::min(topLine_ + steps, count - 1);
    } else {
        if (topLine_ == 0) return;
        topLine_ -= std::min(steps, topLine_);
    }
    pending_ = Pending::kEndFromTop;
    Settle();
}

// ---- scroll bar --------------------------------------------------------

int32_t CTextView::ScrollRange() const {
    const size_t count = text_.size();
    if (count == 0) return 1;
    return int32_t(std::min(count, kMaxScrollRange));
}

int32_t CTextView::ThumbPosition() {
    Settle();
    const size_t count = text_.size();
    if (count == 0) return 0;
    return int32_t(uint64_t(topLine_) * uint64_t(ScrollRange()) / count);
}

void CTextView::ThumbTo(int32_t position) {
    const size_t count = text_.size();
    if (count == 0) return;
    const int32_t range = ScrollRange();
    if (position >= range) {
        // The thumb at the bottom shows the last lines, not a window that
        // starts past them.
        ScrollBottom();
        return;
    }
    Settle();
    position = std::max(position, 0);
    topLine_ = std::min<size_t>(uint64_t(position) * count / uint64_t(range), count - 1);
    pending_ = Pending::kEndFromTop;
    Settle();
}

// ---- painting, hit testing and the selection ---------------------------

std::vector<PaintRow> CTextView::RowsToPaint(int32_t top, int32_t bottom) {
    // Settled first, so that topLine_ and endLine_ are current and y can start at 0 with the top
    // line.
    Settle();
    std::vector<PaintRow> rows;
    int32_t y = 0;
    for (size_t i = topLine_; i < endLine_ && y < bottom; ++i) {
        const int32_t h = LineHeightOf(i);
        // Lines above the band only add their cached height; wrapping is done just for those that
        // meet it. A row partly inside the band is returned whole, so its top may lie above the
        // band.
        if (y + h > top) {
            int32_t rowTop = y;
            for (const TextRow& row : Rows(i)) {
                if (rowTop + row.height > top && rowTop < bottom) rows.push_back({i, row, rowTop});
                rowTop += row.height;
            }
        }
        y += h;
    }
    return rows;
}

CTextView::Hit CTextView::HitTest(int32_t x, int32_t y) {
    const size_t count = text_.size();
    if (count == 0) return {};
    Settle();
    // A point above the window counts as on its first row.
    y = std::max(y, 0);
    int32_t top = 0;
    for (size_t i = topLine_; i < endLine_; ++i) {
        const int32_t h = LineHeightOf(i);
        if (y < top + h) {
            const std::vector<TextRow> rows = Rows(i);
            const int32_t dy = y - top;
            int32_t reached = 0;
            const TextRow* row = &rows.back();
            for (const TextRow& r : rows) {
                reached += r.height;
                if (reached > dy) {
                    row = &r;
                    break;
                }
            }
            size_t offset = row->start;
            // Counts the characters that fit whole to the left of x, so a point inside a character
            // falls before it. With characters 8 wide, x = 22 leaves 20 after the indent, and the
            // offset is 2 into the row. Left of the indent it is the row's start.
            if (x - kIndent >= 0)
                offset += FitRow(text_.line(i), row->start, row->length, x - kIndent).bytes;
            return {{i, offset}, true};
        }
        top += h;
    }
    // Below the last shown line the point is the end of that line's text. When no line is shown,
    // as in a window of no height, the top line stands in.
    const size_t last = endLine_ > topLine_ ? endLine_ - 1 : std::min(topLine_, count - 1);
    return {{last, text_.line(last).text().size()}, true};
}

void CTextView::BeginSelection(int32_t x, int32_t y) {
    if (selecting_ || text_.empty()) return;
    const Hit hit = HitTest(x, y);
    selecting_ = true;
    // Both ends start equal, so a click without a move selects nothing and EndSelection returns no
    // text.
    anchor_ = current_ = hit.point;
}

bool CTextView::MoveSelection(int32_t x, int32_t y) {
    if (!selecting_) return false;
    const size_t top = topLine();
    // Outside the window, a call scrolls by one line. The hit test comes after that, so the
    // selection reaches into the line just brought in.
    if (y < 0)
        LineUp();
    else if (y >= height_)
        LineDown();
    const bool scrolled = topLine() != top;
    const TextPoint point = HitTest(x, y).point;
    const bool moved = point != current_;
    current_ = point;
    return scrolled || moved;
}

std::optional<std::string> CTextView::EndSelection(int32_t x, int32_t y) {
    if (!selecting_) return std::nullopt;
    selecting_ = false;
    current_ = HitTest(x, y).point;
    // The selection may have been dragged backwards. Points order by line first and then by
    // offset.
    const TextPoint start = std::min(anchor_, current_);
    const TextPoint end = std::max(anchor_, current_);
    if (start == end) return std::nullopt;
    return CopyText(start, end);
}

std::optional<std::pair<int32_t, int32_t>> CTextView::SelectionSpan(const PaintRow& paint) {
    if (!selecting_) return std::nullopt;
    const TextPoint start = std::min(anchor_, current_);
    const TextPoint end = std::max(anchor_, current_);
    if (paint.line < start.line || paint.line > end.line) return std::nullopt;
    const size_t rowStart = paint.row.start;
    const size_t rowEnd = rowStart + paint.row.length;
    // Cuts the selection to this row. For offsets 5 to 12 of a line with rows [0, 10) and [10,
    // 20), the first row gives 5 to 10 and the second 10 to 12. A row outside the selection, or an
    // empty line, ends with from >= to.
    const size_t from = paint.line == start.line ? std::max(start.offset, rowStart) : rowStart;
    const size_t to = paint.line == end.line ? std::min(end.offset, rowEnd) : rowEnd;
    if (from >= to) return std::nullopt;
    const TextLine& line = text_.line(paint.line);
    const int32_t x0 = kIndent + TextWidth(line, rowStart, from);
    return std::pair{x0, x0 + TextWidth(line, from, to)};
}

std::string CTextView::CopyText(TextPoint start, TextPoint end) const {
    std::string copied;
    if (text_.empty()) return copied;
    // The check for an empty model above keeps size() - 1 from wrapping.
    end.line = std::min(end.line, text_.size() - 1);
    for (size_t i = start.line; i <= end.line; ++i) {
        const std::string_view text = text_.line(i).text();
        const size_t from = i == start.line ? std::min(start.offset, text.size()) : 0;
        const size_t to = i == end.line ? std::min(end.offset, text.size()) : text.size();
        if (to > from) copied.append(text.substr(from, to - from));
        // Breaks go between lines of the model; a line wrapped over several rows is copied as one.
        if (i != end.line) copied.append("\r\n");
    }
    return copied;
}

// Scans from the start of the line, because a trail byte can have the value of a word byte. In "ab
// cd", offset 2 gives "ab" (right after it) and offset 3 gives "cd". The result points into the
// model's line, so a caller that keeps it must copy it.
std::string_view CTextView::WordAt(TextPoint point) const {
    if (point.line >= text_.size()) return {};
    const std::string_view text = text_.line(point.line).text();
    const size_t offset = point.offset;
    size_t start = 0;
    bool inWord = false;
    for (size_t i = 0; i < text.size();) {
        const bool pair = IsPair(text, i);
        const bool word = !pair && IsWordByte(static_cast<unsigned char>(text[i]));
        if (word && !inWord) {
            start = i;
            inWord = true;
        } else if (!word && inWord) {
            // The word [start, i) is taken when the offset is in it or
            // right after it.
            if (start <= offset && offset <= i) return text.substr(start, i - start);
            inWord = false;
        }
        // The scan has come to the offset outside a word, so later words cannot hold it.
        if (!inWord && i >= offset) return {};
        i += pair ? 2 : 1;
    }
    // A word that runs to the end of the line has no byte after it to close it in the loop.
    if (inWord && start <= offset) return text.substr(start);
    return {};
}

std::optional<std::string> CTextView::WebAddressAt(int32_t x, int32_t y) {
    const Hit hit = HitTest(x, y);
    if (!hit.hit) return std::nullopt;
    const std::string_view word = WordAt(hit.point);
    // The whole word must pass as an address, including signs written directly against it, such as
    // brackets.
    if (!IsWebAddress(word)) return std::nullopt;
    return std::string(word);
}
