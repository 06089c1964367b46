// The whole inbound path without drawing: bytes from the socket cut into
// lines, converted from JIS and parsed, through the dispatcher and the flood
// guard into a joined channel's frame whose window only counts what it is
// told. A channel flood of mixed JIS and ASCII chatter from 50 senders, and
// the WHO replies after joining a big channel. The paced flood also runs
// with the channel logged to a real file, with 50 keywords, and with both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core_rig.h"
#include "frames/text_model.h"
#include "frames/frame_chan.h"
#include "frames/frame_window.h"
#include "client/client_core.h"
#include "net/server_sock.h"
#include "settings/app_settings.h"

#include "alloc_count.h"
#include "chat_flood.h"
#include "core/kanji.h"
#include "core/paths.h"
#include "core/utf8_sjis.h"
#include "temp_folder.h"

namespace {

constexpr size_t kSenders = 50;
constexpr size_t kFloodLines = 200000;
constexpr std::string_view kChannel = "#seltra";
// Past the guard's close gap: a host heard once per batch never chains.
constexpr uint32_t kBatchGapMs = 2001;

// A window that keeps no text: a flood of 200 000 lines must measure the
// path, not the growth of a recording.
class CountingWindow : public AbsentWindow {
  public:
    void LinesAppended(const CText& text, size_t count) override {
        for (size_t i = text.size() - count; i < text.size(); ++i) {
            const TextLine& line = text.line(i);
            ++lines;
            bytes += line.text().size();
            if (line.hasKeyword) ++keywordLines;
            if (line.kind == LineKind::kStatus) ++statusLines;
        }
    }
    void SetStatusText(std::string_view) override { ++statusTexts; }
    bool IsActive() const override { return true; }

    void Reset() { lines = bytes = keywordLines = statusLines = statusTexts = 0; }

