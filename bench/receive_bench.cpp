// The receive path of the server connection: bytes from the socket cut into
// lines, converted from JIS and parsed, on 100-byte lines.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/irc_msg.h"
#include "fake_platform.h"
#include "net/server_sock.h"

#include "alloc_count.h"

namespace {

// Both callbacks end in Count, so numeric replies and other messages add to the same totals.
struct CountingHandler : IrcMsgHandler {
    size_t lines = 0, bytes = 0;
    void OnNumeric(int, const CIrcMsg& m) override { Count(m); }
    void DispatchServerMessage(const CIrcMsg& m) override { Count(m); }
    void Count(const CIrcMsg& m) {
        ++lines;
        bytes += m.trailing.size();
    }
};

// Lines of exactly 100 bytes with CR LF, every other one carrying a JIS run.
std::string MakeFlood(size_t count) {
    std::string flood;
    // Each line takes 102 bytes: 100 of text plus CR LF.
    flood.reserve(count * 102);
    for (size_t i = 0; i < count; ++i) {
        std::string line =
            ":nick" + std::to_string(i % 50) + "!user@host.example.jp PRIVMSG #seltra :";
        // ESC $ B switches to two-byte JIS and ESC ( B back to ASCII, so the padding after it is
        // read as plain letters. With a two-digit nick the line is 46 + 23 = 69 bytes here, so the
        // cut to 100 never splits the run.
        if (i % 2) line += "\x1b$BF|K\\8l$N%F%-%9%H\x1b(B ";
        while (line.size() < 100) line += char('a' + line.size() % 26);
        line.resize(100);
        flood += line;
        flood += "\r\n";
    }
    return flood;
}

void BM_ReceivePath(benchmark::State& state) {
    const size_t kLines = 100000;
    const std::string flood = MakeFlood(kLines);
    ManualClock clock;
    FakeResolver resolver;
    auto owned = std::make_unique<ScriptedSocket>();
    // Taken before the move: sock owns the socket from then on, and this pointer is good only
    // while sock lives.
    ScriptedSocket* socket = owned.get();
    CServerSock sock(clock, clock, resolver, std::move(owned));
    CountingHandler handler;
    sock.SetMessageHandler(&handler);
    sock.DoConnect("127.0.0.1", 6667);
    socket->FireConnect(0);
    size_t allocations = 0;
    for (auto _ : state) {
        socket->PushReceived(flood);
        // Read after the push, so allocations made while queueing the flood stay out of the count,
        // though the push itself is timed. The loop below drains the socket, so each iteration
        // starts with nothing unread.
        const size_t before = g_allocations.load();
        while (socket->Unread() > 0) socket->FireReceive();
        allocations += g_allocations.load() - before;
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kLines));
    state.SetBytesProcessed(int64_t(state.iterations() * flood.size()));
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations() * kLines), benchmark::Counter::kIsRate);
    state.counters["allocs/line"] = double(allocations) / double(state.iterations() * kLines);
    benchmark::DoNotOptimize(handler.bytes);
}
BENCHMARK(BM_ReceivePath)->Unit(benchmark::kMillisecond);

// The parser alone, for comparison.
void BM_ParseLine(benchmark::State& state) {
    // The text is already Shift-JIS, without escape sequences, so no JIS conversion is part of
    // this time.
    const std::string line =
        ":nick7!user@host.example.jp PRIVMSG #seltra :\x93\xfa\x96\x7b\x8c\xea text of about one "
        "hundred bytes";
    CountingHandler handler;
    for (auto _ : state) ParseLine(line, handler);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ParseLine);

}  // namespace
