// A channel log on a real disk, lines as the flood brings them: the log's
// own path (time stamp, kept-back lines, one write for many) beside a bare
// write() of the same bytes in writes of the same size, which is what the
// kernel costs whatever a client does. Writes every 50 lines (a write per
// batch of the paced flood in inbound_bench) and every 2048 lines (about
// the 256 KB a log keeps back at most, as in a flood that outruns it).
// CPU time of the whole process; each 200 000-line run into a fresh file
// in the temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "chat_flood.h"
#include "fake_platform.h"
#include "frames/frame.h"
#include "frames/log_file.h"
#include "settings/app_settings.h"
#include "temp_folder.h"

namespace {

constexpr size_t kLines = 200000;

struct Line {
    std::string prefix, text;
};

// Nick prefixes and converted message texts of the flood's lines.
std::vector<Line> FloodLines() {
    std::mt19937 random(20261222);
    std::vector<Line> lines;
    for (size_t i = 0; i < 4096; ++i) {
        const std::string wire = chat_flood::MakeLine("PRIVMSG", "#seltra", i % 50, random);
        lines.push_back({"<nick" + std::to_string(i % 50) + "> ", chat_flood::MessageText(wire)});
    }
    return lines;
}

void Report(benchmark::State& state, size_t bytes) {
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations() * kLines), benchmark::Counter::kIsRate);
}

// Arg: lines per write.
void BM_LogFile(benchmark::State& state) {
    const size_t perWrite = size_t(state.range(0));
    const std::vector<Line> lines = FloodLines();
    TempFolder folder;
    AppSettings settings;
    settings.Log.LogChan = 1;
    settings.Log.DirChan = folder.path;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder.Empty();
        ManualClock clock;
        LogFile::Hooks hooks;
        hooks.now = LocalTimeNow;
        hooks.settings = [&settings]() -> const AppSettings& { return settings; };
        hooks.timers = &clock;
        auto log = std::make_unique<LogFile>(
            FrameKind::kChan, [] { return std::string("#seltra"); }, hooks);
        if (!log->Open(false)) {
            state.SkipWithError("the log did not open");
            return;
        }
        state.ResumeTiming();
        for (size_t i = 0; i < kLines; ++i) {
            const Line& line = lines[i % lines.size()];
            log->Write(line.prefix, line.text);
            bytes += line.prefix.size() + line.text.size();
            // What the timer does a moment after the batch.
            if ((i + 1) % perWrite == 0) log->Flush();
        }
        state.PauseTiming();
        log.reset();
        state.ResumeTiming();
    }
    Report(state, bytes);
}
BENCHMARK(BM_LogFile)->Arg(50)->Arg(2048)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same lines with a time stamp of the same length, joined beforehand:
// only the writes are timed.
void BM_BareWrite(benchmark::State& state) {
    const size_t perWrite = size_t(state.range(0));
    const std::vector<Line> lines = FloodLines();
    std::vector<std::string> batches;
    std::string batch;
    for (size_t i = 0; i < kLines; ++i) {
        const Line& line = lines[i % lines.size()];
        batch += "12:34 " + line.prefix + line.text + "\r\n";
        if ((i + 1) % perWrite == 0 || i + 1 == kLines)
            batches.push_back(std::move(batch)), batch.clear();
    }
    TempFolder folder;
    const std::string path = folder.path + "/bare.txt";
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder.Empty();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        state.ResumeTiming();
        for (const std::string& b : batches) {
            if (::write(fd, b.data(), b.size()) != ssize_t(b.size())) {
                state.SkipWithError("short write");
                break;
            }
            bytes += b.size();
        }
        state.PauseTiming();
        ::close(fd);
        state.ResumeTiming();
    }
    Report(state, bytes);
}
BENCHMARK(BM_BareWrite)->Arg(50)->Arg(2048)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
