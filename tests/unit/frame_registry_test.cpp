/*
 * Checks how the registry finds, re-keys and destroys frames and how it passes events on to them.
 * Channel(), Talk() and Chat() register frames with recording windows; a test then calls the
 * registry and reads the windows, the sent lines or the recorded calls. Channel and talk frames
 * are keyed by lower-cased name, chat frames by nick and number. Several events with no matching
 * frame end up in the main window. The last tests step a fake clock through the queue of deferred
 * requests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "frame_fakes.h"
#include "frames/frame_registry.h"

namespace {

class FrameRegistryTest : public ::testing::Test, public FrameRig {
  protected:
    // For checks in which the order of the frames does not matter.
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

// An empty or unknown name yields the main frame, or null when none is set, so a caller can't tell
// from a non-null result that the name was found.
TEST_F(FrameRegistryTest, FindFrame) {
    CFrame& chan = Channel("#Seltra");
    CFrame& talk = Talk("Bob");
    // "#" + a double-byte character whose trail byte is "A" (0x41).
    CFrame& kanji = Channel("#\x83\x41X");
    struct Case {
        std::string name;
        CFrame* expected;
    } cases[] =
        {
            {"", main.get()},           {"#nowhere", main.get()}, {"#seltra", &chan},
            {"#SELTRA", &chan},         {"bOB", &talk},           {"#\x83\x41x", &kanji},
            {"#\x83\x61x", main.get()},  // the trail byte is not a letter to fold
        };
    for (const auto& c : cases) EXPECT_EQ(registry.FindFrame(c.name), c.expected) << c.name;
    // Only the X is folded. 83 is a lead byte, so the 41 after it is skipped as its trail; folding
    // it to 61 would turn the character into another one.
    EXPECT_EQ(kanji.registryKey(), "#\x83\x41x");
    // The last 83 has no trail byte. It is kept as it is, and folding must not step past the end
    // for it.
    EXPECT_EQ(FrameKeyLower("AB\x83\x41\x83"), "ab\x83\x41\x83");  // a lone lead byte at the end

    registry.SetMainFrame(nullptr);
    EXPECT_EQ(registry.FindFrame("#nowhere"), nullptr);
    registry.SetMainFrame(main.get());
}

TEST_F(FrameRegistryTest, ChatKeysTakeTheSmallestFreeNumber) {
    // The capital matters: the key keeps it, while a lookup for "Bob-0" searches for "bob-0".
    CFrame& first = Chat("Bob");
    CFrame& second = Chat("Bob");
    EXPECT_EQ(first.registryKey(), "Bob-0");
    EXPECT_EQ(second.registryKey(), "Bob-1");
    // Two chats with one partner: the second's title carries its number.
    EXPECT_EQ(first.title().find(" (2)"), std::string::npos) << first.title();
    // The title counts from one and the key from zero, so "Bob-1" shows as (2).
    EXPECT_TRUE(second.title().ends_with(" (2)")) << second.title();
    // Lookups lower-case and so never find a chat frame.
    EXPECT_EQ(registry.FindFrame("Bob-0"), main.get());
    EXPECT_EQ(registry.FindFrame("Bob"), main.get());

    registry.DestroyFrame(first);
    // Number 0 is free again and is used first; 1 is still held by the second chat, so the next
    // one gets 2.
    EXPECT_EQ(Chat("Bob").registryKey(), "Bob-0");
    EXPECT_EQ(Chat("Bob").registryKey(), "Bob-2");
    EXPECT_EQ(registry.size(), 3u);
}

TEST_F(FrameRegistryTest, NickChangedAndQuitSeenReachTheFramesThatHaveTheNick) {
    settings.Messages.Nick = 1;
    settings.Messages.Quit = 1;
    CFrame& bob = Talk("bob");
    CFrame& carol = Talk("carol");

    registry.NickChanged("Bob", "Robert");
    EXPECT_EQ(WindowOf(bob).texts(), (std::vector<std::string>{"*Bob nick Robert"}));
    // A talk frame moves to its partner's new nick, in lower case, or later messages from Robert
    // would miss it.
    EXPECT_EQ(registry.FindFrame("robert"), &bob);
    EXPECT_TRUE(WindowOf(carol).lines.empty());
    // The main window stands in only when no frame has the nick, as with zed below.
    EXPECT_TRUE(mainWindow->lines.empty());

    registry.NickChanged("zed", "zed2");
    registry.QuitSeen("carol", "bye");
    registry.QuitSeen("zed2", "gone");
    EXPECT_EQ(WindowOf(carol).texts(), (std::vector<std::string>{"*carol quit (bye)"}));
    EXPECT_EQ(mainWindow->texts(),
              (std::vector<std::string>{"*zed nick zed2", "*zed2 quit (gone)"}));
}

// A chat frame has its own connection to the partner, so losing the server does not concern it.
// The main frame is told as well.
TEST_F(FrameRegistryTest, DisconnectAllSkipsChatFrames) {
    CFrame& chan = Channel("#c");
    CFrame& talk = Talk("bob");
    CFrame& chat = Chat("bob");
    registry.DisconnectAll();
    // The cast gives the list one element type, which the loop needs to deduce it.
    for (CFrame* f : {&chan, &talk, static_cast<CFrame*>(main.get())})
        EXPECT_EQ(WindowOf(*f).texts(), (std::vector<std::string>{"Disconnect."}));
    EXPECT_TRUE(WindowOf(chat).lines.empty());
}

TEST_F(FrameRegistryTest, ShowFromNick) {
    CFrame& bob = Talk("bob");
    // With this set the reply goes to the main window even though bob has a talk window. Without
    // it bob's window gets the reply, and the main window only those from nicks without a frame,
    // such as carol.
    settings.Messages.ReplyToMain = 1;
    registry.ShowFromNick("bob", "PING 3 secs");
    EXPECT_EQ(mainWindow->texts(), (std::vector<std::string>{"*bob PING 3 secs"}));
    EXPECT_TRUE(WindowOf(bob).lines.empty());

    settings.Messages.ReplyToMain = 0;
    registry.ShowFromNick("BOB", "VERSION x");
    registry.ShowFromNick("carol", "TIME y");
    EXPECT_EQ(WindowOf(bob).texts(), (std::vector<std::string>{"*BOB VERSION x"}));
    EXPECT_EQ(mainWindow->texts(), (std::vector<std::string>{"*bob PING 3 secs", "*carol TIME y"}));
}

TEST_F(FrameRegistryTest, WhoReplyGoesToTheChannelOrTheNicksFrames) {
    CFrame& chanA = Channel("#A");
    CFrame& chanB = Channel("#b");
    auto& bob = static_cast<FrameTalk&>(Talk("bob"));
    NickEntry entry;
    entry.nick = "Bob";
    entry.address = "b@host.jp";
    entry.realName = "Bob B";

    registry.WhoReply("#a", entry);
    // A reply for a channel also reaches the talk window of the nick in it, which learns the
    // address there and builds its ignore mask as "*!" plus that address.
    EXPECT_EQ(bob.partnerAddress(), "b@host.jp");
    EXPECT_EQ(bob.IgnoreMask(), "*!b@host.jp");
    EXPECT_TRUE(mainWindow->lines.empty());
    (void)chanA;
    (void)chanB;

    entry.nick = "nobody";
    // Neither the channel nor the nick has a frame, so the main window prints the reply.
    registry.WhoReply("#z", entry);
    EXPECT_EQ(mainWindow->texts(), (std::vector<std::string>{"#z: nobody (Bob B) <b@host.jp>"}));
}

TEST_F(FrameRegistryTest, RetitleAllFollowsTheSession) {
    CFrame& talk = Talk("bob");
    // The fields are set directly, so the titles catch up only through RetitleAll().
    session.nickName = "newme";
    session.host = "irc.other.jp";
    session.port = 6664;
    registry.RetitleAll();
    EXPECT_EQ(main->title(), "IRC[newme] irc.other.jp:6664");
    EXPECT_EQ(mainWindow->title, "IRC[newme] irc.other.jp:6664");
    // %T becomes the partner and %N the own nick. The format is read again at each retitling.
    settings.Title.Talk = "Talk with %T (%N)";
    registry.RetitleAll();
    EXPECT_EQ(WindowOf(talk).title, "Talk with bob (newme)");
}

TEST_F(FrameRegistryTest, BroadcastAndBroadcastMe) {
    ConnectWire();
    CFrame& chan = Channel("#c");
    CFrame& chat = Chat("dave");
    registry.Broadcast("hello all");
    // One entry for the channel and one for the chat; bob's talk window is opened only afterwards.
    EXPECT_EQ(commands, (std::vector<std::string>{"hello all", "hello all"}));

    Talk("bob");
    registry.BroadcastMe("waves");
    // An octal escape ends before the A, so these literals need no split; \x01 would take the A
    // and C with it as hex digits.
    EXPECT_EQ(Sorted(Sent()), (std::vector<std::string>{"PRIVMSG #c :\1ACTION waves\1",
                                                        "PRIVMSG bob :\1ACTION waves\1",
                                                        "PRIVMSG dave :\1ACTION waves\1"}));
    EXPECT_EQ(WindowOf(chan).texts(), (std::vector<std::string>{"*me waves"}));
    EXPECT_EQ(WindowOf(chat).texts(), (std::vector<std::string>{"*me waves"}));
    EXPECT_TRUE(mainWindow->lines.empty());
}

TEST_F(FrameRegistryTest, RejoinAllAndTheNickListSettingsReachOnlyChannels) {
    ConnectWire();
    RecordingFrame& chan = Channel("#C");
    Talk("bob");
    RecordingFrame& chat = Chat("dave");
    registry.RejoinAll();
    // The channel name goes out as it was given, not as the lower-cased key "#c".
    EXPECT_EQ(Sent(), (std::vector<std::string>{"JOIN #C"}));

    // Takes the place of the plain JOIN and records the channels, which shows that RejoinAll()
    // goes through env.joins.
    struct RecordingJoins final : ChannelJoins {
        void Join(CFrame&, std::string_view channel, std::string_view) override {
            joined.emplace_back(channel);
        }
        std::vector<std::string> joined;
    } joins;
    env.joins = &joins;
    registry.RejoinAll();
    EXPECT_EQ(joins.joined, (std::vector<std::string>{"#C"}));
    // The recorder is a local object, so env must stop pointing at it before the test ends.
    env.joins = &ChannelJoins::PlainJoin();

    // At once, and nothing is left to run later.
    registry.ApplyNickListSettingsAll();
    EXPECT_EQ(chan.nickListSettingsApplied, 1);
    EXPECT_EQ(chat.nickListSettingsApplied, 0);
    clock.RunPosted();
    EXPECT_EQ(chan.nickListSettingsApplied, 1);
}

TEST_F(FrameRegistryTest, TheLastFrameGoneRestoresAMinimisedMainWindow) {
    CFrame& chan = Channel("#c");
    CFrame& talk = Talk("bob");
    mainWindow->minimised = true;
    // Forgets earlier calls, so that the single Restore below can only come from the last frame
    // going.
    mainWindow->calls.clear();

    // A talk partner's nick change re-keys without passing an empty map.
    registry.DestroyFrame(chan);
    registry.NickChanged("bob", "rob");
    EXPECT_TRUE(mainWindow->minimised);

    registry.DestroyFrame(talk);
    EXPECT_FALSE(mainWindow->minimised);
    EXPECT_EQ(mainWindow->calls, (std::vector<std::string>{"Restore"}));
    // The main frame is not counted, here or in the check that restores its window.
    EXPECT_EQ(registry.size(), 0u);
}

TEST_F(FrameRegistryTest, OpenTalk) {
    // An empty name makes no frame; the size of 1 at the end confirms it.
    EXPECT_EQ(registry.OpenTalk(""), nullptr);
    CFrame* bob = registry.OpenTalk("Bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->kind(), FrameKind::kTalk);
    EXPECT_EQ(registry.FindFrame("bob"), bob);
    WindowOf(*bob).minimised = true;
    // The same partner in other letters brings up the existing window instead of opening a second
    // one.
    EXPECT_EQ(registry.OpenTalk("BOB"), bob);
    EXPECT_EQ(WindowOf(*bob).calls.back(), "Activate");
    EXPECT_EQ(registry.size(), 1u);
}

TEST_F(FrameRegistryTest, OpenChannelMakesTheFrameOnce) {
    EXPECT_EQ(registry.OpenChannel(""), nullptr);
    CFrame* chan = registry.OpenChannel("#Seltra");
    ASSERT_NE(chan, nullptr);
    EXPECT_EQ(chan->kind(), FrameKind::kChan);
    // Matched by the lower-cased key, so a channel written differently gets no second frame.
    EXPECT_EQ(registry.OpenChannel("#seltra"), chan);
    EXPECT_EQ(registry.size(), 1u);
}

// A frame registered over another's key: the older one going must not take
// the newer one's entry with it.
TEST_F(FrameRegistryTest, AFramePushedOutOfItsEntryLeavesTheNewOneAlone) {
    CFrame& older = Talk("bob");
    CFrame& newer = Talk("Bob");
    EXPECT_EQ(registry.FindFrame("bob"), &newer);
    // The pushed-out frame still exists and can be destroyed, but no lookup leads to it. Its
    // removal must check that the entry holds this very frame, since the key alone would match the
    // newer one.
    EXPECT_FALSE(registry.IsRegistered(older));
    registry.DestroyFrame(older);
    EXPECT_EQ(registry.FindFrame("bob"), &newer);

    // The same when a talk partner takes the nick of another talk window.
    CFrame& carol = Talk("carol");
    // Only the newer frame is registered as bob, so it moves to "carol" and pushes that frame out
    // in turn.
    registry.NickChanged("bob", "carol");
    EXPECT_EQ(registry.FindFrame("carol"), &newer);
    registry.DestroyFrame(carol);
    EXPECT_EQ(registry.FindFrame("carol"), &newer);
    EXPECT_EQ(registry.size(), 1u);
}

TEST_F(FrameRegistryTest, MinimizeAllCloseAllAndDestroyAll) {
    CFrame& chan = Channel("#c");
    CFrame& talk = Talk("bob");
    WindowOf(talk).minimised = true;
    mainWindow->minimised = false;
    mainWindow->calls.clear();
    registry.MinimizeAll();
    EXPECT_EQ(mainWindow->calls, (std::vector<std::string>{"Minimise"}));
    // A window that is already minimised is not asked again.
    EXPECT_EQ(std::count(WindowOf(talk).calls.begin(), WindowOf(talk).calls.end(), "Minimise"), 0);

    // Only asks the windows to close; the frames live on until DestroyAllFrames(), after which
    // chan and talk must not be used.
    registry.CloseAll();
    EXPECT_EQ(WindowOf(chan).calls.back(), "Close");
    EXPECT_EQ(WindowOf(talk).calls.back(), "Close");

    registry.DestroyAllFrames();
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(registry.FindFrame("#c"), main.get());
}

// ---- DeferredRequests -------------------------------------------------------

TEST_F(FrameRegistryTest, DeferredRequestsRunOneEveryTwoSeconds) {
    RecordingFrame& a = Channel("#a");
    RecordingFrame& b = Channel("#b");
    auto& deferred = registry.deferred();
    // Counted before anything is queued, so the comparison at the end shows that the queue gave
    // its timer back.
    const size_t idle = clock.RunningTimers();
    const std::vector<DeferredRequest> onePass{DeferredRequest::kAutoOpPass};

    EXPECT_TRUE(deferred.QueueRequest(a, DeferredRequest::kAutoOpPass));
    EXPECT_TRUE(timers.IsRunning(FrameTimer::kDeferred));
    // True means that the request is pending, not that it was added: the size below stays at 2
    // after three calls.
    EXPECT_TRUE(deferred.QueueRequest(a, DeferredRequest::kAutoOpPass));  // pending: not again
    EXPECT_TRUE(deferred.QueueRequest(b, DeferredRequest::kAutoOpPass));
    EXPECT_EQ(deferred.size(), 2u);

    // One millisecond short of the interval, then the last one, so both sides of the limit are
    // checked. Queueing alone runs nothing.
    clock.Advance(1999);
    EXPECT_TRUE(a.deferredRun.empty());
    // The tick runs the oldest request itself.
    clock.Advance(1);
    EXPECT_EQ(a.deferredRun, onePass);
    EXPECT_TRUE(b.deferredRun.empty());
    clock.Advance(2000);
    EXPECT_EQ(a.deferredRun, onePass);
    EXPECT_EQ(b.deferredRun, onePass);
    // The tick that finds nothing stops the timer.
    clock.Advance(2000);
    EXPECT_FALSE(timers.IsRunning(FrameTimer::kDeferred));
    EXPECT_EQ(clock.RunningTimers(), idle);
}

TEST_F(FrameRegistryTest, DeferredRequestOfAFrameGoneIsDropped) {
    CFrame& a = Channel("#a");
    RecordingFrame& b = Channel("#b");
    auto& deferred = registry.deferred();
    deferred.QueueRequest(a, DeferredRequest::kAutoOpPass);
    deferred.QueueRequest(b, DeferredRequest::kAutoOpPass);
    registry.DestroyFrame(a);
    EXPECT_EQ(deferred.size(), 1u);
    clock.Advance(2000);
    // Since a's request left the queue with its frame, b moves up and runs at the first tick
    // instead of the second.
    EXPECT_EQ(b.deferredRun, (std::vector<DeferredRequest>{DeferredRequest::kAutoOpPass}));

    // A frame deleted without going through the registry drops its request too.
    auto loose = factory.CreateChannelFrame("#loose");
    deferred.QueueRequest(*loose, DeferredRequest::kAutoOpPass);
    // The frame was not handed to the registry, so its own destruction has to clear the queue;
    // otherwise a later tick would call a deleted frame.
    loose.reset();
    EXPECT_EQ(deferred.size(), 0u);
    // Two intervals, enough for a tick that finds the queue empty and stops the timer.
    clock.Advance(4000);
    EXPECT_FALSE(timers.IsRunning(FrameTimer::kDeferred));
}

}  // namespace
