/*
 * Checks how a nick watch loads, edits and saves its list, marks nicks online from replies, lets
 * them expire, and announces those it finds. The fixture builds each watch on in-memory files and
 * a hand-driven clock, so time moves only when a test advances it. Sounds, status lines, errors
 * and ticks land in recorders that the tests compare. Timer tests run through start, poll, reply
 * and expiry in that order, because expiry is measured from the last reply.
 */
#include "irc/nick_watch.h"

#include "core/sound_event_no.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "fake_stores.h"
#include "recording_sounds.h"

namespace {

using namespace std::string_literals;

constexpr char kPath[] = "/seltr/ison.txt";
constexpr uint32_t kSecond = 1000;

// Binary mode keeps the line ends exactly as stored. A fixture that cannot be opened yields an
// empty string, so the caller has to check for that before comparing lists.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(SELTR_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ISON window as far as the watch sees it: a sorted set of shown nicks.
struct RecordingView : IsonView {
    // The first call takes over the whole online list and returns kOpened. Later calls look at the
    // one nick and tell a listed nick from an added one, which is the difference the sound test
    // depends on.
    Shown ShowOnline(std::string_view nick, const std::vector<std::string>& online) override {
        if (!open) {
            open = true;
            shown = online;
            return Shown::kOpened;
        }
        for (const std::string& s : shown) {
            if (SameNick(s, nick)) return Shown::kListed;
        }
        shown.emplace_back(nick);
        return Shown::kAdded;
    }
    void ShowOffline(std::string_view nick) override {
        // Matching goes through SameNick, so a nick is removed even when it was shown in another
        // letter case.
        std::erase_if(shown, [nick](const std::string& s) { return SameNick(s, nick); });
    }
    void Close() override {
        open = false;
        shown.clear();
    }
    bool open = false;
    std::vector<std::string> shown;
};

class NickWatchTest : public testing::Test {
  protected:
    // The watch gets pointers and lambdas into the fixture, so it must not outlive it. A null view
    // stands for running without an ISON window.
    std::unique_ptr<NickWatch> Make(IsonView* view = nullptr) {
        NickWatchEnv env;
        env.files = &files;
        env.path = kPath;
        env.report = [this](const std::string& e) { errors.push_back(e); };
        env.clock = &clock;
        env.timers = &clock;
        env.windowTimers = &windowTimers;
        // Ticks are stored as milliseconds since start, which lets a test compare them with plain
        // offsets such as 0, 10000, 20000.
        env.onTick = [this] { ticks.push_back(clock.TickCount() - start); };
        env.sounds = &sounds;
        env.statusLine = [this](std::string_view text) { lines.emplace_back(text); };
        env.view = view;
        return std::make_unique<NickWatch>(std::move(env));
    }
    std::unique_ptr<NickWatch> Loaded(const std::string& bytes, IsonView* view = nullptr) {
        // The file has to be in place before LoadWatchList reads it. Read limits that a test set
        // on files beforehand still apply to this load.
        files.files[kPath] = bytes;
        auto watch = Make(view);
        watch->LoadWatchList();
        return watch;
    }
    // A 303 reply as the numerics handle it with Popup on.
    void Reply(NickWatch& watch, const std::vector<std::string>& nicks) {
        for (const std::string& nick : nicks) {
            // A nick is offered to ShowOnline only if MarkOnline reported it. The "line " entry
            // appears only when the watch declines to show the nick, so it stands out from the
            // watch's own "Found Nick: " lines.
            if (watch.MarkOnline(nick) && !watch.ShowOnline(nick)) lines.push_back("line " + nick);
        }
    }
    // One poll: the session sends the queries and then expires.
    void Poll(NickWatch& watch, uint32_t afterSeconds) {
        clock.Advance(afterSeconds * kSecond);
        watch.ExpireWatch();
    }
    static std::vector<std::string> Online(const NickWatch& watch) {
        std::vector<std::string> out;
        for (const WatchEntry& e : watch.Entries()) {
            if (e.online) out.push_back(e.nick);
        }
        return out;
    }

