/*
 * Runs typed slash commands through CommandRunner and checks the lines put on the wire, the lines
 * shown in a window and the calls made on the session. The CommandTest fixture connects a rig with
 * a main window, a channel #c and a talk with taro; a test picks one with FrameAt, runs a command,
 * then compares rig.Sent(), ViewLines and session.calls. Both fakes write to one shared log, so
 * their calls are compared in order. These records pile up until cleared, so a loop over a table
 * has to start each row with them empty. UpperCommandWord is tested apart from the fixture.
 */
#include "irc/commands.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>

#include "core/kanji.h"
#include "fake_stores.h"
#include "frame_fakes.h"

namespace {

using Log = std::vector<std::string>;

// Answers the runner's questions with fixed values and logs just the two requests that commands
// are expected to pass on, SetAway and Quit. The other overrides do nothing, so a command that
// wrongly called one of them would leave no trace in the log.
struct FakeSession : SessionControl {
    std::string_view nick() const override { return "me"; }
    bool registered() const override { return true; }
    ServerFeatures& features() override { return serverFeatures; }
    bool awaitingSelfWhois() const override { return false; }
    void SetAwaitingSelfWhois(bool) override {}
    void OnWelcome() override {}
    void OnRegistered() override {}
    void TryNextNick() override {}
    void AskNick() override {}
    void OnAwayReply(bool) override {}
    void ChangeServer(const std::string&, int32_t, const std::string&) override {}
    void SetAway(std::string_view text) override {
        calls.push_back("SetAway [" + std::string(text) + "]");
    }
    void Quit(std::optional<std::string_view> text) override {
        // Keeps "no text" apart from "some text": /q must arrive as nullopt and log "Quit", while
        // "quit see you" logs "Quit [see you]". SetAway has no such distinction, so a bare /a logs
        // "SetAway []".
        calls.push_back(text ? "Quit [" + std::string(*text) + "]" : "Quit");
    }
    Log calls;
    ServerFeatures serverFeatures;
};

struct FakeDcc : DccCommands {
    explicit FakeDcc(Log& calls) : calls(calls) {}
    void OfferChat(std::string_view nick) override {
        calls.push_back("OfferChat " + std::string(nick));
    }
    void OfferSend(std::string_view nick, std::string_view file) override {
        // The brackets make an empty file name visible: "s taro" logs "OfferSend taro []", which
        // is how a send without a file reaches this interface.
        calls.push_back("OfferSend " + std::string(nick) + " [" + std::string(file) + "]");
    }
    // Refers to the session's log and doesn't own it, so the session must outlive this object.
    Log& calls;
};

enum Where { kMain, kChan, kTalk };

class CommandTest : public ::testing::Test {
  protected:
    CommandTest() {
        rig.ConnectWire();
        rig.Channel("#c");
        rig.Talk("taro");
    }

    CFrame& FrameAt(Where where) {
        switch (where) {
            case kChan:
                // Dereferenced without a check because the constructor has registered both names.
                // A test that closed one of these frames could no longer use FrameAt for it.
                return *rig.registry.FindRegistered("#c");
            case kTalk:
                return *rig.registry.FindRegistered("taro");
            default:
                return *rig.main;
        }
    }

    // The lines the frame's view got, as "<kind> text".
    static Log ViewLines(CFrame& frame) {
        // Indexed by the line's kind, so the letters must stay in the order of the kinds' values.
        // The mask keeps the index within the four entries even if a kind carries higher bits.
        static const char* kinds[] = {"M", "N", "S", "E"};
        Log out;
        auto& window = FrameRig::WindowOf(frame);
        for (const auto& l : window.lines)
            out.push_back(std::string(kinds[l.kind & 3]) + " " + l.text);
        // Reading empties the view, so each call returns only what came since the last one. Some
        // tests call this just to discard old lines.
        window.lines.clear();
        return out;
    }