    size_t lines = 0;
    size_t keywordLines = 0;
    size_t bytes = 0;
    size_t statusLines = 0;
    size_t statusTexts = 0;
};

class CountingWindows : public RecordingPort {
  public:
    std::unique_ptr<FrameWindow> MakeMainWindow(FrameMain&) override { return Make(main); }
    ChanWindow MakeChanWindow(FrameChan&) override { return {Make(channel), nullptr}; }
    std::unique_ptr<FrameWindow> MakeTalkWindow(FrameTalk&) override { return Make(other); }
    std::unique_ptr<FrameWindow> MakeChatWindow(FrameChat&) override { return Make(other); }
    static std::unique_ptr<FrameWindow> Make(CountingWindow*& made) {
        auto window = std::make_unique<CountingWindow>();
        made = window.get();
        return window;
    }
    CountingWindow* other = nullptr;
    CountingWindow* main = nullptr;
    CountingWindow* channel = nullptr;
};

// What the client runs with besides the defaults.
struct Extras {
    // Options\Log LogChan into this folder; empty: no log.
    std::string logFolder;
    // keyword.txt's lines.
    std::vector<std::string> keywords;
    // Every other line sent in UTF-8 instead of JIS, as a client that speaks
    // UTF-8 sends it.
    bool halfUtf8 = false;
};

constexpr std::string_view kProgramFolder = "/seltra-bench";

// The client as the program wires it, connected, registered and joined to
// the channel, on a scripted socket and a manual clock.
struct Client : CoreRig {
    explicit Client(const Extras& extras = {})
        : CoreRig(CoreRigOptions{std::string(kProgramFolder), false}) {
        store.LoadSettings(settings);
        settings.currentNick = "me";
        if (!extras.logFolder.empty()) {
            settings.Log.LogChan = 1;
            settings.Log.DirChan = extras.logFolder;
        }
        std::string keywordFile;
        for (const std::string& keyword : extras.keywords) keywordFile += keyword + "\r\n";
        if (!keywordFile.empty())
            files.files[std::string(kProgramFolder) + "/keyword.txt"] = keywordFile;
        Start(std::make_unique<CountingWindows>(), ClientPlatform{&files, {}});
        sock->DoConnect("127.0.0.1", 6667);
        socket->FireConnect(0);
        Receive(":irc.example.ne.jp 001 me :Welcome to the network\r\n");
        Receive(":me!me@my.host.example.jp JOIN :" + std::string(kChannel) + "\r\n");
        clock.RunPosted();
        counting().main->Reset();
        counting().channel->Reset();
    }
    CountingWindows& counting() { return static_cast<CountingWindows&>(*givenPort); }
    FrameChan& channel() {
        return static_cast<FrameChan&>(*core->frames().FindRegistered(kChannel));
    }
};

// The flood in batches of one line per sender, senders in a new order each
// batch.
// A JIS line as a client that speaks UTF-8 would have sent it.
std::string AsUtf8(const std::string& jis) {
    // Shift-JIS is never longer than JIS; the room past it is the bound's.
    std::string sjis(jis.size() + 8, '\0');
    size_t taken = jis.size(), written = sjis.size();
    JisToSjis(jis.data(), taken, sjis.data(), written);
    sjis.resize(written);
    std::string utf8 = SjisToUtf8(sjis);
    // A line of ASCII alone reads the same in both: give it some kana.
    if (utf8 == sjis) utf8 += " \xE3\x81\x82\xE3\x81\x84";
    return utf8;
}

std::vector<std::string> MakeBatches(std::string_view command, bool halfUtf8 = false) {
    std::mt19937 random(20261222);
    std::vector<std::string> batches;
    std::vector<size_t> order(kSenders);
    for (size_t i = 0; i < kSenders; ++i) order[i] = i;
    for (size_t done = 0; done < kFloodLines; done += kSenders) {
        for (size_t i = kSenders - 1; i > 0; --i) std::swap(order[i], order[random() % (i + 1)]);
        std::string batch;
        for (size_t sender : order) {
            const std::string line = chat_flood::MakeLine(command, kChannel, sender, random);
            batch += halfUtf8 && sender % 2 ? AsUtf8(line) : line;
            batch += "\r\n";
        }
        batches.push_back(std::move(batch));
    }
    return batches;
}

// paced: each host heard at most once every two seconds, so the guard never
// blocks; otherwise the whole flood arrives at one instant. CPU time is the
// whole process's: a log is forced to disk on a thread of its own.
void RunFlood(benchmark::State& state, std::string_view command, bool paced,
              const Extras& extras = {}) {
    const std::vector<std::string> batches = MakeBatches(command, extras.halfUtf8);
    size_t wireBytes = 0;
    for (const std::string& batch : batches) wireBytes += batch.size();
    size_t normal = 0, raw = 0, spam = 0, allocations = 0, keywordLines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<Client>(extras);
        state.ResumeTiming();
        const size_t before = g_allocations.load();
        for (const std::string& batch : batches) {
            client->Receive(batch);
            // What the lines posted runs once the read is handled.
            client->clock.RunPosted();
            if (paced) client->clock.Advance(kBatchGapMs);
        }
        allocations += g_allocations.load() - before;
        state.PauseTiming();
        normal += client->counting().channel->lines;
        keywordLines += client->counting().channel->keywordLines;
        spam += client->counting().main->statusLines;
        raw += client->counting().main->lines - client->counting().main->statusLines;
        benchmark::DoNotOptimize(client->counting().channel->bytes);
        client.reset();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations() * kFloodLines));
    state.SetBytesProcessed(int64_t(state.iterations() * wireBytes));
    state.counters["lines/s"] =
        benchmark::Counter(runs * double(kFloodLines), benchmark::Counter::kIsRate);
    state.counters["normal"] = double(normal) / runs;
    state.counters["raw"] = double(raw) / runs;
    state.counters["spam"] = double(spam) / runs;
    state.counters["allocs/line"] = double(allocations) / (runs * double(kFloodLines));
    state.counters["keyword"] = double(keywordLines) / runs;
}

