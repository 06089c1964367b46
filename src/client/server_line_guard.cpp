/*
 * Wraps each dispatcher call in a depth count and a catch for exhausted memory, so that one failed
 * line ends alone.
 */
#include "client/server_line_guard.h"

#include <new>

#include "core/line_kind.h"
#include "frames/frame.h"
#include "frames/frame_registry.h"

template <typename Handle>
void ServerLineGuard::Guarded(Handle handle) {
    // A count rather than a flag: a line handled inside another goes 1, 2, 1, and the outer one
    // still reads as being handled.
    ++depth_;
    try {
        handle();
    } catch (const std::bad_alloc&) {
        --depth_;
        ReceiveOutOfMemory();
        return;
    }
    --depth_;
    toldOutOfMemory_ = false;
}

void ServerLineGuard::OnNumeric(int code, const CIrcMsg& msg) {
    Guarded([&] { dispatcher_.OnNumeric(code, msg); });
}

void ServerLineGuard::DispatchServerMessage(const CIrcMsg& msg) {
    Guarded([&] { dispatcher_.DispatchServerMessage(msg); });
}

void ServerLineGuard::ReceiveOutOfMemory() {
    CFrame* main = frames_.mainFrame();
    if (toldOutOfMemory_ || !main) return;
    // Set before printing, so further failures stay quiet.
    toldOutOfMemory_ = true;
    // The main window's own line may fail as well; the frame then drops it.
    main->PrintLine({}, "$ Out of memory: a line from the server was not handled whole.",
                    LineKind::kError, true);
}