    FrameRig rig;
    FakeSession session;
    // Members are built in the order declared: session comes before dcc, which binds to its log,
    // and both come before runner, which takes them. Keep that order when adding members.
    FakeDcc dcc{session.calls};
    CommandRunner runner{session, IrcServices{.dcc = &dcc}};
};

struct Case {
    Where where;
    const char* typed;  // after the "/"
    Log sent;
    Log shown;  // in the frame typed in
    // Defaults to empty, so a row that leaves it out still demands that no session call was made.
    Log calls = {};
};

TEST_F(CommandTest, CommandsSendTheirLinesAndEchoes) {
    // Rows to read together: "who" alone is completed with the window's name in #c and with taro,
    // but goes out as typed from the main window, as does "who *.jp o" with its own arguments.
    // "kick taro" needs a channel window, while "kick #x taro" works anywhere because the first
    // argument names the channel. CTCP words keep the case typed. Since CR or LF ends an IRC line,
    // text after one would become a command of its own, so the last two rows expect it to be cut
    // off.
    const std::vector<Case> cases = {
        {kMain,
         "msg hanako hello there",
         {"PRIVMSG hanako :hello there"},
         {"N *me msg to hanako: hello there"}},
        {kChan, "PRIV hanako hi", {"PRIVMSG hanako :hi"}, {"N *me msg to hanako: hi"}},
        {kMain, "notice taro hello", {"NOTICE taro :hello"}, {"N *me notice to taro: hello"}},
        {kChan, "n #c  all", {"NOTICE #c :all"}, {"N *me notice to #c: all"}},
        {kMain, "ctcp taro version", {"PRIVMSG taro :\1version\1"}, {}},
        {kMain, "CTCP taro PING 123", {"PRIVMSG taro :\1PING 123\1"}, {}},
        {kChan, "me waves", {"PRIVMSG #c :\1ACTION waves\1"}, {"N *me waves"}},
        {kTalk,
         "Me  grins widely",
         {"PRIVMSG taro :\1ACTION grins widely\1"},
         {"N *me grins widely"}},
        {kMain, "topic #x new topic", {"TOPIC #x :new topic"}, {}},
        {kChan, "who", {"WHO #c"}, {}},
        {kTalk, "who", {"WHO taro"}, {}},
        {kChan, "who *.jp o", {"who *.jp o"}, {}},
        {kMain, "who", {"who"}, {}},
        {kChan, "k taro bye now", {"KICK #c taro :bye now"}, {}},
        {kChan, "kick taro", {"KICK #c taro"}, {}},
        {kTalk, "kick #x taro", {"KICK #x taro"}, {}},
        {kMain, "KICK &local taro go", {"KICK &local taro :go"}, {}},
        {kMain, "invite taro #x", {"INVITE taro #x"}, {}},
        {kChan, "i taro", {"INVITE taro #c"}, {}},
        {kMain, "join #a key", {"JOIN #a key"}, {}},
        {kTalk, "j #a", {"JOIN #a"}, {}},
        {kMain, "join", {"JOIN"}, {}},
        // PART: the window's own channel when none is named, the reason as
        // one trailing parameter.
        {kChan, "part", {"PART #c"}, {}},
        {kChan, "part bye all", {"PART #c :bye all"}, {}},
        {kMain, "part #x words of a reason", {"PART #x :words of a reason"}, {}},
        {kTalk, "leave &x", {"PART &x"}, {}},
        {kMain, "part", {}, {"E Command \"PART\" is for channel window"}},
        {kMain, "away lunch break", {}, {}, {"SetAway [lunch break]"}},
        {kChan, "a", {}, {}, {"SetAway []"}},
        {kMain, "quit see you", {}, {}, {"Quit [see you]"}},
        {kTalk, "q", {}, {}, {"Quit"}},
        {kMain, "chat taro", {}, {}, {"OfferChat taro"}},
        {kChan, "s taro", {}, {}, {"OfferSend taro []"}},
        // Not in the table, or only a prefix of a command: sent as typed.
        {kChan, "mode #c +o taro", {"mode #c +o taro"}, {}},
        {kMain, "ms taro hi", {"ms taro hi"}, {}},
        {kMain, "msgx taro hi", {"msgx taro hi"}, {}},
        {kMain, "hello there", {"hello there"}, {}},
        // A typed line is one line, whatever it holds.
        {kMain, "msg taro hi\r\nQUIT :bye", {"PRIVMSG taro :hi"}, {}},
        {kMain, "nick a\nQUIT", {"nick a"}, {}},
    };
    for (const Case& c : cases) {
        CFrame& frame = FrameAt(c.where);
        runner.RunCommand(frame, c.typed);
        EXPECT_EQ(rig.Sent(), c.sent) << c.typed;
        rig.socket->sent.clear();
        // Only the frame typed in is emptied here. "msg taro hi" puts its line in taro's open talk
        // instead, so a kTalk row placed after that one would find the leftover line in its own
        // result.
        EXPECT_EQ(ViewLines(frame), c.shown) << c.typed;
        EXPECT_EQ(session.calls, c.calls) << c.typed;
        session.calls.clear();
    }
}

// A message too long for one line goes out in pieces, each shown as sent
// where the short one would be.
TEST_F(CommandTest, LongMessagesGoOutAndShowInPieces) {
    std::string text;
    // Each pair is one double-byte kanji, giving 620 bytes. That is beyond the 512 bytes IRC
    // allows a line and short enough for two pieces.
    for (int i = 0; i < 310; ++i) text += "\x93\xfa";
    const struct {
        Where where;
        std::string typed;
        std::string sentHead;   // before the piece, in JIS
        std::string shownHead;  // before the piece, in the view
        // Only the action row has a tail: each piece must be closed with its own \1, as every line
        // sent is a complete CTCP message.
        std::string sentTail = {};
    } cases[] = {
        {kMain, "msg hanako " + text, "PRIVMSG hanako :", "N *me msg to hanako: "},
        {kMain, "notice hanako " + text, "NOTICE hanako :", "N *me notice to hanako: "},
        {kChan, "me " + text, "PRIVMSG #c :\1ACTION ", "N *me ", "\1"},
        {kTalk, "say " + text, "PRIVMSG taro :", "M "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 6));
        CFrame& frame = FrameAt(c.where);
        runner.RunCommand(frame, c.typed);
        const Log sent = rig.Sent();
        rig.socket->sent.clear();
        const Log shown = ViewLines(frame);
        // Both sizes are asserted, not just expected, because the loop below indexes the two logs
        // up to 1.
        ASSERT_EQ(sent.size(), 2u);
        ASSERT_EQ(shown.size(), 2u);
        std::string whole;
        for (size_t i = 0; i < 2; ++i) {
            // rfind with position 0 is a starts-with test. It has to stop the test on failure,
            // since the substr that follows would throw on a line shorter than the head.
            ASSERT_EQ(shown[i].rfind(c.shownHead, 0), 0u) << shown[i];
            const std::string piece = shown[i].substr(c.shownHead.size());
            whole += piece;
            // The kanji run closes before the line ends.
            const std::string line = piece + "\r\n";
            // Holds any piece of this text: even all 620 bytes, two three-byte escapes and the
            // line end come to 628.
            char jis[1100];
            // outLen goes in as the buffer's capacity and comes back as the number of bytes
            // written.
            size_t srcLen = line.size(), outLen = sizeof jis;
            SjisToJis(line.data(), srcLen, jis, outLen, true);
            // Takes off the two bytes of CR LF that were added for the conversion. The escape back
            // to ASCII comes before them and so stays in the expected line, ahead of the closing
            // \1 of an action.
            EXPECT_EQ(sent[i], c.sentHead + std::string(jis, outLen - 2) + c.sentTail);
        }
        // The pieces joined must give the input again, so nothing may be lost or repeated at the
        // cut.
        EXPECT_EQ(whole, text);
    }
    // /say sends what follows as it is, a "/" and all, only to a conversation.
    runner.RunCommand(FrameAt(kTalk), "say /help me");
    EXPECT_EQ(rig.Sent(), Log{"PRIVMSG taro :/help me"});
    rig.socket->sent.clear();
    ViewLines(FrameAt(kTalk));
    runner.RunCommand(FrameAt(kMain), "say hi");
    EXPECT_TRUE(rig.Sent().empty());
    EXPECT_EQ(ViewLines(FrameAt(kMain)),
              Log{"E " + std::string(CommandText::kSayOutsideConversation)});
}

