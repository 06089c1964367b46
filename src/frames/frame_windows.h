// Makes the window of each kind of frame once the frame exists: the frame
// is finished (its nick list model, its target) when its window is built,
// so a window never sees a half-made frame and needs no cast to reach it.
#pragma once

#include <memory>

#include "frames/frame_window.h"

class FrameMain;
class FrameChan;
class FrameTalk;
class FrameChat;

class FrameWindowMaker {
  public:
    virtual ~FrameWindowMaker() = default;
    virtual std::unique_ptr<FrameWindow> MakeMainWindow(FrameMain& frame) = 0;
    virtual std::unique_ptr<FrameWindow> MakeChanWindow(FrameChan& frame) = 0;
    virtual std::unique_ptr<FrameWindow> MakeTalkWindow(FrameTalk& frame) = 0;
    virtual std::unique_ptr<FrameWindow> MakeChatWindow(FrameChat& frame) = 0;
};
