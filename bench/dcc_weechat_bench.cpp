// A DCC file send from this program's transfer to another client,
// weechat-headless, over loopback: the offer goes through a real ngIRCd,
// the data on real sockets in the Qt event loop. Reports the rate and the
// CPU seconds of both sides (weechat's include the child it receives in).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "dcc_bench_common.h"
#include "ngircd_fixture.h"
#include "weechat_peer.h"

namespace {

namespace fs = std::filesystem;

using namespace dcc_bench;

// utime + stime + cutime + cstime of a process, from /proc.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    double ticks = 0;
    // Fields 3.. after the name; utime is field 14.
    for (int field = 3; field <= 17 && fields >> f; ++field)
        if (field >= 14) ticks += std::stod(f);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

struct Rig {
    Rig() {
        App("dcc_weechat_bench");
        server = std::make_unique<NgircdServer>();
        peer = std::make_unique<WeechatPeer>(
            server->port(), WeechatPeer::Options{.nick = "wee", .autoAcceptFiles = true});
        ready = server->running() && peer->WaitReady(20000);
        raw = std::make_unique<RawClient>(server->port());
        ready = ready && RegisterRaw(*raw, "taro");
        source = fs::path(peer->home()) / "source.bin";
        WriteSourceFile(source.string());
    }
    std::unique_ptr<NgircdServer> server;
    std::unique_ptr<WeechatPeer> peer;  // goes before the server
    std::unique_ptr<RawClient> raw;
    fs::path source;
    bool ready = false;
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void BM_DccSendToWeechat(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.ready) {
        state.SkipWithError(("weechat or ngircd did not start: " + rig.peer->error()).c_str());
        return;
    }
    QtDcc qt;
    DccEnv& env = qt.env;
    env.sendOffer = [&](std::string_view nick, std::string_view ctcp) {
        rig.raw->Send("PRIVMSG " + std::string(nick) + " :" + std::string(ctcp));
    };
    AppSettings::DccSection dcc = Settings(state.range(0));

    double ownCpu = 0, peerCpu = 0;
    int round = 0;
    for (auto _ : state) {
        // Each round under its own name: weechat would rename, not replace.
        const std::string name =
            "bench-" + std::to_string(state.range(0)) + "-" + std::to_string(round++) + ".bin";
        const fs::path link = fs::path(rig.peer->home()) / name;
        fs::create_symlink(rig.source, link);
        const double ownBefore = CpuSeconds();
        const double peerBefore = ProcessCpuSeconds(rig.peer->pid());
        View view;
        DccTransfer sender(env, view, dcc);
        if (!sender.StartDccSend("wee", link.string())) {
            state.SkipWithError(view.state.c_str());
            return;
        }
        // The event loop runs as the program's does: woken by the sockets
        // alone, with a slow timer only to notice a stall.
        QElapsedTimer clock;
        clock.start();
        QTimer wake;
        wake.start(100);
        while (!sender.ended() && clock.elapsed() < 600000 && view.state != "Connection closed")
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        ownCpu += CpuSeconds() - ownBefore;
        // weechat's receiving child has ended, and is reaped, once weechat
        // has noted the file.
        const bool done =
            sender.ended() &&
            WaitUntil([&] { return rig.peer->Received(name, "taro"); }, 30000, {rig.raw.get()});
        usleep(200000);
        peerCpu += ProcessCpuSeconds(rig.peer->pid()) - peerBefore;
        fs::remove(fs::path(rig.peer->downloadDir()) / name);
        fs::remove(link);
        if (!done) {
            state.SkipWithError(("the transfer did not finish: " + view.state).c_str());
            return;
        }
    }
    const double n = double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
    state.counters["MB/s"] =
        benchmark::Counter(double(kFileSize) / 1e6 * n, benchmark::Counter::kIsRate);
    state.counters["seltr_cpu_s"] = ownCpu / n;
    state.counters["weechat_cpu_s"] = peerCpu / n;
}
BENCHMARK(BM_DccSendToWeechat)
    ->ArgName("DccSendPackets")
    ->Arg(10)
    ->Arg(32)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
