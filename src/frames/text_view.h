// The window half of a frame's lines that does not draw: which lines are
// shown, how each wraps at the window's width, scrolling, the scroll bar,
// the mouse wheel, hit testing and the selection. The window measures text
// for it and paints what it says.
//
// Layout is lazy. A line is laid out only when it is needed (to fill the
// window, to bring an end into view, to hit-test a point), and a change of
// width or font forgets every layout at once, so that neither a resize nor
// a flood costs more than the lines on screen.
//
// All offsets are byte offsets into TextLine::text() (Shift-JIS); a row, a
// hit and a selection end always fall between two characters.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/text_model.h"
#include "settings/font_set.h"

// What the window answers about the text of one run, in its font.
class TextMeasure {
  public:
    struct Extent {
        size_t fit = 0;      // bytes from the start that fit into the width asked
        int32_t width = 0;   // width of all the bytes asked about
        int32_t height = 0;  // height of the run's font
        bool ok = true;      // false: the text could not be measured
    };
    virtual ~TextMeasure() = default;
    // line.text()[from, from + count) lies within one run whose attribute
    // byte is attributes; width may be negative.
    virtual Extent Measure(const TextLine& line, uint8_t attributes, size_t from, size_t count,
                           int32_t width) = 0;
};

// The font and colour a run is drawn with. The colour is always that of
// kind; variant, when set, replaces kind's font with one made from the
// Message font.
struct RunStyle {
    enum class Variant : uint8_t { kNone, kBold, kUnderline, kBoldUnderline };
    FontKind kind = FontKind::kMessage;
    Variant variant = Variant::kNone;
    bool operator==(const RunStyle&) const = default;
};
// wholeLineKeyword: Options\Keyword WholeLine.
RunStyle SelectRunStyle(const TextLine& line, uint8_t attributes, bool wholeLineKeyword);

struct TextPoint {
    size_t line = 0;
    size_t offset = 0;
    auto operator<=>(const TextPoint&) const = default;
};

// One display row of a line.
struct TextRow {
    size_t start = 0;
    size_t length = 0;  // the rest of the line when nothing fitted (drawn clipped)
    int32_t height = 0;
    bool operator==(const TextRow&) const = default;
};

// A row to paint, at its place in the window.
struct PaintRow {
    size_t line = 0;
    TextRow row;
    int32_t top = 0;
};

class CTextView {
  public:
    static constexpr size_t kMaxScrollRange = 10000;
    static constexpr int32_t kMinWidth = 20;
    static constexpr int32_t kEmptyLineHeight = 10;
    // Text starts this far from the left edge; rows wrap this much before
    // the right one.
    static constexpr int32_t kIndent = 2;
    // A row ends when less than this is left after a whole run.
    static constexpr int32_t kMinRest = 3;

    CTextView(const CText& text, TextMeasure& measure);

    // The Message font's height with its leading. Nothing is laid out while
    // it is zero. A change relayouts.
    void SetLineHeight(int32_t lineHeight);
    // The window's client size; width is taken as at least kMinWidth. A
    // change relayouts.
    void Resize(int32_t width, int32_t height);
    // Forgets every line's layout; keeps the end in view if it was, else
    // the top line.
    void Relayout();
    // The model took lines. The end stays in view if it was; a view
    // scrolled back does not move. Nothing is laid out here.
    void OnAppended();
    // The model released its oldest lines (also noticed by itself at the
    // next call): every index moves with the lines kept; a view whose top
    // line went shows from the notice at the top, a selection end that went
    // falls on the notice.
    void OnReleased() { Sync(); }

    size_t topLine();
    size_t endLine();
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t lineHeight() const { return lineHeight_; }
    size_t lineCount() const { return text_.size(); }
    const CText& text() const { return text_; }

