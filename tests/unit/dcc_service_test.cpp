// DCC offers as they come from the server, through the dispatcher of the
// whole core: what each offer is answered with, and the transfers and
// prompts the service keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_rig.h"
#include "fake_sockets.h"
#include "fake_sound.h"
#include "fake_transfer_files.h"
#include "frames/frame_chat.h"
#include "irc/dcc_service.h"
#include "net/dcc_offer.h"
#include "notify/sound_events.h"
#include "recording_views.h"

namespace {

// The windows the service makes, recording what they are told; the test
// closes them as the user would, and sees which still exist.
struct TransferRecorder : RecordingTransferView<DccTransferWindow> {
    // The list belongs to DccWindows and must outlive the window, because the destructor takes the
    // window out of it again. This way the list holds exactly the windows that exist, and its size
    // shows when the service really let one go.
    explicit TransferRecorder(std::vector<TransferRecorder*>& alive) : alive_(alive) {
        alive_.push_back(this);
    }
    ~TransferRecorder() override { std::erase(alive_, this); }
    void Open(std::function<void()> c) override { closed = std::move(c); }
    void Show() override { shown = true; }
    // Records the request, then reports the close through the callback from Open, as a real window
    // would. The check covers a window that was made but not opened.
    void RequestDestroy() override {
        RecordingTransferView::RequestDestroy();
        if (closed) closed();
    }
    // Tests call this directly to play the user closing the window.
    std::function<void()> closed;
    bool shown = false;

  private:
    std::vector<TransferRecorder*>& alive_;
};

// Works like TransferRecorder, but also keeps the prompt it was opened with, so that a test can
// press OK or Cancel on it.
struct PromptRecorder : RecordingReceivePromptView<DccPromptWindow> {
    explicit PromptRecorder(std::vector<PromptRecorder*>& alive) : alive_(alive) {
        alive_.push_back(this);
    }
    ~PromptRecorder() override { std::erase(alive_, this); }
    void Open(DccReceivePrompt& p, std::function<void()> c) override {
        prompt = &p;
        closed = std::move(c);
    }
    void Show() override { shown = true; }
    void RequestDestroy() override {
        RecordingReceivePromptView::RequestDestroy();
        if (closed) closed();
    }
    // Not owned, and null until Open. Use it only while the window is still in the list of living
    // prompts.
    DccReceivePrompt* prompt = nullptr;
    std::function<void()> closed;
    bool shown = false;

