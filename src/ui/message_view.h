// The message pane of a conversation window: draws a frame's lines as the
// view over them (CTextView) lays them out, and only those on screen. Text
// becomes Unicode only for the runs being measured or drawn.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QFontMetrics>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/text_find.h"
#include "frames/text_view.h"
#include "settings/font_set.h"

class QTimer;
struct AppSettings;

// The contrast of two colours as the accessibility guidelines define it:
// 1 for the same colour, 21 for black on white; body text wants 4.5.
double Contrast(const QColor& a, const QColor& b);

class MessageView : public QAbstractScrollArea, private TextMeasure {
    Q_OBJECT
  public:
    // text, fonts and settings outlive the view; without fonts the desktop's
    // font and the default colours are used.
    MessageView(const CText& text, const FontSet* fonts, const AppSettings& settings,
                QWidget* parent = nullptr);
    ~MessageView() override;

    // The model took count more lines. Cheap: nothing is laid out or drawn
    // until the next paint, and then only what shows.
    void LinesAppended(size_t count);
    // The model released its oldest lines: the view follows the lines kept
    // and is drawn again soon.
    void LinesReleased();
    // Fonts and colours read again, every line wrapped again.
    void ApplyFonts();
    // The desktop's lines per wheel notch.
    void SetWheelLines(int lines) { wheelLines_ = lines; }
    // A wheel turn, positive away from the user (also those the frame
    // forwards from elsewhere in its window).
    void Wheel(int delta);

    // A double-clicked web address, Shift-JIS.
    std::function<void(std::string_view sjisAddress)> openWebAddress;

    CTextView& textView() { return view_; }

    // What the find bar looks for (Shift-JIS; empty: nothing): every hit
    // shown is marked.
    void SetFindText(std::string needle, bool matchCase);
    // Goes to the next (previous) hit, round past the end, and scrolls it
    // into view; false: there is none.
    bool FindNext(bool backward);
    const std::optional<TextHit>& currentHit() const { return currentHit_; }

    // Where the user left off: a line is drawn above this line (the first
    // one not yet seen) while there are lines from it on. Nothing: none.
    void SetUnreadMark(std::optional<size_t> firstUnseen);
    std::optional<size_t> unreadMark() const { return unreadFrom_; }
    static QColor UnreadMarkColour() { return QColor(220, 60, 60); }

    // The colour a nick prefix is drawn in (Options NickColours): one of a
    // palette, always the same for the same text, readable on back.
    static QColor NickColour(std::string_view prefix, const QColor& back);

  public slots:
    void ScrollTop();
    void ScrollBottom();
    void PageUp();
    void PageDown();
    void LineUp();
    void LineDown();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The scroll bar's value is the view's to set; nothing moves on its own.
    void scrollContentsBy(int, int) override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Face {
        explicit Face(const QFont& f);
        // The advance of one UTF-16 unit, looked up once per face: a run is
        // then measured by adding numbers, without shaping any text.
        double Advance(char16_t c) const;
        // As drawn: the same sum.
        int Width(const QString& text) const;
        QFont font;
        QFontMetrics metrics;
        QFontMetricsF exact;
        mutable std::array<std::unique_ptr<float[]>, 256> pages;
    };

    Extent Measure(const TextLine& line, uint8_t attributes, size_t from, size_t count,
                   int32_t width) override;
    RunStyle StyleOf(const TextLine& line, uint8_t attributes) const;
    const Face& FaceOf(RunStyle style) const;
    QColor ColourOf(RunStyle style) const;

    void DrawRow(QPainter& painter, const PaintRow& row);
    // The find bar's hits in a row, drawn under its text.
    void MarkHits(QPainter& painter, const TextLine& line, const PaintRow& row, const QRect& rect);
    // After a scroll: the scroll bar follows, the window is drawn again.
    void Scrolled();
    void SyncScrollBar();
    void OnScrollBarAction(int action);
    // While the pointer is above or below the view during a selection, the
    // selection goes on scrolling without a mouse move.
    void AutoScroll();

    CTextView view_;
    const FontSet* fonts_;
    const AppSettings& settings_;
    // The eight kind fonts, then bold, underline and bold-underline.
    std::vector<Face> faces_;
    std::array<QColor, kFontKindCount> colours_;
    QColor back_;
    int wheelLines_;
    QPoint lastPointer_;
    QTimer* autoScroll_;
    // New lines are drawn at most this often.
    static constexpr int kFrameMs = 16;
    QTimer* repaintTimer_;
    std::string findText_;
    bool findMatchCase_ = false;
    std::optional<TextHit> currentHit_;
    std::optional<size_t> unreadFrom_;
};
