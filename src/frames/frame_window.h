// What the conversation logic asks of the window that shows a frame. The
// logic never draws: the Qt window implements this, the tests record it.
// All text is Shift-JIS.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/line_kind.h"

class CText;

// The view's scrolling commands.
enum class ViewScroll { kPageDown, kPageUp, kLineUp, kLineDown, kTop, kBottom };

class FrameWindow {
  public:
    virtual ~FrameWindow() = default;

    virtual void SetTitle(std::string_view title) = 0;
    // The frame's view model has taken count more lines (the last count of
    // text); the window draws them from the model and keeps no copies.
    virtual void LinesAppended(const CText& text, size_t count) = 0;
    // The model released its oldest lines to stay within the scrollback
    // budget (text.releasedLines() in all): the indexes of the lines kept
    // have moved.
    virtual void LinesReleased(const CText&) {}
    virtual void SetStatusText(std::string_view text) = 0;

    virtual bool IsMinimised() const = 0;
    virtual bool IsActive() const = 0;
    // keepFocus: restore without taking the keyboard focus away from the
    // window that has it.
    virtual void Restore(bool keepFocus) = 0;
    virtual void Minimise() = 0;
    // Show, restore and bring to the front.
    virtual void Activate() = 0;
    // Flash the caption once (off, then on).
    virtual void Flash() = 0;
    // A desktop notification of a line for this window (Shift-JIS, plain
    // text); choosing it brings the window to the front.
    virtual void Notify(std::string_view /*title*/, std::string_view /*text*/) {}
    // A posted close request; the window decides and may refuse.
    virtual void Close() = 0;

    virtual void FocusInput() = 0;
    // At the caret, replacing the selection.
    virtual void InsertIntoInput(std::string_view text) = 0;
    // The same for UTF-8 text, which may hold what Shift-JIS cannot.
    virtual void InsertUtf8IntoInput(std::string_view utf8) = 0;
    virtual void Beep() = 0;
    virtual bool IsCtrlKeyDown() const = 0;
    // Posts a menu command to this window, to run after the current handler.
    virtual void PostCommand(int commandId) = 0;
    // The view re-reads its fonts and re-wraps, the input bar re-reads its
    // font, then the layout is recalculated.
    virtual void ApplySettings() = 0;
    // Into or out of the topmost layer, without moving or sizing.
    virtual void SetAlwaysOnTop(bool) {}
    virtual void ScrollView(ViewScroll) {}
    // Lets the user move the splitter bar with the keyboard (channel windows).
    virtual void MoveSplitter() {}
};

// A window that is never minimised, never active, and drops everything it
// is told: what stands in while a frame has no window (before its window is
// attached and once it is released), and a base for windows that watch
// only a little.
class AbsentWindow : public FrameWindow {
  public:
    void SetTitle(std::string_view) override {}
    void LinesAppended(const CText&, size_t) override {}
    void SetStatusText(std::string_view) override {}
    bool IsMinimised() const override { return false; }
    bool IsActive() const override { return false; }
    void Restore(bool) override {}
    void Minimise() override {}
    void Activate() override {}
    void Flash() override {}
    void Close() override {}
    void FocusInput() override {}
    void InsertIntoInput(std::string_view) override {}
    void InsertUtf8IntoInput(std::string_view) override {}
    void Beep() override {}
    bool IsCtrlKeyDown() const override { return false; }
    void PostCommand(int) override {}
    void ApplySettings() override {}
};
