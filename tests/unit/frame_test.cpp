/*
 * Drives CFrame and its channel and talk variants through the calls a session makes, and checks
 * what comes out at the edges: view lines, status bar, log, wire, commands, sounds and
 * notifications. FrameRig supplies the main frame, registry, settings and fakes; a test changes
 * settings or window state first, calls the frame, then compares the recorded lists in full, so an
 * extra line fails as surely as a missing one. The recordings pile up during a test, and the
 * table-driven tests therefore clear them between cases. Tests that send or receive on the fake
 * socket call ConnectWire first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "frame_fakes.h"
#include "frames/frame.h"
#include "recording_sounds.h"

namespace {

// Gives the main frame an open recording log, so that a test can compare what was logged with what
// was shown. The windows and settings come from FrameRig, and each test gets a fresh set because
// gtest builds the fixture anew for it.
class FrameTest : public ::testing::Test, public FrameRig {
  protected:
    FrameTest() {
        auto log = std::make_unique<RecordingLog>();
        // The pointer has to be taken before the move: SetLog takes over the unique_ptr, and log
        // is empty afterwards.
        mainLog = log.get();
        mainLog->open = true;
        main->SetLog(std::move(log));
    }
    // Not owned: the main frame holds the log after SetLog, so this pointer is valid as long as
    // that frame keeps this log.
    RecordingLog* mainLog = nullptr;
    RecordingWindow& w() { return *mainWindow; }
};

// The last argument of PrintLine picks the place, true for the view and false for the status bar,
// and the log gets the line either way. SetStatusString bypasses the log, which is why two lines
// are logged after three calls.
TEST_F(FrameTest, PrintLineGoesToViewOrStatusBarAndAlwaysToTheLog) {
    main->PrintLine("[bob] ", "hello", LineKind::kMessage, true);
    main->PrintLine("", "only status", LineKind::kStatus, false);
    main->SetStatusString("not logged");

    EXPECT_EQ(w().lines, (std::vector<RecordedLine>{{LineKind::kMessage, "[bob] ", "hello"}}));
    // The status bar holds one text: "only status" was there first and has been replaced.
    EXPECT_EQ(w().status, "not logged");
    EXPECT_EQ(mainLog->lines, (std::vector<std::string>{"[bob] hello", "only status"}));

    // A log that is attached but not open takes nothing, so the count stays at the 2 lines from
    // above.
    mainLog->open = false;
    main->PrintLine("", "closed log", LineKind::kStatus, true);
    EXPECT_EQ(mainLog->lines.size(), 2u);
}

TEST_F(FrameTest, EchoNamesAndRawLineTexts) {
    main->EchoLine("bob", "waves", true);
    main->EchoLine("", "no nick", true);
    main->ShowNames("#c", "@a b");
    EXPECT_EQ(w().lines, (std::vector<RecordedLine>{{LineKind::kNotice, "", "*bob waves"},
                                                    {LineKind::kNotice, "", "no nick"},
                                                    {LineKind::kNotice, "", "*Names #c: @a b"}}));
}

// The nick goes through the format, the message does not: the "%s" inside "hi 100%s" has to come
// out unchanged. An empty nick drops the whole prefix instead of giving "<> ".
TEST_F(FrameTest, ShowMessagePrefixesTheNickFormat) {
    settings.Messages.NickFormat = "<%s> ";
    main->ShowMessage("bob", "hi 100%s");
    main->ShowMessage("", "server says");
    EXPECT_EQ(w().lines, (std::vector<RecordedLine>{{LineKind::kMessage, "<bob> ", "hi 100%s"},
                                                    {LineKind::kMessage, "", "server says"}}));
}

// Each row sets both the rules and the state of the window, then shows one message and compares
// the window calls. Restoring needs a minimised window, restoreByMessage on and avoidPopup off.
// Flashing is decided after that: for a window still minimised, or for one not active, each under
// its own setting. The last row is kept from restoring by avoidPopup, and flashes as an inactive
// window although FlashMinimized is off.
TEST_F(FrameTest, AlertUserRestoresAndFlashesByTheEventRules) {
    struct Case {
        bool avoidPopup, restoreByMessage, minimised, active, flashMinimised, flashInactive;
        std::vector<std::string> calls;
    } cases[] = {
        {false, true, true, false, false, false, {"Restore(keep)"}},
        {true, true, true, false, false, false, {}},
        {false, false, true, false, false, false, {}},
        // Restored first, so no longer minimised: no flash for that reason.
        {false, true, true, true, true, false, {"Restore(keep)"}},
        {false, false, true, false, true, false, {"Flash"}},
        {false, false, false, false, false, true, {"Flash"}},
        {false, false, false, true, true, true, {}},
        {true, true, true, false, false, true, {"Flash"}},
    };
    for (const auto& c : cases) {
        registry.avoidPopup = c.avoidPopup;
        main->restoreByMessage = c.restoreByMessage;
        settings.Event.FlashMinimized = c.flashMinimised;
        settings.Event.FlashInactive = c.flashInactive;
        w().minimised = c.minimised;
        w().active = c.active;
        w().calls.clear();
        main->ShowMessage("bob", "hi");
        // The pointer difference is the index of the row, printed when a case fails.
        EXPECT_EQ(w().calls, c.calls) << &c - cases;
    }
}

// Said to the user (in private, or in a channel with the user's nick as a
// word) while its window is not in front: a desktop notification, once.
TEST_F(FrameTest, WhatIsSaidToTheUserOutOfSightIsNotified) {
    // In a talk any line from the partner counts as said to the user; in a channel the nick must
    // appear as a word, whatever its case. With the nick "me", "ME: look" and "ask me." match
    // because punctuation ends a word, while "meme and mean" does not. The user's own lines and
    // the main frame give no notification. A channel's notification names the channel after the
    // nick, as in "ann #c: ME: look".
    CFrame& talk = Talk("bob");
    RecordingFrame& chan = Channel("#c");
    struct Case {
        CFrame* frame;
        const char* nick;
        const char* text;
        bool active;
        int32_t notify;
        std::vector<std::string> notifications;
    };
    const Case cases[] = {
        {&talk, "bob", "hi there", false, 1, {"bob: hi there"}},
        {&talk, "bob", "hi there", true, 1, {}},
        {&talk, "bob", "hi there", false, 0, {}},
        {&talk, "me", "my own line", false, 1, {}},
        {&chan, "ann", "ME: look", false, 1, {"ann #c: ME: look"}},
        {&chan, "ann", "ask me.", false, 1, {"ann #c: ask me."}},
        {&chan, "ann", "meme and mean", false, 1, {}},
        {&chan, "ann", "nothing for you", false, 1, {}},
        {main.get(), "server", "me", false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingWindow& window = WindowOf(*c.frame);
        window.notifications.clear();
        // Window state and setting must be in place before ShowMessage, which decides on the
        // notification during the call.
        window.active = c.active;
        settings.Event.Notify = c.notify;
        c.frame->ShowMessage(c.nick, c.text);
        EXPECT_EQ(window.notifications, c.notifications);
        c.frame->ShowMessage("zed", "reset");  // the next case's text is no repeat
    }
    // The same line again (a keyword hit on a line that named the user) is
    // told once.
    RecordingWindow& window = WindowOf(talk);
    // The loop left the window and the setting as its last case had them, so both are set again
    // here.
    window.active = false;
    settings.Event.Notify = 1;
    window.notifications.clear();
    talk.ShowMessage("bob", "once");
    talk.OnKeywordSeen("once");
    EXPECT_EQ(window.notifications, (std::vector<std::string>{"bob: once"}));
}

// The event operations with a fixed text, each gated by its
// Options\Messages value: into the view when on, the status bar when off.
TEST_F(FrameTest, GatedEventTexts) {
    CIrcMsg msg;
    msg.nick = "bob";
    msg.userHost = "b@host.jp";
    auto& m = settings.Messages;
    // The gate points into settings.Messages and the lambdas capture msg and main by reference, so
    // the table can be used only inside this test. Three rows share the Mode gate, which is
    // harmless because the loop sets it to 1 and then to 0 for every row.
    struct Case {
        int32_t* gate;
        std::function<void()> run;
        int kind;
        std::string text;
    } cases[] = {
        {&m.Join, [&] { main->OnJoin(msg, "#c", std::nullopt); }, LineKind::kNotice,
         "*bob (b@host.jp) join #c"},
        {&m.Nick, [&] { main->OnNick("bob", "rob"); }, LineKind::kNotice, "*bob nick rob"},
        {&m.Quit, [&] { main->OnQuit("bob", "bye"); }, LineKind::kNotice, "*bob quit (bye)"},
        {&m.Mode, [&] { main->OnMode(msg, "#c", "+o al"); }, LineKind::kStatus,
         "*bob mode #c +o al"},
        {&m.Mode, [&] { main->OnChannelMode(msg, "#c", "+nt"); }, LineKind::kStatus,
         "*bob mode #c +nt"},
        {&m.Mode, [&] { main->ShowUserMode("me", "+i"); }, LineKind::kStatus, "*me usermode +i"},
    };
    for (auto& c : cases) {
        *c.gate = 1;
        // Both places are emptied so that the comparison sees this row's text alone; the row
        // before ended with its text in the status bar.
        w().lines.clear();
        w().status.clear();
        c.run();
        EXPECT_EQ(w().lines, (std::vector<RecordedLine>{{c.kind, "", c.text}})) << c.text;
        EXPECT_EQ(w().status, "");

        *c.gate = 0;
        // The view still holds the line from the run with the gate on. The status bar was just
        // found empty, so whatever is in it afterwards comes from the second run.
        w().lines.clear();
        c.run();
        EXPECT_TRUE(w().lines.empty()) << c.text;
        EXPECT_EQ(w().status, c.text);
    }
}

TEST_F(FrameTest, UngatedEventTexts) {
    main->AddBanEntry("#c", "*!*@bad");
    main->AddExceptionEntry("#c", "*!*@ok");
    main->AddInviteEntry("#c", "*!*@in");
    // Unlike the list entries, the disconnect text goes to both places: as a line in the view and
    // into the status bar.
    main->OnDisconnect();
    EXPECT_EQ(w().lines, (std::vector<RecordedLine>{{LineKind::kNotice, "", "Ban: #c *!*@bad"},
                                                    {LineKind::kNotice, "", "Exception: #c *!*@ok"},
                                                    {LineKind::kNotice, "", "Invite: #c *!*@in"},
                                                    {LineKind::kStatus, "", "Disconnect."}}));
    EXPECT_EQ(w().status, "Disconnect.");
}

// A server line handled while the socket dispatches it.
struct RawShower : IrcMsgHandler {
    // Must be set before the first line is received, as both handlers use it without a check.
    CFrame* frame = nullptr;
    void OnNumeric(int, const CIrcMsg&) override { frame->ShowRawLine(); }
    void DispatchServerMessage(const CIrcMsg& msg) override {
        if (msg.command == "TOPIC") frame->OnTopic(msg);
        if (msg.command == "KICK") frame->OnKick(msg.nick, "#c", "x", msg.trailing);
    }
};

// The raw line is taken from the socket while it dispatches, not rebuilt from the parsed message,
// so these calls make sense only inside a handler. That is why the test sends real bytes through
// the fake socket.
TEST_F(FrameTest, TopicKickAndNumericsShowTheRawLine) {
    ConnectWire();
    RawShower shower;
    shower.frame = main.get();
    sock->SetMessageHandler(&shower);
    // Three lines arrive in one push. The loop fires receive events until nothing is unread, so
    // the test does not depend on how much one event takes.
    socket->PushReceived(
        ":bob!b@h TOPIC #c :new topic\r\n:bob!b@h KICK #c x :out\r\n:srv 999 me :odd\r\n");
    while (socket->Unread() > 0) socket->FireReceive();
    EXPECT_EQ(w().texts(),
              (std::vector<std::string>{":bob!b@h TOPIC #c :new topic", ":bob!b@h KICK #c x :out",
                                        ":srv 999 me :odd"}));
}

// Outside a channel frame the first word names the channel and the rest is the topic. No argument
// gives the error line and sends nothing, "#c" alone asks for the topic, and "#c new topic here"
// sets it with the text after a colon.
TEST_F(FrameTest, SetTopicOutsideAChannelFrame) {
    ConnectWire();
    main->SetTopic("");
    main->SetTopic("#c");
    main->SetTopic("#c new topic here");
    EXPECT_EQ(w().lines,
              (std::vector<RecordedLine>{{LineKind::kError, "", "$ use /topic on channel-frame"}}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"TOPIC #c", "TOPIC #c :new topic here"}));

    // Longer than the server's TOPICLEN: sent, and the user told it is cut.
    session.serverFeatures.topicLen = 8;
    // With a limit of 8, "short" (5 bytes) passes without a word, while "a topic too long" (16
    // bytes) brings the warning and is still sent whole. Sent() returns everything since the start
    // of the test, hence the two earlier lines in the comparison.
    w().lines.clear();
    main->SetTopic("#c short");
    main->SetTopic("#c a topic too long");
    EXPECT_EQ(w().lines, (std::vector<RecordedLine>{
                             {LineKind::kStatus, "",
                              "*The server keeps 8 bytes of a topic: this one will be cut"}}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"TOPIC #c", "TOPIC #c :new topic here",
                                                "TOPIC #c :short", "TOPIC #c :a topic too long"}));
}

// True means the line was dealt with, false that it was refused. An empty line counts as dealt
// with: it minimises the window or beeps, depending on MinimizeByReturnKey.
TEST_F(FrameTest, SubmitInput) {
    settings.Options.MinimizeByReturnKey = 1;
    EXPECT_TRUE(main->SubmitInput(""));
    settings.Options.MinimizeByReturnKey = 0;
    EXPECT_TRUE(main->SubmitInput(""));
    EXPECT_EQ(w().calls, (std::vector<std::string>{"Minimise", "Beep"}));

    // Without a connection the form with "/" is refused and reaches no command handler, but the
    // same kind of line without "/" still passes in the main frame. The slash is taken off before
    // the command is handed on, so both forms arrive alike.
    session.isConnected = false;
    EXPECT_FALSE(main->SubmitInput("/join #a"));
    EXPECT_TRUE(commands.empty());
    // In the main frame a line without "/" is a command as well.
    EXPECT_TRUE(main->SubmitInput("join #b"));

    session.isConnected = true;
    EXPECT_TRUE(main->SubmitInput("/join #a"));
    EXPECT_EQ(commands, (std::vector<std::string>{"join #b", "join #a"}));
}

TEST_F(FrameTest, SubmitInputOfAFrameThatRefusesReturnsFalse) {
    session.isConnected = false;
    CFrame& talk = Talk("bob");
    EXPECT_FALSE(talk.SubmitInput("hello"));
}

// Text without a line break goes into the input bar and no question is asked. With a break, CR LF
// or LF alone, it is split and each line is submitted, here as a main frame command. A break at
// the end adds no empty line, but a blank line in the middle is kept: "one, blank, three" gives
// three entries. The question is asked once for the whole text, and with ConfirmPaste 0 the
// prepared answer is not consulted.
TEST_F(FrameTest, Paste) {
    struct Case {
        std::optional<std::string> clipboard;
        int confirm;
        bool answer;
        std::vector<std::string> sent;
        std::string inserted;
        size_t questions;
    } cases[] = {
        {"just words", 1, true, {}, "just words", 0},
        {std::nullopt, 1, true, {}, "", 0},
        {"", 1, true, {}, "", 0},
        {"one\r\ntwo\r\n", 1, true, {"one", "two"}, "", 1},
        {"one\r\n\r\nthree\r\n", 0, false, {"one", "", "three"}, "", 0},
        {"one\r\ntwo\r\n", 1, false, {}, "", 1},
        {"a\nlast", 0, false, {"a", "last"}, "", 0},
    };
    for (const auto& c : cases) {
        clipboard.text = c.clipboard;
        settings.Options.ConfirmPaste = c.confirm;
        prompts.answer = c.answer;
        prompts.questions.clear();
        commands.clear();
        w().inserted.clear();
        main->Paste();
        EXPECT_EQ(commands, c.sent) << &c - cases;
        EXPECT_EQ(w().inserted, c.inserted) << &c - cases;
        // Parentheses select the count constructor: c.questions copies of the one text, so 0 gives
        // an empty list and checks that nothing was asked.
        EXPECT_EQ(prompts.questions, std::vector<std::string>(c.questions, "Send Clipboard data?"))
            << &c - cases;
    }
}

TEST_F(FrameTest, PasteWithoutPromptsCountsAsNo) {
    env.prompts = nullptr;
    clipboard.text = "a\r\nb\r\n";
    settings.Options.ConfirmPaste = 1;
    main->Paste();
    EXPECT_TRUE(commands.empty());
}

// Ctrl is read from the window in which the key was pressed, but the command goes to the main
// window: w() is the main frame's, not the channel's.
TEST_F(FrameTest, TabKeyWithCtrlAsksTheMainFrameForTheWindowsList) {
    CFrame& chan = Channel("#c");
    chan.OnTabKey();
    EXPECT_TRUE(w().commands.empty());
    WindowOf(chan).ctrlDown = true;
    chan.OnTabKey();
    EXPECT_EQ(w().commands, (std::vector<int>{32834}));
}

TEST_F(FrameTest, KeywordSeenRestoresAndSounds) {
    RecordingSounds sounds;
    env.sounds = &sounds;
    // The registry's avoidPopup holds back the restoring but not the sound, so two calls give one
    // "Restore(keep)" and two sounds.
    settings.Keyword.Restore = 1;
    w().minimised = true;
    main->OnKeywordSeen("keyword line");
    registry.avoidPopup = true;
    // Restoring cleared the flag. Without setting it again the second call would have nothing to
    // restore, and the effect of avoidPopup would not show.
    w().minimised = true;
    main->OnKeywordSeen("keyword line");
    EXPECT_EQ(w().calls, (std::vector<std::string>{"Restore(keep)"}));
    EXPECT_EQ(sounds.played, (std::vector<int>{14, 14}));
}

TEST_F(FrameTest, TimersAreRoutedById) {
    int ison = 0, quit = 0;
    env.nickWatchTick = [&] { ++ison; };
    env.quitTimeout = [&] { ++quit; };
    RecordingFrame& chan = Channel("#c");
    // The request waits in the registry's queue, not in the frame; once timer 1 has fired on the
    // channel it has run there exactly once.
    registry.deferred().QueueRequest(chan, DeferredRequest::kAutoOpPass);
    EXPECT_TRUE(chan.OnTimer(1));
    EXPECT_TRUE(main->OnTimer(5));
    EXPECT_TRUE(main->OnTimer(6));
    // An id the frame does not know returns false and runs neither callback, so both counters
    // still stand at 1.
    EXPECT_FALSE(main->OnTimer(3));
    EXPECT_EQ(ison, 1);
    EXPECT_EQ(quit, 1);
    EXPECT_EQ(chan.deferredRun, (std::vector<DeferredRequest>{DeferredRequest::kAutoOpPass}));
}

TEST_F(FrameTest, CreationTitlesRegistersLogsAndMinimisesTheMainWindow) {
    std::vector<std::string> logged;
    // Stands in for the maker of logs and notes for which frame it was asked. The main frame
    // existed before env.logs was set, so the list holds the channel alone.
    FrameLogsBy logs([&](CFrame& frame) -> std::unique_ptr<FrameLog> {
        logged.push_back(frame.target());
        return std::make_unique<RecordingLog>();
    });
    env.logs = &logs;
    settings.Options.MinimizeMain = 1;
    CFrame& chan = Channel("#Chan");
    // The registry key is the name in lower case, while the title and target() keep the spelling
    // the channel was created with.
    EXPECT_EQ(registry.FindFrame("#chan"), &chan);
    EXPECT_EQ(chan.registryKey(), "#chan");
    EXPECT_EQ(WindowOf(chan).title, "#Chan[]: ");
    EXPECT_EQ(logged, (std::vector<std::string>{"#Chan"}));
    ASSERT_NE(chan.log(), nullptr);
    // The lambda returned the log without opening it; by the end of creation it is open.
    EXPECT_TRUE(chan.log()->IsOpen());
    EXPECT_EQ(WindowOf(chan).calls, (std::vector<std::string>{"FocusInput"}));
    EXPECT_EQ(w().calls, (std::vector<std::string>{"Minimise"}));

    settings.Options.MinimizeMain = 0;
    // The first part left the main window minimised and its call recorded; both are reset so that
    // the empty list proves the setting was obeyed.
    w().minimised = false;
    w().calls.clear();
    Talk("bob");
    EXPECT_TRUE(w().calls.empty());

    EXPECT_EQ(chan.kind(), 1);
    EXPECT_EQ(chan.resourceId(), FrameResource::kChan);
    EXPECT_EQ(chan.sectionName(), "Chan");
}

// Each set of frames sends on its own connection and reads its own
// settings: two side by side do not reach each other.
TEST(FrameConnections, TwoSetsOfFramesKeepTheirLinesAndSettingsApart) {
    FrameRig a, b;
    a.ConnectWire();
    b.ConnectWire();
    // Both settings are written before either frame sends, so a shared setting would make the two
    // outputs alike. With 0 the byte B1 goes out as it is; with 1 it becomes the two bytes 25 22
    // between the JIS escape sequences.
    a.settings.Options.Kana1ByteConv = 0;
    b.settings.Options.Kana1ByteConv = 1;
    a.Channel("#a").SendAction("\xB1");
    b.Channel("#b").SendAction("\xB1");
    EXPECT_EQ(a.Sent(), std::vector<std::string>{"PRIVMSG #a :\1ACTION \xB1\1"});
    EXPECT_EQ(b.Sent(), std::vector<std::string>{"PRIVMSG #b :\1ACTION \x1B$B\x25\x22\x1B(B\1"});
}

}  // namespace
