// What a frame writes into its view: every line that reaches the window is
// in the frame's line model first, and a line in which someone says a
// keyword alerts the user once the line is done.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame_fakes.h"
#include "frames/frame.h"
#include "frames/log_file.h"
#include "recording_sounds.h"

namespace {

// Makes the lines predictable: no time stamp, a fixed nick format, and a keyword search that knows
// the one word "seltra". The sound recorder shows whether an alert has really run, not merely
// whether a line was marked.
class FrameViewTest : public ::testing::Test, public FrameRig {
  protected:
    FrameViewTest() {
        settings.Messages.Time = 0;
        settings.Messages.NickFormat = "<%s> ";
        // Returns the next hit at or after from, as offset and length (6 for "seltra"), or nullopt
        // when there is none. Honouring from matters: a search that started at 0 each time would
        // keep finding the first hit.
        env.findKeyword = [](std::string_view message, size_t from) -> std::optional<TextMark> {
            const size_t at = message.find("seltra", from);
            if (at == std::string_view::npos) return std::nullopt;
            return TextMark{at, 6};
        };
        env.sounds = &sounds;
    }
    RecordingSounds sounds;
};

// The text for the status bar must not enter the model, so three calls leave two lines. The 02
// control codes turn bold on and off and are not part of the text.
TEST_F(FrameViewTest, ViewLinesAreBuiltByTheFramesModel) {
    CFrame& chan = Channel("#seltra");
    RecordingWindow& window = WindowOf(chan);
    chan.ShowMessage("hanako", "say \x02hi\x02");
    chan.PrintLine({}, "status bar only", LineKind::kStatus, false);
    chan.ShowErrorString("oops");

    ASSERT_EQ(chan.text().size(), 2u);
    EXPECT_EQ(chan.text().line(0).text(), "<hanako> say hi");
    // Offsets count in the finished text, prefix included: in "<hanako> say hi" offset 1 is the
    // "h" of the nick and offset 13 the "h" of "hi".
    EXPECT_EQ(chan.text().line(0).AttributeAt(1), TextAttr::kNick);
    EXPECT_EQ(chan.text().line(0).AttributeAt(13), TextAttr::kBold);
    EXPECT_EQ(chan.text().line(1).kind, LineKind::kError);
    // The window is told of the very lines the model holds.
    ASSERT_EQ(window.built.size(), 2u);
    EXPECT_EQ(window.built[0].text(), chan.text().line(0).text());
    EXPECT_EQ(TextRuns(window.built[0]), TextRuns(chan.text().line(0)));
    EXPECT_EQ(window.lines[0], (RecordedLine{LineKind::kMessage, "<hanako> ", "say hi"}));
    EXPECT_EQ(window.status, "status bar only");
}

TEST_F(FrameViewTest, TimeStampFollowsTheSettingFromTheNextLine) {
    settings.Messages.Time = 1;
    // "%%" formats to a plain "%" at any time of day, so the stamp can be compared exactly. The
    // first line keeps its stamp after the setting is turned off.
    settings.Messages.TimeFormat = "[%%]";
    main->ShowMessage("bob", "hi");
    settings.Messages.Time = 0;
    main->ShowMessage("bob", "hi");
    EXPECT_EQ(main->text().line(0).text(), "[%] <bob> hi");
    EXPECT_EQ(main->text().line(0).AttributeAt(0), TextAttr::kTime);
    EXPECT_EQ(main->text().line(1).text(), "<bob> hi");
}

TEST_F(FrameViewTest, OnlyASpeakersLineWithAKeywordAlertsTheWindow) {
    CFrame& chan = Channel("#c");
    RecordingWindow& window = WindowOf(chan);
    // Nobody speaks in these: no marks, no alert.
    chan.EchoLine("bob", "joined seltra", true);
    chan.ShowStatusString("seltra", true);
    chan.ShowMessage("", "server: seltra");
    chan.ShowMessage("bob", "nothing here");
    for (const TextLine& line : window.built) EXPECT_FALSE(line.hasKeyword) << line.text();
    // Runs whatever may have been posted; otherwise the silence could just mean that an alert was
    // still waiting.
    clock.RunPosted();
    EXPECT_TRUE(sounds.played.empty());

    chan.ShowMessage("bob", "I use seltra and seltra");
    const TextLine& line = chan.text().line(chan.text().size() - 1);
    ASSERT_TRUE(line.hasKeyword);
    const size_t first = line.text().find("seltra");
    EXPECT_EQ(line.AttributeAt(first), TextAttr::kKeyword);
    EXPECT_EQ(line.AttributeAt(first - 1), 0);
    EXPECT_EQ(line.AttributeAt(line.text().size() - 1), TextAttr::kKeyword);
    EXPECT_TRUE(sounds.played.empty());  // posted: it waits until the line is done

    // Set after the line was shown but before the alert runs: the alert goes by the settings and
    // the window state of that later moment. Clearing calls drops what was recorded up to here.
    settings.Keyword.Restore = 1;
    window.minimised = true;
    window.calls.clear();
    clock.RunPosted();
    EXPECT_EQ(sounds.played, (std::vector<int>{SoundEventNo::kKeyword}));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"Restore(keep)"}));
    // Once for the line.
    clock.RunPosted();
    EXPECT_EQ(sounds.played, (std::vector<int>{SoundEventNo::kKeyword}));
}