void BM_ChannelFlood(benchmark::State& state) {
    RunFlood(state, "PRIVMSG", false);
}
BENCHMARK(BM_ChannelFlood)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();

// Half the channel speaks UTF-8: each line is read by what it is.
void BM_ChannelFloodHalfUtf8(benchmark::State& state) {
    RunFlood(state, "PRIVMSG", false, Extras{{}, {}, true});
}
BENCHMARK(BM_ChannelFloodHalfUtf8)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

void BM_ChannelFloodPaced(benchmark::State& state) {
    RunFlood(state, "PRIVMSG", true);
}
BENCHMARK(BM_ChannelFloodPaced)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

void BM_ChannelFloodPacedLogged(benchmark::State& state) {
    TempFolder folder;
    RunFlood(state, "PRIVMSG", true, Extras{folder.path, {}});
}
BENCHMARK(BM_ChannelFloodPacedLogged)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

void BM_ChannelFloodPacedKeywords(benchmark::State& state) {
    RunFlood(state, "PRIVMSG", true, Extras{{}, chat_flood::BenchKeywords()});
}
BENCHMARK(BM_ChannelFloodPacedKeywords)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

void BM_ChannelFloodPacedLoggedKeywords(benchmark::State& state) {
    TempFolder folder;
    RunFlood(state, "PRIVMSG", true, Extras{folder.path, chat_flood::BenchKeywords()});
}
BENCHMARK(BM_ChannelFloodPacedLoggedKeywords)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

// NOTICEs to the channel are the guarded kind of chatter.
void BM_ChannelNoticeFlood(benchmark::State& state) {
    RunFlood(state, "NOTICE", false);
}
BENCHMARK(BM_ChannelNoticeFlood)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

void BM_ChannelNoticeFloodPaced(benchmark::State& state) {
    RunFlood(state, "NOTICE", true);
}
BENCHMARK(BM_ChannelNoticeFloodPaced)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

// The replies to the WHO the join sent, as a big channel gives them.
std::string MakeWhoReplies(size_t members) {
    static const char* const kNames[] = {"taro", "hanako", "kenji", "yuki",  "Sakura",
                                         "hiro", "MISAKI", "ryo",   "akane", "daisuke",
                                         "nao",  "Kazu",   "emi",   "shun",  "tomo"};
    static const char* const kTails[] = {"", "_", "^", "[away]", "|zzz", "_work", "`", "-"};
    std::string replies;
    for (size_t i = 0; i < members; ++i) {
        std::string nick = kNames[i % 15] + std::to_string(i / 15) + kTails[(i / 7) % 8];
        replies += ":irc.example.ne.jp 352 me ";
        replies += kChannel;
        replies += " ~u" + std::to_string(i * 7919 % 100000);
        replies += " p" + std::to_string(i) + "-ipbf.tokyo.ocn.ne.jp";
        replies += i % 3 ? " irc.example.ne.jp " : " irc2.example.ne.jp ";
        replies += nick;
        replies += i % 20 == 0 ? " H@" : (i % 9 == 0 ? " G" : " H");
        replies += " :" + std::to_string(i % 4) + " ";
        // Half the real names in JIS.
        replies += i % 2 ? "\x1b$B;3ED!!B@O:\x1b(B" : "Taro Yamada";
        replies += "\r\n";
    }
    replies += ":irc.example.ne.jp 315 me ";
    replies += kChannel;
    replies += " :End of WHO list.\r\n";
    return replies;
}

void BM_WhoIntoNickList(benchmark::State& state) {
    const size_t members = size_t(state.range(0));
    const std::string replies = MakeWhoReplies(members);
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<Client>();
        state.ResumeTiming();
        client->Receive(replies);
        state.PauseTiming();
        rows = client->channel().nickList().RowCount();
        client.reset();
        state.ResumeTiming();
    }
    // The own nick from the join is listed too.
    if (rows != members + 1) state.SkipWithError("the nick list is incomplete");
    state.SetItemsProcessed(int64_t(state.iterations() * members));
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WhoIntoNickList)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
