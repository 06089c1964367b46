/*
 * Checks the file log against real files: how names are made, which folder and code a log uses,
 * what Open, Write and Close leave on disk, and what happens when a file is locked, a write fails
 * or the day changes. The fixture gives each test a temporary folder and builds logs whose hooks
 * read its settings and clock fields, so a test steers a log, even an open one, by changing those
 * fields. Status and error lines come back in one list and write warnings in another. Most tests
 * read the file straight after Write; the timed test moves a manual clock first. The last tests
 * cover a frame that feeds its log and the opening of a log in a viewer.
 */
#include "frames/log_file.h"
#include "file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "core/paths.h"

#include "fake_platform.h"

#include "frame_fakes.h"
#include "frames/frame.h"
#include "platform/shell.h"
#include "settings/app_settings.h"
#include "settings/formatters.h"

namespace {

// std::tm counts years from 1900 and months from 0, so 2001, 3 is stored as 101 and 2. Weekday,
// day of the year and the daylight flag stay 0, so expected texts must not use formats that need
// them.
std::tm MakeTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

// The hooks made here hold a pointer to the fixture, so a log must not outlive its test.
class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen letters over the X's in place, so the template has to be a
        // writable string, and dir_ takes it only after the call.
        std::string templ = (std::filesystem::temp_directory_path() / "seltr-log-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        settings_.Log.DirChan = dir_ + "/chan";
        settings_.Log.DirTalk = dir_ + "/talk";
        settings_.Log.FileMain = dir_ + "/main.log";
        settings_.Log.Extension = ".txt";
        settings_.Log.Append = 0;
        settings_.Messages.TimeFormat = "%H:%M";
        // The code of a profile from before the choice; UTF-8, the default,
        // has a test of its own.
        settings_.Log.LogCode = "sjis";
        // The folders exist beforehand, so a failed open in most tests cannot come from a missing
        // folder; making folders has its own test.
        std::filesystem::create_directory(settings_.Log.DirChan);
        std::filesystem::create_directory(settings_.Log.DirTalk);
        // One minute before midnight: tests that leave the clock alone expect "23:59" before each
        // line, and a small step forward changes the day.
        now_ = MakeTime(2001, 3, 5, 23, 59, 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Builds a closed log with no timers hook, so its lines reach the file without a clock being
    // advanced. The settings hook returns a reference and the time hook reads now_ at the call,
    // which lets later changes reach a log already built.
    std::unique_ptr<LogFile> Make(int kind, std::string name) {
        LogFile::Hooks hooks;
        hooks.now = [this] { return now_; };
        hooks.settings = [this]() -> const AppSettings& { return settings_; };
        hooks.show = [this](int kind, std::string_view text) {
            shown_.push_back({kind, std::string(text)});
        };
        hooks.warn = [this](std::string_view text) { warned_.emplace_back(text); };
        return std::make_unique<LogFile>(
            kind, [name] { return name; }, std::move(hooks));
    }

    std::string dir_;
    AppSettings settings_;
    std::tm now_{};
    // Kind and text of the lines the log shows, in order. Opening adds an error for a name that
    // fails and a status line for the one that works, so tests look at the front, the back or the
    // count.
    std::vector<std::pair<int, std::string>> shown_;
    std::vector<std::string> warned_;
};

TEST(LogFileName, Table) {
    struct Case {
        std::string name;
        int date;
        std::string format;
        std::string expected;
    };
    // 127 bytes leave one place below the limit of 128. A two-byte character that starts there is
    // kept whole, giving 129 bytes, and the "zz" after it is cut.
    const std::string a127(127, 'a');
    const std::vector<Case> cases = {
        {"#chan", 0, "", "#chan.txt"},
        {"#a:b", 0, "", "#a-b.txt"},
        {"#a:/*.b", 0, "", "#a-b.txt"},  // the colon swallows the dropped set after it
        {"#a/b*c", 0, "", "#abc.txt"},
        {"<a>\"b\"|c.d", 0, "", "abcd.txt"},
        {"..\\..\\etc", 0, "", "etc.txt"},
        {"#a\x01\x1f\n\x7f"
         "b",
         0, "", "#ab.txt"},
        {"\x82\xa0\x82\xa2", 0, "", "\x82\xa0\x82\xa2.txt"},
        {"\x81\x5c"
         "x",
         0, "",
         "\x81\x5c"
         "x.txt"},                       // "\" as a trail byte stays
        {"\x81/etc", 0, "", "etc.txt"},  // lone lead byte before "/"
        {"x\x81", 0, "", "x.txt"},       // lone lead byte at the end
        {"\x81\x01"
         "y",
         0, "", "y.txt"},  // a control byte is no trail byte
        {a127 + "\x82\xa0"
                "zz",
         0, "", a127 + "\x82\xa0.txt"},  // begun within 128: whole
        {std::string(200, 'b'), 0, "", std::string(128, 'b') + ".txt"},
        {"nick", 1, "-%y%m%d", "nick-010305.txt"},
        {"nick", 1, "%D", "nick030501.txt"},  // "/" of the date dropped
        {"nick", 1, "-%Y\\%m", "nick-200103.txt"},
        {"nick", 0, "-%y%m%d", "nick.txt"},
    };
    // With this date "%D" gives 03/05/01, which loses its slashes and becomes 030501. The date
    // part is therefore filtered after formatting, not before.
    const std::tm now = MakeTime(2001, 3, 5, 10, 0, 0);
    for (const Case& c : cases) {
        AppSettings s;
        s.Log.Extension = ".txt";
        s.Log.Date = c.date;
        s.Log.DateFormat = c.format;
        EXPECT_EQ(LogFileName(c.name, s, now), c.expected) << c.name;
    }
    AppSettings s;
    // The extension loses its slashes but keeps its dots, so "./../x" becomes "...x" and cannot
    // lead into another folder.
    s.Log.Extension = "./../x";
    EXPECT_EQ(LogFileName("n", s, now), "n...x");
}

// The number goes before the last dot of the last path part. Both "/" and "\" end a folder, so the
// dot in "log.d/chan" is no extension and the number goes to the end.
TEST(LogFileName, FallbackGoesIntoTheFileName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"log/#chan.txt", "log/#chan-3.txt"},
        {"log.d/chan", "log.d/chan-3"},
        {"log.d\\chan", "log.d\\chan-3"},
        {"main", "main-3"},
        {"a.b.txt", "a.b-3.txt"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(LogFallbackPath(path, 3), expected);
}

// The main log takes its path from FileMain and ignores both name and date, while talk and chat
// share one folder.
TEST_F(LogFileTest, PathsByKind) {
    struct Case {
        int kind;
        std::string name;
        int date;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {FrameKind::kMain, "ignored", 1, dir_ + "/main.log"},
        {FrameKind::kChan, "#a:b/c", 0, dir_ + "/chan/#a-bc.txt"},
        {FrameKind::kChan, "#x", 1, dir_ + "/chan/#x-010305.txt"},
        {FrameKind::kTalk, "nick", 1, dir_ + "/talk/nick-010305.txt"},
        {FrameKind::kChat, "nick-0", 0, dir_ + "/talk/nick-0.txt"},
    };
    settings_.Log.DateFormat = "-%y%m%d";
    for (const Case& c : cases) {
        settings_.Log.Date = c.date;
        auto log = Make(c.kind, c.name);
        // Open(false) obeys the logging option of the kind, and Open(true) opens regardless of it.
        // The same log must still open after the refused attempt.
        EXPECT_FALSE(log->Open(false));  // every kind's option is off
        ASSERT_TRUE(log->Open(true));
        EXPECT_EQ(log->path(), c.expected);
        EXPECT_EQ(shown_.back(), std::make_pair(LineKind::kStatus, "log file: " + c.expected));
        log->Close();
        EXPECT_TRUE(std::filesystem::exists(c.expected));
    }
    settings_.Log.LogChan = 1;
    EXPECT_TRUE(Make(FrameKind::kChan, "#on")->Open(false));
}

TEST_F(LogFileTest, CreatedForTheUserOnly) {
    // With the umask at 0 nothing is masked out, so the 0600 found below comes from the mode the
    // log itself asks for and not from the environment of the test run.
    const mode_t old = umask(0);
    auto log = Make(FrameKind::kChan, "#m");
    ASSERT_TRUE(log->Open(true));
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(log->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A fresh program folder has no log folder yet: the first log makes it,
// for the user only, and a relative folder is in the program folder.
TEST_F(LogFileTest, MissingFolderIsMadeInTheProgramFolder) {
    // The program folder is state of the whole process, so it is set back to empty once the log is
    // open, before the checks.
    SetProgramFolder(dir_ + "/home/");
    settings_.Log.DirChan = "logs/chan";
    const mode_t old = umask(0);
    auto log = Make(FrameKind::kChan, "#fresh");
    ASSERT_TRUE(log->Open(true));
    umask(old);
    SetProgramFolder("");
    EXPECT_EQ(log->path(), dir_ + "/home/logs/chan/#fresh.txt");
    struct stat st {};
    // The parent "logs" is checked, not the last folder, because the levels made on the way must
    // be private too.
    ASSERT_EQ(stat((dir_ + "/home/logs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& [kind, text] : shown_) EXPECT_NE(kind, LineKind::kError) << text;
}

// The default: UTF-8 with LF, every line in that one code, so that cat and
// every editor read it; a file opened in one code stays in it.
TEST_F(LogFileTest, AUtf8LogHoldsEveryLineInUtf8) {
    settings_.Log.LogCode = "utf8";
    now_ = MakeTime(2027, 1, 4, 10, 20, 30);
    auto log = Make(FrameKind::kChan, "#m");
    ASSERT_TRUE(log->Open(true));
    const std::string path = log->path();
    // Both the prefix and the text are taken as Shift-JIS and converted. WriteUtf8 below gets text
    // that is UTF-8 already, and converting that again would spoil it.
    log->Write("<\x93\xfa\x96\x7b> ",
               "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd");            // <日本> こんにちは
    log->WriteUtf8("(UTF-8 as received) ", "sushi \xf0\x9f\x8d\xa3");  // 🍣 as it came
    settings_.Log.LogCode = "sjis";  // changed while open: the file keeps its code
    log->Write("ok");
    log->Close();
    EXPECT_EQ(ReadFile(path),
              "== Log start: 2027-01-04 10:20:30 ==\n"
              "10:20 <\xe6\x97\xa5\xe6\x9c\xac> "
              "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\n"
              "10:20 (UTF-8 as received) sushi \xf0\x9f\x8d\xa3\n"
              "10:20 ok\n"
              "== Log stop: 2027-01-04 10:20:30 ==\n");
}

TEST_F(LogFileTest, MarkersAndTimeStamps) {
    now_ = MakeTime(2001, 3, 5, 10, 20, 30);
    auto log = Make(FrameKind::kChan, "#m");
    ASSERT_TRUE(log->Open(true));
    const std::string path = log->path();
    // The bold code 0x02 must reach the file unchanged. Lines use TimeFormat, while the start and
    // stop lines have a full date and time of their own.
    log->Write(
        "<nick> \x82\xa0\x02"
        "bold");
    log->Close();
    EXPECT_FALSE(log->IsOpen());
    EXPECT_EQ(ReadFile(path),
              "== Log start: 2001-03-05 10:20:30 ==\r\n"
              "10:20 <nick> \x82\xa0\x02"
              "bold\r\n"
              "== Log stop: 2001-03-05 10:20:30 ==\r\n");
    // Append keeps what is there; otherwise the file is emptied.
    for (int append : {1, 0}) {
        settings_.Log.Append = append;
        ASSERT_TRUE(log->Open(true));
        log->Close();
        const std::string text = ReadFile(path);
        EXPECT_EQ(text.find("<nick>") != std::string::npos, append == 1);
    }
}

TEST_F(LogFileTest, LockedFileTakesTheNextName) {
    settings_.Log.Append = 0;
    auto first = Make(FrameKind::kChan, "#same");
    ASSERT_TRUE(first->Open(true));
    first->Write("kept");
    // Keeps the logs alive, because each holds the lock on its name. If one were destroyed inside
    // the loop its name would be free again, and the next log would take it instead of a higher
    // number.
    std::vector<std::unique_ptr<LogFile>> others;
    for (int i = 1; i <= 9; ++i) {
        others.push_back(Make(FrameKind::kChan, "#same"));
        // Cleared so that the first entry belongs to this opening. Log 3, for example, fails on
        // the plain name, -1 and -2 and then takes -3, which gives three errors and one status
        // line.
        shown_.clear();
        ASSERT_TRUE(others.back()->Open(true));
        EXPECT_EQ(others.back()->path(), dir_ + "/chan/#same-" + std::to_string(i) + ".txt");
        ASSERT_GE(shown_.size(), 2u);
        EXPECT_EQ(shown_.front(),
                  std::make_pair(LineKind::kError, "Cannot open log file: " + first->path()));
    }
    // The second writer did not empty the first one's file.
    EXPECT_NE(ReadFile(first->path()).find("kept"), std::string::npos);
    // All ten names taken: ten failures, then the log stays closed.
    shown_.clear();
    auto eleventh = Make(FrameKind::kChan, "#same");
    EXPECT_FALSE(eleventh->Open(true));
    EXPECT_FALSE(eleventh->IsOpen());
    EXPECT_EQ(shown_.size(), 10u);
    // The name is free again once the first log is closed.
    first->Close();
    // The numbered names are still locked here, so success shows that a new Open starts again from
    // the plain name and does not go on from the last failure.
    EXPECT_TRUE(eleventh->Open(true));
    EXPECT_EQ(eleventh->path(), dir_ + "/chan/#same.txt");
}

TEST_F(LogFileTest, SymlinkIsNotFollowed) {
    const std::string target = dir_ + "/target";
    { std::ofstream(target) << "secret"; }
    std::filesystem::create_symlink(target, dir_ + "/chan/#l.txt");
    auto log = Make(FrameKind::kChan, "#l");
    // Append is off, so following the link would empty the target. The link counts as a failed
    // name instead, and the log moves on to "-1".
    ASSERT_TRUE(log->Open(true));
    EXPECT_EQ(log->path(), dir_ + "/chan/#l-1.txt");
    EXPECT_EQ(ReadFile(target), "secret");
}

TEST_F(LogFileTest, DayChangeReopens) {
    struct Case {
        // date puts the day into the file name, logChan is the option that allows opening without
        // force, and forced is handed to Open.
        int date, logChan, forced;
        std::vector<std::string> files;  // after midnight, open or not
        bool openAfter;
    };
    const std::vector<Case> cases = {
        {1, 1, 0, {"#d-010305.txt", "#d-010306.txt"}, true},
        {0, 1, 0, {"#d.txt"}, true},
        {0, 0, 1, {"#d.txt"}, false},  // opened by the command: not reopened
    };
    settings_.Log.NewDate = 1;
    settings_.Log.DateFormat = "-%y%m%d";
    for (const Case& c : cases) {
        // Each case starts with an empty folder, since the file list is compared as a whole.
        std::filesystem::remove_all(settings_.Log.DirChan);
        std::filesystem::create_directory(settings_.Log.DirChan);
        settings_.Log.Date = c.date;
        settings_.Log.LogChan = c.logChan;
        now_ = MakeTime(2001, 3, 5, 23, 59, 0);
        auto log = Make(FrameKind::kChan, "#d");
        // The day is known before the file is opened, so the first write has something to compare
        // with.
        EXPECT_EQ(log->logDay(), 5);
        ASSERT_TRUE(log->Open(c.forced != 0));
        // Kept now because the path of the log moves to the new file when the day changes.
        const std::string firstPath = log->path();
        log->Write("before");
        now_ = MakeTime(2001, 3, 6, 0, 1, 0);
        // The first line after midnight sets off the change: the log finds day 6 instead of 5,
        // ends the old file with a stop line stamped 00:01, and opens again as the option allows,
        // without force. With the option off the log stays closed and this line is not written.
        log->Write("after");
        EXPECT_EQ(log->logDay(), 6);
        EXPECT_EQ(log->IsOpen(), c.openAfter);
        log->Close();
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(settings_.Log.DirChan))
            files.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before the
        // comparison.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        const std::string first = ReadFile(firstPath);
        if (c.date) {
            EXPECT_EQ(first,
                      "== Log start: 2001-03-05 23:59:00 ==\r\n23:59 before\r\n"
                      "== Log stop: 2001-03-06 00:01:00 ==\r\n");
            EXPECT_EQ(ReadFile(settings_.Log.DirChan + "/#d-010306.txt"),
                      "== Log start: 2001-03-06 00:01:00 ==\r\n00:01 after\r\n"
                      "== Log stop: 2001-03-06 00:01:00 ==\r\n");
        } else if (c.openAfter) {
            // Append off and no date: the same file, emptied.
            EXPECT_EQ(first,
                      "== Log start: 2001-03-06 00:01:00 ==\r\n00:01 after\r\n"
                      "== Log stop: 2001-03-06 00:01:00 ==\r\n");
        } else {
            EXPECT_EQ(first.find("after"), std::string::npos);
        }
    }
}

// An empty path or one ending in "/" has no file name to number. The log must give up after one
// message, as trying fallbacks would create files called "-1" in the current folder or in dir_.
TEST_F(LogFileTest, MainWithoutFileNameStaysClosed) {
    for (const std::string& file : {std::string(), dir_ + "/"}) {
        settings_.Log.FileMain = file;
        shown_.clear();
        auto log = Make(FrameKind::kMain, "");
        EXPECT_FALSE(log->Open(true));
        EXPECT_EQ(shown_.size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists("-1"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/-1"));
}

TEST_F(LogFileTest, WriteErrorWarnsOnceAndKeepsTheLogOpen) {
    // This Linux device can be opened, but every write to it fails with "no space left on device",
    // which separates write errors from open errors.
    settings_.Log.FileMain = "/dev/full";
    settings_.Log.Append = 1;
    auto log = Make(FrameKind::kMain, "");
    ASSERT_TRUE(log->Open(true));
    ASSERT_EQ(log->path(), "/dev/full");
    // The start line and both of these writes fail, yet one warning is expected, so a full disk
    // does not flood the user.
    log->Write("x");
    log->Write("y");
    EXPECT_TRUE(log->IsOpen());
    EXPECT_EQ(
        warned_,
        (std::vector<std::string>{"Cannot write log file: /dev/full: no space left on device"}));
}

// A control byte is shown as "^" and the byte with bit 0x40 flipped: 0x1b becomes 0x5b, "[", 0x00
// becomes "@" and 0x7f becomes "?". Bytes from 0x80 up are left alone, as they belong to multibyte
// characters.
TEST(LogSafeText, ControlBytesAreWrittenInCaretNotation) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\x1b[2J\x1b]0;title\x07", "^[[2J^[]0;title^G"},
        {std::string("nul\0x", 5), "nul^@x"},
        {"a\rb\nc", "a^Mb^Jc"},
        {"del\x7f", "del^?"},
        {"\x01PING\x01", "^APING^A"},
        {"\x03"
         "4red\x0f \x1ditalic",
         "^C4red^O ^]italic"},
        {"\x1c\x1e\x0e", "^\\^^^N"},
        // The formatting codes the view draws, and TAB, stay.
        {"\x02"
         "b\x02 \x1fu\x1f \x16r\x16\tx",
         "\x02"
         "b\x02 \x1fu\x1f \x16r\x16\tx"},
        // Shift-JIS and UTF-8 stay byte for byte.
        {"\x82\xa0\x88\x9f \xe3\x81\x82", "\x82\xa0\x88\x9f \xe3\x81\x82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogSafeText(c.in), c.out) << c.in;
        // The quick check must say yes exactly when escaping would change the text; a wrong no
        // would let control bytes through to the file.
        EXPECT_EQ(NeedsLogEscape(c.in), c.in != c.out) << c.in;
    }
}

TEST_F(LogFileTest, ControlBytesOfALineAreLoggedVisibly) {
    auto log = Make(FrameKind::kChan, "#esc");
    ASSERT_TRUE(log->Open(true));
    // Escape bytes stand in both the prefix and the text, because a nick comes from outside as
    // much as the message does. The bold codes stay as they are.
    log->Write("<\x1b[31m> ",
               "hi\x1b[0m\x07 \x02"
               "b\x02");
    const std::string path = log->path();
    log->Close();
    EXPECT_NE(ReadFile(path).find("23:59 <^[[31m> hi^[[0m^G \x02"
                                  "b\x02\r\n"),
              std::string::npos);
}

TEST_F(LogFileTest, TimedLogWritesItsLinesTogetherAMomentLater) {
    // Declared before the logs that point to it, so it is destroyed after them and their closing
    // can still cancel timers.
    ManualClock clock;
    auto hooksFor = [&] {
        LogFile::Hooks hooks;
        hooks.now = [this] { return now_; };
        hooks.settings = [this]() -> const AppSettings& { return settings_; };
        hooks.warn = [this](std::string_view text) { warned_.emplace_back(text); };
        // With timers set, lines are kept back and written together after kWriteDelayMs. There is
        // no show hook here, so opening has to work without one.
        hooks.timers = &clock;
        return hooks;
    };
    auto log = std::make_unique<LogFile>(
        FrameKind::kChan, [] { return std::string("#p"); }, hooksFor());
    ASSERT_TRUE(log->Open(true));
    const std::string path = log->path();
    // The start line is on disk as soon as Open returns; sizes below are counted from here.
    const size_t started = ReadFile(path).size();
    log->Write("one");
    log->Write("<nick> ", "two");
    EXPECT_EQ(clock.RunningTimers(), 1u);  // one wait for all of them
    // One millisecond short of the delay nothing may be written. The second line must not restart
    // the wait either, or steady talk would put off the write again and again.
    clock.Advance(LogFile::kWriteDelayMs - 1);
    EXPECT_EQ(ReadFile(path).size(), started);
    clock.Advance(1);
    EXPECT_EQ(ReadFile(path).substr(started), "23:59 one\r\n23:59 <nick> two\r\n");
    EXPECT_EQ(clock.RunningTimers(), 0u);

    // 256 KB kept back are written without waiting.
    const std::string chatter(1000, 'x');
    for (int i = 0; i < 261; ++i) log->Write(chatter);
    // The first two lines take 11 and 18 bytes, together 29. Each long line is 6 bytes of time,
    // 1000 of text and 2 of line end, so 260 lines make 262080 bytes, just under 262144, and the
    // 261st passes the limit and writes them all.
    EXPECT_EQ(ReadFile(path).size(), started + 29 + 261 * 1008);
    EXPECT_EQ(clock.RunningTimers(), 0u);

    // Closing writes what is kept back before the stop line, and leaves no
    // timer behind.
    log->Write("three");
    // Destroying the log closes it. The clock is advanced afterwards so that a timer left behind
    // would fire here, on a log that no longer exists.
    log.reset();
    EXPECT_EQ(clock.RunningTimers(), 0u);
    clock.Advance(LogFile::kWriteDelayMs);
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("23:59 three\r\n== Log stop:"), std::string::npos) << text;
    // The file is forced to disk away from the caller; the close waits for
    // that, so the lock is free at once for the next opening.
    LogFile again(
        FrameKind::kChan, [] { return std::string("#p"); }, hooksFor());
    ASSERT_TRUE(again.Open(true));
    EXPECT_EQ(again.path(), path);
    again.Close();

    // A write error is reported once; the log stays open for the lines
    // after it.
    settings_.Log.FileMain = "/dev/full";
    settings_.Log.Append = 1;
    // The name callback may be empty for the main log, whose path comes from the settings.
    LogFile full(FrameKind::kMain, {}, hooksFor());
    ASSERT_TRUE(full.Open(true));
    full.Write("x");
    // Advancing after each line makes two separate failed writes, so the single warning is not
    // just the result of both lines going out together.
    clock.Advance(LogFile::kWriteDelayMs);
    full.Write("y");
    clock.Advance(LogFile::kWriteDelayMs);
    EXPECT_TRUE(full.IsOpen());
    EXPECT_EQ(
        warned_,
        (std::vector<std::string>{"Cannot write log file: /dev/full: no space left on device"}));
    EXPECT_EQ(clock.RunningTimers(), 0u);
}

TEST_F(LogFileTest, FrameLogsWhatItShows) {
    // The rig has settings of its own, so the log paths are copied into it, and the option is
    // switched on because a frame opens its log without force.
    FrameRig rig;
    rig.settings.Log = settings_.Log;
    rig.settings.Log.LogChan = 1;
    rig.settings.Messages.TimeFormat = "%H:%M";
    FrameLogsBy logs(
        [this](CFrame& frame) { return MakeFrameLog(frame, [this] { return now_; }); });
    // Has to be set before the channel is made, since the channel already has an open log when
    // Channel returns.
    rig.env.logs = &logs;
    CFrame& chan = rig.Channel("#f:g");
    ASSERT_NE(chan.log(), nullptr);
    ASSERT_TRUE(chan.log()->IsOpen());
    const std::string path = dir_ + "/chan/#f-g.txt";
    // The open message goes into the view only.
    EXPECT_EQ(FrameRig::WindowOf(chan).texts().back(), "log file: " + path);
    chan.ShowErrorString("oops");
    // A long line, then a short one: nothing of the first stays with it.
    chan.ShowMessage("hanako", "a longer line first");
    chan.ShowMessage("ab", "x");
    // Closes the log while the frame object still exists, so its state can be checked and the file
    // read with its stop line.
    chan.OnDestroyed();
    EXPECT_FALSE(chan.log()->IsOpen());
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("log file:"), std::string::npos);
    const std::string format = rig.settings.Messages.NickFormat;
    EXPECT_NE(text.find("\r\n23:59 oops\r\n23:59 " + FormatNickPrefix(format, "hanako") +
                        "a longer line first\r\n23:59 " + FormatNickPrefix(format, "ab") +
                        "x\r\n== Log stop:"),
              std::string::npos);
}

// The path goes to the shell as one element of an argument list, so blanks and ";" need no
// quoting. A leading "-" gets "./" in front, or the viewer could take the name for an option.
TEST(LogView, OpensThePathAsOneArgument) {
    RecordingShell shell;
    EXPECT_TRUE(ViewLogFile(shell, "log/#a b;c.txt"));
    EXPECT_TRUE(ViewLogFile(shell, "-x.txt"));
    EXPECT_FALSE(ViewLogFile(shell, ""));
    shell.result = false;
    EXPECT_FALSE(ViewLogFile(shell, "log/x.txt"));
    // Four calls but three starts: the empty path is refused before the shell is asked, while the
    // last call reaches the shell and passes on its failure.
    ASSERT_EQ(shell.started.size(), 3u);
    EXPECT_EQ(shell.started[0].second, std::vector<std::string>{"log/#a b;c.txt"});
    EXPECT_EQ(shell.started[1].second, std::vector<std::string>{"./-x.txt"});
}

}  // namespace
