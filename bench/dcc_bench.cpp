// A DCC file send from one transfer to another in the same process: real
// loopback sockets, real files, the real Qt event loop, 1024-byte blocks
// with an acknowledgement for every read.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "frames/dcc_transfer.h"
#include "net/dcc_offer.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/posix_transfer_file.h"
#include "platform/qt/qt_platform.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr size_t kFileSize = size_t(200) << 20;

struct View : DccTransferView {
    void SetCaption(std::string_view) override {}
    void SetPath(std::string_view) override {}
    void SetStateLine(std::string_view t) override { state = t; }
    void SetByteCountLine(std::string_view) override {}
    void SetProgress(int) override {}
    void SetCancelLabel(std::string_view) override {}
    void RequestDestroy() override {}
    std::string state;
};

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "dcc_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Where the files go: beside the benchmark, on disk rather than in memory.
const QTemporaryDir& Folder() {
    static QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/dcc-bench-XXXXXX");
    return dir;
}

const std::string& SourceFile() {
    static const std::string path = [] {
        const std::string p = Folder().path().toStdString() + "/source.bin";
        std::ofstream out(p, std::ios::binary);
        std::string chunk(1 << 20, '\0');
        uint32_t x = 12345;
        for (size_t done = 0; done < kFileSize; done += chunk.size()) {
            for (char& c : chunk) c = char((x = x * 1103515245 + 12345) >> 24);
            out.write(chunk.data(), std::streamsize(chunk.size()));
        }
        return p;
    }();
    return path;
}

void BM_DccSendLoopback(benchmark::State& state) {
    App();
    const std::string source = SourceFile();
    const std::string target = Folder().path().toStdString() + "/received.bin";
    QtSocketFactory sockets;
    QtTimers timers;
    PosixTransferFiles files;
    std::string offer;
    DccEnv env;
    env.sockets = &sockets;
    env.timers = &timers;
    env.files = &files;
    env.announcedAddress = [] { return kLoopback; };
    env.sendOffer = [&](std::string_view, std::string_view ctcp) { offer = ctcp; };
    AppSettings::DccSection dcc;
    dcc.DccSendPackets = int32_t(state.range(0));
    dcc.Port = 0;

    double cpu = 0;
    for (auto _ : state) {
        std::remove(target.c_str());
        const double cpuBefore = CpuSeconds();
        View sendView, receiveView;
        DccTransfer sender(env, sendView, dcc);
        DccTransfer receiver(env, receiveView, dcc);
        if (!sender.StartDccSend("peer", source)) {
            state.SkipWithError(sendView.state.c_str());
            return;
        }
        std::string_view text = offer;
        text.remove_prefix(5);
        text.remove_suffix(1);
        const DccOffer o = ParseDccOffer(text);
        receiver.StartDccReceive(target, o.size, o.address, o.port, false);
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
    state.counters["MB/s"] =
        benchmark::Counter(double(kFileSize) / 1e6 * n, benchmark::Counter::kIsRate);
    state.counters["cpu_s"] = cpu / n;
}
BENCHMARK(BM_DccSendLoopback)
    ->ArgName("DccSendPackets")
    ->Arg(10)
    ->Arg(32)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