// A line to a target goes out in that target's code: its window's when one
// is open, else the one stored for it, else JIS.
TEST_F(CommandTest, LinesToATargetGoInItsCode) {
    MemoryProfile profile;
    SendCodes codes{profile, [](const std::string&) {}};
    // The frames reach the stored codes through this pointer, and the store looks them up by
    // server and target. The host name set below must therefore be the same as the one passed to
    // codes.Set.
    rig.env.sendCodes = &codes;
    rig.settings.CurrentServer.Hostname = "irc.example.net";
    FrameAt(kTalk).SetSendCode(SendCode::kUtf8);  // taro
    // hanako and #u have no window, so their codes can come only from the store. The row that
    // types "Hanako" shows that the stored name is matched without regard to case. jiro has
    // neither window nor stored code and falls back to JIS, as does #c, whose window was given no
    // code.
    codes.Set("irc.example.net", "hanako", SendCode::kUtf8);
    codes.Set("irc.example.net", "#u", SendCode::kUtf8);
    // One kana in three codes: two bytes in Shift_JIS, three in UTF-8, and in JIS two bytes
    // between the escape into the kanji set and the escape back to ASCII.
    const std::string kana = "\x82\xa0", utf8 = "\xE3\x81\x82", jis = "\x1b$B$\"\x1b(B";
    const struct {
        Where where;
        std::string typed;
        std::string sent;
    } cases[] = {
        {kMain, "msg taro " + kana, "PRIVMSG taro :" + utf8},
        {kChan, "notice Hanako " + kana, "NOTICE Hanako :" + utf8},
        {kMain, "msg jiro " + kana, "PRIVMSG jiro :" + jis},
        {kChan, "ctcp taro ACTION " + kana, "PRIVMSG taro :\1ACTION " + utf8 + "\1"},
        {kTalk, "me " + kana, "PRIVMSG taro :\1ACTION " + utf8 + "\1"},
        {kChan, "me " + kana, "PRIVMSG #c :\1ACTION " + jis + "\1"},
        // The channel's texts too: reasons and topics.
        {kMain, "part #u bye " + kana, "PART #u :bye " + utf8},
        {kChan, "kick #u taro " + kana, "KICK #u taro :" + utf8},
        {kMain, "topic #u " + kana, "TOPIC #u :" + utf8},
        {kChan, "part " + kana, "PART #c :" + jis},
    };
    for (const auto& c : cases) {
        runner.RunCommand(FrameAt(c.where), c.typed);
        EXPECT_EQ(rig.Sent(), Log{c.sent}) << c.typed;
        rig.socket->sent.clear();
    }
    // codes is a local and dies with this body, while rig lives on until the fixture is destroyed.
    // Without this line its pointer would dangle.
    rig.env.sendCodes = nullptr;
}

