// The channel list window over a listing of 50 000 channels, offscreen:
// from the end of the listing (the file written) to the window shown,
// sorted and drawn; one filter keystroke; a resort by the user count.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "listchan_fixture.h"
#include "temp_folder.h"
#include "ui/channel_list_window.h"

namespace {

QApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "channel_list_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

void Draw(QWidget& window) {
    QApplication::processEvents();
    QImage image(window.size() * window.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(window.devicePixelRatio());
    QPainter painter(&image);
    window.render(&painter);
}

std::string WriteListing(const TempFolder& folder, size_t rows) {
    const std::string path = folder.path + "/listchan.txt";
    const std::string bytes = listchan_fixture::MakeListing(rows);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

void BM_ListingToDrawnWindow(benchmark::State& state) {
    App();
    TempFolder folder;
    const std::string path = WriteListing(folder, size_t(state.range(0)));
    QtChannelLists lists([](const std::string&) {});
    for (auto _ : state) {
        lists.OpenChannelListWindow(path);
        ChannelListWidget* window = lists.openWindows().back();
        Draw(*window);
        state.PauseTiming();
        delete window;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListingToDrawnWindow)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One key typed into the filter and the list drawn again: the first letter
// looks at every row; one more letter only at those still shown.
void BM_FilterKeystroke(benchmark::State& state) {
    App();
    QtChannelLists lists([](const std::string&) {});
    ChannelListWidget& window = *lists.Open(listchan_fixture::MakeListing(50000));
    Draw(window);
    const bool first = state.range(0) == 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.filterEdit()->setText(first ? QString() : QStringLiteral("t"));
        state.ResumeTiming();
        window.filterEdit()->setText(first ? QStringLiteral("t") : QStringLiteral("to"));
        Draw(window);
    }
}
BENCHMARK(BM_FilterKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A click on the "#" header: all 50 000 rows by their count, up and down.
void BM_ResortByCount(benchmark::State& state) {
    App();
    QtChannelLists lists([](const std::string&) {});
    ChannelListWidget& window = *lists.Open(listchan_fixture::MakeListing(50000));
    Draw(window);
    bool up = true;
    for (auto _ : state) {
        window.table()->sortByColumn(1, up ? Qt::AscendingOrder : Qt::DescendingOrder);
        Draw(window);
        up = !up;
    }
}
BENCHMARK(BM_ResortByCount)->Unit(benchmark::kMillisecond);

}  // namespace