    void ScrollTop();
    // Scrolls as little as brings the line into view.
    void ShowLine(size_t index);
    void ScrollBottom();
    void PageUp();
    void PageDown();
    void LineUp();
    void LineDown();
    // delta: the wheel's, positive away from the user. wheelLines: the
    // system's lines per notch (0 counts as 1).
    void OnWheel(int delta, int wheelLines);
    int wheelRest() const { return wheelRest_; }

    // The vertical scroll bar: 0..ScrollRange(), the thumb at
    // ThumbPosition(); ThumbTo is the thumb dragged there.
    int32_t ScrollRange() const;
    int32_t ThumbPosition();
    void ThumbTo(int32_t position);

    // The pixel height of a line at the current width, laid out if needed.
    int32_t LineHeightOf(size_t index);
    // The rows of a line at the current width (one of kEmptyLineHeight for
    // an empty line).
    std::vector<TextRow> Rows(size_t index);
    struct RowFit {
        size_t bytes = 0;
        int32_t height = 0;
    };
    // How many of count bytes of line from start fit into a row of width
    // pixels: whole characters only, none when not even one fits.
    RowFit FitRow(const TextLine& line, size_t start, size_t count, int32_t width);
    // The width of line.text()[from, to) drawn on one row.
    int32_t TextWidth(const TextLine& line, size_t from, size_t to);

    // The rows of the shown lines that meet the band [top, bottom) of the
    // window, top to bottom.
    std::vector<PaintRow> RowsToPaint(int32_t top, int32_t bottom);

    struct Hit {
        TextPoint point;
        bool hit = false;  // false only when there are no lines
    };
    Hit HitTest(int32_t x, int32_t y);

    // Left button down, move and up. Move returns whether anything shown
    // changed; End returns the text to copy when the selection is not
    // empty.
    void BeginSelection(int32_t x, int32_t y);
    bool MoveSelection(int32_t x, int32_t y);
    std::optional<std::string> EndSelection(int32_t x, int32_t y);
    bool selecting() const { return selecting_; }
    TextPoint anchor() const { return anchor_; }
    TextPoint current() const { return current_; }
    // The highlighted stretch of a painted row while selecting, as pixel x
    // from and to; none when nothing of it is selected.
    std::optional<std::pair<int32_t, int32_t>> SelectionSpan(const PaintRow& row);

    // From start to end (in order): the bytes of each line, "\r\n" between
    // lines.
    std::string CopyText(TextPoint start, TextPoint end) const;
    // The word (single bytes 0x21..0x7F) at or just before an offset.
    std::string_view WordAt(TextPoint point) const;
    // The web address double-clicked at a point, if that is one.
    std::optional<std::string> WebAddressAt(int32_t x, int32_t y);

  private:
    enum class Pending : uint8_t { kNone, kEndFromTop, kEndIntoView };
    struct Layout {
        int32_t height = 0;
        uint32_t generation = 0;  // laid out at generation_; 0 never
    };
    static constexpr size_t kChunkLines = 4096;

    // Follows lines the model released since the last call.
    void Sync();
    void ForgetLayouts();
    // Does what is pending, once fonts are known.
    void Settle();
    void Grow();
    void RecomputeEnd();
    void BringEndIntoView();
    Layout& LayoutOf(size_t index);
    int32_t RowWidth() const { return width_ - kIndent; }

    const CText& text_;
    TextMeasure& measure_;
    size_t topLine_ = 0;
    size_t endLine_ = 0;
    size_t knownLines_ = 0;
    int32_t width_ = kMinWidth;
    int32_t height_ = 0;
    int32_t lineHeight_ = 0;
    int wheelRest_ = 0;
    Pending pending_ = Pending::kNone;
    bool selecting_ = false;
    TextPoint anchor_, current_;
    uint32_t generation_ = 1;
    uint64_t seenReleased_ = 0;  // the model's releasedLines() the indexes are for
    // One small entry per line, in fixed chunks: a long session neither
    // moves them nor needs one block for all.
    std::vector<std::unique_ptr<Layout[]>> layouts_;
};
