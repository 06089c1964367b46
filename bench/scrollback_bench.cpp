// A flood of 20 million lines into three windows under a 64 MB scrollback
// budget: the model's held bytes and the process's resident memory at every
// 5 million lines show that memory stays flat once the budget is reached.
// One iteration; the figures are printed and kept as counters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "frames/scrollback_budget.h"
#include "frames/text_model.h"

namespace {

uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

std::tm FixedTime() {
    std::tm t{};
    t.tm_hour = 12;
    t.tm_min = 34;
    t.tm_year = 125;
    t.tm_mday = 1;
    return t;
}

void BM_FloodWithinBudget(benchmark::State& state) {
    constexpr uint64_t kBudget = 64ull << 20;
    constexpr size_t kLines = 20'000'000;
    constexpr size_t kReport = 5'000'000;
    for (auto _ : state) {
        ScrollbackBudget budget([] { return kBudget; });
        std::vector<std::unique_ptr<CText>> windows;
        for (int i = 0; i < 3; ++i) {
            CTextSources sources;
            sources.localTime = &FixedTime;
            sources.budget = &budget;
            windows.push_back(std::make_unique<CText>(std::move(sources)));
        }
        // About 60 bytes of text a line: stamp, nick and a chat line of
        // varying length, most of them into one channel.
        std::vector<std::string> messages;
        for (int i = 0; i < 16; ++i)
            messages.push_back(std::string(34 + i % 8, char('a' + i)) + " flood " +
                               std::to_string(i));
        std::vector<std::string> nicks;
        for (int i = 0; i < 32; ++i) nicks.push_back("<nick" + std::to_string(i) + "> ");
        for (size_t n = 1; n <= kLines; ++n) {
            CText& window = *windows[n % 10 < 8 ? 0 : n % 10 == 8 ? 1 : 2];
            window.AppendLine(0, nicks[n % nicks.size()], messages[n % messages.size()]);
            if (n % kReport == 0) {
                const uint64_t rss = ResidentBytes();
                size_t kept = 0;
                for (const auto& w : windows) kept += w->keptLines();
                std::printf(
                    "%5zu M lines: held %6.1f MB of %llu MB, %8zu lines kept, RSS %6.1f MB\n",
                    n / 1'000'000, double(budget.heldBytes()) / (1 << 20),
                    static_cast<unsigned long long>(kBudget >> 20), kept, double(rss) / (1 << 20));
                const std::string at = std::to_string(n / 1'000'000) + "M";
                state.counters["held_MB_" + at] = double(budget.heldBytes()) / (1 << 20);
                state.counters["rss_MB_" + at] = double(rss) / (1 << 20);
            }
        }
        benchmark::DoNotOptimize(windows.front()->size());
    }
    state.SetItemsProcessed(int64_t(kLines));
}
BENCHMARK(BM_FloodWithinBudget)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