// /msg and /notice with an emoji, from any window, go as written to a
// target whose code is UTF-8; to a JIS one they are not sent.
TEST_F(CommandTest, MessagesWithEmojiGoAsWrittenToAUtf8Target) {
    MemoryProfile profile;
    SendCodes codes{profile, [](const std::string&) {}};
    rig.env.sendCodes = &codes;
    rig.settings.CurrentServer.Hostname = "irc.example.net";
    codes.Set("irc.example.net", "hanako", SendCode::kUtf8);
    rig.session.isConnected = true;
    // Input enters through the frame in this test, not through RunCommand, so the frame has to be
    // told which runner gets its commands.
    rig.env.commands = &runner;
    const std::string sushi = "\xF0\x9F\x8D\xA3";
    using R = CFrame::WideResult;
    const struct {
        Where where;
        // The same input twice. Shift_JIS has no code for the emoji, so the first form carries the
        // mark 0x81 0xAC in its place and only the second holds the real text. The first row has
        // no "/" because the main window takes plain input as a command.
        std::string sjis, utf8;
        // kNeedsUtf8 goes with nothing sent. It is expected for a JIS target, for a message with
        // no text, and for a command other than /msg and /notice even though it holds the emoji.
        R result;
        Log sent;
    } cases[] = {
        {kMain,
         "msg hanako a \x81\xAC",
         "msg hanako a " + sushi,
         R::kSent,
         {"PRIVMSG hanako :a " + sushi}},
        {kChan,
         "/notice  hanako  \x81\xAC",
         "/notice  hanako  " + sushi,
         R::kSent,
         {"NOTICE hanako :" + sushi}},
        {kTalk, "/msg jiro \x81\xAC", "/msg jiro " + sushi, R::kNeedsUtf8, {}},
        {kChan, "/msg hanako", "/msg hanako", R::kNeedsUtf8, {}},
        {kMain, "join #\x81\xAC", "join #" + sushi, R::kNeedsUtf8, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameAt(c.where).SubmitWideInput(c.sjis, c.utf8), c.result) << c.utf8;
        EXPECT_EQ(rig.Sent(), c.sent) << c.utf8;
        rig.socket->sent.clear();
    }
    rig.env.sendCodes = nullptr;
}

