/*
 * Feeds raw IRC lines through a fake socket into a MessageDispatcher and checks what comes out:
 * text in windows, frames opened, sounds asked for, session calls and lines sent back. DispatchRig
 * joins the frame fakes to a socket whose message handler is the dispatcher, and the fake services
 * record their calls in public members the tests read. Table tests build a new rig for each case,
 * so nothing carries over between rows. The DispatchTest tests run their steps in order on one
 * rig, so later expectations build on earlier lines, on the clock and on the nick as it then
 * stands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame_fakes.h"
#include "irc/dispatcher.h"
#include "net/session.h"
#include "send_burst.h"

// The session of the program fits the dispatcher's view of it.
template class DispatchSessionOf<CIrcSession>;

namespace {

// The session as the dispatcher sees it; the nick is the one the frames'
// titles show, so a retitle can be seen.
class FakeSession : public DispatchSession {
  public:
    // Keeps a reference, so the string must outlive the fake. In the rig it is session.nickName of
    // the FrameRig base, which is built before this member and destroyed after it.
    explicit FakeSession(std::string& nick) : nick_(nick) {}
    std::string_view nick() const override { return nick_; }
    const ServerFeatures& features() const override { return serverFeatures; }
    // Writes through the reference, so a nick change made by the dispatcher is at once what the
    // rest of the rig reads from session.nickName.
    void SetCurrentNick(std::string nick) override { nick_ = std::move(nick); }
    void Join(std::string_view channel) override { joins.emplace_back(channel); }
    void Whois(std::string_view nick) override { whois.emplace_back(nick); }
    std::vector<std::string> joins, whois;

    ServerFeatures serverFeatures;

  private:
    std::string& nick_;
};

// Answers for the sound settings. The result of Play steers the dispatcher: false makes it try its
// next choice, if it has one, so requested holds the whole chain of attempts in order and not just
// the sound that would be heard.
class FakeSounds : public EventSounds {
  public:
    bool Play(int event) override {
        // Recorded before the enabled check, so that refused events show up in the chain too.
        requested.push_back(event);
        return enabled.count(event) != 0;
    }
    void QuestionBeep() override { ++beeps; }
    std::set<int> enabled;
    std::vector<int> requested;
    int beeps = 0;
};

class FakeIgnore : public IgnoreList {
  public:
    // Matches the nick exactly, case included, and takes no account of the second argument.
    bool IsIgnored(std::string_view nick, std::string_view) const override {
        return nicks.count(std::string(nick)) != 0;
    }
    std::set<std::string> nicks;
};

class FakePlugins : public MessagePlugins {
  public:
    void OnMessage(std::string_view ownNick, const CIrcMsg& msg, std::string_view target,
                   std::string_view text) override {
        // Joins own nick, sender, target and text with bars, one entry per call, so the size of
        // seen is the number of messages passed on.
        seen.push_back(std::string(ownNick) + "|" + msg.nick + "|" + std::string(target) + "|" +
                       std::string(text));
    }
    std::vector<std::string> seen;
};

class FakeInvitation : public InvitationPrompt {
  public:
    // Only notes the request and reports that the prompt opened. No answer from a user is
    // simulated, so a join never results from this fake.
    bool Open(std::string_view inviter, std::string_view channel) override {
        opened.push_back(std::string(inviter) + " " + std::string(channel));
        return true;
    }
    std::vector<std::string> opened;
};

// A channel frame that records the event operations it is handed.
class SpyFrame : public CFrame {
  public:
    using CFrame::CFrame;
    // Writes "-" when there is no mode suffix and puts a present one in brackets, so a missing
    // suffix and an empty one ("[]") stay distinct in the record.
    void OnJoin(const CIrcMsg& msg, std::string_view channel,
                std::optional<std::string_view> modeSuffix) override {
        calls.push_back("join " + msg.nick + " " + std::string(channel) + " " +
                        (modeSuffix ? "[" + std::string(*modeSuffix) + "]" : "-"));
    }
    void OnPart(const CIrcMsg& msg, std::string_view channel) override {
        calls.push_back("part " + msg.nick + " " + std::string(channel));
    }
    void OnKick(std::string_view kicker, std::string_view channel, std::string_view params,
                std::string_view reason) override {
        calls.push_back("kick " + std::string(kicker) + " " + std::string(channel) + " " +
                        std::string(params) + " " + std::string(reason));
    }
    void OnMode(const CIrcMsg&, std::string_view target, std::string_view params) override {
        calls.push_back("mode " + std::string(target) + " " + std::string(params));
    }
    void OnTopic(const CIrcMsg& msg) override { calls.push_back("topic " + msg.trailing); }
    // One string per event, in order of arrival. The overrides do not call the CFrame versions, so
    // an event recorded here is not handled any further by the frame.
    std::vector<std::string> calls;
};

// Channel frames made here are SpyFrames, which is what makes the static_casts in the rig and in
// the join test valid. Talk frames are real FrameTalk objects, so their text can be checked.
class SpyFactory : public FrameFactory {
  public:
    explicit SpyFactory(FrameEnv& env) : env_(env) {}
    std::unique_ptr<CFrame> CreateChannelFrame(std::string_view channel) override {
        return WithRecordingWindow<SpyFrame>(nullptr, FrameKind::kChan, std::string(channel), env_);
    }
    std::unique_ptr<CFrame> CreateTalkFrame(std::string_view nick) override {
        return WithRecordingWindow<FrameTalk>(nullptr, std::string(nick), env_);
    }

  private:
    FrameEnv& env_;
};

// The frames on the fakes, a connected server socket whose received lines
// go through the dispatcher, and every service recorded.
struct DispatchRig : FrameRig {
    // The services are filled in before the dispatcher is constructed, so its constructor is
    // handed a complete set. The handler is set last, once there is a dispatcher to receive lines.
    // The numerics service is not set, and the tests that depend on that say so through raw lines
    // in the main window.
    DispatchRig() {
        ConnectWire();
        registry.SetFactory(&spyFactory);
        services.session = &dispatchSession;
        services.sounds = &sounds;
        services.ignore = &ignore;
        services.plugins = &plugins;
        services.invitation = &invitation;
        dispatcher =
            std::make_unique<MessageDispatcher>(*sock, clock, registry, settings, services);
        sock->SetMessageHandler(dispatcher.get());
    }
    // The socket belongs to the base and outlives the dispatcher member, so the pointer is taken
    // back before the members are destroyed. This also clears the pointer left by a test that
    // installed a local dispatcher of its own.
    ~DispatchRig() { sock->SetMessageHandler(nullptr); }

    // Adds the line ending, so callers pass the bare line. It keeps firing the receive event until
    // the socket has nothing unread, since one event need not take everything; on return the line
    // has been read in full.
    void Receive(const std::string& line) {
        socket->PushReceived(line + "\r\n");
        while (socket->Unread() > 0) socket->FireReceive();
    }
    // Puts a spy in place before any line arrives, so that later events for the channel find it.
    // The reference stays good only while the registry keeps the frame.
    SpyFrame& SpyChannel(std::string_view name) {
        return static_cast<SpyFrame&>(registry.Adopt(spyFactory.CreateChannelFrame(name)));
    }
    // Gives null when no frame is registered under the name. Tests that use the result without a
    // check rely on having opened the window themselves; there a missing window crashes the test
    // instead of failing an expectation.
    RecordingWindow* WindowFor(std::string_view name) {
        CFrame* frame = registry.FindRegistered(name);
        return frame ? &WindowOf(*frame) : nullptr;
    }
    std::vector<std::string> MainTexts() const { return mainWindow->texts(); }

    SpyFactory spyFactory{env};
    FakeSession dispatchSession{session.nickName};
    FakeSounds sounds;
    FakeIgnore ignore;
    FakePlugins plugins;
    FakeInvitation invitation;
    DispatchServices services;
    // Declared last, so it is destroyed first, while the fakes it was given pointers to are still
    // alive.
    std::unique_ptr<MessageDispatcher> dispatcher;
};

// For tests that need one rig and several steps. The loops over cases use plain TEST and build a
// DispatchRig inside the loop instead.
class DispatchTest : public ::testing::Test, public DispatchRig {};

// ---- PRIVMSG -------------------------------------------------------------------------

TEST(DispatchPrivmsg, LandsInTheRightWindow) {
    struct Case {
        const char* what;
        bool popup;
        std::vector<std::string> channels, talks;  // open before the line
        std::string line;
        std::string window;  // registry key, "" for the main frame
        RecordedLine shown;
    };
    // The rows mix letter case on purpose: "#Chan" has to find the window "#chan", "ME" has to
    // count as the own nick "me", and a talk window opened as "Bob" has to be found for "bob". The
    // shown prefix keeps the sender's own spelling.
    const Case cases[] = {
        {"channel message",
         false,
         {"#chan"},
         {},
         ":bob!b@h PRIVMSG #Chan :hello",
         "#chan",
         {LineKind::kMessage, "[bob] ", "hello"}},
        {"channel without a window: main frame",
         false,
         {},
         {},
         ":bob!b@h PRIVMSG #chan :hello",
         "",
         {LineKind::kMessage, "[bob] ", "hello"}},
        {"private, no popup: main frame",
         false,
         {},
         {},
         ":bob!b@h PRIVMSG me :psst",
         "",
         {LineKind::kMessage, "[bob] ", "psst"}},
        {"private with popup: a talk window opens",
         true,
         {},
         {},
         ":bob!b@h PRIVMSG ME :psst",
         "bob",
         {LineKind::kMessage, "[bob] ", "psst"}},
        {"private to an open talk window",
         false,
         {},
         {"Bob"},
         ":bob!b@h PRIVMSG me :psst",
         "bob",
         {LineKind::kMessage, "[bob] ", "psst"}},
        {"own message echoed into the channel",
         true,
         {"#chan"},
         {},
         ":Me!m@h PRIVMSG #chan :mine",
         "#chan",
         {LineKind::kMessage, "[Me] ", "mine"}},
        {"lower-case command",
         false,
         {"#chan"},
         {},
         ":bob!b@h privmsg #chan :hello",
         "#chan",
         {LineKind::kMessage, "[bob] ", "hello"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchRig rig;
        rig.settings.Event.PrivMsgPopup = c.popup;
        for (const auto& name : c.channels) rig.Channel(name);
        for (const auto& nick : c.talks) rig.Talk(nick);
        // Taken after the prepared windows are open, so the later comparison counts only what the
        // received line itself opened.
        const size_t framesBefore = rig.registry.size();
        rig.Receive(c.line);
        RecordingWindow* window = c.window.empty() ? rig.mainWindow : rig.WindowFor(c.window);
        // A failed ASSERT leaves the whole test function, not just this case, so the rows after it
        // are not run. It guards the dereferences below.
        ASSERT_NE(window, nullptr);
        ASSERT_FALSE(window->lines.empty());
        EXPECT_EQ(window->lines.back(), c.shown);
        // Only the popup case opens a window.
        const bool opened = c.popup && c.window == "bob";
        // With popup on and "bob" expected, the count goes from 0 to 1. For the talk window that
        // was already open popup is false, so the count stays 1, and the echoed own message has
        // popup on but must not open anything either.
        EXPECT_EQ(rig.registry.size(), framesBefore + (opened ? 1 : 0));
        // The plug-ins see every message shown.
        ASSERT_EQ(rig.plugins.seen.size(), 1u);
    }
}

TEST(DispatchPrivmsg, SoundsFollowTheWindowState) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> talks, channels;
        bool minimised;  // the open window
        std::set<int> enabled;
        std::vector<int> requested;
    };
    const std::string priv = ":bob!b@h PRIVMSG me :x";
    const std::string chan = ":bob!b@h PRIVMSG #c :x";
    // The last column is the order of attempts, which ends at the first enabled event. With a
    // minimised talk window and nothing enabled, 6 is refused and 4 is tried, giving {6, 4}; with
    // 6 enabled the chain stops at {6}. A shown talk window goes straight to 4, even though 6 is
    // enabled there.
    const Case cases[] = {
        {"new private message sounds", priv, {}, {}, false, {5}, {5}},
        {"new private message off: the plain one", priv, {}, {}, false, {4}, {5, 4}},
        {"talk window minimised", priv, {"bob"}, {}, true, {6}, {6}},
        {"talk window minimised, its event off", priv, {"bob"}, {}, true, {}, {6, 4}},
        {"talk window shown", priv, {"bob"}, {}, false, {6}, {4}},
        {"channel minimised", chan, {}, {"#c"}, true, {8}, {8}},
        {"channel minimised, icon event off", chan, {}, {"#c"}, true, {7}, {8, 7}},
        {"channel shown", chan, {}, {"#c"}, false, {8}, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchRig rig;
        rig.sounds.enabled = c.enabled;
        for (const auto& nick : c.talks) FrameRig::WindowOf(rig.Talk(nick)).minimised = c.minimised;
        for (const auto& ch : c.channels)
            FrameRig::WindowOf(rig.Channel(ch)).minimised = c.minimised;
        rig.Receive(c.line);
        // Compares the full sequence, so a wrong order or an extra attempt after a success fails
        // as well.
        EXPECT_EQ(rig.sounds.requested, c.requested);
    }
}

TEST_F(DispatchTest, PrivmsgWhoisGoesOncePerNick) {
    // The second line from bob finds his nick already remembered, so the four lines lead to just
    // two calls. The call list and the remembered set are checked separately, as one could be
    // right without the other.
    settings.Event.PrivMsgWhois = 1;
    Receive(":bob!b@h PRIVMSG me :1");
    Receive(":bob!b@h PRIVMSG me :2");
    Receive(":carol!c@h2 PRIVMSG me :3");
    Receive(":bob!b@h PRIVMSG #chan :in a channel");
    EXPECT_EQ(dispatchSession.whois, (std::vector<std::string>{"bob", "carol"}));
    EXPECT_EQ(dispatcher->whoisedNicks(), (WhoisedNicks{"bob", "carol"}));
}

TEST_F(DispatchTest, IgnoredSendersLeaveNoTrace) {
    ignore.nicks = {"troll"};
    // With popup on, a private message from someone not ignored would open a window, so the empty
    // registry below shows that the ignore check comes before that step.
    settings.Event.PrivMsgPopup = 1;
    Receive(":troll!t@h PRIVMSG me :hi");
    Receive(":troll!t@h PRIVMSG me :\1VERSION\1");
    Receive(":troll!t@h NOTICE me :hi");
    EXPECT_TRUE(mainWindow->lines.empty());
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_TRUE(sounds.requested.empty());
    // The VERSION line is a CTCP request, which normally gets a reply; nothing sent means that an
    // ignored nick cannot draw an answer either.
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(plugins.seen.empty());
}

// ---- NOTICE -----------------------------------------------------------------------------

TEST(DispatchNotice, ShowsUserAndServerNotices) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> mainTexts, talkTexts;
    };
    // "abc" is no time value, so the PING result reads "Unknown: abc", and the text after the
    // closing \1 is dropped. For another CTCP reply the rest is shown as a second line and keeps
    // its leading space, hence the two spaces in "*bob  and more".
    const Case cases[] = {
        {"from a user to the user", ":bob!b@h NOTICE me :note", {}, {"*bob note"}},
        {"from the server, no nick",
         ":irc.example NOTICE me :*** Looking up",
         {"*** Looking up"},
         {}},
        {"PING reply with extra text: only the result",
         ":bob!b@h NOTICE me :\1PING abc\1 extra",
         {},
         {"*bob Ping: Unknown: abc"}},
        {"another CTCP reply, then the rest",
         ":bob!b@h NOTICE me :\1SOURCE somewhere\1 and more",
         {},
         {"*bob <SOURCE somewhere>", "*bob  and more"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchRig rig;
        // The window is open beforehand so that a notice from bob has a place of its own. The
        // server's notice has no nick to match it and must land in the main window.
        rig.Talk("bob");
        rig.Receive(c.line);
        EXPECT_EQ(rig.MainTexts(), c.mainTexts);
        EXPECT_EQ(rig.WindowFor("bob")->texts(), c.talkTexts);
    }
}

TEST_F(DispatchTest, ChannelNoticeGoesToTheChannel) {
    Channel("#c");
    Receive(":bob!b@h NOTICE #C :note");
    EXPECT_EQ(WindowFor("#c")->lines,
              (std::vector<RecordedLine>{{LineKind::kNotice, "", "*bob note"}}));
    EXPECT_TRUE(MainTexts().empty());
}

// ---- channel events -----------------------------------------------------------------

TEST(DispatchJoin, OwnJoinOpensTheChannelWindow) {
    struct Case {
        const char* what;
        std::string line;
        std::string window;  // expected registered window, "" none
        std::string call;    // what its OnJoin saw
    };
    // The name comes from the parameters if there are any, else from the trailing text: in the
    // extended join the trailing part is a real name that itself contains a '#'. For "#new\7o" the
    // name ends at the Ctrl-G and the rest, "o", becomes the suffix. The registry is searched by
    // "#new", while OnJoin sees the spelling that was received, "#New".
    const Case cases[] = {
        {"own join, trailing", ":me!m@h JOIN :#New", "#new", "join me #New -"},
        {"own join, channel in params", ":me!m@h JOIN #new", "#new", "join me #new -"},
        {"own extended join", ":me!m@h JOIN #new acct :Real #Name", "#new", "join me #new -"},
        {"own join with a Ctrl-G mode suffix", ":me!m@h JOIN :#new\7o", "#new", "join me #new [o]"},
        {"own join of a server report channel", ":me!m@h JOIN :&ERRORS", "", ""},
        {"someone else's join opens nothing", ":bob!b@h JOIN :#new", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchRig rig;
        // Needed for the rows without a window, where the join is looked for as text in the main
        // frame.
        rig.settings.Messages.Join = 1;
        rig.Receive(c.line);
        EXPECT_EQ(rig.sounds.requested, std::vector<int>{SoundEventNo::kJoin});
        if (c.window.empty()) {
            EXPECT_EQ(rig.registry.size(), 0u);
            // The main frame's OnJoin shows it.
            ASSERT_EQ(rig.MainTexts().size(), 1u);
            EXPECT_NE(rig.MainTexts()[0].find(") join "), std::string::npos);
            continue;
        }
        auto* frame = static_cast<SpyFrame*>(rig.registry.FindRegistered(c.window));
        ASSERT_NE(frame, nullptr);
        // Exactly one call is expected: the frame has to be opened before the event is delivered,
        // and the event must be delivered once.
        EXPECT_EQ(frame->calls, std::vector<std::string>{c.call});
    }
}

TEST_F(DispatchTest, JoinWithoutChannelIsShownRaw) {
    // The colon is followed by nothing, so there is no name to open or announce. The line is kept
    // visible as received, and no join sound is asked for.
    Receive(":bob!b@h JOIN :");
    EXPECT_EQ(MainTexts(), std::vector<std::string>{":bob!b@h JOIN :"});
    EXPECT_TRUE(sounds.requested.empty());
}

TEST_F(DispatchTest, ChannelEventsReachTheChannelFrame) {
    SpyFrame& chan = SpyChannel("#c");
    Receive(":bob!b@h PART #C :bye");
    Receive(":op!o@h KICK #c victim :out");
    Receive(":op!o@h MODE #c +o bob");
    Receive(":op!o@h TOPIC #c :new topic");
    // The frame is found for "#C" although it is registered as "#c", and the event carries the
    // name as it was sent. For KICK the recorded params start after the channel.
    EXPECT_EQ(chan.calls, (std::vector<std::string>{"part bob #C", "kick op #c victim out",
                                                    "mode #c +o bob", "topic new topic"}));
    // Only PART asks for a sound here; KICK, MODE and TOPIC add nothing to the list.
    EXPECT_EQ(sounds.requested, std::vector<int>{SoundEventNo::kPart});
}

// The last parameter of a MODE line may or may not follow a colon, as
// servers choose: either way it is a parameter like the others.
TEST_F(DispatchTest, AModesLastParameterMayComeAfterAColon) {
    SpyFrame& chan = SpyChannel("#c");
    const std::pair<const char*, const char*> forms[] = {
        {":op!o@h MODE #c +o bob", "mode #c +o bob"},     // ngIRCd, hybrid, irc2
        {":op!o@h MODE #c +o :bob", "mode #c +o bob"},    // InspIRCd
        {":op!o@h MODE #c :+nt", "mode #c +nt"},          // a server setting modes
        {":op!o@h MODE #c +ov a :b", "mode #c +ov a b"},  //
        {":op!o@h MODE #c +k :s3cret", "mode #c +k s3cret"},
        {":op!o@h MODE #c +qa :me", "mode #c +qa me"},
    };
    // The same frame serves all forms, so its record is emptied before each line. In "#c +o :bob"
    // the trailing part is appended after a space, giving "+o bob"; in "#c :+nt" it is the only
    // parameter and stands alone.
    for (const auto& [line, seen] : forms) {
        chan.calls.clear();
        Receive(line);
        EXPECT_EQ(chan.calls, std::vector<std::string>{seen}) << line;
    }
}

TEST_F(DispatchTest, OwnUserModeGoesToTheMainFrame) {
    settings.Messages.Mode = 1;
    Receive(":me!m@h MODE Me :+iw");
    Receive(":me!m@h MODE me +i");  // without the colon too
    EXPECT_EQ(MainTexts(), (std::vector<std::string>{"*Me usermode +iw", "*me usermode +i"}));
    EXPECT_EQ(mainWindow->lines[0].kind, LineKind::kStatus);

    // With the setting off the change is not lost: no third line is added to the window, but the
    // text goes to the status instead.
    settings.Messages.Mode = 0;
    Receive(":me!m@h MODE me :-w");
    EXPECT_EQ(MainTexts().size(), 2u);
    EXPECT_EQ(mainWindow->status, "*me usermode -w");
}

TEST_F(DispatchTest, QuitReachesEveryWindowOfTheNick) {
    settings.Messages.Quit = 1;
    Channel("#a");
    Talk("bob");
    Receive(":bob!b@h QUIT :gone");
    EXPECT_EQ(WindowFor("#a")->texts(), std::vector<std::string>{"*bob quit (gone)"});
    EXPECT_EQ(WindowFor("bob")->texts(), std::vector<std::string>{"*bob quit (gone)"});
    // Two windows print the line, yet the sound is asked for once, so it belongs to the event and
    // not to each frame.
    EXPECT_EQ(sounds.requested, std::vector<int>{SoundEventNo::kQuit});
}

TEST_F(DispatchTest, NickChanges) {
    settings.Messages.Nick = 1;
    Talk("bob");
    Receive(":bob!b@h NICK :robert");
    // The talk window must follow the nick, or the next message from robert would not find it. The
    // own nick has to stay as it is, since bob is someone else.
    EXPECT_NE(registry.FindRegistered("robert"), nullptr);
    EXPECT_EQ(sounds.requested, std::vector<int>{SoundEventNo::kNickChange});
    EXPECT_EQ(session.nickName, "me");

    sounds.requested.clear();
    // "Me" is the own nick in other letters. The change goes through SetCurrentNick into the
    // shared string, which the title then shows, and unlike bob's change it makes no sound.
    Receive(":Me!m@h NICK :newme");
    EXPECT_EQ(session.nickName, "newme");
    EXPECT_NE(mainWindow->title.find("[newme]"), std::string::npos);
    EXPECT_TRUE(sounds.requested.empty());

    // Servers may send the new nick as a plain parameter.
    Receive(":newme!m@h NICK again");
    EXPECT_EQ(session.nickName, "again");
    // With no new nick in either place the line is shown raw and the current nick is kept; taking
    // an empty one would break every later comparison with it.
    Receive(":again!m@h NICK");
    EXPECT_EQ(session.nickName, "again");
    EXPECT_EQ(MainTexts().back(), ":again!m@h NICK");
}

// ---- INVITE --------------------------------------------------------------------------

TEST(DispatchInvite, JoinsAtOnceOnlyOneValidChannel) {
    struct Case {
        const char* what;
        int invite;  // Options\Event Invite
        std::string line;
        std::vector<std::string> joins, prompts;
        int beeps;
    };
    // Setting 1 joins at once, 0 asks and 2 does neither. Even under 1 a name that is not exactly
    // one channel falls back to the prompt: "#a,#b" is not joined but shown as "bob #a,#b" with
    // one beep. Joining and prompting exclude each other in every row.
    const Case cases[] = {
        {"join at once", 1, ":bob!b@h INVITE me :#fun", {"#fun"}, {}, 0},
        {"channel as the second parameter", 1, ":bob!b@h INVITE me &local", {"&local"}, {}, 0},
        {"JOIN 0 would leave every channel", 1, ":bob!b@h INVITE me :0", {}, {"bob 0"}, 1},
        {"a list of channels", 1, ":bob!b@h INVITE me :#a,#b", {}, {"bob #a,#b"}, 1},
        {"no channel prefix", 1, ":bob!b@h INVITE me :fun", {}, {"bob fun"}, 1},
        {"a bell inside", 1, ":bob!b@h INVITE me :#a\7b", {}, {"bob #a\7b"}, 1},
        {"ask", 0, ":bob!b@h INVITE me :#fun", {}, {"bob #fun"}, 1},
        {"ignore invitations", 2, ":bob!b@h INVITE me :#fun", {}, {}, 0},
        {"someone else invited", 1, ":bob!b@h INVITE carol :#fun", {}, {}, 0},
        {"a window for the channel exists", 1, ":bob!b@h INVITE me :#open", {}, {}, 0},
        {"ignored inviter", 1, ":troll!t@h INVITE me :#fun", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchRig rig;
        rig.settings.Event.Invite = c.invite;
        rig.ignore.nicks = {"troll"};
        // Open in every case but only named by one row, where it must suppress both the join and
        // the prompt.
        rig.Channel("#open");
        rig.Receive(c.line);
        EXPECT_EQ(rig.dispatchSession.joins, c.joins);
        EXPECT_EQ(rig.invitation.opened, c.prompts);
        EXPECT_EQ(rig.sounds.beeps, c.beeps);
        // The invited sound goes with an immediate join only. When the user is asked, QuestionBeep
        // is used in its place, so requested stays empty.
        const bool invited = !c.joins.empty();
        EXPECT_EQ(rig.sounds.requested,
                  invited ? std::vector<int>{SoundEventNo::kInvited} : std::vector<int>{});
        // No JOIN goes out by any other way.
        for (const auto& line : rig.Sent()) EXPECT_NE(line.rfind("JOIN", 0), 0u) << line;
    }
}

TEST_F(DispatchTest, InvitationIsEchoedWhereTheChannelIs) {
    // Setting 2 stops joining and asking but not the echo. The first line names an open channel
    // and is shown there, though carol is the one invited; the second has no window for its
    // channel and goes to the main one.
    settings.Event.Invite = 2;
    Channel("#c");
    Receive(":bob!b@h INVITE carol #c");
    Receive(":bob!b@h INVITE me :#other");
    EXPECT_EQ(WindowFor("#c")->texts(), std::vector<std::string>{"*bob Invite carol to #c"});
    EXPECT_EQ(MainTexts(), std::vector<std::string>{"*bob Invite me to #other"});
}

TEST_F(DispatchTest, InvitationWithoutPromptCountsAsCancelled) {
    // Only the session is supplied. With no prompt to open, the invitation must not turn into a
    // join; the echo in the main window is all that is left of it.
    DispatchServices bare;
    bare.session = &dispatchSession;
    MessageDispatcher plain(*sock, clock, registry, settings, bare);
    sock->SetMessageHandler(&plain);
    Receive(":bob!b@h INVITE me :#fun");
    EXPECT_TRUE(dispatchSession.joins.empty());
    EXPECT_EQ(MainTexts(), std::vector<std::string>{"*bob Invite me to #fun"});
}

TEST_F(DispatchTest, WithoutASessionTheSettingsNickIsUsed) {
    settings.currentNick = "me";
    settings.Event.Invite = 1;
    // With no services at all, the own nick is compared with settings.currentNick and a nick
    // change is stored there. The join cannot go through DispatchSession::Join, so it is sent over
    // the socket as a JOIN line.
    MessageDispatcher plain(*sock, clock, registry, settings, DispatchServices{});
    sock->SetMessageHandler(&plain);
    Receive(":bob!b@h INVITE me :#fun");
    Receive(":Me!m@h NICK :other");
    EXPECT_EQ(settings.currentNick, "other");
    EXPECT_EQ(Sent(), std::vector<std::string>{"JOIN #fun"});
}

TEST(DispatchInvite, SingleChannelNames) {
    // The refused characters would change what a JOIN line means: a comma starts a second channel,
    // a space the next parameter, CR or LF ends the line. The name with a NUL is built with an
    // explicit length of 4, since a plain literal would end at the NUL and arrive as the valid
    // "#a".
    const std::pair<std::string, bool> cases[] = {
        {"#a", true},
        {"&a", true},
        {"+a", true},
        {"!abcdea", true},
        {"", false},
        {"0", false},
        {"a", false},
        {"#a,#b", false},
        {"#a b", false},
        {"#a\7", false},
        {std::string("#a\0b", 4), false},
        {"#a\r", false},
        {"#a\n", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(IsSingleChannelName(name), ok) << name;
    // The server's channel types decide.
    ServerFeatures hashOnly;
    // Without tokens "&a" and "+a" were accepted above; after this call the same names must be
    // refused.
    hashOnly.ApplyTokens("CHANTYPES=#");
    EXPECT_TRUE(IsSingleChannelName("#a", hashOnly));
    EXPECT_FALSE(IsSingleChannelName("&a", hashOnly));
    EXPECT_FALSE(IsSingleChannelName("+a", hashOnly));
}

// ---- PING and the rest --------------------------------------------------------------

// The own mask as others see it (the room a relayed message has) follows
// what the server says of the own nick, and of no one else.
TEST_F(DispatchTest, OwnMaskFollowsWhatTheServerSaysOfTheOwnNick) {
    session.nickName = "me";
    // The steps build on each other and must stay in this order. The first welcome names another
    // nick, so the mask stays empty; 396 replaces only the host, 352 about the own nick replaces
    // user and host, an own JOIN gives the full mask, and NICK replaces only the nick. Lines about
    // bob in between must change nothing.
    const struct {
        std::string line, mask;
    } steps[] = {
        {":irc.example 001 me :Welcome to the Internet Relay Network other!x@y", ""},
        {":irc.example 001 me :Welcome to the Internet Relay Network me!~u@10.0.0.1",
         "me!~u@10.0.0.1"},
        {":irc.example 396 me cloak.example :is now your displayed host", "me!~u@cloak.example"},
        {":bob!b@elsewhere JOIN :#c", "me!~u@cloak.example"},
        {":irc.example 352 me #c b elsewhere irc.example bob H :0 Bob", "me!~u@cloak.example"},
        {":irc.example 352 me #c uu long.host.example irc.example me H :0 Me",
         "me!uu@long.host.example"},
        {":me!u2@h2.example JOIN :#c", "me!u2@h2.example"},
        {":me!u2@h2.example NICK :longernick", "longernick!u2@h2.example"},
    };
    for (const auto& step : steps) {
        Receive(step.line);
        EXPECT_EQ(sock->ownMask(), step.mask) << step.line;
    }
    // The prefix is the mask with a colon in front and a space behind: 24 characters of mask give
    // 26.
    EXPECT_EQ(sock->RelayPrefixLength(), std::string(":longernick!u2@h2.example ").size());
}

TEST_F(DispatchTest, PingIsAnsweredAheadOfWaitingLines) {
    // Uses up the sending allowance down to one line, so "one" goes out at once and "two" has to
    // wait. Without this both would be sent before the PING came and no order could be tested.
    SpendSendBurst(*sock, 1);
    // Drops whatever was sent while the allowance was used up, so that the comparison below starts
    // at "one".
    socket->sent.clear();
    for (const char* line : {"PRIVMSG #c :one", "PRIVMSG #c :two"}) {
        sock->AddWord(line);
        sock->SendLine();
    }
    Receive("PING :irc.example");
    // The command may be in lower case. The reply repeats the token in the form it had: with its
    // colon for the first PING, without one for this.
    Receive("ping token");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG #c :one", "PONG :irc.example",
                                                "PONG token", "PRIVMSG #c :two"}));
}

TEST_F(DispatchTest, UnknownCommandsAreShownRawInTheMainFrame) {
    // None of these may vanish silently, not even a stray PONG. The expected texts are the
    // received lines themselves, unchanged and in order.
    const std::vector<std::string> lines = {"ERROR :Closing link", ":irc.example WALLOPS :x",
                                            ":irc.example PONG irc.example :me",
                                            ":bob!b@h FOO bar"};
    for (const auto& line : lines) Receive(line);
    EXPECT_EQ(MainTexts(), lines);
}

TEST_F(DispatchTest, NumericsGoToTheirHandler) {
    // The rig's dispatcher has no numerics handler, so the numeric is shown raw like an unknown
    // command.
    Receive(":irc.example 001 me :Welcome");
    EXPECT_EQ(MainTexts(), std::vector<std::string>{":irc.example 001 me :Welcome"});

    struct Numerics : IrcMsgHandler {
        std::vector<int> codes;
        void OnNumeric(int code, const CIrcMsg&) override { codes.push_back(code); }
        void DispatchServerMessage(const CIrcMsg&) override {}
    } numerics;
    // A copy of the rig's services with the handler added, so the first dispatcher keeps its own
    // set. The handler is declared before dispatcher2 and therefore outlives it.
    DispatchServices withNumerics = services;
    withNumerics.numerics = &numerics;
    MessageDispatcher dispatcher2(*sock, clock, registry, settings, withNumerics);
    sock->SetMessageHandler(&dispatcher2);
    Receive(":irc.example 376 me :End");
    EXPECT_EQ(numerics.codes, std::vector<int>{376});
    // Still the one line from before: a numeric that was handed over is not shown raw as well.
    EXPECT_EQ(MainTexts().size(), 1u);
}

// ---- flood guard ---------------------------------------------------------------------

TEST_F(DispatchTest, FloodOfNoticesTurnsRawThenEnds) {
    const auto notice = [](int n) { return ":bob!b@flood.host NOTICE #c :n" + std::to_string(n); };
    // The five notices arrive at 0, 2000, 4000, 6000 and 8000 on the clock counted from the start,
    // and all pass. The clock then stands at 10000 when the sixth comes and trips the guard.
    for (int n = 1; n <= 5; ++n) {
        Receive(notice(n));
        clock.Advance(2000);
    }
    EXPECT_EQ(MainTexts(),
              (std::vector<std::string>{"*bob n1", "*bob n2", "*bob n3", "*bob n4", "*bob n5"}));
    Receive(notice(6));
    clock.Advance(59999);
    Receive(notice(7));
    std::vector<std::string> texts = MainTexts();
    // Five normal lines, one announcement and two raw lines. The seventh notice comes 59999 after
    // the sixth, which is still too soon to lift the block, and it is not announced a second time.
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[5], "Spam from flood.host (bob!b@flood.host)");
    EXPECT_EQ(mainWindow->lines[5].kind, LineKind::kStatus);
    EXPECT_EQ(texts[6], notice(6));
    EXPECT_EQ(texts[7], notice(7));

    clock.Advance(60000);
    // Another nick on the same host shares the record.
    Receive(":alice!a@flood.host NOTICE #c :back");
    texts = MainTexts();
    // A pause of the full 60000 lifts the block, which adds two lines: the announcement, naming
    // the nick that came back, and alice's notice in its normal form.
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[8], "Enable flood.host (alice!a@flood.host)");
    EXPECT_EQ(texts[9], "*alice back");
}

TEST_F(DispatchTest, SharedHostAndServerLinesAndOwnLines) {
    // Five close followers from two nicks of one host, then the sixth.
    for (int n = 0; n < 3; ++n) {
        // NICK and PART add to one count, as do the two nicks, because the record belongs to the
        // host. The sixth line overall is b's last PART.
        Receive(":a!x@h NICK :a" + std::to_string(n));
        Receive(":b!y@h PART #c");
    }
    // The announcement is the last but one, since the raw line that caused it follows it. It names
    // b because b sent that line.
    EXPECT_EQ(MainTexts().at(MainTexts().size() - 2), "Spam from h (b!y@h)");
    // Lines of the server and the user's own are never held back.
    mainWindow->lines.clear();
    for (int n = 0; n < 10; ++n) Receive(":irc.example NOTICE me :server " + std::to_string(n));
    for (int n = 0; n < 10; ++n) Receive(":me!m@mine NOTICE #c :own " + std::to_string(n));
    // Ten lines from each source, twice what is let through for a stranger, and all are shown with
    // no announcement among them.
    EXPECT_EQ(MainTexts().size(), 20u);
    for (const auto& text : MainTexts()) EXPECT_EQ(text.find("Spam"), std::string::npos);
}

TEST_F(DispatchTest, PrivateFloodStopsOpeningTalkWindows) {
    settings.Event.PrivMsgPopup = 1;
    // One stranger: one window, every message in it.
    for (int n = 0; n < 8; ++n) Receive(":bob!b@one.host PRIVMSG me :hi");
    EXPECT_EQ(registry.size(), 1u);
    // Eight messages are more than the five that pass when each needs a new window, yet all
    // arrive: once bob's window is open, further messages to it are not held back.
    EXPECT_EQ(WindowFor("bob")->lines.size(), 8u);
    // Clears bob's window so that the count below covers only the second group. That group uses
    // another host, so it starts with a record of its own.
    registry.DestroyAllFrames();
    // Strangers on one host, a new nick for every message.
    for (int n = 0; n < 8; ++n) Receive(":s" + std::to_string(n) + "!x@spam.host PRIVMSG me :buy");
    // Five windows for the five messages that passed, none after the block.
    EXPECT_EQ(registry.size(), 5u);
    const std::vector<std::string> texts = MainTexts();
    // Nicks s0 to s4 got windows. The line from s5 brings the announcement and its raw text, s6
    // and s7 one raw line each: 1 + 3 = 4.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Spam from spam.host (s5!x@spam.host)");
    EXPECT_EQ(texts[1], ":s5!x@spam.host PRIVMSG me :buy");
}

// Strangers from as many hosts as they like open no more than twenty talk
// windows; the others' lines land in the main window with their nick, and
// the user is told once per burst. Closing one lets the next stranger in.
TEST_F(DispatchTest, StrangersOpenAtMostTwentyTalkWindows) {
    settings.Event.PrivMsgPopup = 1;
    const size_t limit = MessageDispatcher::kMaxTalksOpenedByOthers;
    // Each stranger has a host of its own, so the flood guard, which counts per host, does not
    // step in and only the limit on talk windows is at work.
    for (size_t n = 0; n < limit + 30; ++n)
        Receive(":s" + std::to_string(n) + "!x@host" + std::to_string(n) +
                ".example PRIVMSG me :hi");
    EXPECT_EQ(registry.size(), limit);
    const std::vector<std::string> texts = MainTexts();
    // Each text adds 0 or 1 to either counter. With 30 strangers over the limit, 30 greetings must
    // reach the main window, but the explanation only once.
    size_t told = 0, shown = 0;
    for (const std::string& t : texts) {
        told += t.find("talk windows opened by others are open") != std::string::npos;
        shown += t.find("hi") != std::string::npos;
    }
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(shown, 30u);
    // A window the user opens is never refused.
    EXPECT_NE(registry.OpenTalk("friend"), nullptr);
    // The user's own window comes on top of the limit, so the total may exceed it by one.
    EXPECT_EQ(registry.size(), limit + 1);
    // One closes: the next stranger gets a window again.
    registry.DestroyFrame(*registry.FindRegistered("s0"));
    // With s0 closed there are as many windows as the limit again, but one is the user's. Only
    // limit - 1 were opened by others, so this stranger fits; counting all windows would refuse
    // it.
    Receive(":late!x@late.example PRIVMSG me :hello");
    EXPECT_NE(registry.FindRegistered("late"), nullptr);
}

TEST_F(DispatchTest, AMessageCountsOnceForTheGuard) {
    // A private NOTICE and a private ACTION each pass two guarded steps
    // (the command, the talk window); both must count once.
    settings.Event.PrivMsgPopup = 1;
    // Three notices and two actions make five, the most that passes. If a notice counted twice,
    // the third would already be the sixth count and trip the guard.
    for (int n = 0; n < 3; ++n) Receive(":bob!b@h NOTICE me :n" + std::to_string(n));
    for (int n = 0; n < 2; ++n)
        Receive(":bob!b@h PRIVMSG me :\1ACTION a" + std::to_string(n) + "\1");
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(WindowFor("bob")->texts(),
              (std::vector<std::string>{"*bob n0", "*bob n1", "*bob n2", "*bob a0", "*bob a1"}));
    EXPECT_TRUE(MainTexts().empty());
    // The sixth line trips the guard, which shows the other side too: each earlier message did
    // count, and notices and actions share one record.
    Receive(":bob!b@h NOTICE me :sixth");
    EXPECT_EQ(MainTexts().front(), "Spam from h (bob!b@h)");
}

}  // namespace
