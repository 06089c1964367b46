// A DCC file send from one transfer to another in the same process: real
// loopback sockets, real files, the real Qt event loop, 1024-byte blocks
// with an acknowledgement for every read.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "dcc_bench_common.h"
#include "net/dcc_offer.h"

namespace {

using namespace dcc_bench;

// Where the files go: beside the benchmark, on disk rather than in memory.
const QTemporaryDir& Folder() {
    // Built on the first call, which must come after App(): applicationDirPath() needs the
    // application object. The folder is deleted with its contents when the static is destroyed at
    // exit.
    static QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/dcc-bench-XXXXXX");
    return dir;
}

const std::string& SourceFile() {
    // Written once, then shared by every round and both block sizes, so making the file costs no
    // round any time.
    static const std::string path = [] {
        const std::string p = Folder().path().toStdString() + "/source.bin";
        WriteSourceFile(p);
        return p;
    }();
    return path;
}

void BM_DccSendLoopback(benchmark::State& state) {
    App("dcc_bench");
    const std::string source = SourceFile();
    const std::string target = Folder().path().toStdString() + "/received.bin";
    std::string offer;
    QtDcc qt;
    DccEnv& env = qt.env;
    // Copies the text out of the view; the round reads it as soon as StartDccSend returns.
    env.sendOffer = [&](std::string_view, std::string_view ctcp) { offer = ctcp; };
    AppSettings::DccSection dcc = Settings(state.range(0));

    double cpu = 0;
    for (auto _ : state) {
        std::remove(target.c_str());
        const double cpuBefore = CpuSeconds();
        // Declared before the transfers that refer to them, so they are destroyed after them.
        View sendView, receiveView;
        DccTransfer sender(env, sendView, dcc);
        DccTransfer receiver(env, receiveView, dcc);
        if (!sender.StartDccSend("peer", source)) {
            state.SkipWithError(sendView.state.c_str());
            return;
        }
        std::string_view text = offer;
        // Cuts the five bytes "\x01DCC " and then the closing \x01, leaving the parser "SEND ...".
        text.remove_prefix(5);
        text.remove_suffix(1);
        const DccOffer o = ParseDccOffer(text);
        receiver.StartDccReceive(target, o.size, o.address, o.port, false);
        // Both ends live on this thread, so one loop drives them, sleeping until a socket or timer
        // has something.
        while (!(sender.ended() && receiver.ended())) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (receiveView.state == "Connection closed" || sendView.state == "Connection closed") {
                state.SkipWithError("the connection closed early");
                return;
            }
        }
        cpu += CpuSeconds() - cpuBefore;
    }
    std::remove(target.c_str());
    const double n = double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
    // Decimal megabytes: a round is 209.7 MB, so three rounds in 6 s give about 104.9 MB/s.
    state.counters["MB/s"] =
        benchmark::Counter(double(kFileSize) / 1e6 * n, benchmark::Counter::kIsRate);
    state.counters["cpu_s"] = cpu / n;
}
// Wall-clock time sets the rate, since the CPU time leaves out the waits in the event loop.
BENCHMARK(BM_DccSendLoopback)
    ->ArgName("DccSendPackets")
    ->Arg(10)
    ->Arg(32)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
