/*
 * Drives a chat frame through scripted sockets, a hand-run clock and a recording window, and
 * checks the bytes it sends, the lines it shows and the sounds it asks for. Nothing moves by
 * itself: a test fires the connect, accept and close notifications, and pumps the send and receive
 * ones, mostly through Wire() and Receive(). Many tests begin with Connected(), which makes a
 * frame, takes an offer and fires the connect. Shown text is compared in Shift-JIS, whatever code
 * the wire uses.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fake_sockets.h"
#include "frame_fakes.h"
#include "frames/frame_chat.h"
#include "net/dcc_offer.h"
#include "recording_sounds.h"

namespace {

using Texts = std::vector<std::string>;

class FrameChatTest : public ::testing::Test, public FrameRig {
  protected:
    FrameChatTest() {
        dcc.sockets = &factory;
        dcc.timers = &clock;
        // In decimal this is 3232235521, the form in which the offer test finds it in the CTCP
        // text.
        dcc.announcedAddress = [] { return 0xC0A80001u; };
        // Keeps the offer instead of sending it, as nick, space and CTCP text; the offer test
        // relies on this layout when it cuts the front off.
        dcc.sendOffer = [this](std::string_view nick, std::string_view ctcp) {
            offers.push_back(std::string(nick) + " " + std::string(ctcp));
        };
    }

    // The registry takes the frame over, so a test ends it with DestroyFrame(). Each call also
    // points window at the new frame's window; a test with two frames must copy the pointer first.
    FrameChat& Make(std::string nick = "bob") {
        return static_cast<FrameChat&>(
            registry.Adopt(WithRecordingWindow<FrameChat>(&window, std::move(nick), env, dcc)));
    }
    // A chat that took bob's offer and is connected.
    FrameChat& Connected() {
        FrameChat& chat = Make();
        EXPECT_TRUE(chat.AcceptChat(0xC0A80001, 1024));
        // The stream is made inside AcceptChat(), so it can be picked up only after that call.
        peer = factory.streams.back();
        peer->FireConnect(0);
        EXPECT_TRUE(chat.connected());
        // Drops the status line about the connection, so that a test can compare the whole window
        // with its own lines.
        window->lines.clear();
        return chat;
    }
    // What went out once the write notifications have run.
    std::string Wire() {
        // A fixed number of rounds, enough for the one or two lines a test sends. The result adds
        // up over calls, so a test that checks several sends clears peer->sent in between.
        for (int i = 0; i < 50; ++i) peer->FireSend();
        return peer->sent;
    }
    void Receive(const std::string& bytes) {
        // One notification may leave bytes unread, hence the loop. It ends only when the frame has
        // read everything, so the test that destroys the frame halfway fires a single notification
        // itself.
        peer->PushReceived(bytes);
        while (peer->Unread() > 0) peer->FireReceive();
    }
    std::vector<RecordedLine> Messages() const {
        std::vector<RecordedLine> out;
        for (const auto& l : window->lines)
            if (l.kind == LineKind::kMessage) out.push_back(l);
        return out;
    }

    // Makes sockets. It hides the frame factory that the registry tests reach under the same name.
    FakeSocketFactory factory;
    DccEnv dcc;
    Texts offers;
    // Neither this nor peer owns anything; both are set again for each new frame or connection.
    RecordingWindow* window = nullptr;
    ScriptedSocket* peer = nullptr;
};

// In the table eol 0 gives CR LF and 1 gives LF; code 0 is JIS, 1 Shift-JIS, 2 UTF-8 and 3
// automatic. The kanji 8A BF becomes 34 41 in JIS, which is "4A" in ASCII, and it stands between
// the escape that opens two-byte text and the one that returns to ASCII.
TEST_F(FrameChatTest, TypedLinesGoOutWithTheChosenLineEndAndCode) {
    const struct {
        int eol, code;
        std::string typed, wire;
    } cases[] = {
        {1, 0, "abc", "abc\n"},
        {1, 0, "\x8a\xbf", "\x1b$B4A\x1b(B\n"},
        {0, 1, "\x8a\xbf", "\x8a\xbf\r\n"},
        {0, 0, "a\x8a\xbf", "a\x1b$B4A\x1b(B\r\n"},
        {1, 2, "a\x8a\xbf", "a\xE6\xBC\xA2\n"},
        {1, 3, "\x8a\xbf", "\x1b$B4A\x1b(B\n"},  // automatic: JIS before the partner wrote
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        settings.Dcc.ChatEOL = c.eol;
        settings.Dcc.ChatCode = c.code;
        FrameChat& chat = Connected();
        EXPECT_TRUE(chat.SubmitInput(c.typed));
        EXPECT_EQ(Wire(), c.wire);
        // The window gets the typed bytes, not the converted ones, and no line end.
        EXPECT_EQ(window->lines,
                  (std::vector<RecordedLine>{{LineKind::kMessage, "[me] ", c.typed}}));
        // Automatic mode remembers the partner's form per chat, so each case needs a fresh frame.
        registry.DestroyFrame(chat);
    }
}

// Automatic answers in the form of the partner's last line that was not
// plain ASCII.
TEST_F(FrameChatTest, AutomaticFollowsThePartnersLastForm) {
    settings.Dcc.ChatEOL = 1;
    settings.Dcc.ChatCode = ChatCode::kAuto;
    FrameChat& chat = Connected();
    const std::string kanji = "\x8a\xbf";
    // All rows share one chat and their order matters: the ASCII row expects UTF-8 only because
    // the row before it left that form behind.
    const struct {
        const char* what;
        std::string received, wire;
    } cases[] = {
        {"UTF-8", "\xE6\xBC\xA2\n", "\xE6\xBC\xA2\n"},
        {"ASCII changes nothing", "ok\n", "\xE6\xBC\xA2\n"},
        {"raw Shift-JIS", kanji + "\n", kanji + "\n"},
        {"JIS", "\x1b$B4A\x1b(B\n", "\x1b$B4A\x1b(B\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Receive(c.received);
        EXPECT_EQ(Messages().back().text, c.received == "ok\n" ? "ok" : kanji);
        peer->sent.clear();
        EXPECT_TRUE(chat.SendText(kanji));
        EXPECT_EQ(Wire(), c.wire);
    }
}

// A line with characters Shift-JIS cannot hold goes as written in UTF-8,
// in pieces that end on a character; in JIS it is not sent.
TEST_F(FrameChatTest, WideLinesGoOnlyAsUtf8) {
    settings.Dcc.ChatEOL = 1;
    const std::string sushi = "\xF0\x9F\x8D\xA3";
    FrameChat& chat = Connected();
    // The first argument is the Shift-JIS text with a substitute character, the second the real
    // line in UTF-8. The refusal is reported to the caller and nothing goes out.
    EXPECT_EQ(chat.SubmitWideInput("a\x81\xAC", "a" + sushi), CFrame::WideResult::kNeedsUtf8);
    EXPECT_EQ(Wire(), "");
    // The same connected chat now sends, so the code is looked up for each line and not fixed at
    // connect time.
    settings.Dcc.ChatCode = ChatCode::kUtf8;
    EXPECT_EQ(chat.SubmitWideInput("a\x81\xAC", "a" + sushi), CFrame::WideResult::kSent);
    EXPECT_EQ(Wire(), "a" + sushi + "\n");
    EXPECT_EQ(Messages().back().text, "a\x81\xAC");
    peer->sent.clear();
    // The leading "x" puts the four-byte characters out of step with the 512-byte limit. 512 bytes
    // would hold x, 127 characters and 3 bytes of the next, so the cut moves back to 1 + 127 * 4 =
    // 509.
    std::string many = "x";
    for (int i = 0; i < 200; ++i) many += sushi;  // 801 bytes
    EXPECT_EQ(chat.SubmitWideInput("x", many), CFrame::WideResult::kSent);
    EXPECT_EQ(Wire(), many.substr(0, 509) + "\n" + many.substr(509) + "\n");
}

TEST_F(FrameChatTest, LongLinesAreCutWithoutSplittingACharacter) {
    settings.Dcc.ChatEOL = 1;
    settings.Dcc.ChatCode = 1;
    const std::string kanji = "\x8a\xbf";
    const std::string twin = "\x8a\x8a";  // its trail byte is also a lead byte
    const struct {
        const char* what;
        std::string typed;
        // Counts the bytes before the line end: the first piece may hold 512 and the "\n" comes on
        // top. In the second case the kanji takes bytes 511 and 512, so the cut falls back to 511.
        // In the third the pair ends exactly at 512; judging byte 511 alone would cut at 511 and
        // split it, so pairs have to be followed from the start of the line.
        size_t firstChunk;
    } cases[] = {
        {"ascii", std::string(1000, 'a'), 512},
        {"kanji across the cut", std::string(511, 'a') + kanji + std::string(87, 'b'), 511},
        // Byte 511 looks like a lead byte but is the second of a pair.
        {"trail that looks like a lead", std::string(510, 'a') + twin + kanji + "cc", 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameChat& chat = Connected();
        EXPECT_TRUE(chat.SendText(c.typed));
        const std::string first = c.typed.substr(0, c.firstChunk);
        const std::string rest = c.typed.substr(c.firstChunk);
        EXPECT_EQ(Wire(), first + "\n" + rest + "\n");
        // Each piece is shown as a line of its own, just as the partner receives it.
        EXPECT_EQ(window->texts(), (Texts{first, rest}));
        registry.DestroyFrame(chat);
    }
}

// CR, LF and CR LF each end one line. In "\r\r\n" the first CR ends an empty line and the CR LF
// after it ends a second, not a third. Text without a line end is held back.
TEST_F(FrameChatTest, ReceivedTextIsSplitAtEveryLineEndAndDecoded) {
    const struct {
        std::string bytes;
        Texts shown;
    } cases[] = {
        {"one\r\ntwo\n", {"one", "two"}},
        {"a\rb\n", {"a", "b"}},
        {"\r\r\n", {"", ""}},
        {"\x8a\xbf\x82\xa0\n", {"\x8a\xbf\x82\xa0"}},  // Shift-JIS as it is
        {"x\x1b$B4A\x1b(By\n", {"x\x8a\xbfy"}},
        {"\xe6\xbc\xa2\xe3\x81\x82\n", {"\x8a\xbf\x82\xa0"}},  // UTF-8
        {"wait for it", {}},                                   // no line end yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        FrameChat& chat = Connected();
        Receive(c.bytes);
        Texts shown;
        for (const auto& l : Messages()) {
            EXPECT_EQ(l.prefix, "[bob] ");
            shown.push_back(l.text);
        }
        EXPECT_EQ(shown, c.shown);
        registry.DestroyFrame(chat);
    }
}

TEST_F(FrameChatTest, ALongJisLineIsShownWhole) {
    Connected();
    // The escape stands only at the front of 3000 bytes of pairs. If the line were cut on the way
    // in, the later part would have lost its escape and would read as plain "4A4A".
    std::string jis = "\x1b$B", sjis;
    for (int i = 0; i < 1500; ++i) {
        jis += "4A";
        sjis += "\x8a\xbf";
    }
    jis += "\x1b(Bend\n";
    Receive(jis);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, sjis + "end");
}

TEST_F(FrameChatTest, EachLineSoundsTheMinimisedWindowFallsBackToThePlainEvent) {
    // Two lines arrive in each case, so each pattern appears twice. Event 6 is kPrivMsgIcon and 4
    // the plain event.
    const struct {
        bool minimised, iconSounds;
        std::vector<int> events;
    } cases[] = {
        {false, true, {4, 4}},
        {true, true, {6, 6}},
        {true, false, {6, 4, 6, 4}},
    };
    for (const auto& c : cases) {
        RecordingSounds sounds;
        // Returning false says that the event has no sound. The recorder notes the request all the
        // same, which is why the fallback shows up as 6 followed by 4.
        sounds.answer = [&](int event) {
            return event != SoundEventNo::kPrivMsgIcon || c.iconSounds;
        };
        env.sounds = &sounds;
        const std::vector<int>& events = sounds.played;
        FrameChat& chat = Connected();
        window->minimised = c.minimised;
        Receive("one\ntwo\n");
        EXPECT_EQ(events, c.events);
        registry.DestroyFrame(chat);
    }
}

TEST_F(FrameChatTest, TypingWithoutAConnectionIsRefused) {
    FrameChat& chat = Make();
    EXPECT_FALSE(chat.SubmitInput("hello"));
    EXPECT_TRUE(chat.AcceptChat(0xC0A80001, 1024));
    // A socket exists here but has not reported its connect. The line is refused and not saved up:
    // nothing has gone out by the end of the test, although the connect succeeds next.
    EXPECT_FALSE(chat.SendText("still connecting"));
    peer = factory.streams.back();
    peer->FireConnect(0);
    peer->FireClose(0);
    EXPECT_FALSE(chat.connected());
    EXPECT_FALSE(chat.SendText("after"));
    EXPECT_EQ(window->lines, (std::vector<RecordedLine>{
                                 {LineKind::kError, "", "*no connection"},
                                 {LineKind::kError, "", "*no connection"},
                                 {LineKind::kStatus, "", "*Connection established"},
                                 {LineKind::kStatus, "", "*Connection closed"},
                                 {LineKind::kError, "", "*no connection"},
                             }));
    EXPECT_EQ(peer->sent, "");
}

TEST_F(FrameChatTest, OfferListensSendsTheOfferAndReportsTheConnection) {
    settings.Dcc.Port = 5000;
    // The configured port is busy, so the search moves up by one, and the offer must name 5001,
    // the port really bound.
    factory.takenPorts = {5000};
    FrameChat& chat = Make();
    ASSERT_TRUE(chat.OfferChat());
    EXPECT_TRUE(chat.listening());
    EXPECT_EQ(factory.bindAttempts, (std::vector<uint16_t>{5000, 5001}));
    ASSERT_EQ(offers.size(), 1u);
    // The literal is split because D and C are hex digits and would otherwise be read as part of
    // \x01.
    EXPECT_EQ(offers[0],
              "bob \x01"
              "DCC CHAT chat 3232235521 5001\x01");
    // Skips 9 characters, "bob ", the \x01 and "DCC ", and drops the closing \x01, which leaves
    // "CHAT chat 3232235521 5001".
    const DccOffer parsed = ParseDccOffer(offers[0].substr(9, offers[0].size() - 10));
    EXPECT_EQ(parsed.kind, DccOfferKind::kChat);
    EXPECT_EQ(parsed.port, 5001);

    ScriptedListenSocket& listen = *factory.listens.back();
    auto accepted = std::make_unique<ScriptedSocket>();
    // Taken before the move below, which leaves accepted empty.
    peer = accepted.get();
    listen.waiting.push_back(std::move(accepted));
    EXPECT_TRUE(listen.IsOpen());
    // A created socket, as an accepted one is.
    ASSERT_TRUE(peer->Create());
    // One offer serves one partner: taking the connection also ends the listening.
    listen.FireAccept();
    EXPECT_FALSE(chat.listening());
    EXPECT_TRUE(chat.connected());
    EXPECT_TRUE(chat.SendText("hi"));
    EXPECT_EQ(Wire(), "hi\n");
    // 10054 is the Winsock code for a reset connection. An error adds the reason as a line before
    // the usual closing line; a close with 0 gives the closing line alone.
    peer->FireClose(10054);
    EXPECT_EQ(window->texts(), (Texts{"*Waiting connection with bob", "*Connection established",
                                      "hi", "*Closed: connection reset", "*Connection closed"}));
    EXPECT_EQ(window->lines[3].kind, LineKind::kStatus);
}

TEST_F(FrameChatTest, WithoutAnOfferSenderTheOfferGoesToTheServer) {
    ConnectWire();
    // With both hooks empty the frame has to find the address itself and send the offer as a
    // PRIVMSG. The expected 2130706433 is 0x7F000001.
    dcc.sendOffer = {};
    dcc.announcedAddress = {};
    settings.Dcc.UseFakeAddr = 0;
    settings.Dcc.Port = 0;
    FrameChat& chat = Make();
    ASSERT_TRUE(chat.OfferChat());
    // The local end of the server connection, and the port the system chose.
    EXPECT_EQ(Sent(), (Texts{"PRIVMSG bob :\x01"
                             "DCC CHAT chat 2130706433 50123\x01"}));
}

TEST_F(FrameChatTest, FailuresToListenOrConnectAreShown) {
    settings.Dcc.Port = 6000;
    // Takes all of 6000 to 6099. The search gives up within this range and reports one error, not
    // one for each port.
    for (int p = 6000; p < 6100; ++p) factory.takenPorts.insert(uint16_t(p));
    FrameChat& offer = Make();
    EXPECT_FALSE(offer.OfferChat());
    // No offer may go out for a port nobody listens on.
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(window->lines, (std::vector<RecordedLine>{
                                 {LineKind::kStatus, "", "*Create Socket: address in use"},
                                 {LineKind::kError, "", "*Listen failed"},
                             }));

    auto refused = std::make_unique<ScriptedSocket>();
    // 10061 is the Winsock code for a refused connection. The socket is queued so that the next
    // stream made is this one.
    refused->connectResult = 10061;
    factory.nextStreams.push_back(std::move(refused));
    // Points window at carol's frame, so the lines of the failed offer above are not in the check
    // below.
    FrameChat& accept = Make("carol");
    EXPECT_FALSE(accept.AcceptChat(0x7F000001, 7000));
    EXPECT_EQ(window->texts(),
              (Texts{"*Connection failure: connection refused", "*Connect failed"}));
}

TEST_F(FrameChatTest, FollowsThePartnersNickAndKeepsItsKey) {
    settings.Messages.Nick = 1;
    FrameChat& chat = Make();
    RecordingWindow* first = window;
    FrameChat& second = Make();
    window = first;
    EXPECT_EQ(chat.registryKey(), "bob-0");
    EXPECT_EQ(second.registryKey(), "bob-1");
    EXPECT_EQ(window->title, "Chat: bob");
    // The nick is matched without regard to case, while the message repeats it as it was passed
    // in.
    registry.NickChanged("BOB", "rob");
    EXPECT_EQ(window->title, "Chat: rob");
    EXPECT_EQ(window->texts(), (Texts{"*BOB nick rob"}));
    EXPECT_TRUE(chat.HasNick("ROB"));
    EXPECT_FALSE(chat.HasNick("bob"));
    // Only nick and title change. The key was given out when the frame was registered, and the
    // frame must still be found under it.
    EXPECT_EQ(chat.registryKey(), "bob-0");
    EXPECT_EQ(registry.FindRegistered("bob-0"), &chat);

    registry.QuitSeen("rob", "bye");
    EXPECT_EQ(window->texts(), (Texts{"*BOB nick rob"}));
    EXPECT_TRUE(mainWindow->lines.empty());
}

TEST_F(FrameChatTest, IgnoreAndWhoisAimAtThePartner) {
    FrameChat& chat = Make();
    Texts presets, whoised;
    chat.openIgnore = [&](std::string_view preset) { presets.emplace_back(preset); };
    // Without a known address the preset is empty. A WHO reply for carol changes nothing; the one
    // for "Bob" matches bob despite the capital and supplies the mask.
    chat.Ignore();
    NickEntry other{}, bob{};
    other.nick = "carol";
    other.address = "c@x";
    bob.nick = "Bob";
    bob.address = "b@host.jp";
    chat.OnWhoReply("#c", other);
    chat.Ignore();
    chat.OnWhoReply("#c", bob);
    chat.Ignore();
    EXPECT_EQ(presets, (Texts{"", "", "*!b@host.jp"}));

    chat.whois = [&](std::string_view nick) { whoised.emplace_back(nick); };
    chat.Whois();
    EXPECT_EQ(whoised, (Texts{"bob"}));
    ConnectWire();
    settings.Options.WhoisDetail = 0;
    // Without the hook the request goes to the server connection instead.
    chat.whois = {};
    chat.Whois();
    EXPECT_EQ(Sent(), (Texts{"WHOIS bob"}));
}

// Closing the window from inside the socket's handler (a nested event loop
// runs the posted close) must not delete the socket under its own feet.
TEST_F(FrameChatTest, ClosedWhileTheSocketIsDeliveringALine) {
    FrameChat& chat = Connected();
    RecordingSounds sounds;
    const std::vector<int>& events = sounds.played;
    // The event is recorded before this runs, so a size of 1 means the first line. The frame is
    // destroyed while its socket is still inside the receive handler.
    sounds.answer = [&](int) {
        if (events.size() == 1) registry.DestroyFrame(chat);
        return true;
    };
    env.sounds = &sounds;
    peer->PushReceived("first\nsecond\n");
    peer->FireReceive();
    // The second line was in the same delivery, yet it makes no sound: the frame stops handling
    // lines once it is gone.
    EXPECT_EQ(events, (std::vector<int>{4}));
    EXPECT_EQ(registry.FindRegistered("bob-0"), nullptr);
    // The socket is closed at once but deleted only by RunPosted(), so peer may be used up to that
    // call and not after it.
    EXPECT_EQ(peer->closes, 1);
    EXPECT_FALSE(peer->IsCreated());
    peer->FireReceive();  // a late notification reaches nobody
    env.sounds = &EventSounds::Silent();
    clock.RunPosted();  // the retired sockets go now; ASan sees any misuse
}

}  // namespace
