// Joining a big channel in the whole program: the core with its Qt windows
// on a scripted server that sends the JOIN, NAMES for every member (ranks
// and userhost-in-names, in lines of the length servers send) and the end
// of NAMES. Timed: from the end of NAMES until the channel window with its
// nick list has been painted, and from the JOIN to the same point.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core_rig.h"
#include "frames/frame_chan.h"
#include "settings/font_set.h"
#include "ui/qt_desktop.h"
#include "who_lines.h"

namespace {

QApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "names_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The NAMES replies of a channel of count members, as ngIRCd words them:
// one mark in ten operators, some half-operators and voices.
std::string NamesReplies(const std::string& channel, size_t count) {
    std::string out;
    std::string line;
    const std::string head = ":irc.example.ne.jp 353 taro = " + channel + " :";
    for (size_t i = 0; i < count; ++i) {
        std::string word = i % 10 == 0 ? "@" : i % 25 == 1 ? "%" : i % 7 == 2 ? "+" : "";
        word += who_lines::MakeNick(i);
        word += "!~u" + std::to_string(i) + "@p" + std::to_string(i) + ".tokyo.ocn.ne.jp";
        if (!line.empty() && head.size() + line.size() + word.size() + 1 > 500) {
            out += head + line + "\r\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) out += head + line + "\r\n";
    return out;
}

struct Fonts {
    FontSet fonts;
};

struct Program : Fonts, CoreRig {
    Program() : CoreRig({.programFolder = ""}) {
        fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
        settings.Options.HideMain = 0;
        settings.Options.MinimizeMain = 0;
        StartDesktop(
            [this](ClientCore& core) { return std::make_unique<QtDesktop>(core, &fonts); });
        core->Connect();
        socket->FireConnect(0);
        Receive(
            ":irc.example.ne.jp 001 taro :Welcome\r\n"
            ":irc.example.ne.jp 005 taro RFC2812 IRCD=ngIRCd CASEMAPPING=ascii "
            "PREFIX=(qaohv)~&@%+ CHANTYPES=#&+ CHANMODES=beI,k,l,imMnOPQRstVz :are supported\r\n"
            ":irc.example.ne.jp 376 taro :End of MOTD\r\n");
        QApplication::processEvents();
    }
    ~Program() { core.reset(); }

    // The window of the channel painted, as the screen will show it.
    void Paint(const std::string& channel) {
        QApplication::processEvents();
        auto* widget = dynamic_cast<QWidget*>(&core->frames().FindRegistered(channel)->window());
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        widget->render(&painter);
    }
};

using Clock = std::chrono::steady_clock;

void JoinBigChannel(benchmark::State& state, bool fromJoin) {
    App();
    Program program;
    const size_t members = static_cast<size_t>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        const std::string channel = "#big" + std::to_string(round++);
        const std::string names = NamesReplies(channel, members);
        const Clock::time_point joined = Clock::now();
        program.Receive(":taro!t@home JOIN :" + channel + "\r\n" + names);
        const Clock::time_point end = Clock::now();
        program.Receive(":irc.example.ne.jp 366 taro " + channel + " :End of NAMES list.\r\n");
        program.Paint(channel);
        const Clock::time_point shown = Clock::now();
        state.SetIterationTime(
            std::chrono::duration<double>(shown - (fromJoin ? joined : end)).count());
        auto* chan = static_cast<FrameChan*>(program.core->frames().FindRegistered(channel));
        if (!chan || chan->nickList().RowCount() != members + 1)
            state.SkipWithError("list not full");
        program.Receive(":taro!t@home PART " + channel + " :\r\n");
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// From the end of NAMES (366) to the painted window.
void BM_EndOfNamesToShownList(benchmark::State& state) {
    JoinBigChannel(state, false);
}
BENCHMARK(BM_EndOfNamesToShownList)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From the JOIN, through every NAMES line, to the painted window.
void BM_JoinToShownList(benchmark::State& state) {
    JoinBigChannel(state, true);
}
BENCHMARK(BM_JoinToShownList)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
