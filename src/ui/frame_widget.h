// The window of a conversation frame: its lines, its input line and a
// status bar. The main frame's window also carries the Server menu. These
// are the plain windows the conversation runs in until each kind gets its
// own.
#pragma once

#include <QMainWindow>
#include <QTextCharFormat>

#include <array>
#include <deque>
#include <optional>
#include <utility>

#include "frames/frame_window.h"
#include "client/client_core.h"
#include "settings/font_set.h"

class CFrame;
class QLineEdit;
class QTextCursor;
class QPlainTextEdit;
class QTimer;

class FrameWidget : public QMainWindow, public FrameWindow {
    Q_OBJECT
  public:
    FrameWidget(int kind, const FontSet* fonts);
    ~FrameWidget() override;

    // The frame this window shows, and the core it belongs to.
    void AttachFrame(CFrame& frame, ClientCore& core);

    // FrameWindow
    void SetTitle(std::string_view title) override;
    void AppendLine(const TextLine& line, std::string_view prefix, std::string_view text) override;
    void SetStatusText(std::string_view text) override;
    bool IsMinimised() const override { return isMinimized(); }
    bool IsActive() const override { return isActiveWindow(); }
    void Restore(bool keepFocus) override;
    void Minimise() override { showMinimized(); }
    void Activate() override;
    void Flash() override;
    void Close() override { close(); }
    void FocusInput() override;
    void InsertIntoInput(std::string_view text) override;
    void Beep() override;
    bool IsCtrlKeyDown() const override;
    void PostCommand(int) override {}
    void PostMessage(int message) override;
    void ApplySettings() override;

    // Draws the lines shown since the last batch now.
    void FlushLines();
    QPlainTextEdit* view() const { return view_; }
    QLineEdit* input() const { return input_; }
    CFrame* frame() const { return frame_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Local files dropped on a talk or chat window are offered to its
    // partner, one DCC send each.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SubmitInput();
    bool TakesFileDrops() const;
    void BuildServerMenu();
    void ApplyFonts();
    const QTextCharFormat& KindFormat(int kind) const;
    // The font and colour of a run of line with these attribute bits.
    QTextCharFormat RunFormat(const TextLine& line, uint8_t attributes) const;
    void InsertLine(QTextCursor& cursor, const TextLine& line) const;

    int kind_;
    const FontSet* fonts_;
    CFrame* frame_ = nullptr;
    ClientCore* core_ = nullptr;
    QPlainTextEdit* view_;
    QLineEdit* input_;
    QTimer* flushTimer_;
    static constexpr int kMaxLines = 5000;  // a flood must not grow memory without bound
    std::array<QTextCharFormat, 4> formats_;
    QTextCharFormat nickFormat_;
    QTextCharFormat timeFormat_;
    QTextCharFormat keywordFormat_;
    // The Message font made bold, underlined, or both; drawn in the colour
    // of the line's kind.
    QFont boldFont_, underlineFont_, boldUnderlineFont_;
    std::deque<TextLine> pending_;
};

// Makes a FrameWidget for every frame the core creates.
class QtWindowMaker : public WindowMaker {
  public:
    explicit QtWindowMaker(const FontSet* fonts) : fonts_(fonts) {}
    // Windows attached before the core was known get it now.
    void SetCore(ClientCore* core);
    std::unique_ptr<FrameWindow> MakeWindow(int kind, std::string_view target) override;
    void Attach(FrameWindow& window, CFrame& frame) override;

  private:
    const FontSet* fonts_;
    ClientCore* core_ = nullptr;
    std::vector<std::pair<FrameWindow*, CFrame*>> waiting_;  // attached before the core was known
};