  private:
    std::vector<PromptRecorder*>& alive_;
};

// The service owns the windows made here; the lists below hold plain pointers that the recorders
// add and remove themselves. A pointer or reference taken from them is dead once the service has
// dropped the window.
struct DccWindows : DccWindowMaker {
    std::unique_ptr<DccTransferWindow> MakeTransferWindow() override {
        return std::make_unique<TransferRecorder>(transfers);
    }
    std::unique_ptr<DccPromptWindow> MakePromptWindow() override {
        return std::make_unique<PromptRecorder>(prompts);
    }
    // Returns nothing when the user cancels. The counter tells a test whether the chooser was
    // opened at all, as it must not be when a path was given.
    std::optional<std::string> ChooseFileToSend() override {
        ++choices;
        return chosen;
    }
    DccReceivePlaces ReceivePlaces() override {
        return {false, "/seltra/", "/home/taro/Downloads"};
    }
    std::optional<std::string> chosen;
    int choices = 0;
    // The windows that exist now.
    std::vector<TransferRecorder*> transfers;
    std::vector<PromptRecorder*> prompts;
};

// The platform pieces of DCC the core is given; they outlive the core.
struct DccPieces {
    FakeTransferFiles transferFiles;
    FakeSocketFactory sockets;
    FakeSound sound;
    DccWindows dccWindows;
};

// The order of the bases matters: they are built from left to right and destroyed in reverse, so
// DccPieces exists before CoreRig and is still there while the core goes down.
class DccServiceTest : public ::testing::Test, protected DccPieces, protected CoreRig {
  protected:
    DccServiceTest() : CoreRig({.programFolder = "/seltra/"}) {
        ClientPlatform platform;
        platform.files = &files;
        platform.sockets = &sockets;
        platform.sound = &sound;
        platform.transferFiles = &transferFiles;
        // Set before Start, so the window maker is in place when the core comes up.
        windows.dcc = &dccWindows;
        Start(platform);
        ConnectAndRegister();
        // Drops the sounds of connecting and registering, so the tests see just what an offer
        // causes.
        sound.beeps.clear();
        // Event 9 is the one whose beep the table below expects when a chat opens without a
        // question; it is switched on here so that there is something to hear.
        settings.Beep.events[9].enabled = true;
    }
    // A CTCP DCC query from bob with these words.
    void OfferFromBob(const std::string& words) {
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows: in "\x01DCC" the D, C and C would become part of the number.
        Receive(
            ":bob!b@host.example PRIVMSG taro :\x01"
            "DCC " +
            words + "\x01\r\n");
    }
    // The main window is the first one made, so it stays at the front however many chats open
    // later.
    RecordingWindow& mainWindow() { return *windows.made.front().window; }
    bool MainHas(const std::string& part) {
        for (const std::string& text : mainWindow().texts())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }
};

// Reads the beep from the same table the program uses, so the expected value follows a change to
// that table.
SystemBeep EventBeep(int event) {
    return SoundEventTable()[size_t(event)].beepType;
}

TEST_F(DccServiceTest, EveryOfferIsAnsweredByItsKindAfterTheStatusLine) {
    struct Case {
        const char* words;
        // The DccChat setting: 0 opens the chat at once with the event beep, 1 asks first, and 2
        // shows the status line and does nothing more.
        int dccChat;
        bool answerYes;
        const char* statusLine;
        // What follows the status line in the main window: the rejection,
        // or nothing.
        bool rejected;
        bool chatOpens;
        bool promptOpens;
        std::vector<SystemBeep> beeps;
        std::vector<std::string> questions;
    };
    const std::string question = "DCC Chat from bob. Connect?";
    // 3232235521 is 0xC0A80001, which is 192.168.0.1. The rejected rows break one thing at a time:
    // a zero or non-numeric address, a port of 0 or 65536, a chat word other than "chat", an
    // unhandled kind, a non-numeric size and no words at all. Numbers that cannot be read show up
    // as 0 in the status line, as does 65536, which is one past the highest port. The SEND row has
    // dccChat at 2 and still opens a prompt, so that setting does not hold back files.
    const Case cases[] = {
        {"CHAT chat 3232235521 1024",
         0,
         false,
         "*bob DCC CHAT 192.168.0.1 1024 chat",
         false,
         true,
         false,
         {EventBeep(9)},
         {}},
        {"chat CHAT 3232235521 1024",
         0,
         false,
         "*bob DCC CHAT 192.168.0.1 1024 CHAT",
         false,
         true,
         false,
         {EventBeep(9)},
         {}},
        {"CHAT chat 3232235521 1024",
         1,
         true,
         "*bob DCC CHAT 192.168.0.1 1024 chat",
         false,
         true,
         false,
         {SystemBeep::kQuestion},
         {question}},
        {"CHAT chat 3232235521 1024",
         1,
         false,
         "*bob DCC CHAT 192.168.0.1 1024 chat",
         false,
         false,
         false,
         {SystemBeep::kQuestion},
         {question}},
        {"CHAT chat 3232235521 1024",
         2,
         true,
         "*bob DCC CHAT 192.168.0.1 1024 chat",
         false,
         false,
         false,
         {},
         {}},
        {"SEND my+file%21.txt 3232235521 2000 5000",
         2,
         false,
         "*bob DCC SEND 192.168.0.1 2000 my+file%21.txt",
         false,
         false,
         true,
         {SystemBeep::kQuestion},
         {}},
        {"CHAT chat 0 1024",
         0,
         true,
         "*bob DCC CHAT 0.0.0.0 1024 chat",
         true,
         false,
         false,
         {},
         {}},
        {"CHAT chat 3232235521 0",
         0,
         true,
         "*bob DCC CHAT 192.168.0.1 0 chat",
         true,
         false,
         false,
         {},
         {}},
        {"CHAT chat 3232235521 65536",
         0,
         true,
         "*bob DCC CHAT 192.168.0.1 0 chat",
         true,
         false,
         false,
         {},
         {}},
        {"CHAT chat x3232235521 1024",
         0,
         true,
         "*bob DCC CHAT 0.0.0.0 1024 chat",
         true,
         false,
         false,
         {},
         {}},
        {"CHAT talk 3232235521 1024",
         0,
         true,
         "*bob DCC CHAT 192.168.0.1 1024 talk",
         true,
         false,
         false,
         {},
         {}},
        {"RESUME f.txt 3232235521 1024 100",
         0,
         true,
         "*bob DCC RESUME 192.168.0.1 1024 f.txt",
         true,
         false,
         false,
         {},
         {}},
        {"SEND f.txt 3232235521 2000 x",
         0,
         true,
         "*bob DCC SEND 192.168.0.1 2000 f.txt",
         true,
         false,
         false,
         {},
         {}},
        {"", 0, true, "*bob DCC  0.0.0.0 0 ", true, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        settings.Event.DccChat = c.dccChat;
        windows.questions.answer = c.answerYes;
        // The recorded questions, beeps and lines are emptied for each case, since all cases share
        // one running core.
        windows.questions.questions.clear();
        // No flood guard between the cases; the server's PINGs keep the link.
        for (int i = 0; i < 6; ++i) {
            // Six steps of 100 seconds make ten minutes between cases. The time is split up so
            // that a PING arrives in every step; one long jump would leave the link silent
            // throughout.
            clock.Advance(100000);
            Receive(":irc.test PING :irc.test\r\n");
        }
        sound.beeps.clear();
        mainWindow().lines.clear();
        // Chats and prompts from earlier cases stay open, so the checks compare against the counts
        // from before the offer and not against fixed numbers.
        const size_t framesBefore = core->frames().size();
        const size_t promptsBefore = core->dcc()->promptCount();
        const size_t streamsBefore = sockets.streams.size();

        OfferFromBob(c.words);

        // Stops the test here, because reading the first line of an empty list would be undefined.
        ASSERT_FALSE(mainWindow().lines.empty());
        EXPECT_EQ(mainWindow().lines[0], (RecordedLine{LineKind::kStatus, "", c.statusLine}));
        if (c.rejected) {
            // A rejected offer gives exactly two lines, the status line and then the error; an
            // offer that is not rejected gives the status line alone.
            ASSERT_EQ(mainWindow().lines.size(), 2u);
            EXPECT_EQ(mainWindow().lines[1],
                      (RecordedLine{LineKind::kError, "",
                                    "*DCC from bob has parameter error, rejected"}));
        } else {
            EXPECT_EQ(mainWindow().lines.size(), 1u);
        }
        EXPECT_EQ(core->frames().size(), framesBefore + (c.chatOpens ? 1 : 0));
        if (c.chatOpens) {
            EXPECT_EQ(windows.made.back().kind, FrameKind::kChat);
            EXPECT_EQ(windows.made.back().target, "bob");
            // The receiver of a chat offer makes the connection: one new stream, with one connect
            // to the address and port bob named.
            ASSERT_EQ(sockets.streams.size(), streamsBefore + 1);
            ASSERT_EQ(sockets.streams.back()->connects.size(), 1u);
            EXPECT_EQ(sockets.streams.back()->connects[0].ipv4, 3232235521u);
            EXPECT_EQ(sockets.streams.back()->connects[0].port, 1024);
        } else {
            // Holds for a file offer too: nothing connects until the prompt is accepted.
            EXPECT_EQ(sockets.streams.size(), streamsBefore);
        }
        EXPECT_EQ(core->dcc()->promptCount(), promptsBefore + (c.promptOpens ? 1 : 0));
        EXPECT_EQ(sound.beeps, c.beeps);
        EXPECT_EQ(windows.questions.questions, c.questions);
    }
}

TEST_F(DccServiceTest, AFileOfferOpensAPromptThatStartsAReceiveAndBothGoWhenAsked) {
    OfferFromBob("SEND my+file%21.txt 3232235521 2000 5000");
    ASSERT_EQ(dccWindows.prompts.size(), 1u);
    // Refers to the window itself and not to the slot in the list, so it stays valid when the
    // second prompt makes the list grow.
    PromptRecorder& p = *dccWindows.prompts[0];
    EXPECT_TRUE(p.shown);
    EXPECT_EQ(p.from, "bob");
    EXPECT_EQ(p.address, "192.168.0.1:2000");
    EXPECT_EQ(p.fileName, "my file!.txt");
    EXPECT_EQ(p.fileSize, "5000");
    EXPECT_EQ(p.saveAs, "/home/taro/Downloads/my file!.txt");

    // A second offer meanwhile gets a prompt of its own.
    OfferFromBob("SEND other.bin 3232235521 2001 7");
    ASSERT_EQ(dccWindows.prompts.size(), 2u);
    dccWindows.prompts[1]->prompt->OnCancel();
    // The prompt is removed from the event loop because the cancel runs inside that very prompt;
    // destroying it at once would pull it away under its own call.
    EXPECT_EQ(core->dcc()->promptCount(), 2u);  // posted, not at once
    clock.RunPosted();
    ASSERT_EQ(dccWindows.prompts.size(), 1u);
    EXPECT_EQ(core->dcc()->promptCount(), 1u);

    p.prompt->OnOk();
    // The transfer starts within OnOk, without waiting for the event loop. The prompt itself goes
    // later, when the posted work runs.
    ASSERT_EQ(dccWindows.transfers.size(), 1u);
    TransferRecorder& t = *dccWindows.transfers[0];
    EXPECT_TRUE(t.shown);
    EXPECT_EQ(t.caption, "DCC Get");
    EXPECT_EQ(t.path, "/home/taro/Downloads/my file!.txt");
    ASSERT_FALSE(sockets.streams.empty());
    ASSERT_EQ(sockets.streams.back()->connects.size(), 1u);
    // The receiver connects to the sender, on the port given in the offer.
    EXPECT_EQ(sockets.streams.back()->connects[0].port, 2000);
    EXPECT_EQ(settings.DccReceive.Directory, "/home/taro/Downloads");
    clock.RunPosted();
    EXPECT_TRUE(dccWindows.prompts.empty());
    EXPECT_EQ(core->dcc()->transferCount(), 1u);

    // The user closes the transfer window: the transfer goes with it, from
    // the event loop.
    t.closed();
    t.closed();  // a second close before the first is done is harmless
    // The transfer is still counted after two closes, as its removal is posted; that also keeps t
    // valid for the second call.
    EXPECT_EQ(core->dcc()->transferCount(), 1u);
    clock.RunPosted();
    EXPECT_EQ(core->dcc()->transferCount(), 0u);
    EXPECT_TRUE(dccWindows.transfers.empty());
}

TEST_F(DccServiceTest, QuotedAndLargeOffersReachThePromptUnderASafeName) {
    struct Case {
        const char* words;
        const char* statusLine;
        const char* fileName;
        const char* fileSize;
    };
    // Names in quotes are taken as they stand, so "c++ notes.txt" keeps its plus signs where an
    // unquoted name would have them turned into spaces. Folders are still cut off at either
    // separator, while the status line shows the name as it was sent. The last size is 5 * 2^30,
    // too large for 32 bits. These prompts stay open and the service keeps at most five waiting,
    // so a sixth row would be refused unless one is answered first.
    const Case cases[] = {
        {"SEND \"my file.txt\" 3232235521 2000 10", "*bob DCC SEND 192.168.0.1 2000 my file.txt",
         "my file.txt", "10"},
        {"SEND \"c++ notes.txt\" 3232235521 2000 10",
         "*bob DCC SEND 192.168.0.1 2000 c++ notes.txt", "c++ notes.txt", "10"},
        {"SEND \"../../x y.txt\" 3232235521 2000 10",
         "*bob DCC SEND 192.168.0.1 2000 ../../x y.txt", "x y.txt", "10"},
        {"SEND \"..\\..\\evil z.txt\" 3232235521 2000 10",
         "*bob DCC SEND 192.168.0.1 2000 ..\\..\\evil z.txt", "evil z.txt", "10"},
        {"SEND big.iso 3232235521 2000 5368709120", "*bob DCC SEND 192.168.0.1 2000 big.iso",
         "big.iso", "5368709120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // No flood guard between the cases; the server's PINGs keep the link.
        for (int i = 0; i < 6; ++i) {
            clock.Advance(100000);
            Receive(":irc.test PING :irc.test\r\n");
        }
        mainWindow().lines.clear();
        const size_t before = dccWindows.prompts.size();
        OfferFromBob(c.words);
        ASSERT_FALSE(mainWindow().lines.empty());
        EXPECT_EQ(mainWindow().lines[0], (RecordedLine{LineKind::kStatus, "", c.statusLine}));
        ASSERT_EQ(dccWindows.prompts.size(), before + 1);
        // The newest prompt is the last one, because windows enter the list in the order they are
        // made.
        PromptRecorder& p = *dccWindows.prompts.back();
        EXPECT_EQ(p.fileName, c.fileName);
        EXPECT_EQ(p.fileSize, c.fileSize);
        EXPECT_EQ(p.saveAs, std::string("/home/taro/Downloads/") + c.fileName);
    }

    // An unterminated quote is refused like any malformed offer.
    clock.Advance(100000);
    Receive(":irc.test PING :irc.test\r\n");
    mainWindow().lines.clear();
    const size_t before = dccWindows.prompts.size();
    OfferFromBob("SEND \"my file.txt 3232235521 2000 10");
    EXPECT_EQ(dccWindows.prompts.size(), before);
    // Two lines mean the offer was turned down for its form. Five prompts are waiting at this
    // point, yet the parameter error is what gets reported.
    ASSERT_EQ(mainWindow().lines.size(), 2u);
    EXPECT_EQ(mainWindow().lines[1].text, "*DCC from bob has parameter error, rejected");

    // The accepted prompt hands the whole 64-bit size to the transfer.
    dccWindows.prompts.back()->prompt->OnOk();
    ASSERT_FALSE(dccWindows.transfers.empty());
    // The last prompt is the one for big.iso, since the malformed offer added none. A size cut to
    // 32 bits would read 1073741824 here.
    EXPECT_EQ(dccWindows.transfers.back()->counts.back(), "0/5368709120 bytes (0 bytes/sec)");
}

// Offers from ever new senders open a few waiting prompts and questions,
// no more; the rest are refused with a status line, and an answered one
// makes room again.
TEST_F(DccServiceTest, WaitingOffersAreBounded) {
    // A different nick and host for every offer, so a limit kept per sender would not stop them
    // and the bound on the total is what gets tested.
    for (int n = 0; n < 40; ++n)
        Receive(":s" + std::to_string(n) + "!u@h" + std::to_string(n) +
                ".example PRIVMSG taro :\x01" + "DCC SEND f" + std::to_string(n) +
                ".bin 3232235521 2000 10\x01\r\n");
    EXPECT_EQ(dccWindows.prompts.size(), DccService::kMaxWaitingPrompts);
    // The first five offers got prompts, so s39, the last to come, is among those refused.
    EXPECT_TRUE(MainHas("*DCC SEND from s39 refused: 5 file offers are waiting"));

    // From here on a chat question is left open and its answer kept as a callback, as if the user
    // had not reacted yet.
    windows.questions.holdPeerAnswers = true;
    for (int n = 0; n < 40; ++n)
        Receive(":c" + std::to_string(n) + "!u@k" + std::to_string(n) +
                ".example PRIVMSG taro :\x01" + "DCC CHAT chat 3232235521 2000\x01\r\n");
    ASSERT_EQ(windows.questions.heldPeerAnswers.size(), DccService::kMaxWaitingChatQuestions);
    EXPECT_TRUE(MainHas("*DCC CHAT from c39 refused: 3 chat offers are waiting"));
    // A No is enough to free a place. The callback stays in the list after its use, so the late
    // offer makes the list one longer than the limit: four entries, of which three are still
    // waiting.
    windows.questions.heldPeerAnswers[0](false);
    Receive(
        ":late!u@late.example PRIVMSG taro :\x01"
        "DCC CHAT chat 3232235521 2000\x01\r\n");
    EXPECT_EQ(windows.questions.heldPeerAnswers.size(), DccService::kMaxWaitingChatQuestions + 1);
}

TEST_F(DccServiceTest, SendAndChatCommandsOfferThroughTheServer) {
    settings.Dcc.Port = 5000;
    transferFiles.files["/data/report 1.txt"] = std::string(5000, 'x');
    // Without a path the user chooses the file.
    dccWindows.chosen = "/data/report 1.txt";
    // The command names no file, so the service asks the window maker for one; the call after it
    // passes a path and leaves the choice count at 1.
    core->mainFrame().SubmitInput("/send jiro");
    EXPECT_EQ(dccWindows.choices, 1);
    core->dcc()->StartDccSend("hanako", "/data/report 1.txt");
    ASSERT_EQ(dccWindows.transfers.size(), 2u);
    EXPECT_EQ(dccWindows.transfers[0]->caption, "DCC Send");
    EXPECT_EQ(dccWindows.transfers[0]->state(), "Waiting for connection");
    EXPECT_TRUE(dccWindows.transfers[0]->shown);

    // Cancelling the choice leaves nothing behind.
    dccWindows.chosen.reset();
    core->dcc()->StartDccSend("jiro", "");
    EXPECT_EQ(dccWindows.choices, 2);
    // The window is made before the file is chosen, so a cancelled choice leaves a third one for a
    // moment. It is not shown, and it goes when the posted work runs.
    ASSERT_EQ(dccWindows.transfers.size(), 3u);
    EXPECT_FALSE(dccWindows.transfers[2]->shown);
    clock.RunPosted();
    EXPECT_EQ(dccWindows.transfers.size(), 2u);

    core->mainFrame().SubmitInput("/chat hanako");
    ASSERT_EQ(windows.made.back().kind, FrameKind::kChat);
    EXPECT_EQ(windows.made.back().target, "hanako");
    // The chat is found under the nick with "-0" added, the name it is registered by.
    auto* chat = dynamic_cast<FrameChat*>(core->frames().FindRegistered("hanako-0"));
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->listening());

    const std::vector<std::string> sent = Sent();
    // Compares the start of a line, so the expected text may end in the middle of the port: "500"
    // fits 5000 to 5009. Two sends and a chat are waiting at the same time, and the test does not
    // fix which port each of them got.
    auto has = [&](const std::string& prefix) {
        for (const std::string& line : sent)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    };
    // The announced address is the local end of the server connection.
    EXPECT_TRUE(
        has("PRIVMSG jiro :\x01"
            "DCC SEND \"report 1.txt\" 2130706433 500"));
    // 2130706433 is 0x7F000001, the loopback address. The file name is in quotes because it has a
    // space; otherwise the receiver would take "1.txt" for the next field.
    EXPECT_TRUE(
        has("PRIVMSG hanako :\x01"
            "DCC SEND \"report 1.txt\" 2130706433 500"));
    EXPECT_TRUE(
        has("PRIVMSG hanako :\x01"
            "DCC CHAT chat 2130706433 500"));
}

// DCC offers carry an IPv4 address: over an IPv6-only connection, with no
// address set to announce, neither a file nor a chat is offered as 0.0.0.0.
bool ShowsNoIpv4Error(const RecordingWindow& window) {
    // The line must be an error and contain the program's own text for this case, so the same
    // words in another kind of line do not count.
    for (const RecordedLine& line : window.lines)
        if (line.kind == LineKind::kError &&
            line.text.find(DccNoIpv4AddressText()) != std::string::npos)
            return true;
    return false;
}

TEST_F(DccServiceTest, AnIpv6OnlyConnectionMakesNoOfferAndSaysWhy) {
    // Ends the connection the fixture made and lets the posted work finish, so that the client can
    // connect again with another local address.
    socket->FireClose(0);
    clock.RunPosted();
    NetAddress local;
    ASSERT_TRUE(ParseIpAddress("2001:db8::5", local));
    local.port = 40000;
    socket->local = local;
    // Forgets what went out over the first connection, so the search for "DCC" further down covers
    // the new one.
    socket->sent.clear();
    ConnectAndRegister();
    ASSERT_TRUE(sock->IsConnected());

    transferFiles.files["/data/a.txt"] = "abc";
    core->dcc()->StartDccSend("jiro", "/data/a.txt");
    EXPECT_TRUE(dccWindows.transfers.empty()) << "no transfer window opens";
    EXPECT_TRUE(ShowsNoIpv4Error(mainWindow()));

    core->mainFrame().SubmitInput("/chat hanako");
    auto* chat = dynamic_cast<FrameChat*>(core->frames().FindRegistered("hanako-0"));
    ASSERT_NE(chat, nullptr);
    // The chat frame opens all the same, but it does not listen, and the error appears in its own
    // window and not in the main one.
    EXPECT_FALSE(chat->listening());
    EXPECT_TRUE(ShowsNoIpv4Error(*windows.made.back().window));
    for (const std::string& line : Sent()) EXPECT_EQ(line.find("DCC"), std::string::npos) << line;

    // An address set to announce is offered as before.
    settings.Dcc.UseFakeAddr = 1;
    // In decimal this is 3221225985 (192 * 2^24 + 2 * 256 + 1), the number the offer below must
    // carry.
    settings.Dcc.FakeAddr = 0xC0000201;
    core->dcc()->StartDccSend("jiro", "/data/a.txt");
    ASSERT_EQ(dccWindows.transfers.size(), 1u);
    bool offered = false;
    // The name has no space and so goes out without quotes. The blank after the number makes sure
    // the whole address is compared and not just its first digits.
    for (const std::string& line : Sent())
        offered = offered || line.find("DCC SEND a.txt 3221225985 ") != std::string::npos;
    EXPECT_TRUE(offered);
}

}  // namespace