// /msg to someone whose talk window is open shows the line there, as if
// typed in it; the window typed in shows nothing more.
TEST_F(CommandTest, AMessageToAnOpenTalkShowsInTheTalk) {
    CFrame& main = FrameAt(kMain);
    CFrame& talk = FrameAt(kTalk);
    ViewLines(main);
    ViewLines(talk);
    runner.RunCommand(main, "msg taro see you");
    EXPECT_EQ(rig.Sent(), Log{"PRIVMSG taro :see you"});
    EXPECT_EQ(ViewLines(main), Log{});
    const Log shown = ViewLines(talk);
    ASSERT_EQ(shown.size(), 1u);
    // Looks for the words only, so the way a talk window decorates its own lines can change
    // without breaking this test.
    EXPECT_NE(shown[0].find("see you"), std::string::npos);
}

TEST_F(CommandTest, MissingArgumentsGiveUsageAndSendNothing) {
    // The usage names the command by the word typed, upper-cased: "priv" gives PRIV and "n" gives
    // N. For /kick the window is checked before the arguments, so a bare "kick" gives usage in #c
    // but the channel window message in the main window.
    const std::vector<Case> cases = {
        {kMain, "ctcp", {}, {"E $ /ctcp <target> <parameters..>"}},
        {kMain, "msg", {}, {"E $ MSG <target> <message..>"}},
        {kChan, "priv", {}, {"E $ PRIV <target> <message..>"}},
        {kTalk, "Notice", {}, {"E $ NOTICE <target> <message..>"}},
        {kMain, "n", {}, {"E $ N <target> <message..>"}},
        {kMain, "me waves", {}, {"E $ use /me on channel or talk window"}},
        {kMain, "chat", {}, {"E $ /chat <nick>"}},
        {kMain, "t", {}, {"E $ /talk <nick>"}},
        {kMain, "send", {}, {"E $ /send <nick> [file]"}},
        {kMain,
         "s taro /nonexistent/seltr/file.txt",
         {},
         {"E Cannot open file: /nonexistent/seltr/file.txt"}},
        {kChan, "kick", {}, {"E usage: /kick <nick> [reason..]"}},
        {kTalk, "kick taro", {}, {"E Command \"KICK\" is for channel window"}},
        {kTalk, "k taro", {}, {"E Command \"K\" is for channel window"}},
        {kMain, "kick", {}, {"E Command \"KICK\" is for channel window"}},
        {kChan, "invite", {}, {"E usage: /invite <nick> [channel]"}},
        {kTalk, "invite taro", {}, {"E Command \"INVITE\" is for channel window"}},
        {kMain, "i taro", {}, {"E Command \"I\" is for channel window"}},
    };
    for (const Case& c : cases) {
        CFrame& frame = FrameAt(c.where);
        runner.RunCommand(frame, c.typed);
        EXPECT_EQ(rig.Sent(), c.sent) << c.typed;
        EXPECT_EQ(ViewLines(frame), c.shown) << c.typed;
        EXPECT_TRUE(session.calls.empty()) << c.typed;
    }
}

