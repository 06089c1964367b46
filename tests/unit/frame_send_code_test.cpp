// The sending code of channel and talk windows: chosen, stored, automatic by
// what was last heard, the one warning for characters JIS cannot carry, and
// the log keeping a UTF-8 line whose characters Shift-JIS could not hold.
#include <gtest/gtest.h>

#include "core/irc_msg.h"
#include "fake_stores.h"
#include "frame_fakes.h"

namespace {

// Hands received PRIVMSGs to one frame the way the dispatcher does.
class ToFrame : public IrcMsgHandler {
  public:
    explicit ToFrame(CFrame& frame) : frame_(frame) {}
    void OnNumeric(int, const CIrcMsg&) override {}
    void DispatchServerMessage(const CIrcMsg& msg) override {
        frame_.NoteHeardCode(msg.nick);
        frame_.ShowMessage(msg.nick, msg.trailing);
    }

  private:
    CFrame& frame_;
};

class FrameSendCodeTest : public ::testing::Test, public FrameRig {
  protected:
    FrameSendCodeTest() {
        settings.CurrentServer.Hostname = "irc.example.net";
        // A profile that chose JIS; Automatic, a new profile's code, has a
        // test of its own.
        settings.Options.SendCode = int32_t(SendCode::kJis);
        env.sendCodes = &codes;
        ConnectWire();
        session.isConnected = true;
    }
    ~FrameSendCodeTest() override { env.sendCodes = nullptr; }

    void Receive(CFrame& frame, const std::string& line) {
        ToFrame handler(frame);
        sock->SetMessageHandler(&handler);
        socket->PushReceived(line + "\r\n");
        socket->FireReceive();
        sock->SetMessageHandler(nullptr);
    }
    MemoryProfile profile;
    SendCodes codes{profile, [](const std::string&) {}};
};

constexpr const char* kKanaSjis = "\x82\xa0";  // あ
constexpr const char* kKanaUtf8 = "\xE3\x81\x82";
constexpr const char* kKanaJis = "\x1b$B$\"\x1b(B";

TEST_F(FrameSendCodeTest, EachChoiceSendsInItsCode) {
    CFrame& talk = Talk("bob");
    EXPECT_EQ(talk.sendCode(), SendCode::kJis);
    ASSERT_TRUE(talk.SendText(kKanaSjis));
    talk.SetSendCode(SendCode::kUtf8);
    ASSERT_TRUE(talk.SendText(kKanaSjis));
    talk.SendAction(kKanaSjis);
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          std::string("PRIVMSG bob :") + kKanaJis,
                          std::string("PRIVMSG bob :") + kKanaUtf8,
                          std::string("PRIVMSG bob :\1ACTION ") + kKanaUtf8 + "\1",
                      }));
    // Stored for this talk on this server; a new window reads it.
    EXPECT_EQ(profile.Raw("Codes\\irc.example.net\\bob", "SendCode"), "1");
    registry.DestroyAllFrames();
    EXPECT_EQ(Talk("Bob").sendCode(), SendCode::kUtf8);
    EXPECT_EQ(Talk("carol").sendCode(), SendCode::kJis);
    settings.Options.SendCode = 2;
    EXPECT_EQ(Talk("dave").sendCode(), SendCode::kAuto);
}

TEST_F(FrameSendCodeTest, AutomaticAnswersInTheCodeLastHeard) {
    CFrame& chan = Talk("ann");
    chan.SetSendCode(SendCode::kAuto);
    chan.SendText(kKanaSjis);  // nobody spoke yet: JIS
    Receive(chan, std::string(":ann!a@h PRIVMSG me :") + kKanaUtf8);
    EXPECT_EQ(WindowOf(chan).lines.back().text, kKanaSjis);
    chan.SendText(kKanaSjis);
    // The own line echoed back (by a bouncer) does not count.
    Receive(chan, std::string(":me!m@h PRIVMSG ann :") + kKanaJis);
    chan.SendText(kKanaSjis);
    Receive(chan, std::string(":ann!a@h PRIVMSG me :") + kKanaJis);
    chan.SendText(kKanaSjis);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], std::string("PRIVMSG ann :") + kKanaJis);
    EXPECT_EQ(sent[1], std::string("PRIVMSG ann :") + kKanaUtf8);
    EXPECT_EQ(sent[2], std::string("PRIVMSG ann :") + kKanaUtf8);
    EXPECT_EQ(sent[3], std::string("PRIVMSG ann :") + kKanaJis);
}

