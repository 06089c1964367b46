// Makes the window of each kind of frame once the frame exists: the frame
// is finished (its nick list model, its target) when its window is built,
// so a window never sees a half-made frame and needs no cast to reach it.
#pragma once

#include <memory>

#include "frames/chan_services.h"
#include "frames/frame_window.h"

class FrameMain;
class FrameChan;
class FrameTalk;
class FrameChat;

// A channel's window and the nick list pane inside it, which the frame
// drives; the pane lives and goes with the window (null: none).
struct ChanWindow {
    std::unique_ptr<FrameWindow> window;
    ChanPanes* panes = nullptr;
};

class FrameWindowMaker {
  public:
    virtual ~FrameWindowMaker() = default;
    virtual std::unique_ptr<FrameWindow> MakeMainWindow(FrameMain& frame) = 0;
    virtual ChanWindow MakeChanWindow(FrameChan& frame) = 0;
    virtual std::unique_ptr<FrameWindow> MakeTalkWindow(FrameTalk& frame) = 0;
    virtual std::unique_ptr<FrameWindow> MakeChatWindow(FrameChat& frame) = 0;
};