TEST_F(CommandTest, SendOffersAFileThatCanBeRead) {
    // Must be a writable array, because mkstemp replaces the six X's in place and the result is
    // the name used below.
    char path[] = "/tmp/seltr_send_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the file's presence matters. Closing the descriptor leaves the empty file on disk for
    // the command to find.
    close(fd);
    runner.RunCommand(*rig.main, std::string("send taro ") + path);
    // Removed only after the command has run, since /send refuses a file it can't open.
    std::remove(path);
    EXPECT_EQ(session.calls, Log{"OfferSend taro [" + std::string(path) + "]"});
    EXPECT_TRUE(ViewLines(*rig.main).empty());
}

TEST_F(CommandTest, TalkOpensOrBringsUpTheConversation) {
    runner.RunCommand(*rig.main, "talk hanako");
    CFrame* hanako = rig.registry.FindRegistered("hanako");
    ASSERT_NE(hanako, nullptr);
    EXPECT_EQ(hanako->kind(), FrameKind::kTalk);

    auto& taro = FrameRig::WindowOf(*rig.registry.FindRegistered("taro"));
    taro.minimised = true;
    // Drops the calls made while the window was set up, so that the comparison below sees only
    // what this command did.
    taro.calls.clear();
    runner.RunCommand(*rig.main, "T TARO");
    EXPECT_EQ(taro.calls, Log{"Activate"});
    EXPECT_FALSE(taro.minimised);
    // #c, taro and hanako make three. A fourth would mean that "TARO" had failed to match the open
    // talk and opened another.
    EXPECT_EQ(rig.registry.size(), 3u);
    // /query is what other clients call it.
    runner.RunCommand(*rig.main, "query jiro");
    EXPECT_NE(rig.registry.FindRegistered("jiro"), nullptr);
}

TEST_F(CommandTest, BroadcastsReachEveryConversation) {
    runner.RunCommand(*rig.main, "bm waves");
    Log sent = rig.Sent();
    // Sorted because the order in which the windows are visited is not part of what is tested; "#"
    // sorts before "t".
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (Log{"PRIVMSG #c :\1ACTION waves\1", "PRIVMSG taro :\1ACTION waves\1"}));
    EXPECT_EQ(ViewLines(FrameAt(kChan)), Log{"N *me waves"});
    EXPECT_TRUE(ViewLines(*rig.main).empty());

    rig.socket->sent.clear();
    runner.RunCommand(*rig.main, "broad hello all");
    // The talk frame sends its text; the channel here is a bare frame, whose
    // text goes to the command parser.
    EXPECT_EQ(rig.Sent(), Log{"PRIVMSG taro :hello all"});
    EXPECT_EQ(rig.commands, Log{"hello all"});
}

TEST_F(CommandTest, WhileDisconnectedOnlyTheLocalEffectsHappen) {
    // Closes the connection but leaves the windows, so each command still runs up to the point of
    // sending.
    rig.sock->CloseConnection();
    runner.RunCommand(*rig.main, "msg taro hi");
    runner.RunCommand(*rig.main, "msg");
    runner.RunCommand(*rig.main, "talk hanako");
    EXPECT_TRUE(rig.Sent().empty());
    // The one line is the usage for the bare "msg". The first command, which had its arguments,
    // must leave neither a line nor an error here.
    EXPECT_EQ(ViewLines(*rig.main), Log{"E $ MSG <target> <message..>"});
    EXPECT_NE(rig.registry.FindRegistered("hanako"), nullptr);
}

// Upper-casing byte by byte would turn the trail byte 0x61 into 0x41 and so make a different
// character. A lead byte therefore takes the next byte with it unchanged, and one at the very end
// must not make the function read past the word.
TEST(CommandWordTest, OnlyAsciiLettersAreUpperCased) {
    EXPECT_EQ(UpperCommandWord("msg"), "MSG");
    EXPECT_EQ(UpperCommandWord("Broadcastme"), "BROADCASTME");
    EXPECT_EQ(UpperCommandWord("a-1_z"), "A-1_Z");
    // 0x83 0x61 is one double-byte character whose trail byte reads as "a".
    EXPECT_EQ(UpperCommandWord("\x83"
                               "a"
                               "b"),
              "\x83"
              "a"
              "B");
    EXPECT_EQ(UpperCommandWord("x\x83"), "X\x83");  // a lead byte cut off at the end
}

}  // namespace
