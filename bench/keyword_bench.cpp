// The keyword search alone, line by line as the views ask for it: the
// message texts of the channel flood (in Shift-JIS, as the search gets
// them) against the 50 keywords of the inbound benchmark, and against 50
// keywords that never turn up and share no rare bytes with the chatter (the
// cost of the scan itself). Where Hyperscan is installed, it runs over the
// same texts and keywords as the reference: the fastest general library
// for many literal strings at once, asked only whether a line holds one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chat_flood.h"
#include "fake_stores.h"
#include "notify/keywords.h"

#ifdef SELTR_HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

namespace {

constexpr size_t kTexts = 4096;

// The message parts of flood lines from 50 senders, converted.
std::vector<std::string> MessageTexts() {
    std::mt19937 random(20261222);
    std::vector<std::string> texts;
    for (size_t i = 0; i < kTexts; ++i) {
        texts.push_back(
            chat_flood::MessageText(chat_flood::MakeLine("PRIVMSG", "#seltra", i % 50, random)));
    }
    return texts;
}

std::vector<std::string> Keywords(bool rare) {
    if (!rare) return chat_flood::BenchKeywords();
    std::vector<std::string> keywords;
    for (int i = 0; i < 50; ++i) keywords.push_back("qz" + std::to_string(i) + "#");
    return keywords;
}

void Report(benchmark::State& state, size_t bytes, size_t found) {
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["bytes/line"] = double(bytes) / double(state.iterations());
    state.counters["found/line"] = double(found) / double(state.iterations());
}

// Arg: 0 the inbound benchmark's keywords, 1 the ones never found.
void BM_FindKeyword(benchmark::State& state) {
    MemoryFiles files;
    for (const std::string& keyword : Keywords(state.range(0) != 0))
        files.files["/seltra/keyword.txt"] += keyword + "\r\n";
    KeywordList keywords(files, "/seltra/keyword.txt", {});
    keywords.LoadKeywordList();
    const std::vector<std::string> texts = MessageTexts();
    size_t i = 0, bytes = 0, found = 0;
    for (auto _ : state) {
        const std::string& text = texts[i++ % kTexts];
        bytes += text.size();
        const auto match = keywords.FindKeyword(text, 0);
        found += match.has_value();
        benchmark::DoNotOptimize(match);
    }
    Report(state, bytes, found);
}
BENCHMARK(BM_FindKeyword)->Arg(0)->Arg(1);

#ifdef SELTR_HAVE_HYPERSCAN
int StopAtFirst(unsigned, unsigned long long, unsigned long long, unsigned, void* found) {
    ++*static_cast<size_t*>(found);
    return 1;
}

void BM_Hyperscan(benchmark::State& state) {
    const std::vector<std::string> keywords = Keywords(state.range(0) != 0);
    std::vector<const char*> patterns;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags, ids;
    for (const std::string& keyword : keywords) {
        patterns.push_back(keyword.data());
        lengths.push_back(keyword.size());
        flags.push_back(0);
        ids.push_back(unsigned(ids.size()));
    }
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(patterns.data(), flags.data(), ids.data(), lengths.data(),
                             unsigned(patterns.size()), HS_MODE_BLOCK, nullptr, &database,
                             &error) != HS_SUCCESS) {
        state.SkipWithError(error ? error->message : "hs_compile_lit_multi failed");
        hs_free_compile_error(error);
        return;
    }
    hs_scratch_t* scratch = nullptr;
    hs_alloc_scratch(database, &scratch);
    const std::vector<std::string> texts = MessageTexts();
    size_t i = 0, bytes = 0, found = 0;
    for (auto _ : state) {
        const std::string& text = texts[i++ % kTexts];
        bytes += text.size();
        hs_scan(database, text.data(), unsigned(text.size()), 0, scratch, StopAtFirst, &found);
    }
    hs_free_scratch(scratch);
    hs_free_database(database);
    Report(state, bytes, found);
}
BENCHMARK(BM_Hyperscan)->Arg(0)->Arg(1);
#endif

}  // namespace
