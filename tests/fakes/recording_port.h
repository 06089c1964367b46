// The desktop port of the tests: every frame window it makes records what it
// is told, every prompt and tool window it is asked for is recorded, and the
// questions, the clipboard and the DCC windows are the test's to script.
// Header-only: the fakes library does not link the core.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/desktop_port.h"
#include "frame_fakes.h"
#include "frames/frame_chan.h"
#include "frames/frame_chat.h"
#include "frames/frame_main.h"
#include "frames/frame_talk.h"

// An OK answer with text (and a join key, a topic's "Keep").
inline PromptAnswer Said(std::string text, std::string key = {}, bool keep = false) {
    return {.accepted = true, .text = std::move(text), .key = std::move(key), .keep = keep};
}

class RecordingPort : public PortFallbacks {
  public:
    struct Made {
        int kind;
        std::string target;
        RecordingWindow* window;
        const CFrame* frame;
    };
    struct Prompted {
        TextPrompt prompt;
        std::string preset;
        std::vector<std::string> choices;
        PromptRequest request;
    };
    struct Opened {
        ToolWindow window;
        std::string preset;
    };

    std::unique_ptr<FrameWindow> MakeMainWindow(FrameMain& frame) override { return Make(frame); }
    // A channel's window comes with the panes the test gives (none: no
    // nick list pane).
    ChanWindow MakeChanWindow(FrameChan& frame) override { return {Make(frame), chanPanes}; }
    std::unique_ptr<FrameWindow> MakeTalkWindow(FrameTalk& frame) override { return Make(frame); }
    std::unique_ptr<FrameWindow> MakeChatWindow(FrameChat& frame) override { return Make(frame); }

    TrayIcon* Tray() override { return tray; }
    FramePrompts& Questions() override { return questions; }
    FrameClipboard& Clipboard() override { return clipboard; }
    DccWindowMaker& DccWindows() override { return dcc ? *dcc : noDcc_; }

    // Answered at once with the next answer queued in answers; cancelled
    // (with "Keep" as it opened) when none is left or the answer is nullopt.
    void OpenPrompt(CFrame&, PromptRequest request, PromptDone done) override {
        prompts.push_back({request.prompt, request.preset, request.choices, request});
        PromptAnswer answer{.accepted = false, .keep = request.keep};
        if (!answers.empty()) {
            if (answers.front()) answer = *answers.front();
            answers.pop_front();
        }
        done(answer);
    }
    void OpenToolWindow(CFrame& frame, ToolWindow window, std::string_view preset) override {
        tools.push_back({window, std::string(preset)});
        PortFallbacks::OpenToolWindow(frame, window, preset);
    }
    void ShowAbout() override { ++abouts; }
    ChannelListWindow* ChannelList() override { return channelList; }
    std::optional<std::string> PromptChannelList() override { return listFilter; }

    // The window made for frame, or null.
    RecordingWindow* WindowOf(const CFrame& frame) const {
        for (const Made& m : made)
            if (m.frame == &frame) return m.window;
        return nullptr;
    }

    std::vector<Made> made;
    std::vector<Prompted> prompts;
    std::deque<std::optional<PromptAnswer>> answers;
    std::vector<Opened> tools;
    int abouts = 0;
    TrayIcon* tray = nullptr;  // none: no tray
    ScriptedPrompts questions;
    FakeClipboard clipboard;
    DccWindowMaker* dcc = nullptr;  // none: no DCC window opens
    ChanPanes* chanPanes = nullptr;
    ChannelListWindow* channelList = nullptr;  // none: a listing goes to the main window
    std::optional<std::string> listFilter;     // the /list prompt's answer; none: cancelled

  private:
    // Windows that cannot open: a transfer or prompt the tests do not give
    // windows to has none.
    struct NoDccWindows : DccWindowMaker {
        std::unique_ptr<DccTransferWindow> MakeTransferWindow() override { return nullptr; }
        std::unique_ptr<DccPromptWindow> MakePromptWindow() override { return nullptr; }
        std::optional<std::string> ChooseFileToSend() override { return std::nullopt; }
        DccReceivePlaces ReceivePlaces() override { return {}; }
    };

    std::unique_ptr<FrameWindow> Make(CFrame& frame) {
        auto window = std::make_unique<RecordingWindow>();
        made.push_back({frame.kind(), frame.target(), window.get(), &frame});
        return window;
    }
    NoDccWindows noDcc_;
};