TEST_F(FrameSendCodeTest, CharactersOutsideJisWarnOncePerWindow) {
    CFrame& talk = Talk("bob");
    CFrame& other = Talk("carol");
    const std::string circled = "\x87\x40";  // ①
    talk.SendText(circled);
    talk.SendText(circled);
    talk.SendText("plain");
    other.SendText(circled);
    const auto errors = [](CFrame& f) {
        int n = 0;
        for (const auto& line : WindowOf(f).lines)
            if (line.kind == LineKind::kError) {
                ++n;
                EXPECT_NE(line.text.find("UTF-8"), std::string::npos);
            }
        return n;
    };
    EXPECT_EQ(errors(talk), 1);
    EXPECT_EQ(errors(other), 1);
    // Still sent: in the JIS form other clients of this code page read.
    EXPECT_EQ(Sent().size(), 4u);
    // In UTF-8 it needs no warning and goes as the character it is.
    CFrame& third = Talk("dave");
    third.SetSendCode(SendCode::kUtf8);
    third.SendText(circled);
    EXPECT_EQ(errors(third), 0);
    EXPECT_EQ(Sent().back(), "PRIVMSG dave :\xE2\x91\xA0");
}

// Someone writing UTF-8 where the window sends JIS is told once, with the
// way out; a window that answers in their code needs no word.
TEST_F(FrameSendCodeTest, UTF8HeardWhereJisIsSentIsToldOnce) {
    const auto told = [](CFrame& f) {
        int n = 0;
        for (const auto& line : WindowOf(f).lines)
            n += line.kind == LineKind::kStatus &&
                 line.text.find("writes UTF-8") != std::string::npos;
        return n;
    };
    CFrame& jis = Talk("ann");
    CFrame& automatic = Talk("bob");
    automatic.SetSendCode(SendCode::kAuto);
    for (int i = 0; i < 2; ++i) {
        Receive(jis, std::string(":ann!a@h PRIVMSG me :") + kKanaUtf8);
        Receive(automatic, std::string(":bob!b@h PRIVMSG me :") + kKanaUtf8);
    }
    Receive(jis, std::string(":ann!a@h PRIVMSG me :") + kKanaJis);
    EXPECT_EQ(told(jis), 1);
    EXPECT_EQ(told(automatic), 0);
    EXPECT_NE(WindowOf(jis).lines.front().text.find("*ann writes UTF-8"), std::string::npos);
}

TEST_F(FrameSendCodeTest, LogKeepsTheReceivedLineWhenCharactersWereLost) {
    CFrame& chan = Talk("ann");
    chan.SetSendCode(SendCode::kUtf8);  // no word about the code in the log
    auto log = std::make_unique<RecordingLog>();
    RecordingLog& lines = *log;
    log->open = true;
    chan.SetLog(std::move(log));
    const std::string emoji = ":ann!a@h PRIVMSG me :ok \xF0\x9F\x98\x80";
    Receive(chan, emoji);
    Receive(chan, std::string(":ann!a@h PRIVMSG me :") + kKanaUtf8);
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_NE(lines.lines[0].find("ok \x81\xAC"), std::string::npos);
    EXPECT_EQ(lines.lines[1], std::string(FrameText::kKeptUtf8) + emoji);
    EXPECT_NE(lines.lines[2].find(kKanaSjis), std::string::npos);
}

