// Opening the setup sheet: every page built from the settings and the shown
// page laid out and drawn, on the core over the fakes.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

#include "core_rig.h"
#include "settings/font_set.h"
#include "ui/qt_desktop.h"
#include "ui/setup_sheet.h"

namespace {

QApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "setup_sheet_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

struct Fonts {
    FontSet fonts;
};

struct Rig : Fonts, CoreRig {
    Rig() {
        fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
        files.files["/seltra/ison.txt"] = "hanako\r\njiro\r\nsaburo\r\n";
        ClientPlatform platform{&files, {}, nullptr};
        desktop = &StartDesktop(
            [this](ClientCore& core) { return std::make_unique<QtDesktop>(core, &fonts); },
            platform);
    }
    QtDesktop* desktop = nullptr;
};

void BM_OpenSetupSheet(benchmark::State& state) {
    App();
    Rig rig;
    for (auto _ : state) {
        SetupSheet* sheet = rig.desktop->OpenSetup(int(state.range(0)));
        QApplication::processEvents();  // shown and laid out
        QImage image(sheet->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        sheet->render(&painter);
        painter.end();
        sheet->reject();
        delete sheet;
    }
}
// Logging (2), Events (5), NickList (10).
BENCHMARK(BM_OpenSetupSheet)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
