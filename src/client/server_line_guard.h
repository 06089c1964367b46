// Every received line reaches the dispatcher through the guard, which knows
// while a server line is being handled (what it opens was not asked for by
// the user at that moment). A line whose handling ran out of memory is left
// half done rather than taking the program, the connection and every window
// with it; the main frame says so once until a line is handled whole again.
#pragma once

#include "core/irc_msg.h"

class FrameRegistry;

class ServerLineGuard final : public IrcMsgHandler {
  public:
    ServerLineGuard(IrcMsgHandler& dispatcher, FrameRegistry& frames)
        : dispatcher_(dispatcher), frames_(frames) {}

    bool handlingServerLine() const { return depth_ > 0; }
    // Said once until a received line is handled whole again.
    void ReceiveOutOfMemory();

    void OnNumeric(int code, const CIrcMsg& msg) override;
    void DispatchServerMessage(const CIrcMsg& msg) override;

  private:
    template <typename Handle>
    void Guarded(Handle handle);

    IrcMsgHandler& dispatcher_;
    FrameRegistry& frames_;
    bool toldOutOfMemory_ = false;
    int depth_ = 0;
};
