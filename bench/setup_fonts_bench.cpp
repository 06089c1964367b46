// A font change from the Fonts page reaching every open window: 50 channel
// windows (view, input bar, nick list) of 10 000 lines each, on real
// offscreen Qt windows, the Message font swapped between two sizes and
// re-applied everywhere, then the windows painted.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chat_flood.h"
#include "core_rig.h"
#include "frames/frame.h"
#include "settings/font_set.h"
#include "ui/frame_widget.h"
#include "ui/message_view.h"
#include "ui/qt_desktop.h"

namespace {

QApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "setup_fonts_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

struct Fonts {
    FontSet fonts;
};

// The core with its Qt windows, 50 channels joined and filled.
struct OpenWindows : Fonts, CoreRig {
    OpenWindows(size_t windows, size_t lines) : CoreRig({.programFolder = ""}) {
        fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
        settings.Options.HideMain = 0;
        settings.Options.MinimizeMain = 0;
        StartDesktop(
            [this](ClientCore& core) { return std::make_unique<QtDesktop>(core, &fonts); });
        core->Connect();
        Welcome();
        std::mt19937 random(7);
        std::vector<std::string> messages;
        for (size_t i = 0; i < 1000; ++i)
            messages.push_back(chat_flood::MessageText(
                chat_flood::MakeLine("PRIVMSG", "#seltra", i % 50, random)));
        for (size_t w = 0; w < windows; ++w) {
            const std::string channel = "#c" + std::to_string(w);
            Receive(":taro!t@h JOIN :" + channel + "\r\n");
            CFrame* frame = core->frames().FindRegistered(channel);
            for (size_t i = 0; i < lines; ++i)
                frame->PrintLine("<nick" + std::to_string(i % 50) + "> ",
                                 messages[i % messages.size()], 0, true);
            frames.push_back(frame);
        }
        QApplication::processEvents();
    }
    ~OpenWindows() { core.reset(); }
    std::vector<CFrame*> frames;
};

void BM_ApplyFontChangeToOpenWindows(benchmark::State& state) {
    App();
    const size_t windows = size_t(state.range(0));
    OpenWindows open(windows, size_t(state.range(1)));
    bool big = false;
    for (auto _ : state) {
        // What OK of the Fonts page does with a new Message font.
        FontAttributes message = DefaultFontAttributes(FontKind::kMessage);
        message.height = big ? -20 : -16;
        open.fonts[FontKind::kMessage].font = message;
        RebuildVariants(open.fonts);
        open.core->frames().ApplySettingsAll();
        // Each window shows the change.
        for (CFrame* frame : open.frames)
            static_cast<FrameWidget&>(frame->window()).view()->viewport()->repaint();
        big = !big;
    }
    state.counters["windows"] = double(open.frames.size());
}
BENCHMARK(BM_ApplyFontChangeToOpenWindows)
    ->Args({50, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