// A typed line with characters Shift-JIS cannot hold: as written where the
// window sends UTF-8, refused (never "?") where it sends JIS.
TEST_F(FrameSendCodeTest, LinesWithCharactersOutsideShiftJisGoAsWrittenInUtf8) {
    const std::string sushi = "\xF0\x9F\x8D\xA3", marked = "ok \x81\xAC";
    CFrame& utf8 = Talk("ann");
    utf8.SetSendCode(SendCode::kUtf8);
    auto log = std::make_unique<RecordingLog>();
    RecordingLog& logged = *log;
    log->open = true;
    utf8.SetLog(std::move(log));
    CFrame& jis = Talk("bob");
    CFrame& automatic = Talk("carol");
    automatic.SetSendCode(SendCode::kAuto);
    using R = CFrame::WideResult;
    EXPECT_EQ(utf8.SubmitWideInput(marked, "ok " + sushi), R::kSent);
    EXPECT_EQ(utf8.SubmitWideInput("/ME eats \x81\xAC", "/ME eats " + sushi), R::kSent);
    EXPECT_EQ(utf8.SubmitWideInput("/join #\x81\xAC", "/join #" + sushi), R::kNeedsUtf8);
    EXPECT_EQ(jis.SubmitWideInput(marked, "ok " + sushi), R::kNeedsUtf8);
    EXPECT_EQ(automatic.SubmitWideInput(marked, "ok " + sushi), R::kNeedsUtf8);
    Receive(automatic, std::string(":carol!c@h PRIVMSG me :") + kKanaUtf8);
    EXPECT_EQ(automatic.SubmitWideInput(marked, "ok " + sushi), R::kSent);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG ann :ok " + sushi,
                                                "PRIVMSG ann :\1ACTION eats " + sushi + "\1",
                                                "PRIVMSG carol :ok " + sushi}));
    // Shown with the geta mark; the log has it both ways.
    EXPECT_EQ(WindowOf(utf8).lines[0].text, marked);
    ASSERT_EQ(logged.lines.size(), 4u);
    EXPECT_NE(logged.lines[0].find(marked), std::string::npos);
    EXPECT_EQ(logged.lines[1], std::string(FrameText::kKeptSentUtf8) + "ok " + sushi);
    EXPECT_EQ(logged.lines[3], std::string(FrameText::kKeptSentUtf8) + "eats " + sushi);
}

TEST_F(FrameSendCodeTest, PasteWithCharactersOutsideShiftJis) {
    settings.Options.ConfirmPaste = false;
    const std::string sushi = "\xF0\x9F\x8D\xA3";
    clipboard.text = "a?\r\nb\r\n";  // what the Shift-JIS form of the clipboard holds
    clipboard.utf8 = "a" + sushi + "\r\nb\r\n";
    CFrame& jis = Talk("bob");
    jis.Paste();
    EXPECT_TRUE(Sent().empty());  // not a line of it
    EXPECT_EQ(WindowOf(jis).lines.back().text, FrameText::kPasteOutsideSjis);
    CFrame& utf8 = Talk("ann");
    utf8.SetSendCode(SendCode::kUtf8);
    utf8.Paste();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG ann :a" + sushi, "PRIVMSG ann :b"}));
    // One line goes into the input bar as it is.
    clipboard.text = "x?";
    clipboard.utf8 = "x" + sushi;
    jis.Paste();
    EXPECT_EQ(WindowOf(jis).insertedUtf8, "x" + sushi);
    EXPECT_EQ(WindowOf(jis).inserted, "");
}

}  // namespace

namespace {

// Automatic follows what the others write; before anyone did, what the
// server announced: UTF-8 where it said so, JIS otherwise.
TEST_F(FrameSendCodeTest, AutomaticBeforeAnythingHeardTakesTheServersAnnouncedCode) {
    settings.Options.SendCode = int32_t(SendCode::kAuto);
    EXPECT_EQ(Talk("ann").OutgoingCode(), WireCode::kJis);  // nothing announced
    session.serverFeatures.utf8Only = true;
    CFrame& talk = Talk("bob");
    EXPECT_EQ(talk.OutgoingCode(), WireCode::kUtf8);
    session.serverFeatures.utf8Only = false;
    session.serverFeatures.charset = "UTF-8";
    EXPECT_EQ(Talk("carol").OutgoingCode(), WireCode::kUtf8);
    // Heard in JIS: the partner's code wins over the announcement.
    Receive(talk, ":bob!b@h PRIVMSG me :\x1b$B$3$s$K$A$O\x1b(B");
    EXPECT_EQ(talk.OutgoingCode(), WireCode::kJis);
    // A window's own choice is kept.
    talk.SetSendCode(SendCode::kJis);
    session.serverFeatures.utf8Only = true;
    EXPECT_EQ(talk.OutgoingCode(), WireCode::kJis);
}

}  // namespace
