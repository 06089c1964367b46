// The nick list under a big channel: the WHO replies after a join (raw lines
// through parsing into the list, and the list alone), and members coming and
// going once it is full.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/irc_msg.h"
#include "frames/nick_list_model.h"
#include "frames/nick_who.h"
#include "who_lines.h"

namespace {

using who_lines::MakeNick;
using who_lines::MakeWhoLines;

// From raw reply lines to a full list, as after joining the channel.
void BM_WhoIntake(benchmark::State& state) {
    const auto lines = MakeWhoLines(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        NickListModel model({0, 1, 2, 3});
        who_lines::Intake(model, lines);
        benchmark::DoNotOptimize(model.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WhoIntake)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same with a view following every row, the way the window will.
void BM_WhoIntakeWithListener(benchmark::State& state) {
    const auto lines = MakeWhoLines(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        NickListModel model({0, 1, 2, 3});
        size_t events = 0;
        model.SetListener([&events](NickListEvent, size_t row) { events += row + 1; });
        who_lines::Intake(model, lines);
        benchmark::DoNotOptimize(events);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WhoIntakeWithListener)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A second WHO over a full list (the refresh after a settings change): every
// reply updates a member in its row.
void BM_WhoRefresh(benchmark::State& state) {
    const auto lines = MakeWhoLines(static_cast<size_t>(state.range(0)));
    NickListModel model({0, 1, 2, 3});
    who_lines::Intake(model, lines);
    CIrcMsg msg;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            SplitIrcLine(line, msg);
            if (auto reply = ParseWhoReply(msg)) model.UpdateEntry(std::move(reply->entry));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WhoRefresh)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One member parts and one joins, and the row of a third is looked up (a
// redraw), on a full list: per operation this should grow with log n.
void BM_JoinPartOnFullList(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    NickListModel model({0, 1, 2, 3});
    who_lines::Intake(model, MakeWhoLines(size));
    std::vector<std::string> present;
    for (size_t i = 0; i < size; ++i) present.push_back(MakeNick(i));
    std::mt19937 rng(7);
    size_t next = size;
    size_t rows = 0;
    for (auto _ : state) {
        const size_t gone = rng() % present.size();
        model.RemoveNick(present[gone]);
        present[gone] = MakeNick(next++);
        model.AddNick(present[gone], "~new@p1-ipbf.osaka.ocn.ne.jp");
        rows += *model.RowOf(present[rng() % present.size()]);
        benchmark::DoNotOptimize(model.EntryAt(rows % size));
    }
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_JoinPartOnFullList)->Arg(10000)->Arg(50000);

}  // namespace
