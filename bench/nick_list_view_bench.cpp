// The nick list pane after a join to a big channel: the WHO replies go into
// the member list (column widths measured in the list's font) while the pane
// stays frozen, and the pane is drawn once at the end.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/irc_msg.h"
#include "frames/nick_list_model.h"
#include "frames/nick_who.h"
#include "ui/nick_list_view.h"
#include "who_lines.h"

namespace {

QApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "nick_list_view_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Replies in, widths applied, the pane painted into an image.
void BM_WhoIntakeAndDraw(benchmark::State& state) {
    App();
    const auto lines = who_lines::MakeWhoLines(static_cast<size_t>(state.range(0)));
    NickListModel model({0, 1, 2, 3}, NickTextMeasure(nullptr));
    NickListView view(model, nullptr);
    view.resize(360, 480);
    view.show();
    QApplication::processEvents();
    QImage image(view.size() * view.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(view.devicePixelRatio());
    for (auto _ : state) {
        who_lines::Intake(model, lines);
        QPainter painter(&image);
        view.render(&painter);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WhoIntakeAndDraw)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The column widths alone: every cell of every reply measured.
void BM_MeasureCells(benchmark::State& state) {
    App();
    const auto lines = who_lines::MakeWhoLines(10000);
    const NickListModel::TextWidth measure = NickTextMeasure(nullptr);
    std::vector<NickEntry> entries;
    CIrcMsg msg;
    for (const std::string& line : lines) {
        SplitIrcLine(line, msg);
        if (auto reply = ParseWhoReply(msg)) entries.push_back(std::move(reply->entry));
    }
    for (auto _ : state) {
        int widest = 0;
        for (const NickEntry& e : entries)
            for (int kind = 0; kind < 4; ++kind)
                widest = std::max(widest, measure(NickCellText(e, kind)));
        benchmark::DoNotOptimize(widest);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MeasureCells)->Unit(benchmark::kMillisecond);

}  // namespace
