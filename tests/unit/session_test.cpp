/*
 * Drives CIrcSession through registration, nick changes, quitting, reconnecting, silent links,
 * small commands and TLS, with no network and no real time. A SessionRig puts the session on a
 * CServerSock over a scripted socket; a test gives the user's commands, fires the socket's events
 * by hand and moves the manual clock itself. Results come back on two paths: lines sent gather in
 * the scripted socket and are read with TakeSent, and calls to the host become texts in one
 * ordered log. Posted work waits until the clock is advanced or RunPosted is called, so the order
 * of firing, advancing and checking matters in these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fake_stores.h"
#include "net/server_sock.h"
#include "net/session.h"
#include "platform/socket_errors.h"
#include "settings/send_codes.h"

namespace {

using Lines = std::vector<std::string>;

// Every call the session makes outside itself, as one text each.
struct RecordingHost : SessionHost {
    // Neither pointer is owned. SessionRig sets both, and clock must be set before the first
    // "Connecting to" line, because PrintLine reads the tick from it.
    ManualClock* clock = nullptr;
    CIrcSession* session = nullptr;
    Lines log;
    std::vector<uint32_t> connectingAt;  // tick of each "Connecting to" line
    // openChannels stands for the windows' channels and autoChannels for the automatic ones; a
    // test fills them before the registration that should join them.
    Lines openChannels, autoChannels, watched;
    // Left empty, each of these means the user cancelled the prompt; an empty string is an answer
    // of its own.
    std::optional<std::string> listAnswer, nickAnswer;
    bool identRunning = false;

    void Record(std::string text) { log.push_back(std::move(text)); }
    bool Has(const std::string& text) const {
        return std::find(log.begin(), log.end(), text) != log.end();
    }
    int Count(const std::string& text) const {
        return int(std::count(log.begin(), log.end(), text));
    }
    // Keeps the log's order, so comparing the result with a list checks the sequence and the
    // number of entries together.
    Lines Starting(const std::string& prefix) const {
        Lines out;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    void PrintLine(int kind, std::string_view text) override {
        // The tick is stored beside the text so that tests can measure the gaps between attempts,
        // which the log alone does not show.
        if (text.rfind("Connecting to ", 0) == 0) connectingAt.push_back(clock->TickCount());
        Record("line " + std::to_string(kind) + " " + std::string(text));
    }
    void SetStatusText(std::string_view text) override { Record("status " + std::string(text)); }
    void ShowConnected(bool on) override { Record(on ? "shown connected" : "shown idle"); }
    void CloseMainWindow() override { Record("close main"); }
    void DisconnectAll() override { Record("disconnect all"); }
    void RetitleAll() override { Record("retitle"); }
    // Calls back into the session while the session is still inside its own call to the host. The
    // joins therefore reach it during registration, which lets it gather them with the automatic
    // ones into one JOIN.
    void RejoinAll() override {
        Record("rejoin");
        for (const auto& c : openChannels) session->Join(c);
    }
    // Leaves no entry in the log; its effect shows only in the JOIN lines sent.
    void JoinAutoChannels() override {
        for (const auto& c : autoChannels) session->Join(c);
    }
    void OpenTalk(const std::string& nick) override { Record("talk " + nick); }
    std::optional<std::string> PromptChannelList() override {
        Record("list prompt");
        return listAnswer;
    }
    // Refusal is the default, so a test that expects a certificate to be accepted has to say so.
    bool certificateAnswer = false;
    bool PromptAcceptCertificate(std::string_view server, std::string_view fingerprint,
                                 std::string_view reason) override {
        Record("certificate prompt " + std::string(server) + " " + std::string(fingerprint) +
               " / " + std::string(reason));
        return certificateAnswer;
    }
    // Answered at once, unless the test holds the answer back.
    bool holdNickAnswer = false;
    NickAnswer heldNickAnswer;
    // With holdNickAnswer off, done runs before this returns, so the session gets its answer in
    // the middle of its own call. With it on, the callback is kept and the test decides when, or
    // whether, to call it.
    void PromptNick(std::string_view current, NickAnswer done) override {
        Record("nick prompt " + std::string(current));
        if (holdNickAnswer)
            heldNickAnswer = std::move(done);
        else
            done(nickAnswer);
    }
    void PlaySound(int event) override { Record("sound " + std::to_string(event)); }
    void ErrorBeep() override { Record("beep"); }
    bool IdentRunning() const override { return identRunning; }
    // Sets the flag as well as the log, because the session asks IdentRunning before it starts the
    // responder; a test may also set the flag itself to stand for one already running.
    void StartIdent() override {
        identRunning = true;
        Record("ident start");
    }
    void StopIdent() override {
        identRunning = false;
        Record("ident stop");
    }
    void StartNickWatch(uint32_t seconds) override {
        Record("watch start " + std::to_string(seconds));
    }
    void StopNickWatch() override { Record("watch stop"); }
    Lines WatchedNicks() override { return watched; }
    void ExpireWatchedNicks() override { Record("watch expire"); }
    void EndChannelList() override {}
};

// A session on a server socket over a scripted socket, on the manual clock.
struct SessionRig {
    // The order matters: the raw socket pointer is taken before the unique_ptr is moved into
    // CServerSock, and the session is built after the objects it refers to. The host gets its
    // session pointer last, since the session's constructor needs the host first.
    explicit SessionRig(const SendCodes* codes = nullptr) {
        auto s = std::make_unique<ScriptedSocket>();
        socket = s.get();
        socket->poster = &clock;
        sock = std::make_unique<CServerSock>(clock, clock, resolver, std::move(s));
        settings.CurrentServer.Hostname = "127.0.0.1";
        settings.CurrentServer.Port = 6667;
        settings.UserInfo.Nick = "taro";
        settings.UserInfo.LoginName = "tlogin";
        settings.UserInfo.Hostname = "tpc";
        settings.UserInfo.RealName = "Taro Yamada";
        // The current nick is kept apart from the configured one: SetNick and the server's echo
        // change this, while UserInfo.Nick stays the user's choice.
        settings.currentNick = "taro";
        host.clock = &clock;
        session = std::make_unique<CIrcSession>(*sock, clock, settings, store, host, codes);
        host.session = session.get();
    }

    // The user's Connect, accepted by the server.
    void Connect() {
        // ConnectCommand only starts the attempt; FireConnect(0) reports success. The ASSERT
        // leaves this helper and not the calling test, so a test goes on after a failure here.
        session->ConnectCommand();
        socket->FireConnect(0);
        ASSERT_TRUE(sock->IsConnected());
    }
    void Register() {
        // OnRegistered is called directly in place of the server's replies. The lines sent so far
        // stay in the socket, so most callers follow with TakeSent to drop them.
        Connect();
        session->OnRegistered();
        ASSERT_TRUE(session->registered());
    }
    // What reached the socket since the last call, once the pacing let it out.
    Lines TakeSent() {
        // Moves the clock in steps of 200 ms while lines are queued, at most 500 times, which is
        // 100 seconds; the limit keeps a queue that does not drain from hanging the test. A test
        // that measures time must note its tick before calling this.
        for (int i = 0; i < 500 && (sock->QueuedLines() > 0 || sock->sendPending()); ++i)
            clock.Advance(200);
        Lines lines = socket->sentLines();
        socket->sent.clear();
        return lines;
    }

    // The order of declaration is also the order of lifetime. Members are destroyed from the last
    // to the first, so the session goes before the host, settings, store, socket and clock it
    // refers to, and store comes after the profile it is built on.
    ManualClock clock;
    FakeResolver resolver;
    // Owned by sock through the unique_ptr handed over in the constructor; valid as long as sock
    // lives.
    ScriptedSocket* socket = nullptr;
    std::unique_ptr<CServerSock> sock;
    MemoryProfile profile;
    SettingsStore store{profile, nullptr, [](const std::string&) {}};
    AppSettings settings;
    RecordingHost host;
    std::unique_ptr<CIrcSession> session;
};

// Inherits the rig so that a TEST_F body can name its members directly. Tests that loop over cases
// use TEST and build a new SessionRig for each case, so nothing carries over between them.
class SessionTest : public ::testing::Test, public SessionRig {};

// ---- registration -----------------------------------------------------------

TEST(SessionRegistration, SendsPassOnlyWithAPasswordThenNickAndUser) {
    const struct {
        std::string password;
        Lines sent;
    } cases[] = {
        {"", {"CAP LS 302", "NICK taro", "USER tlogin tpc 127.0.0.1 :Taro Yamada"}},
        {"s3cret",
         {"CAP LS 302", "PASS s3cret", "NICK taro", "USER tlogin tpc 127.0.0.1 :Taro Yamada"}},
    };
    for (const auto& c : cases) {
        SessionRig t;
        t.settings.CurrentServer.Password = c.password;
        t.Connect();
        EXPECT_EQ(t.TakeSent(), c.sent) << c.password;
        // front() also proves that nothing reached the host before the "Connecting to" line.
        EXPECT_EQ(t.host.log.front(), "line 2 Connecting to 127.0.0.1:6667");
        EXPECT_TRUE(t.host.Has("sound 0"));
        EXPECT_TRUE(t.host.Has("status Connected."));
        EXPECT_TRUE(t.host.Has("shown connected"));
    }
}

// An IPv6 server address is shown with its port apart, and a USER field
// that would start with ":" (read as the trailing parameter, which cuts the
// command short) is sent as "*".
TEST(SessionRegistration, AnIpv6ServerKeepsTheUserCommandWhole) {
    SessionRig t;
    t.settings.CurrentServer.Hostname = "::1";
    t.settings.UserInfo.Hostname = "::1";
    t.Connect();
    EXPECT_EQ(t.TakeSent(), (Lines{"CAP LS 302", "NICK taro", "USER tlogin * * :Taro Yamada"}));
    // The brackets keep the port readable: without them the last colon of "::1:6667" could not be
    // told from those of the address.
    EXPECT_EQ(t.host.log.front(), "line 2 Connecting to [::1]:6667");
    ASSERT_FALSE(t.socket->connects.empty());
    EXPECT_TRUE(t.socket->connects.back().IsIpv6());
    EXPECT_TRUE(t.host.Has("line 2 Trying [::1]:6667"));
    EXPECT_TRUE(t.host.Has("status Trying [::1]:6667"));
}

TEST(SessionRegistration, IdentStartsOnConnectOnlyWhenWantedAndNotRunning) {
    const struct {
        int identd;
        bool running;
        int starts;
    } cases[] = {{1, false, 1}, {1, true, 0}, {0, false, 0}};
    for (const auto& c : cases) {
        SessionRig t;
        t.settings.Options.Identd = c.identd;
        t.session->ConnectCommand();
        // Set between the command and the connect event, so the case holds only if the session
        // looks at the responder when the connection is made and not when the user asks for it.
        t.host.identRunning = c.running;  // e.g. answering another program
        t.socket->FireConnect(0);
        EXPECT_EQ(t.host.Count("ident start"), c.starts) << c.identd << c.running;
    }
}

TEST(PackJoins, ChannelsGoInAsFewLinesAsFitWithTheKeyedOnesFirst) {
    using Joins = std::vector<JoinTarget>;
    using Packed = std::vector<std::pair<std::string, std::string>>;
    const std::string kanji = "#\x93\xfa\x96\x7b";  // four bytes, at most 22 on the wire
    // Keys are matched to channels by position, so the channels with a key must come first:
    // #b,#d,#a,#c with kb,kd. In "each once" #A and #a are one channel; the first spelling stays,
    // the key comes from the second entry, and the entry without a name is dropped.
    const struct {
        const char* name;
        Joins joins;
        // The room covers the channels, the space and the keys. "#aaaa,#bbbb k1,k2" takes 11 + 1 +
        // 5 = 17 of 20, and ",#cccc" would make 23. With a room of 14, "#bbbb,#aaaa key" would
        // take 11 + 1 + 3 = 15, so #aaaa moves on. In "wire bound" the encoded size counts: 22 for
        // the first channel plus 3 for ",#x" is 25, over 24.
        size_t room;
        Packed lines;
    } cases[] = {
        {"keys matched",
         {{"#a", ""}, {"#b", "kb"}, {"#c", ""}, {"#d", "kd"}},
         505,
         {{"#b,#d,#a,#c", "kb,kd"}}},
        {"each once", {{"#A", ""}, {"#a", "k"}, {"#b", ""}, {"", ""}}, 505, {{"#A,#b", "k"}}},
        {"two lines",
         {{"#aaaa", "k1"}, {"#bbbb", "k2"}, {"#cccc", ""}},
         20,
         {{"#aaaa,#bbbb", "k1,k2"}, {"#cccc", ""}}},
        {"a key of its own line",
         {{"#aaaa", ""}, {"#bbbb", "key"}},
         14,
         {{"#bbbb", "key"}, {"#aaaa", ""}}},
        {"wire bound", {{kanji, ""}, {"#x", ""}}, 24, {{kanji, ""}, {"#x", ""}}},
        {"none", {}, 505, {}},
    };
    for (const auto& c : cases) {
        Packed got;
        for (const JoinLine& line : PackJoins(c.joins, c.room))
            got.emplace_back(line.channels, line.keys);
        EXPECT_EQ(got, c.lines) << c.name;
    }
    // Many channels: every one once, in order, no line past the room.
    Joins many;
    // Ten names of 10 bytes and ninety of 11 make 1090 bytes before the commas, more than two
    // lines of 505 can hold, so three is the least possible.
    for (int i = 0; i < 100; ++i) many.push_back({"#channel-" + std::to_string(i), ""});
    std::string all;
    const std::vector<JoinLine> lines = PackJoins(many, 505);
    EXPECT_EQ(lines.size(), 3u);
    for (const JoinLine& line : lines) {
        EXPECT_LE(line.channels.size(), 505u);
        // Joins the lines back into one list; comparing it with the input finds a lost, repeated
        // or reordered channel at any line break.
        all += (all.empty() ? "" : ",") + line.channels;
    }
    std::string expected;
    for (const JoinTarget& t : many) expected += (expected.empty() ? "" : ",") + t.channel;
    EXPECT_EQ(all, expected);
    // The server's TARGMAX=JOIN:4: at most four a line, keys with theirs.
    many.front().key = "k";
    // 100 channels at four a line make exactly 25 full lines, so each one has three commas.
    const std::vector<JoinLine> limited = PackJoins(many, 505, 4);
    ASSERT_EQ(limited.size(), 25u);
    EXPECT_EQ(limited.front().keys, "k");
    for (const JoinLine& line : limited)
        EXPECT_EQ(std::count(line.channels.begin(), line.channels.end(), ','), 3);
}

TEST_F(SessionTest, CompletedRegistrationRestoresTheSession) {
    // The three values are invisible, wallops and whether the user chose them at all; this gives
    // "+i-w" below.
    settings.UserInfo.UserMode = {true, false, true};
    settings.IsOn.Interval = 45;
    settings.Event.Reconnect = 1;
    host.openChannels = {"#a", "#b"};
    host.autoChannels = {"#auto"};
    Connect();
    // The text and the away state are both set before registration completes, so the AWAY expected
    // afterwards must come from what the session remembered. TakeSent then drops the first AWAY.
    session->SetAway("gone for lunch");
    session->OnAwayReply(true);
    TakeSent();

    // The windows' channels and the automatic ones go in one JOIN, each once.
    host.autoChannels = {"#auto", "#A"};
    session->OnRegistered();
    // #A is the same channel as #a, so four names become three. The order is checked too: away
    // first, then the joins, then the modes.
    EXPECT_EQ(TakeSent(), (Lines{"AWAY :gone for lunch", "JOIN #a,#b,#auto", "Mode taro +i-w"}));
    EXPECT_TRUE(host.Has("watch start 45"));
    EXPECT_EQ(session->reconnectCount(), 0);

    // The second end of the message of the day changes nothing.
    session->OnRegistered();
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(host.Count("watch start 45"), 1);

    // The connection's end ends the registration and its services.
    ASSERT_TRUE(host.identRunning);
    socket->FireClose();
    EXPECT_FALSE(session->registered());
    EXPECT_TRUE(host.Has("watch stop"));
    EXPECT_FALSE(host.identRunning);
}

// The channel an irc:// address names is joined at the first registration
// only; after a reconnect its window rejoins it with the others.
TEST_F(SessionTest, TheStartChannelIsJoinedOnce) {
    settings.UserInfo.UserMode = {false, false};
    session->SetStartChannel("#seltra");
    Connect();
    TakeSent();
    session->OnRegistered();
    const Lines first = TakeSent();
    // Counts the exact line, so the channel must have been joined alone; no window or automatic
    // channel is set up here to share the JOIN.
    EXPECT_EQ(std::count(first.begin(), first.end(), "JOIN #seltra"), 1);
    socket->FireClose();
    // A new ConnectCommand on the same session. The host's openChannels is still empty, so a JOIN
    // for #seltra now could only come from the remembered start channel.
    Connect();
    TakeSent();
    session->OnRegistered();
    const Lines second = TakeSent();
    EXPECT_EQ(std::count(second.begin(), second.end(), "JOIN #seltra"), 0);
}

TEST_F(SessionTest, ClosingBeforeRegistrationStillStopsTheIdentResponder) {
    Connect();
    ASSERT_TRUE(host.identRunning);
    socket->FireClose();
    EXPECT_FALSE(host.identRunning);
    EXPECT_FALSE(host.Has("watch stop"));  // it never started
}

// Chosen modes name both flags; modes never chosen leave the server's
// alone (a server that sets +i keeps it).
TEST(SessionRegistration, UserModesGoOnlyWhenChosenAndThenNameBothFlags) {
    // "Mode taro -iw" and no line at all differ only in the chosen flag: with both modes off, one
    // clears them on the server and the other leaves them as they are.
    const struct {
        bool invisible, wallops, chosen;
        Lines sent;
    } cases[] = {{true, true, true, {"Mode taro +iw"}},
                 {true, false, true, {"Mode taro +i-w"}},
                 {false, true, true, {"Mode taro -i+w"}},
                 {false, false, true, {"Mode taro -iw"}},
                 {false, false, false, {}}};
    for (const auto& c : cases) {
        SessionRig t;
        t.settings.UserInfo.UserMode = {c.invisible, c.wallops, c.chosen};
        t.session->SendUserModes();  // not connected: nothing
        t.Connect();
        // Drops the registration lines, so that only the mode line is left to compare.
        t.TakeSent();
        t.session->SendUserModes();
        EXPECT_EQ(t.TakeSent(), c.sent);
    }
}

TEST(SessionRegistration, WelcomeAsksForTheOwnAddressOnlyWithTheAutomaticFakeAddress) {
    // Both options are needed: with either one off, the welcome sends nothing and no reply is
    // awaited.
    const struct {
        int fakeAddr, fakeAuto;
        bool asks;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SessionRig t;
        t.settings.Dcc.UseFakeAddr = c.fakeAddr;
        t.settings.Dcc.UseFakeAuto = c.fakeAuto;
        t.Connect();
        t.TakeSent();
        t.session->OnWelcome();
        EXPECT_EQ(t.TakeSent(), c.asks ? Lines{"WHOIS taro taro"} : Lines{});
        EXPECT_EQ(t.session->awaitingSelfWhois(), c.asks);
        // A WHOIS reply of another connection never counts.
        t.socket->FireClose();
        // The wait belongs to one connection, so the close has to clear it even though no reply
        // came.
        EXPECT_FALSE(t.session->awaitingSelfWhois());
    }
}

// ---- nick -------------------------------------------------------------------

TEST(SessionNick, FallbackThroughNick2ThenThePrompt) {
    // One refusal stands for one TryNextNick. With "taro%d" the counter replaces %d and goes up
    // from 1; with a plain Nick2 the session swaps between the two nicks, taro to jiro and back;
    // without one it asks the user, who answers "hanako" here.
    const struct {
        const char* what;
        std::string nick2;
        bool registered;
        int refusals;
        Lines sent;
        Lines prompts;
    } cases[] = {
        {"placeholder", "taro%d", false, 3, {"NICK taro1", "NICK taro2", "NICK taro3"}, {}},
        {"alternation", "jiro", false, 4, {"NICK jiro", "NICK taro", "NICK jiro", "NICK taro"}, {}},
        {"no Nick2", "", false, 1, {"NICK hanako"}, {"nick prompt taro"}},
        // Once registered the nick is the server's; the prompt proposes it.
        {"registered", "jiro", true, 1, {"NICK hanako"}, {"nick prompt taro"}},
    };
    for (const auto& c : cases) {
        SessionRig t;
        t.settings.UserInfo.Nick2 = c.nick2;
        t.host.nickAnswer = "hanako";
        if (c.registered)
            t.Register();
        else
            t.Connect();
        t.TakeSent();
        for (int i = 0; i < c.refusals; ++i) t.session->TryNextNick();
        EXPECT_EQ(t.TakeSent(), c.sent) << c.what;
        EXPECT_EQ(t.host.Starting("nick prompt"), c.prompts) << c.what;
        // Before registration the nick is taken at once; after it the
        // server's echo decides.
        EXPECT_EQ(t.session->nick(), c.registered ? "taro" : c.sent.back().substr(5)) << c.what;
    }
}

// The prompt waits without holding up the session: another refusal while
// it is up opens no second one, and the answer, when it comes, is taken.
TEST_F(SessionTest, TheNickPromptIsAnsweredLaterAndOpensOnce) {
    host.holdNickAnswer = true;
    Connect();
    TakeSent();
    // The first call opens the prompt, and its answer is held. The second must find the prompt
    // still open and neither ask again nor send a nick.
    session->TryNextNick();
    session->TryNextNick();
    EXPECT_EQ(host.Starting("nick prompt"), Lines{"nick prompt taro"});
    EXPECT_TRUE(TakeSent().empty());
    ASSERT_TRUE(host.heldNickAnswer);
    // std::exchange empties the held callback before calling it, so a prompt opened from within
    // the call could store its own callback without being overwritten.
    std::exchange(host.heldNickAnswer, {})(std::string("hanako"));
    EXPECT_EQ(TakeSent(), Lines{"NICK hanako"});
    // Refused again: asked again.
    session->TryNextNick();
    EXPECT_EQ(host.Starting("nick prompt").size(), 2u);
    // An answer that comes after the session is gone does nothing.
    SessionHost::NickAnswer late = std::exchange(host.heldNickAnswer, {});
    // Destroys the session while its callback is still held. The callback must notice this by
    // itself, since nobody can take it back from the host.
    session.reset();
    late(std::string("jiro"));
}

TEST_F(SessionTest, PlaceholderAttemptsStopAtThirtyThenAsk) {
    settings.UserInfo.Nick2 = "taro_%d";
    Connect();
    TakeSent();
    // Uses up every automatic attempt, which gives taro_1 to taro_30; the refusal after that is
    // the first to reach the user.
    for (int i = 0; i < CIrcSession::kNickRetryLimit; ++i) session->TryNextNick();
    const Lines sent = TakeSent();
    ASSERT_EQ(sent.size(), 30u);
    EXPECT_EQ(sent.back(), "NICK taro_30");
    EXPECT_TRUE(host.Starting("nick prompt").empty());

    // nickAnswer was not set, so the host answers with nothing. The session then sends no NICK and
    // keeps the last one it tried, taro_30.
    session->TryNextNick();  // the prompt is cancelled
    EXPECT_EQ(host.Starting("nick prompt"), Lines{"nick prompt taro_30"});
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(session->nick(), "taro_30");
}

TEST_F(SessionTest, SetNickBeforeAndAfterRegistration) {
    session->SetNick("early");  // idle: only the nick and the titles
    EXPECT_EQ(session->nick(), "early");
    EXPECT_EQ(host.Count("retitle"), 1);

    Register();
    TakeSent();
    session->SetNick("later");
    EXPECT_EQ(TakeSent(), Lines{"NICK later"});
    // The request alone does not change the nick: the server may still refuse it, so the session
    // holds "early" until the echo.
    EXPECT_EQ(session->nick(), "early");

    session->SetNick("");  // names no one: nothing happens
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(session->nick(), "early");

    // Longer than the server's NICKLEN: not sent, and the user told why.
    session->features().nickLen = 9;
    session->SetNick("muchtoolong");
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(host.Count("line " + std::to_string(SessionHost::kError) +
                         " $ Nick muchtoolong is longer than the server allows (9 characters)"),
              1);
    // Eight characters, inside the limit of nine; the refused nick has eleven. The earlier refusal
    // must not keep a shorter nick from being sent.
    session->SetNick("fitsnine");
    EXPECT_EQ(TakeSent(), Lines{"NICK fitsnine"});
}

TEST_F(SessionTest, AwayTakesTheAwayNickAndGivesItBack) {
    settings.UserInfo.NickAway = "taro_away";
    Register();
    TakeSent();
    // The away reply, and not the user's AWAY command, starts the change, so the nick follows what
    // the server has confirmed. The old nick is stored for the way back.
    session->OnAwayReply(true);
    EXPECT_EQ(TakeSent(), Lines{"NICK taro_away"});
    EXPECT_EQ(session->nickBeforeAway(), "taro");
    // After this the current nick is the away nick, so the "NICK taro" sent later can only come
    // from the stored one.
    session->SetCurrentNick("taro_away");  // the server's echo
    session->OnAwayReply(true);            // already away: nothing
    EXPECT_TRUE(TakeSent().empty());
    session->OnAwayReply(false);
    EXPECT_EQ(TakeSent(), Lines{"NICK taro"});
    EXPECT_FALSE(session->away());

    // Without an away nick the nick is still sent back.
    settings.UserInfo.NickAway.clear();
    // Stands for the echo of the NICK just sent. Going away now sends nothing, but the nick is
    // still stored, and coming back sends it even though it has not changed.
    session->SetCurrentNick("taro");
    session->OnAwayReply(true);
    EXPECT_TRUE(TakeSent().empty());
    session->OnAwayReply(false);
    EXPECT_EQ(TakeSent(), Lines{"NICK taro"});
}

// ---- leaving ----------------------------------------------------------------

TEST(SessionQuit, MessageFromTheTextOrTheSettings) {
    // The text given wins over the stored message, and that one over the built-in "Leaving..". An
    // empty text is not a missing one: it sends a bare QUIT and does not fall back to the stored
    // message.
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> stored;
        const char* sent;
    } cases[] = {
        {std::nullopt, std::nullopt, "QUIT :Leaving.."},
        {std::nullopt, "bye all", "QUIT :bye all"},
        {"see you", "bye all", "QUIT :see you"},
        {"", "bye all", "QUIT"},
    };
    for (const auto& c : cases) {
        SessionRig t;
        if (c.stored) t.store.SaveQuitMessage(*c.stored);
        t.Register();
        t.TakeSent();
        // The view points into c.text, which outlives the call. The cast is needed because the two
        // branches of ?: must agree on one type.
        EXPECT_TRUE(t.session->Quit(
            c.text ? std::optional<std::string_view>(*c.text) : std::nullopt, false));
        EXPECT_EQ(t.TakeSent(), Lines{c.sent});
    }
}

// Lines to the whole server go in the server's code when it is UTF-8; on
// automatic there is nobody to follow, so JIS.
TEST(SessionCommands, QuitAndAwayGoInTheServersCode) {
    // Shared by all the cases and declared outside the loop, so it outlives every rig. What one
    // case stores is still there for the next, which is why each case either sets or clears the
    // server's code.
    MemoryProfile profile;
    SendCodes codes{profile, [](const std::string&) {}};
    const std::string kana = "\x82\xa0", utf8 = "\xE3\x81\x82", jis = "\x1b$B$\"\x1b(B";
    // A code stored for the server decides first; without one the default does, where 0 gives JIS
    // and 1 gives UTF-8. So kAuto with default 1 still gives JIS: the stored automatic choice
    // hides the default.
    const struct {
        std::optional<SendCode> server;
        int32_t defaultCode;
        std::string text;
    } cases[] = {
        {std::nullopt, 0, jis},    {SendCode::kUtf8, 0, utf8}, {std::nullopt, 1, utf8},
        {SendCode::kAuto, 1, jis}, {SendCode::kJis, 1, jis},
    };
    for (const auto& c : cases) {
        SessionRig t(&codes);
        if (c.server)
            codes.Set("127.0.0.1", {}, *c.server);
        else
            codes.Clear("127.0.0.1", {});
        t.settings.Options.SendCode = c.defaultCode;
        t.Register();
        t.TakeSent();
        t.session->SetAway(kana);
        EXPECT_TRUE(t.session->Quit(kana, false));
        EXPECT_EQ(t.TakeSent(), (Lines{"AWAY :" + c.text, "QUIT :" + c.text})) << c.defaultCode;
    }
}

TEST_F(SessionTest, SilentServerIsLeftAfter3000ms) {
    settings.Event.Reconnect = 1;
    Register();
    TakeSent();
    session->DisconnectCommand();
    // Read before TakeSent, which may move the clock while the QUIT leaves the queue.
    const uint32_t quitAt = clock.TickCount();
    EXPECT_EQ(TakeSent(), Lines{"QUIT :Leaving.."});
    EXPECT_TRUE(session->quitTimerRunning());
    EXPECT_FALSE(session->registered());

    // Stops one millisecond before the timeout, less the time TakeSent used. If that was 200 ms of
    // a 3000 ms timeout, 2799 ms are left. The single millisecond after it then has to close the
    // connection, which pins the limit from both sides.
    clock.Advance(CIrcSession::kQuitTimeout - 1 - (clock.TickCount() - quitAt));
    EXPECT_TRUE(sock->IsConnected());
    EXPECT_FALSE(host.Has("status Closed."));
    clock.Advance(1);
    EXPECT_FALSE(sock->IsConnected());
    EXPECT_FALSE(session->quitTimerRunning());
    for (const char* seen : {"sound 1", "status Closed.", "disconnect all", "shown idle"})
        EXPECT_TRUE(host.Has(seen)) << seen;

    // The user left: no reconnect, even with Reconnect on.
    clock.Advance(120000);
    EXPECT_EQ(socket->connects.size(), 1u);
}

// ---- a link that has gone silent -------------------------------------------

class SessionLinkTest : public SessionTest {
  protected:
    // One receive event may take only a part of what is there, so events are fired until nothing
    // is unread; the line has then been handled completely when this returns.
    void ServerSays(const std::string& line) {
        socket->PushReceived(line + "\r\n");
        while (socket->Unread() > 0) socket->FireReceive();
    }
    // Advances by ms in steps of a second; the tick of the first closing
    // line, or 0.
    uint32_t RunFor(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 1000) {
            clock.Advance(1000);
            if (!sock->IsConnected()) return clock.TickCount();
        }
        return 0;
    }
    // Finds the part anywhere in an entry, unlike the host's Count, which needs the whole text.
    // That suits messages whose beginning does not matter to the test.
    size_t Count(const std::string& part) const {
        return size_t(std::count_if(host.log.begin(), host.log.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        }));
    }
};

TEST_F(SessionLinkTest, SilentLinkIsAskedThenClosedAndTheReconnectRuleTakesOver) {
    settings.Event.Reconnect = 1;
    Register();
    TakeSent();
    // A server that talks now and then is never asked.
    for (int i = 0; i < 6; ++i) {
        // Each silence lasts 100 seconds, below the limit of 180, but the six together last 600.
        // Without a restart of the silence at each line received, a PING would appear.
        EXPECT_EQ(RunFor(100000), 0u);
        ServerSays(":irc.test NOTICE taro :still here");
    }
    EXPECT_EQ(TakeSent(), Lines{});

    // Three minutes of silence: a PING of our own. An answer keeps the link.
    const uint32_t quietFrom = clock.TickCount();
    EXPECT_EQ(RunFor(CIrcSession::kSilenceMs - 1000), 0u);
    // Reads the socket directly, as TakeSent might move the clock and blur the moment the PING
    // goes out.
    EXPECT_EQ(socket->sentLines(), Lines{});
    clock.Advance(1000);
    EXPECT_EQ(socket->sentLines(), Lines{"PING :127.0.0.1"});
    EXPECT_EQ(clock.TickCount() - quietFrom, CIrcSession::kSilenceMs);
    // Half of the minute allowed for an answer, so the PONG arrives while the probe is still open.
    clock.Advance(30000);
    ServerSays(":irc.test PONG irc.test :127.0.0.1");
    // Removes the first PING, so the single PING expected below must be a new one.
    socket->sent.clear();

    // No answer this time: closed a minute after the PING, and reconnected.
    const uint32_t silentFrom = clock.TickCount();
    // Allows 5 seconds more than the expected 180 + 60 = 240, so a late closing shows up as a
    // wrong time and not as 0. The 240 is also the number in the message to the user.
    const uint32_t closedAt = RunFor(CIrcSession::kSilenceMs + CIrcSession::kProbeWaitMs + 5000);
    EXPECT_EQ(socket->sentLines(), Lines{"PING :127.0.0.1"});
    EXPECT_EQ(closedAt - silentFrom, CIrcSession::kSilenceMs + CIrcSession::kProbeWaitMs);
    EXPECT_EQ(Count("No reply from the server in 240 seconds"), 1u);
    EXPECT_TRUE(host.Has("status Closed."));
    // The reconnect is posted by the close and not run inside it; RunPosted lets it happen without
    // moving the clock.
    clock.RunPosted();
    EXPECT_EQ(host.connectingAt.size(), 2u);  // a lost session comes back at once
}

TEST_F(SessionLinkTest, RegistrationThatNeverCompletesIsClosed) {
    settings.Event.Reconnect = 1;
    Connect();
    // The server keeps talking but never welcomes us.
    uint32_t closedAt = 0;
    const uint32_t connectedAt = clock.TickCount();
    for (int i = 0; i < 30 && closedAt == 0; ++i) {
        closedAt = RunFor(10000);
        // The line every 10 seconds keeps the silence rule out of play, so the closing can come
        // only from the limit on registration. After the close there is no connection to receive
        // on, hence the check.
        if (sock->IsConnected()) ServerSays(":irc.test NOTICE * :*** Looking up your hostname");
    }
    EXPECT_EQ(closedAt - connectedAt, CIrcSession::kRegistrationMs);
    EXPECT_EQ(Count("Registration not completed in 120 seconds"), 1u);
    // The connection was accepted but never registered, so it counts as a failed attempt and waits
    // 2 seconds, unlike a registered session, which comes back at once.
    EXPECT_EQ(host.Starting("line 2 Reconnecting"), Lines{"line 2 Reconnecting in 2 seconds."});

    // A registration that completes in time is left alone.
    clock.Advance(2000);
    clock.RunPosted();
    socket->FireConnect(0);
    // 60 seconds is half the limit. The loop after it runs for another 300, so a registration
    // timer left running would close the link there, while the lines every 30 seconds hold off the
    // silence rule.
    clock.Advance(60000);
    session->OnRegistered();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(RunFor(30000), 0u);
        ServerSays(":irc.test NOTICE taro :hi");
    }
}

TEST_F(SessionTest, ServerClosingFirstEndsTheQuitOnce) {
    Register();
    session->Quit("bye", false);
    // The server closes before the quit timeout, so the timer has to be stopped; the 10 seconds
    // that follow would let a leftover one report the closing a second time.
    socket->FireClose();
    EXPECT_FALSE(session->quitTimerRunning());
    clock.Advance(10000);
    EXPECT_EQ(host.Count("status Closed."), 1);
    EXPECT_EQ(host.Count("disconnect all"), 1);
}

TEST_F(SessionTest, MainWindowClosesWhenTheConnectionHasEnded) {
    settings.Event.Reconnect = 1;
    Register();
    // Set before the quit, so that the end of the connection is taken as the end of the program:
    // the window closes and no reconnect follows, although Reconnect is on.
    session->SetAppClosing(true);
    session->Quit(std::nullopt, false);
    // One second is less than the quit timeout, so the connection is still open and the window
    // must still be there.
    clock.Advance(1000);
    EXPECT_FALSE(host.Has("close main"));
    socket->FireClose();
    // The window is checked after the posted work has run, since the close event itself need not
    // close it.
    clock.RunPosted();
    EXPECT_EQ(host.Count("close main"), 1);
    clock.Advance(120000);
    EXPECT_EQ(socket->connects.size(), 1u);
}

// ---- reconnecting -----------------------------------------------------------

TEST_F(SessionTest, RefusingServerIsTriedNineTimesMoreAtAGrowingPace) {
    settings.Event.Reconnect = 0;  // the user's Connect is retried whatever this says
    // Every attempt is now refused as soon as it is made, so no FireConnect is needed.
    socket->connectResult = SockErr::kConnRefused;
    const uint32_t t0 = clock.TickCount();
    session->ConnectCommand();
    for (int i = 0; i < 400; ++i) clock.Advance(1000);

    std::vector<uint32_t> seconds;
    for (uint32_t at : host.connectingAt) seconds.push_back((at - t0) / 1000);
    // The waits double from 2 seconds and stop growing at 60: 2, 4, 8, 16, 32, then 60 four times.
    // Added up they give these ten starting times, the first being the user's own attempt. The
    // loop runs to 400 seconds, far enough past 302 to catch an eleventh.
    EXPECT_EQ(seconds, (std::vector<uint32_t>{0, 2, 6, 14, 30, 62, 122, 182, 242, 302}));
    EXPECT_EQ(host.Starting("line 2 Reconnecting"),
              (Lines{"line 2 Reconnecting in 2 seconds.", "line 2 Reconnecting in 4 seconds.",
                     "line 2 Reconnecting in 8 seconds.", "line 2 Reconnecting in 16 seconds.",
                     "line 2 Reconnecting in 32 seconds.", "line 2 Reconnecting in 60 seconds.",
                     "line 2 Reconnecting in 60 seconds.", "line 2 Reconnecting in 60 seconds.",
                     "line 2 Reconnecting in 60 seconds."}));
    EXPECT_EQ(host.Count("line 3 Connection failed."), 10);
    // Giving up clears the count, so the user's next Connect starts again with the short waits.
    EXPECT_EQ(session->reconnectCount(), 0);
    EXPECT_FALSE(session->reconnectPending());
    EXPECT_FALSE(session->reconnectWaiting());
}

TEST_F(SessionTest, LostRegisteredSessionComesBackAtOnceAndRejoins) {
    settings.Event.Reconnect = 1;
    host.openChannels = {"#a"};
    Register();
    TakeSent();
    const uint32_t lostAt = clock.TickCount();
    socket->FireClose();
    clock.RunPosted();
    ASSERT_EQ(host.connectingAt.size(), 2u);
    // The same tick as the loss: a session that had been registered is retried without a wait and
    // without the "Reconnecting in" line.
    EXPECT_EQ(host.connectingAt[1], lostAt);
    EXPECT_TRUE(host.Starting("line 2 Reconnecting").empty());

    // That attempt fails: the next one is the second in a row.
    socket->FireConnect(SockErr::kConnRefused);
    EXPECT_EQ(host.Starting("line 2 Reconnecting"), Lines{"line 2 Reconnecting in 4 seconds."});
    clock.Advance(4000);
    ASSERT_EQ(host.connectingAt.size(), 3u);
    socket->FireConnect(0);
    TakeSent();
    session->OnRegistered();
    EXPECT_EQ(TakeSent(), (Lines{"JOIN #a"}));  // no user modes were chosen
    // Only a completed registration clears the count; the accepted connection before it does not.
    EXPECT_EQ(session->reconnectCount(), 0);
}

TEST(SessionReconnect, EndsThatDoNotReconnect) {
    const struct {
        const char* what;
        int reconnect;
        std::function<void(SessionRig&)> end;
    } cases[] = {
        {"lost with Reconnect off", 0, [](SessionRig& t) { t.socket->FireClose(); }},
        {"Disconnect with Reconnect on", 1,
         [](SessionRig& t) {
             // The order matters: the user's Disconnect comes first, so the close that follows is
             // the expected end of a quit and not a loss.
             t.session->DisconnectCommand();
             t.socket->FireClose();
         }},
    };
    for (const auto& c : cases) {
        SessionRig t;
        t.settings.Event.Reconnect = c.reconnect;
        t.Register();
        c.end(t);
        t.clock.Advance(120000);
        EXPECT_EQ(t.socket->connects.size(), 1u) << c.what;
        EXPECT_FALSE(t.session->reconnectPending()) << c.what;
        EXPECT_FALSE(t.session->CanDisconnect()) << c.what;
    }
}

TEST_F(SessionTest, ClosingsBeforeRegistrationCountAsAttempts) {
    settings.Event.Reconnect = 1;
    session->ConnectCommand();
    for (int i = 0; i < 30; ++i) {
        // Each accepted connection is closed before registration. Being accepted must not clear
        // the count, or the attempts would go on without end.
        if (sock->connState() == CServerSock::kConnecting) {
            socket->FireConnect(0);
            socket->FireClose();
        }
        // 61 seconds is just longer than the longest wait, so each round reaches the next attempt
        // if there is one. Thirty rounds leave room for many more than the ten allowed.
        clock.Advance(61000);
    }
    EXPECT_EQ(host.connectingAt.size(), 10u);
    EXPECT_EQ(host.Count("status Closed."), 10);
    EXPECT_EQ(session->reconnectCount(), 0);
    EXPECT_FALSE(session->CanDisconnect());
}

TEST_F(SessionTest, DisconnectCallsOffAWaitingAttempt) {
    socket->connectResult = SockErr::kConnRefused;
    session->ConnectCommand();
    // The refusal came inside ConnectCommand, so the session is already waiting for its second
    // attempt here.
    ASSERT_TRUE(session->reconnectWaiting());
    EXPECT_TRUE(session->CanDisconnect());
    session->DisconnectCommand();
    EXPECT_TRUE(host.Has("line 2 Reconnect cancelled."));
    EXPECT_FALSE(session->CanDisconnect());
    EXPECT_EQ(session->reconnectCount(), 0);
    clock.Advance(400000);
    EXPECT_EQ(host.connectingAt.size(), 1u);
}

TEST_F(SessionTest, DisconnectCallsOffAnImmediateAttempt) {
    settings.Event.Reconnect = 1;
    Register();
    socket->FireClose();  // the attempt is posted, not yet run
    // No wait is running at this point, only posted work, so Disconnect has to call that off as
    // well; stopping the timer alone would let the attempt through.
    session->DisconnectCommand();
    clock.Advance(400000);
    EXPECT_EQ(host.connectingAt.size(), 1u);
}

TEST_F(SessionTest, ChangeServerQuitsThenConnectsToTheNewServer) {
    Register();
    TakeSent();
    // The new server is stored at once, but the connection waits until the old one has ended, so
    // the QUIT still goes to the old server.
    session->ChangeServer("192.0.2.9", 6668, "pw");
    EXPECT_EQ(TakeSent(), Lines{"QUIT :Server Change"});
    EXPECT_TRUE(host.Has("retitle"));
    socket->FireClose();
    clock.RunPosted();
    ASSERT_EQ(socket->connects.size(), 2u);
    // The address as one number with the first part on top: 192 is C0, 0 is 00, 2 is 02 and 9 is
    // 09.
    EXPECT_EQ(socket->connects[1].ipv4, 0xC0000209u);
    EXPECT_EQ(socket->connects[1].port, 6668);
    socket->FireConnect(0);
    EXPECT_EQ(TakeSent().at(1), "PASS pw");
}

TEST_F(SessionTest, ReconnectNowWhileConnectingStartsOver) {
    session->ConnectCommand();
    ASSERT_EQ(sock->connState(), CServerSock::kConnecting);
    session->ReconnectNow("server change");
    // The attempt under way is dropped within the call, leaving the socket idle; the new one
    // starts from posted work and not from inside ReconnectNow.
    EXPECT_EQ(sock->connState(), 0);
    EXPECT_FALSE(host.Has("status Closed."));  // no closed event for this one
    clock.RunPosted();
    EXPECT_EQ(host.connectingAt.size(), 2u);
    EXPECT_EQ(sock->connState(), CServerSock::kConnecting);
}

TEST_F(SessionTest, PostedConnectRunsOnlyIfStillEnabled) {
    // Nothing is connected, so this only posts the connect. Whether Connect is allowed is checked
    // again when the posted work runs, as the settings may have changed by then.
    session->ReconnectNow("server change");
    settings.CurrentServer.Hostname.clear();  // Connect is disabled meanwhile
    clock.RunPosted();
    EXPECT_TRUE(host.connectingAt.empty());
    EXPECT_EQ(sock->connState(), 0);
}

// ---- enabling rules ---------------------------------------------------------

TEST(SessionCommands, EnablingRules) {
    const struct {
        const char* what;
        std::function<void(SessionRig&)> setUp;
        // connected is the expected answer for list, join and talk alike. The "connected" case
        // does not register, so these commands need only the connection.
        bool connect, disconnect, connected;
    } cases[] = {
        {"idle", [](SessionRig&) {}, true, false, false},
        {"no host", [](SessionRig& t) { t.settings.CurrentServer.Hostname.clear(); }, false, false,
         false},
        {"port 0", [](SessionRig& t) { t.settings.CurrentServer.Port = 0; }, false, false, false},
        {"port out of range", [](SessionRig& t) { t.settings.CurrentServer.Port = 70000; }, false,
         false, false},
        {"connecting", [](SessionRig& t) { t.session->ConnectCommand(); }, false, true, false},
        {"connected", [](SessionRig& t) { t.Connect(); }, false, true, true},
        {"attempt waiting",
         [](SessionRig& t) {
             t.socket->connectResult = SockErr::kConnRefused;
             t.session->ConnectCommand();
         },
         true, true, false},
    };
    for (const auto& c : cases) {
        SessionRig t;
        c.setUp(t);
        EXPECT_EQ(t.session->CanConnect(), c.connect) << c.what;
        EXPECT_EQ(t.session->CanDisconnect(), c.disconnect) << c.what;
        EXPECT_EQ(t.session->CanList(), c.connected) << c.what;
        EXPECT_EQ(t.session->CanJoin(), c.connected) << c.what;
        EXPECT_EQ(t.session->CanTalk(), c.connected) << c.what;
    }
}

// ---- small commands ---------------------------------------------------------

TEST(SessionCommands, CommandBytes) {
    // Each case runs on a rig of its own that is connected but not registered. The action is
    // framed by the byte 1, written "\1" because an octal escape ends at the letter A, while
    // "\x1A" would be read as one different byte. A detailed WHOIS names the nick twice.
    const struct {
        const char* what;
        std::function<void(CIrcSession&, AppSettings&)> act;
        Lines sent;
    } cases[] = {
        {"away", [](CIrcSession& s, AppSettings&) { s.SetAway("gone"); }, {"AWAY :gone"}},
        {"back", [](CIrcSession& s, AppSettings&) { s.SetAway(""); }, {"AWAY"}},
        {"action",
         [](CIrcSession& s, AppSettings&) { s.SendAction("#c", "waves hello"); },
         {"PRIVMSG #c :\1ACTION waves hello\1"}},
        {"action without target", [](CIrcSession& s, AppSettings&) { s.SendAction("", "x"); }, {}},
        {"invite",
         [](CIrcSession& s, AppSettings&) { s.Invite("hanako", "#c"); },
         {"INVITE hanako #c"}},
        {"whois in detail",
         [](CIrcSession& s, AppSettings& a) {
             a.Options.WhoisDetail = 1;
             s.Whois("hanako");
         },
         {"WHOIS hanako hanako"}},
        {"whois",
         [](CIrcSession& s, AppSettings& a) {
             a.Options.WhoisDetail = 0;
             s.Whois("hanako");
         },
         {"WHOIS hanako"}},
        {"join", [](CIrcSession& s, AppSettings&) { s.Join("#c"); }, {"JOIN #c"}},
        {"join with key",
         [](CIrcSession& s, AppSettings&) { s.Join("#c", "k3y"); },
         {"JOIN #c k3y"}},
        {"join nothing", [](CIrcSession& s, AppSettings&) { s.Join(""); }, {}},
    };
    for (const auto& c : cases) {
        SessionRig t;
        t.Connect();
        t.TakeSent();
        c.act(*t.session, t.settings);
        EXPECT_EQ(t.TakeSent(), c.sent) << c.what;
    }
}

TEST_F(SessionTest, AwayTextIsKeptForTheNextRegistration) {
    Connect();
    session->SetAway("gone");
    // Coming back sends AWAY without a text but does not clear the stored one, so the user's last
    // message is still there.
    session->SetAway("");
    EXPECT_EQ(session->awayMessage(), "gone");
}

TEST_F(SessionTest, OpenTalkNeedsANick) {
    session->OpenTalk("");
    session->OpenTalk("hanako");
    EXPECT_EQ(host.Starting("talk"), Lines{"talk hanako"});
}

TEST(SessionCommands, ListCommand) {
    const struct {
        // An empty answer asks for the whole list with a bare LIST; a cancelled prompt sends
        // nothing and prints no line.
        std::optional<std::string> answer;
        Lines sent;
    } cases[] = {{"#foo*", {"LIST #foo*"}}, {"", {"LIST"}}, {std::nullopt, {}}};
    for (const auto& c : cases) {
        SessionRig t;
        t.Connect();
        t.TakeSent();
        t.host.listAnswer = c.answer;
        t.session->ListCommand();
        EXPECT_EQ(t.TakeSent(), c.sent);
        EXPECT_EQ(t.host.Has("line 2 Retrieving channel list."), c.answer.has_value());
    }
}

TEST_F(SessionTest, IsonPollsInBatchesOfEightyBytes) {
    for (int i = 1; i <= 12; ++i) host.watched.push_back("nick" + std::to_string(100 + i));
    session->PollIson();  // not registered: nothing at all
    EXPECT_FALSE(host.Has("watch expire"));

    Register();
    TakeSent();
    session->PollIson();
    // Each nick takes 8 bytes with its space, so ten fill a batch of 80 exactly and the last two
    // go in a second line. Every line ends with a space.
    std::string first = "ISON", second = "ISON";
    for (int i = 1; i <= 12; ++i) (i <= 10 ? first : second) += " nick" + std::to_string(100 + i);
    EXPECT_EQ(TakeSent(), (Lines{first + " ", second + " "}));
    // The watched nicks are expired once per poll and not once per line, although two lines went
    // out.
    EXPECT_EQ(host.Count("watch expire"), 1);

    // A nick longer than a batch goes alone, never after an empty ISON.
    host.watched = {std::string(90, 'x'), "b"};
    // The long nick does not fit even in an empty batch. The session must not send that empty
    // batch first, and "b" starts a new one.
    session->PollIson();
    EXPECT_EQ(TakeSent(), (Lines{"ISON " + std::string(90, 'x') + " ", "ISON b "}));
}

// ---- socket events ----------------------------------------------------------

TEST(SessionEvents, FailuresAndNoticesAreShown) {
    const struct {
        int code;
        std::string text;
        Lines shown;
    } cases[] = {
        {SocketEvent::kErrorText, "Socket: connection reset", {"line 3 Socket: connection reset"}},
        {SocketEvent::kConnectFailed, "", {"beep", "line 3 Connection failed."}},
        {SocketEvent::kNotResolved, "", {"beep", "line 3 Cannot resolve hostname."}},
        {9, "", {"line 2 Sock Notice 9"}},
    };
    for (const auto& c : cases) {
        SessionRig t;
        // Handed straight to the session, without the socket, so the log holds nothing but what
        // this one event caused. The beep comes before the text, and a code without a text of its
        // own is shown by its number.
        t.session->OnSocketEvent(c.code, c.text);
        EXPECT_EQ(t.host.log, c.shown) << c.code;
        EXPECT_EQ(t.host.connectingAt.size(), 0u);
    }
}

}  // namespace

namespace {

// SetUp runs after the rig's constructor, so these settings replace its plain port before any test
// connects. Reconnect is on for all of them, so a missing second attempt shows that the session
// held it back.
class SessionTlsTest : public SessionTest {
  protected:
    void SetUp() override {
        settings.CurrentServer.Port = 6697;
        settings.CurrentServer.Tls = 1;
        settings.CurrentServer.TrustFile = "/etc/test-ca.pem";
        settings.Event.Reconnect = 1;
    }
    // The handshake refuses the server's certificate.
    void Refuse(const std::string& fingerprint) {
        session->ConnectCommand();
        // Must be in place before FireConnect, since the handler of that event looks up why the
        // handshake failed.
        socket->tlsFailure = {"The certificate is NOT trusted.", true, fingerprint};
        socket->FireConnect(SockErr::kTlsFailed);
    }
};

TEST_F(SessionTlsTest, ConnectAsksForTlsWithTheStoredFingerprint) {
    // Stored before connecting, because the fingerprint goes to the socket together with the
    // request.
    store.SaveAcceptedCertificate("127.0.0.1", 6697, "aa:bb");
    Connect();
    ASSERT_EQ(socket->tlsRequests.size(), 1u);
    // tlsRequests has one optional for each connect; a filled one carries the TLS settings and an
    // empty one means a plain connection, as the second connect shows below.
    ASSERT_TRUE(socket->tlsRequests[0]);
    EXPECT_EQ(socket->tlsRequests[0]->hostName, "127.0.0.1");
    EXPECT_EQ(socket->tlsRequests[0]->trustFile, "/etc/test-ca.pem");
    EXPECT_EQ(socket->tlsRequests[0]->acceptedFingerprint, "aa:bb");
    EXPECT_TRUE(host.Has("line 2 Connecting to 127.0.0.1:6697 (TLS)"));
    // Bound to the port: another port of the same host knows nothing of it.
    EXPECT_EQ(store.LoadAcceptedCertificate("127.0.0.1", 6698), "");
    EXPECT_EQ(store.LoadAcceptedCertificate("127.0.0.1", 6697), "aa:bb");

    // Disconnect comes before the close so that Reconnect does not start an attempt of its own;
    // Advance(0) runs what was posted without moving time.
    session->DisconnectCommand();
    socket->FireClose();
    clock.Advance(0);
    settings.CurrentServer.Tls = 0;
    settings.CurrentServer.Port = 6667;
    Connect();
    ASSERT_EQ(socket->tlsRequests.size(), 2u);
    EXPECT_FALSE(socket->tlsRequests[1]);
}

TEST_F(SessionTlsTest, ARefusedCertificateIsAcceptedOnlyByTheUserThenConnects) {
    // Refusal comes first on purpose: both rounds share one rig and one store, so the second also
    // proves that the refused fingerprint was not kept.
    for (const bool accept : {false, true}) {
        host.log.clear();
        host.certificateAnswer = accept;
        Refuse("12:34");
        // Taken after the refused attempt, so an accepted certificate must add exactly one connect
        // and a refused one none.
        const size_t connects = socket->connects.size();
        EXPECT_TRUE(host.Has("line 3 TLS: The certificate is NOT trusted."));
        // Asked from the event loop, not inside the socket's handler.
        EXPECT_TRUE(host.Starting("certificate prompt").empty());
        // No automatic attempt: it would meet the same certificate.
        for (int i = 0; i < 120; ++i) clock.Advance(1000);
        EXPECT_TRUE(
            host.Has("certificate prompt 127.0.0.1:6697 12:34 / "
                     "TLS: The certificate is NOT trusted."));
        EXPECT_TRUE(host.Starting("line 2 Reconnecting").empty());
        if (!accept) {
            EXPECT_EQ(socket->connects.size(), connects);
            EXPECT_EQ(store.LoadAcceptedCertificate("127.0.0.1", 6697), "");
            continue;
        }
        EXPECT_EQ(store.LoadAcceptedCertificate("127.0.0.1", 6697), "12:34");
        ASSERT_EQ(socket->connects.size(), connects + 1);
        ASSERT_TRUE(socket->tlsRequests.back());
        // The new attempt carries the fingerprint just stored, which is what lets the same
        // certificate pass this time.
        EXPECT_EQ(socket->tlsRequests.back()->acceptedFingerprint, "12:34");
    }
}

// A certificate that fails in a way no user can judge comes without a
// fingerprint: nothing to ask, and trying again would meet it again.
TEST_F(SessionTlsTest, ACertificateThatCannotBeAcceptedIsNeitherAskedAboutNorRetried) {
    Refuse("");
    const size_t connects = socket->connects.size();
    EXPECT_TRUE(host.Has("line 3 TLS: The certificate is NOT trusted."));
    // With Reconnect on, an ordinary failure would have been retried several times within these
    // two minutes.
    for (int i = 0; i < 120; ++i) clock.Advance(1000);
    EXPECT_TRUE(host.Starting("certificate prompt").empty());
    EXPECT_TRUE(host.Starting("line 2 Reconnecting").empty());
    EXPECT_EQ(socket->connects.size(), connects);
}

TEST_F(SessionTlsTest, ASocketWithoutTlsConnectsToNothing) {
    socket->tlsSupported = false;
    session->ConnectCommand();
    // The attempt ends before any address is tried; the session does not fall back to a plain
    // connection when TLS was asked for.
    EXPECT_TRUE(socket->connects.empty());
    EXPECT_FALSE(sock->IsConnectingOrConnected());
    EXPECT_TRUE(host.Has("line 3 TLS: not available on this connection"));
}

}  // namespace
