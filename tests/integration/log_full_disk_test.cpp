// Logs on a real file when the disk fills up and frees again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_bytes.h"
#include "frame_fakes.h"
#include "frames/frame.h"
#include "frames/log_file.h"
#include "full_disk.h"
#include "settings/app_settings.h"

namespace {

// Gives each test a scratch folder of its own and a clock that stands still, so log lines have a
// known length and a full disk can be placed to the byte.
class LogFullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "seltr-full-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the writable buffer
        // and dir_ is taken from it afterwards.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        settings_.Log.DirChan = dir_;
        settings_.Log.Extension = ".log";
        settings_.Log.Append = 0;
        settings_.Log.LogCode = "sjis";  // the figures below count CR LF
        settings_.Messages.TimeFormat = "%H:%M";
        // The minutes stay zero from now_{}, so each line is stamped "12:00", which
        // ExpectWholeLines looks for.
        now_.tm_mday = 5;
        now_.tm_hour = 12;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
    AppSettings settings_;
    std::tm now_{};
};

// Every line of the file ends with CR LF, and none is cut short.
void ExpectWholeLines(const std::string& text) {
    // On an empty text size() - 2 would wrap round and substr would throw. The assertion leaves
    // only this helper; the calling test goes on.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << text;
    size_t start = 0;
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        const std::string line = text.substr(start, lf + 1 - start);
        EXPECT_TRUE(line.starts_with("== Log") || line.starts_with("12:00 line ")) << line;
        // A lone LF makes a line of length 1 with nothing before it; the 0 then fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(line.size() >= 2 ? line[line.size() - 2] : 0, '\r') << line;
        start = lf + 1;
    }
}

// Runs the same story twice, without timers and with them, since lines written singly and lines
// written together fail at different points.
TEST_F(LogFullDisk, LinesAreWholeOrNotThereAndLoggingGoesOnWhenThereIsRoomAgain) {
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "lines kept back" : "every line at once");
        // The clock and the list of warnings are declared before the log because its hooks refer
        // to them: they are destroyed after it.
        ManualClock clock;
        std::vector<std::string> warned;
        LogFile::Hooks hooks;
        hooks.now = [this] { return now_; };
        hooks.settings = [this]() -> const AppSettings& { return settings_; };
        hooks.warn = [&](std::string_view text) { warned.emplace_back(text); };
        if (timed) hooks.timers = &clock;
        LogFile log(
            FrameKind::kChan, [] { return std::string("#full"); }, std::move(hooks));
        ASSERT_TRUE(log.Open(true));
        const std::string path = log.path();
        // The size after opening already counts what Open wrote, so the limits below are relative
        // to it.
        const size_t started = ReadFile(path).size();
        // "12:00 line 1 ...\r\n" is 41 bytes: one and a half of them fit.
        const std::string padding(26, 'x');
        {
            FullDisk full(started + 60);
            for (int i = 1; i <= 4; ++i) {
                log.Write("line " + std::to_string(i) + " " + padding);
                if (!timed) continue;
                // Each line on its own, and two together: either way no part
                // of a line stays.
                if (i != 2) clock.Advance(LogFile::kWriteDelayMs);
            }
            clock.Advance(LogFile::kWriteDelayMs);
        }
        EXPECT_TRUE(log.IsOpen());
        ASSERT_EQ(warned.size(), 1u);
        EXPECT_EQ(warned[0], "Cannot write log file: " + path + ": file too large");
        const std::string cut = ReadFile(path);
        EXPECT_EQ(cut.size(), started + 41) << cut;
        ExpectWholeLines(cut);

        log.Write("line 5 " + padding);
        clock.Advance(LogFile::kWriteDelayMs);
        log.Close();
        const std::string text = ReadFile(path);
        ExpectWholeLines(text);
        EXPECT_NE(text.find("12:00 line 1 " + padding + "\r\n12:00 line 5 "), std::string::npos)
            << text;
        EXPECT_EQ(text.find("line 2"), std::string::npos);
        EXPECT_EQ(warned.size(), 1u);
        // The second pass logs under the same name and must not find this file.
        std::filesystem::remove(path);
    }
}

TEST_F(LogFullDisk, TheWindowAndTheMainWindowAreToldOnce) {
    FrameRig rig;
    rig.settings.Log = settings_.Log;
    rig.settings.Log.LogChan = 1;
    rig.settings.Messages.TimeFormat = "%H:%M";
    FrameLogsBy logs(
        [this](CFrame& frame) { return MakeFrameLog(frame, [this] { return now_; }); });
    // Set before the channel is made, as its log is expected to be open straight after.
    rig.env.logs = &logs;
    CFrame& chan = rig.Channel("#disk");
    ASSERT_TRUE(chan.log() && chan.log()->IsOpen());
    const std::string path = dir_ + "/#disk.log";
    const std::string message = "Cannot write log file: " + path + ": file too large";
    auto count = [&](RecordingWindow& window) {
        const auto texts = window.texts();
        return std::count(texts.begin(), texts.end(), message);
    };
    {
        // Four bytes are fewer than the "12:00 " stamp alone, so none of the three messages fits.
        FullDisk full(ReadFile(path).size() + 4);
        for (int i = 0; i < 3; ++i) chan.ShowMessage("hanako", "a line that does not fit");
    }
    // Three failed lines give one notice in the channel's window and one in the main window.
    EXPECT_EQ(count(FrameRig::WindowOf(chan)), 1);
    EXPECT_EQ(count(*rig.mainWindow), 1);
    chan.ShowMessage("hanako", "room again");
    EXPECT_NE(ReadFile(path).find("room again\r\n"), std::string::npos) << ReadFile(path);
    EXPECT_EQ(ReadFile(path).find("does not fit"), std::string::npos);
}

}  // namespace
