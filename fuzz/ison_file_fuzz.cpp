// ison.txt read, written and read again.
#include "data_file_fuzz.h"
#include "fake_platform.h"
#include "irc/nick_watch.h"
#include "platform/timers.h"

namespace {

// Loads a fresh NickWatch from the file, checks its nicks and saves them back, returning the list
// and the bytes written. The file is both input and output, so a second call reads what the first
// one saved.
std::vector<std::string> LoadedNicks(FuzzFile& file, ManualClock& clock, TimerSet& timers,
                                     std::string& written) {
    NickWatchEnv env;
    env.files = &file.files;
    env.path = file.path;
    env.report = file.Reporter();
    env.clock = &clock;
    env.timers = &clock;
    env.windowTimers = &timers;
    NickWatch watch(std::move(env));
    watch.LoadWatchList();
    std::vector<std::string> nicks = watch.WatchedNicks();
    for (const std::string& nick : nicks) {
        FUZZ_CHECK(!nick.empty());
        // ISON separates nicks by spaces, so one holding a space would be taken as two.
        FUZZ_CHECK(nick.find(' ') == std::string::npos);
    }
    FUZZ_CHECK(watch.SaveWatchList());
    written = file.Written();
    return nicks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFile file("/seltra/ison.txt", data, size);
    ManualClock clock;
    TimerSet timers(clock);
    std::string written, writtenAgain;
    const std::vector<std::string> read = LoadedNicks(file, clock, timers, written);
    // The same clock and timers serve both calls; only the file's content carries over from the
    // first watch.
    FUZZ_CHECK(LoadedNicks(file, clock, timers, writtenAgain) == read);
    FUZZ_CHECK(writtenAgain == written);
    file.CheckNoErrors();
    return 0;
}