    // The clock comes first because windowTimers and start are both initialised from it, and
    // members are constructed in declaration order.
    ManualClock clock;
    TimerSet windowTimers{clock};
    MemoryFiles files;
    uint32_t start = clock.TickCount();
    std::vector<std::string> errors, lines;
    RecordingSounds sounds;
    std::vector<uint32_t> ticks;
};

TEST_F(NickWatchTest, NickWatchReadsFirstWordsOfEachLine) {
    const std::vector<std::string> expected = {"taro",   "hanako", "Taro", "\x83\x41\x83\x43",
                                               "hanako", "jiro"};
    // Both files must give the same six nicks and the same bytes when saved, whatever their own
    // line layout.
    for (const char* name : {"ison.txt", "ison_lf.txt"}) {
        SCOPED_TRACE(name);
        const std::string bytes = Fixture(name);
        ASSERT_FALSE(bytes.empty());
        auto watch = Loaded(bytes);
        EXPECT_EQ(watch->WatchedNicks(), expected);
        EXPECT_TRUE(errors.empty());
        // Written back: the nicks only, each with CR LF, duplicates kept.
        ASSERT_TRUE(watch->SaveWatchList());
        EXPECT_EQ(files.files[kPath],
                  "taro\r\nhanako\r\nTaro\r\n\x83\x41\x83\x43\r\nhanako\r\njiro\r\n");
    }
}

TEST_F(NickWatchTest, NickWatchMissingFileIsAnEmptyListWithoutMessage) {
    auto watch = Make();
    watch->LoadWatchList();
    EXPECT_TRUE(watch->Entries().empty());
    EXPECT_TRUE(errors.empty());
}

// Each case loads three nicks, may remove taro and append saburo, then saves. The table fixes the
// result of the save, the bytes left in the file and the number of errors reported.
TEST_F(NickWatchTest, NickWatchSaveRules) {
    struct Case {
        const char* name;
        bool partial, unwritable, change, saved;
        std::string after;  // the file afterwards
    };
    const std::string bytes = "taro\r\nhanako\r\njiro\r\n";
    const Case cases[] = {
        {"complete, unchanged", false, false, false, true, bytes},
        {"complete, changed", false, false, true, true, "hanako\r\njiro\r\nsaburo\r\n"},
        // The cut-off last line is dropped, the unseen rest kept on disk.
        {"partial, unchanged", true, false, false, true, bytes},
        {"partial, changed", true, false, true, true, "hanako\r\nsaburo\r\n"},
        {"unwritable", false, true, true, false, bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a fresh object drops the read and write limits of the previous case while the
        // address handed to the watch stays the same.
        files = MemoryFiles{};
        errors.clear();
        if (c.partial) {
            files.unreadable.insert(kPath);
            // Sixteen bytes cover "taro\r\n" (6), "hanako\r\n" (8) and "ji" (2). The loaded list
            // is therefore taro and hanako, and after the edit hanako and saburo.
            files.readablePrefix[kPath] = 16;  // "taro\r\nhanako\r\nji"
        }
        if (c.unwritable) files.unwritable.insert(kPath);
        auto watch = Loaded(bytes);
        // A partial read reports one error of its own. Counting it here lets the checks below see
        // only what the save adds.
        const size_t readErrors = errors.size();
        EXPECT_EQ(readErrors, c.partial ? 1u : 0u);
        if (c.change) {
            EXPECT_TRUE(watch->RemoveWatchedNick("TARO"));
            watch->AddWatchedNick("saburo");
        }
        EXPECT_EQ(watch->SaveWatchList(), c.saved);
        EXPECT_EQ(files.files[kPath], c.after);
        if (c.unwritable) {
            ASSERT_EQ(errors.size(), readErrors + 1);
            // rfind with position 0 matches only at the start, so this is a prefix test and leaves
            // open what follows the path.
            EXPECT_EQ(errors.back().rfind("Cannot write file: "s + kPath, 0), 0u);
            EXPECT_TRUE(watch->Changed());  // the edit is kept for a later try
        } else {
            EXPECT_EQ(errors.size(), readErrors);
        }
    }
}

// Removing TARO takes out the leading Taro and leaves the later taro. A removal that finds nothing
// and an empty nick both leave Changed() false, so neither counts as an edit.
TEST_F(NickWatchTest, NickWatchEditsFindTheFirstEntryIgnoringCase) {
    auto watch = Loaded("Taro\r\nhanako\r\ntaro\r\n");
    EXPECT_FALSE(watch->RemoveWatchedNick("jiro"));
    EXPECT_FALSE(watch->Changed());
    watch->AddWatchedNick("");
    EXPECT_FALSE(watch->Changed());
    EXPECT_TRUE(watch->RemoveWatchedNick("TARO"));
    EXPECT_EQ(watch->WatchedNicks(), (std::vector<std::string>{"hanako", "taro"}));
}

// Letter case is ignored for single-byte letters only. 0x41 and 0x61 are "A" and "a" on their own,
// but after the lead byte 0x83 they belong to different characters, so folding byte by byte would
// wrongly make two nicks equal.
TEST_F(NickWatchTest, NickWatchComparesShiftJisNicks) {
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {"Taro", "tARO", true},
        {"taro", "tar", false},
        // Second bytes in the letter range stay as they are.
        {"\x83\x41\x83\x43", "\x83\x61\x83\x63", false},
        {"\x83\x41x", "\x83\x41X", true},
        {"\x83", "\x83", true},  // a lone lead byte at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(SameNick(c.a, c.b), c.same);
    }
}

TEST_F(NickWatchTest, NickWatchMarksAndExpires) {
    // Replies come in right at a poll; polls every 10 s.
    struct Step {
        uint32_t advanceSeconds;  // then a poll with its expiry
        std::vector<std::string> reply;
        std::vector<bool> reported;  // MarkOnline per nick of the reply
        std::vector<std::string> online;
    };
    // At a 10 s interval a nick expires 20 s after its last reply. taro last answers at 20 s, is
    // still online at 30 s and goes at 40 s, so the reply at 50 s is reported again. ghost is not
    // on the list, so it has no online state and is reported for every reply.
    const std::vector<Step> steps = {
        {0, {"taro", "HANAKO", "ghost"}, {true, true, true}, {"taro", "hanako"}},
        {10, {"taro", "ghost"}, {false, true}, {"taro", "hanako"}},
        // hanako's last reply is 20 s old: the second poll without it.
        {10, {"taro"}, {false}, {"taro"}},
        {10, {}, {}, {"taro"}},
        {10, {}, {}, {}},
        {10, {"hanako", "taro"}, {true, true}, {"taro", "hanako"}},
    };
    auto watch = Loaded("taro\r\nhanako\r\n");
    watch->StartWatchTimer(10);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        // Expiry runs before the replies of the same step are marked, so it judges by the replies
        // of earlier polls.
        Poll(*watch, s.advanceSeconds);
        std::vector<bool> reported;
        for (const std::string& nick : s.reply) reported.push_back(watch->MarkOnline(nick));
        EXPECT_EQ(reported, s.reported);
        EXPECT_EQ(Online(*watch), s.online);
    }
    // Polling stops: all off-line, reported again after the next start.
    watch->StopWatchTimer();
    EXPECT_TRUE(Online(*watch).empty());
    watch->StartWatchTimer(10);
    EXPECT_TRUE(watch->MarkOnline("taro"));
}

