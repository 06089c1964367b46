// The message pane under load, on a real (offscreen) window with real fonts:
// one frame painted with a million lines held, a resize with 100 000 lines
// held, and a flood of 100 000 lines appended while the pane is shown.
#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chat_flood.h"
#include "frames/text_model.h"
#include "settings/app_settings.h"
#include "settings/font_set.h"
#include "ui/message_view.h"

namespace {

// Flood chatter in Shift-JIS, every other line with kanji and kana.
const std::vector<std::string>& Messages() {
    static const std::vector<std::string> messages = [] {
        std::mt19937 random(7);
        std::vector<std::string> m;
        for (size_t i = 0; i < 1000; ++i)
            m.push_back(chat_flood::MessageText(
                chat_flood::MakeLine("PRIVMSG", "#seltra", i % 50, random)));
        return m;
    }();
    return messages;
}

// Time stamp, nick prefix and message, as a channel frame writes them.
void Fill(CText& text, size_t count) {
    const std::vector<std::string>& messages = Messages();
    for (size_t i = 0; i < count; ++i) {
        const std::string prefix = "<nick" + std::to_string(i % 50) + "> ";
        text.AppendLine(0, prefix, messages[i % messages.size()]);
    }
}

// Bytes the heap has handed out and not had back.
long HeapBytes() {
    return long(mallinfo2().uordblks);
}

struct Shown {
    explicit Shown(const CText& text) : view(text, &fonts, settings) {
        view.resize(800, 600);
        view.show();
        QApplication::processEvents();
    }
    FontSet fonts = DefaultFonts();
    AppSettings settings;
    MessageView view;

    static FontSet DefaultFonts() {
        FontSet fonts;
        for (int kind = 0; kind < kFontKindCount; ++kind) {
            fonts.entries[kind].font = DefaultFontAttributes(static_cast<FontKind>(kind));
            fonts.entries[kind].colour = DefaultFontColour(static_cast<FontKind>(kind), 0);
        }
        RebuildVariants(fonts);
        fonts.back = 0xFFFFFF;
        return fonts;
    }
};

void BM_PaintFrameMillionLines(benchmark::State& state) {
    static CText text;
    if (text.empty()) Fill(text, 1000000);
    Shown shown(text);
    if (state.range(0) == 1) shown.view.textView().ThumbTo(5000);  // scrolled back to the middle
    for (auto _ : state) shown.view.viewport()->repaint();
    state.counters["rows"] = double(shown.view.textView().RowsToPaint(0, 600).size());
}
BENCHMARK(BM_PaintFrameMillionLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame during a flood: a new line at the bottom moves every line up, and
// the new one is laid out.
void BM_PaintFrameAfterAppend(benchmark::State& state) {
    CText text;
    Fill(text, 100000);
    Shown shown(text);
    size_t i = 0;
    for (auto _ : state) {
        text.AppendLine(0, "<nick1> ", Messages()[i++ % Messages().size()]);
        shown.view.LinesAppended(1);
        shown.view.viewport()->repaint();
    }
}
BENCHMARK(BM_PaintFrameAfterAppend)->Unit(benchmark::kMillisecond);

// A resize with 100 000 lines held, painted: every line's layout goes, only
// the shown ones are made again.
void BM_ResizeHundredThousandLines(benchmark::State& state) {
    CText text;
    Fill(text, 100000);
    Shown shown(text);
    bool wide = false;
    for (auto _ : state) {
        shown.view.resize(wide ? 800 : 640, 600);
        shown.view.viewport()->repaint();
        wide = !wide;
    }
}
BENCHMARK(BM_ResizeHundredThousandLines)->Unit(benchmark::kMillisecond);

// For comparison: laying out all 100 000 lines at a new width, which the
// pane never does.
void BM_LayoutAllHundredThousandLines(benchmark::State& state) {
    CText text;
    Fill(text, 100000);
    Shown shown(text);
    CTextView& view = shown.view.textView();
    int32_t width = 700;
    for (auto _ : state) {
        view.Resize(width, 600);
        width = width == 700 ? 701 : 700;
        int64_t height = 0;
        for (size_t i = 0; i < text.size(); ++i) height += view.LineHeightOf(i);
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(BM_LayoutAllHundredThousandLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 000 lines into a shown pane at the end, the event loop run (and so
// the pane painted) about every 16 ms as it would be during a flood.
void BM_AppendHundredThousandLinesShown(benchmark::State& state) {
    constexpr size_t kLines = 100000;
    long bytes = 0;
    size_t paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto text = std::make_unique<CText>();
        auto shown = std::make_unique<Shown>(*text);
        const long before = HeapBytes();
        state.ResumeTiming();
        QElapsedTimer frame;
        frame.start();
        for (size_t i = 0; i < kLines; ++i) {
            const std::string prefix = "<nick" + std::to_string(i % 50) + "> ";
            text->AppendLine(0, prefix, Messages()[i % Messages().size()]);
            shown->view.LinesAppended(1);
            if (frame.elapsed() >= 16) {
                QApplication::processEvents();
                ++paints;
                frame.restart();
            }
        }
        QApplication::processEvents();
        state.PauseTiming();
        bytes = HeapBytes() - before;
        if (shown->view.textView().endLine() != kLines) state.SkipWithError("not at the end");
        shown.reset();
        text.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
    state.counters["heap_bytes_per_line"] = double(bytes) / double(kLines);
    state.counters["paints_per_iteration"] = double(paints) / double(state.iterations());
}
BENCHMARK(BM_AppendHundredThousandLinesShown)->Unit(benchmark::kMillisecond);

}  // namespace

// The application lives in main: torn down among the static objects at exit
// it would outlive the platform plug-in it was made with.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
