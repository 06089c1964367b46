// What the conversation logic asks of the window that shows a frame. The
// logic never draws: the Qt window implements this, the tests record it.
// All text is Shift-JIS.
#pragma once

#include <string_view>

// The line kinds (Message, Notice, Status, Error) live with the basic
// session for now; every frame line uses them.
#include "core/line_kind.h"
#include "frames/text_line.h"

class FrameWindow {
  public:
    virtual ~FrameWindow() = default;

    virtual void SetTitle(std::string_view title) = 0;
    // A line the frame's view model has just taken; the window draws it
    // from line (kind, attributes, marks). prefix and text are what the
    // frame printed, before the view stamped the time and removed the
    // formatting characters.
    virtual void AppendLine(const TextLine& line, std::string_view prefix,
                            std::string_view text) = 0;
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
    // A posted close request; the window decides and may refuse.
    virtual void Close() = 0;

    virtual void FocusInput() = 0;
    // At the caret, replacing the selection.
    virtual void InsertIntoInput(std::string_view text) = 0;
    virtual void Beep() = 0;
    virtual bool IsCtrlKeyDown() const = 0;
    // Posts a menu command to this window, to run after the current handler.
    virtual void PostCommand(int commandId) = 0;
    // Posts a window message to this window; when it is delivered (and the
    // window still exists) the window calls its frame's OnWindowMessage.
    virtual void PostMessage(int message) = 0;
    // The view re-reads its fonts and re-wraps, the input bar re-reads its
    // font, then the layout is recalculated.
    virtual void ApplySettings() = 0;
};