// The limit is the interval plus 10 s. With 30 s, a reply at 0 still holds at 39 s and has run out
// at exactly 40 s.
TEST_F(NickWatchTest, NickWatchExpiryFollowsTheInterval) {
    auto watch = Loaded("taro\r\n");
    watch->StartWatchTimer(30);
    EXPECT_TRUE(watch->MarkOnline("taro"));
    Poll(*watch, 39);
    EXPECT_EQ(Online(*watch).size(), 1u);
    Poll(*watch, 1);  // 30 + 10 s: now or earlier counts
    EXPECT_TRUE(Online(*watch).empty());
}

// Intervals of 5 and 0 seconds both tick every 10 s, while 30 is used as given. The tick at 0
// comes from the posted call and the later ones from the timer.
TEST_F(NickWatchTest, NickWatchPollsAtTheIntervalFirstAtOnce) {
    struct Case {
        uint32_t seconds;
        std::vector<uint32_t> ticksMs;  // within the first 60 s
    };
    const Case cases[] = {
        {5, {0, 10000, 20000, 30000, 40000, 50000, 60000}},
        {0, {0, 10000, 20000, 30000, 40000, 50000, 60000}},
        {30, {0, 30000, 60000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ticks.clear();
        // The clock runs on from case to case, so the zero point is taken again before each start.
        start = clock.TickCount();
        auto watch = Make();
        watch->StartWatchTimer(c.seconds);
        EXPECT_TRUE(watch->Polling());
        EXPECT_TRUE(ticks.empty());  // posted, not run inside the call
        clock.RunPosted();
        clock.Advance(60 * kSecond);
        EXPECT_EQ(ticks, c.ticksMs);
        watch->StopWatchTimer();
        EXPECT_FALSE(watch->Polling());
        EXPECT_EQ(clock.RunningTimers(), 0u);
    }
}

// Starting twice must leave one timer, running at the newer interval. Otherwise both would go on
// polling side by side.
TEST_F(NickWatchTest, NickWatchRestartReplacesTheTimer) {
    auto watch = Make();
    watch->StartWatchTimer(30);
    watch->StartWatchTimer(10);
    EXPECT_EQ(clock.RunningTimers(), 1u);
    EXPECT_EQ(watch->IntervalMs(), 10 * kSecond);
    // A stop before the posted first tick ran: no poll.
    watch->StopWatchTimer();
    ticks.clear();
    clock.RunPosted();
    EXPECT_TRUE(ticks.empty());
    watch->StartWatchTimer(10);
    // The watch is destroyed while polling. A timer left running would later call into an object
    // that no longer exists.
    watch.reset();  // the watch goes, and its timer with it
    EXPECT_EQ(clock.RunningTimers(), 0u);
}

TEST_F(NickWatchTest, NickWatchFoundNickLineOncePerComingOnline) {
    // Without a window: a Status line, never a sound.
    auto watch = Loaded("taro\r\n");
    watch->StartWatchTimer(10);
    struct Step {
        uint32_t advanceSeconds;
        std::vector<std::string> reply;
        std::vector<std::string> newLines;
    };
    // The steps fall at 0, 10, 20, 30 and 40 s. taro last answers at 10 s and expires at 30 s, so
    // the reply at 40 s gives a new line, whereas TARO at 10 s is the same nick still online and
    // gives none.
    const std::vector<Step> steps = {
        {0, {"taro", "ghost"}, {"Found Nick: taro", "Found Nick: ghost"}},
        {10, {"TARO", "ghost"}, {"Found Nick: ghost"}},
        {10, {}, {}},
        {10, {}, {}},  // taro gone, silently
        {10, {"taro"}, {"Found Nick: taro"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        lines.clear();
        Poll(*watch, steps[i].advanceSeconds);
        Reply(*watch, steps[i].reply);
        EXPECT_EQ(lines, steps[i].newLines);
    }
    EXPECT_TRUE(sounds.played.empty());
}

// With neither a view nor a status line set, ShowOnline returns false, which tells the caller to
// print the line itself. The environment is filled by hand because Make() always sets a line sink.
TEST_F(NickWatchTest, NickWatchWithoutLineSinkLeavesTheLineToTheCaller) {
    files.files[kPath] = "taro\r\n";
    NickWatchEnv env;
    env.files = &files;
    env.path = kPath;
    env.clock = &clock;
    env.timers = &clock;
    env.windowTimers = &windowTimers;
    NickWatch watch(std::move(env));
    watch.LoadWatchList();
    EXPECT_TRUE(watch.MarkOnline("taro"));
    EXPECT_FALSE(watch.ShowOnline("taro"));
}

TEST_F(NickWatchTest, NickWatchWindowSoundsOnlyForAddedNicks) {
    // Declared before the watch and so destroyed after it, which keeps the watch's pointer to the
    // view valid to the end.
    RecordingView view;
    auto watch = Loaded("taro\r\nhanako\r\n", &view);
    watch->StartWatchTimer(10);
    Reply(*watch, {"taro"});  // opens the window holding taro: no sound
    EXPECT_TRUE(view.open);
    EXPECT_EQ(view.shown, (std::vector<std::string>{"taro"}));
    EXPECT_TRUE(sounds.played.empty());
    // taro is already marked online and never reaches the view again. hanako is new to an open
    // window, so the view returns kAdded and one sound is played.
    Reply(*watch, {"taro", "hanako"});  // hanako added
    EXPECT_EQ(view.shown, (std::vector<std::string>{"taro", "hanako"}));
    EXPECT_EQ(sounds.played, (std::vector<int>{SoundEventNo::kFoundNick}));
    Poll(*watch, 10);
    Reply(*watch, {"hanako"});
    // At 20 s taro's reply from 0 s has run out, but hanako answered at 10 s and stays. The
    // removal makes no sound, so the count remains 1.
    Poll(*watch, 10);  // taro missed two replies
    EXPECT_EQ(view.shown, (std::vector<std::string>{"hanako"}));
    EXPECT_EQ(sounds.played.size(), 1u);
    EXPECT_TRUE(lines.empty());
    watch->StopWatchTimer();  // disconnection closes the window
    EXPECT_FALSE(view.open);
}

}  // namespace