TEST_F(FrameViewTest, AKeywordLineDoesNotAlertAFrameGoneBeforeItsTurn) {
    CFrame& chan = Channel("#c");
    chan.ShowMessage("bob", "seltra");
    ASSERT_TRUE(chan.text().line(0).hasKeyword);
    // The alert is still pending when its frame goes, so running it must not reach the frame. The
    // reference chan is dead from here on, and the rest of the test uses main.
    registry.DestroyFrame(chan);
    clock.RunPosted();
    EXPECT_TRUE(sounds.played.empty());

    // A frame that stays is alerted as before.
    main->ShowMessage("bob", "seltra");
    clock.RunPosted();
    EXPECT_EQ(sounds.played, (std::vector<int>{SoundEventNo::kKeyword}));
}

TEST_F(FrameViewTest, WithoutAKeywordListNothingIsMarked) {
    // An empty search function is a valid state, meaning that there are no keywords; showing a
    // line must not call it.
    env.findKeyword = {};
    main->ShowMessage("bob", "seltra");
    EXPECT_FALSE(main->text().line(0).hasKeyword);
    for (const TextRun& run : TextRuns(main->text().line(0)))
        EXPECT_EQ(run.attributes & TextAttr::kKeyword, 0);
    clock.RunPosted();
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(FrameViewTest, TheLogsOwnMessagesAreInTheViewButNotLogged) {
    // A log folder that cannot be made: every name fails and says so.
    settings.Log.LogChan = 1;
    // /dev/null is not a directory, so no folder can be made below it, whatever rights the test
    // runs with.
    settings.Log.DirChan = "/dev/null/seltra-logs";
    CFrame& chan = Channel("#c");
    // The log is attached before it is opened, and its complaint arrives as an error line in this
    // frame. The clock function returns a fixed, zeroed time, which keeps the real date out of the
    // test.
    chan.SetLog(MakeFrameLog(chan, [] { return std::tm{}; }));
    EXPECT_FALSE(chan.log()->Open(false));
    ASSERT_FALSE(chan.text().empty());
    // Equal counts show that the message took the normal way through the model and was not written
    // to the window alone.
    EXPECT_EQ(chan.text().size(), WindowOf(chan).built.size());
    EXPECT_EQ(chan.text().line(0).kind, LineKind::kError);
    EXPECT_NE(chan.text().line(0).text().find(LogText::kCannotOpen), std::string::npos);
}

}  // namespace
