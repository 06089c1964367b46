// The whole conversation core, wired as the program wires it, against a real
// ngIRCd on loopback: registration, channels, talks, and coming back after
// a kick or a lost server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/client_core.h"
#include "fake_stores.h"
#include "frame_fakes.h"
#include "frames/frame_chan.h"
#include "live_core.h"
#include "net/server_sock.h"
#include "ngircd_fixture.h"
#include "platform/qt/qt_platform.h"
#include "settings/app_settings.h"

// Drives a complete client and hand-written raw peers through one server and checks both ends: the
// lines recorded in the client's windows and the lines the peers received. The fixture holds the
// server and the peers, while a test builds its own client, sets options on it and registers it.
// Where a peer must be channel operator, it creates the channel before the client joins. Effects
// cross a real network, so a test waits for the last one of a group and then checks the earlier
// ones at once.
extern char** environ;

namespace {

constexpr char kChannel[] = "#seltra";
// "日本語" as it travels (JIS) and as the program holds it (Shift-JIS).
constexpr char kJis[] = "\x1b$BF|K\\8l\x1b(B";
constexpr char kSjis[] = "\x93\xfa\x96\x7b\x8c\xea";

// The cast is unchecked. It holds because the client under test gets its windows from the
// recording maker, so a frame given any other kind of window must not be passed here.
RecordingWindow& WindowOf(CFrame& frame) {
    return static_cast<RecordingWindow&>(frame.window());
}

// The first line of the view containing text (of that kind), or null.
const RecordedLine* FindLine(const RecordingWindow& window, const std::string& text,
                             int kind = -1) {
    // A negative kind matches lines of any kind. The result points into window.lines, so it is
    // good only while that container keeps its elements in place; read it before waiting for more
    // lines.
    for (const RecordedLine& line : window.lines)
        if ((kind < 0 || line.kind == kind) && line.text.find(text) != std::string::npos)
            return &line;
    return nullptr;
}

int CountLines(const RawClient& raw, const std::string& text) {
    int n = 0;
    // Adds 1 for a line that contains the text, however often it occurs there, so the result
    // counts lines and not occurrences.
    for (const std::string& line : raw.lines) n += line.find(text) != std::string::npos;
    return n;
}

// One client as the program builds it, on the real platform.
struct Client : LiveCore {
    // The core is already started when a test gets the client, but not yet connected. Tests
    // therefore change c.settings after construction and before Registers().
    Client(uint16_t port, const std::string& nick) : LiveCore(port, nick) { Start(); }

    CFrame* Frame(std::string_view name) { return core->frames().FindRegistered(name); }
    // Null while no frame is registered under the channel name, and also if the frame there is not
    // a channel, since dynamic_cast passes null through and rejects other types.
    FrameChan* Channel() { return dynamic_cast<FrameChan*>(Frame(kChannel)); }
    RecordingWindow& mainWindow() { return WindowOf(core->mainFrame()); }
};

class Conversation : public ::testing::Test {
  protected:
    void SetUp() override {
        // A new server for each test, so no nick or channel is left over from another one. A fatal
        // failure here makes GoogleTest skip the test body, which may thus use server without a
        // check.
        server = std::make_unique<NgircdServer>();
        ASSERT_TRUE(server->running()) << server->error();
    }

    bool Wait(const std::function<bool()>& done, int timeoutMs = 8000) {
        // The raw peers go along with each wait because many conditions look at lines a peer has
        // received. A peer missing from raws would be left out of it.
        return WaitUntil(done, timeoutMs, raws);
    }

    // A raw peer, registered.
    RawClient& Peer(const std::string& nick) {
        // Held by pointer so that the returned reference stays good when a later call makes the
        // vector grow. The peer enters raws before it registers.
        peers.push_back(std::make_unique<RawClient>(server->port()));
        raws.push_back(peers.back().get());
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failure
        // here the test goes on with an unregistered peer.
        EXPECT_TRUE(RegisterRaw(*peers.back(), nick)) << nick;
        return *peers.back();
    }

    // The peer creates the channel, so the server makes it operator there.
    bool PeerCreatesChannel(RawClient& raw) {
        raw.Send(std::string("JOIN ") + kChannel);
        // 366 ends the list of names that answers a JOIN. Once it has come the channel exists, so
        // a client joining afterwards is not its creator.
        return Wait([&] { return !raw.Find(" 366 ").empty(); });
    }

    // Our client connected and registered.
    bool Registers(Client& c) {
        c.core->Connect();
        return Wait([&] { return c.core->session().registered(); }, 10000);
    }

    // Typed in the main window, as the user joins.
    bool Joins(Client& c) {
        c.core->mainFrame().SubmitInput(std::string("/join ") + kChannel);
        // The channel is looked up anew on each poll because the command returns before the frame
        // need exist. Waiting for the nick list too lets tests read its rows right away, without
        // seeing a half-filled list.
        return Wait([&] {
            FrameChan* chan = c.Channel();
            return chan && chan->joined() && !chan->nickList().IsUpdating();
        });
    }

    // Members go in reverse order: first the bare pointers in raws, then the peers they point to,
    // then the server. The client is a local of the test body and is gone before any of them.
    std::unique_ptr<NgircdServer> server;
    std::vector<std::unique_ptr<RawClient>> peers;
    std::vector<RawClient*> raws;
};

TEST_F(Conversation, RegistersJoinsByCommandAndNamesFillTheNickList) {
    Client c(server->port(), "taro");
    ASSERT_TRUE(Registers(c));
    RawClient& hanako = Peer("hanako");
    ASSERT_TRUE(PeerCreatesChannel(hanako));

    ASSERT_TRUE(Joins(c));
    FrameChan* chan = c.Channel();
    EXPECT_EQ(chan->target(), kChannel);
    // Two windows: the main one and the channel's. A third would mean that the join opened
    // something twice.
    ASSERT_EQ(c.windows.made.size(), 2u);
    EXPECT_EQ(c.windows.made[1].kind, FrameKind::kChan);
    EXPECT_EQ(c.windows.made[1].target, kChannel);
    EXPECT_EQ(&chan->window(), c.windows.made[1].window);
    EXPECT_TRUE(Wait([&] { return !hanako.Find(":taro!").empty(); }));

    // hanako was there before us: NAMES lists her with her operator mark
    // as soon as the list shows, and WHO then adds her address.
    const NickEntry* her = chan->nickList().Find("hanako");
    ASSERT_NE(her, nullptr);
    EXPECT_TRUE(her->isOperator);
    EXPECT_EQ(chan->nickList().MarkOf(*her), '@');
    EXPECT_TRUE(Wait([&] {
        // The entry is looked up again on each poll, since an update may replace it. Assigning to
        // the outer variable leaves the checks below with the entry that has the address.
        her = chan->nickList().Find("hanako");
        return her && !her->server.empty();
    }));
    EXPECT_NE(her->address.find("hanako@"), std::string::npos);
    EXPECT_NE(her->mask.find("hanako!"), std::string::npos);
    const NickEntry* me = chan->nickList().Find("taro");
    ASSERT_NE(me, nullptr);
    EXPECT_FALSE(me->isOperator);
    EXPECT_FALSE(chan->isOp());
    // Exactly hanako and taro: the names reply and our own join must not list anyone twice.
    EXPECT_EQ(chan->nickList().RowCount(), 2u);
}

TEST_F(Conversation, ChannelMessageAndActionArriveAsShiftJisInTheChannelWindow) {
    Client c(server->port(), "taro");
    ASSERT_TRUE(Registers(c));
    RawClient& hanako = Peer("hanako");
    ASSERT_TRUE(PeerCreatesChannel(hanako));
    ASSERT_TRUE(Joins(c));
    RecordingWindow& view = WindowOf(*c.Channel());

    // The plain message goes first and the action second. The server relays them in that order, so
    // waiting for the action alone is enough to know that both have arrived.
    hanako.Send(std::string("PRIVMSG #seltra :") + kJis + " desu");
    // The literal is split after \x01 because a hex escape takes as many hex digits as follow, and
    // the A and C of ACTION are hex digits.
    hanako.Send(std::string("PRIVMSG #seltra :\x01"
                            "ACTION ") +
                kJis + " waves\x01");
    ASSERT_TRUE(Wait([&] { return FindLine(view, " waves") != nullptr; }));
    const RecordedLine* said = FindLine(view, std::string(kSjis) + " desu");
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->kind, LineKind::kMessage);
    EXPECT_EQ(said->prefix, "[hanako] ");
    const RecordedLine* action = FindLine(view, "*hanako " + std::string(kSjis) + " waves");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->kind, LineKind::kNotice);
    EXPECT_EQ(FindLine(c.mainWindow(), " desu"), nullptr);

    // And what we say there reaches her as JIS.
    ASSERT_TRUE(c.Channel()->SendText("\x82\xb1\x82\xf1 hi"));
    // The two kana 82B1 82F1 travel as $3$s after the escape ESC $ B. The search stops there,
    // before the return to ASCII and the word hi.
    ASSERT_TRUE(Wait([&] { return !hanako.Find("PRIVMSG #seltra :\x1b$B$3$s").empty(); }));
    EXPECT_NE(hanako.Find(":taro!"), "");
    EXPECT_NE(FindLine(view, "\x82\xb1\x82\xf1 hi"), nullptr);
}

TEST_F(Conversation, PrivateMessageOpensATalkWhoseRepliesReachThePeer) {
    Client c(server->port(), "taro");
    c.settings.Event.PrivMsgPopup = 1;
    ASSERT_TRUE(Registers(c));
    RawClient& hanako = Peer("hanako");

    hanako.Send(std::string("PRIVMSG taro :") + kJis + "?");
    // A talk is registered under the partner's nick, so its frame can be found by that name as
    // soon as the message has opened it.
    ASSERT_TRUE(Wait([&] { return c.Frame("hanako") != nullptr; }));
    CFrame* talk = c.Frame("hanako");
    EXPECT_EQ(talk->kind(), FrameKind::kTalk);
    ASSERT_EQ(c.windows.made.size(), 2u);
    EXPECT_EQ(c.windows.made[1].kind, FrameKind::kTalk);
    EXPECT_EQ(&talk->window(), c.windows.made[1].window);
    const RecordedLine* said = FindLine(WindowOf(*talk), std::string(kSjis) + "?");
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->prefix, "[hanako] ");
    EXPECT_EQ(FindLine(c.mainWindow(), std::string(kSjis) + "?"), nullptr);

    ASSERT_TRUE(talk->SendText("\x82\xcd\x82\xa2 yes"));
    ASSERT_TRUE(Wait([&] { return !hanako.Find("PRIVMSG hanako :").empty(); }));
    EXPECT_NE(hanako.Find(":taro!"), "");
    // The kana 82CD 82A2 become $O$$ between ESC $ B and ESC ( B. The line must return to ASCII
    // before the space, or yes would be read as double-byte text.
    EXPECT_NE(hanako.Find("PRIVMSG hanako :\x1b$B$O$$\x1b(B yes"), "");
    EXPECT_EQ(c.core->frames().size(), 1u);
}

TEST_F(Conversation, KickedByTheOperatorRejoinsWithRejoinOn) {
    Client c(server->port(), "taro");
    c.settings.Event.Rejoin = 1;
    ASSERT_TRUE(Registers(c));
    RawClient& hanako = Peer("hanako");
    ASSERT_TRUE(PeerCreatesChannel(hanako));
    ASSERT_TRUE(Joins(c));
    FrameChan* chan = c.Channel();
    // Two joins seen by hanako, her own and ours, are the starting point for the count below.
    // Kicking before that would make the count of 3 ambiguous.
    ASSERT_TRUE(Wait([&] { return CountLines(hanako, " JOIN ") >= 2; }));

    hanako.Send("KICK #seltra taro :out you go");
    ASSERT_TRUE(Wait([&] { return FindLine(WindowOf(*chan), "You are kicked out by hanako"); }));
    EXPECT_NE(FindLine(WindowOf(*chan), "*hanako kick taro (out you go)"), nullptr);
    // Back in the same window: hanako sees us join a second time.
    ASSERT_TRUE(Wait([&] { return CountLines(hanako, ":taro!") >= 2 && chan->joined(); }));
    // The channel may be sent with or without a colon, and a line matches only one of the two
    // spellings, so the counts can be added: hanako's join, our first and our rejoin make 3.
    EXPECT_EQ(CountLines(hanako, " JOIN :#seltra") + CountLines(hanako, " JOIN #seltra"), 3);
    // The same frame object, so the conversation goes on in the window where the kick was shown.
    EXPECT_EQ(c.Channel(), chan);
    EXPECT_EQ(c.core->frames().size(), 1u);
    ASSERT_TRUE(Wait([&] { return chan->nickList().ContainsNick("hanako"); }));
    EXPECT_TRUE(chan->nickList().ContainsNick("taro"));
}

TEST_F(Conversation, TalkFollowsThePartnersNickChange) {
    Client c(server->port(), "taro");
    ASSERT_TRUE(Registers(c));
    RawClient& hanako = Peer("hanako");
    // The server tells a nick change only to those who share a channel.
    ASSERT_TRUE(PeerCreatesChannel(hanako));
    ASSERT_TRUE(Joins(c));
    hanako.Send("PRIVMSG taro :hello");
    ASSERT_TRUE(Wait([&] { return c.Frame("hanako") != nullptr; }));
    CFrame* talk = c.Frame("hanako");
    EXPECT_EQ(talk->title(), "hanako");

    hanako.Send("NICK hanako2");
    ASSERT_TRUE(Wait([&] { return c.Frame("hanako2") != nullptr; }));
    // The same object is now found under the new nick and no longer under the old one: the frame
    // was registered anew, not replaced.
    EXPECT_EQ(c.Frame("hanako2"), talk);
    EXPECT_EQ(c.Frame("hanako"), nullptr);
    EXPECT_EQ(talk->target(), "hanako2");
    EXPECT_EQ(talk->title(), "hanako2");
    EXPECT_EQ(WindowOf(*talk).title, "hanako2");
    EXPECT_TRUE(c.Channel()->nickList().ContainsNick("hanako2"));
    EXPECT_FALSE(c.Channel()->nickList().ContainsNick("hanako"));

    hanako.Send(std::string("PRIVMSG taro :") + kJis + " again");
    ASSERT_TRUE(Wait([&] { return FindLine(WindowOf(*talk), " again") != nullptr; }));
    EXPECT_EQ(FindLine(WindowOf(*talk), std::string(kSjis) + " again")->prefix, "[hanako2] ");
    // One channel and one talk. If the message from hanako2 had not found the renamed talk, a
    // third frame would show up here.
    EXPECT_EQ(c.core->frames().size(), 2u);

    // Our replies go to the new nick.
    ASSERT_TRUE(talk->SendText("ok"));
    ASSERT_TRUE(Wait([&] { return !hanako.Find("PRIVMSG hanako2 :ok").empty(); }));
}

TEST_F(Conversation, QuitReachesEveryWindowThatKnowsTheNick) {
    Client c(server->port(), "taro");
    c.settings.Messages.Quit = 1;
    ASSERT_TRUE(Registers(c));
    RawClient& hanako = Peer("hanako");
    RawClient& jiro = Peer("jiro");
    ASSERT_TRUE(PeerCreatesChannel(hanako));
    jiro.Send("JOIN #seltra");
    ASSERT_TRUE(Joins(c));
    FrameChan* chan = c.Channel();
    // Jiro's join is not waited for on its own, so it may come before or after ours. Three rows,
    // taro, hanako and jiro, mean that both orders have settled.
    ASSERT_TRUE(Wait([&] { return chan->nickList().RowCount() == 3; }));
    hanako.Send("PRIVMSG taro :psst");
    ASSERT_TRUE(Wait([&] { return c.Frame("hanako") != nullptr; }));
    CFrame* talk = c.Frame("hanako");
    jiro.Send("PRIVMSG taro :me too");
    ASSERT_TRUE(Wait([&] { return c.Frame("jiro") != nullptr; }));

    hanako.Send("QUIT :bye bye");
    ASSERT_TRUE(Wait([&] { return !chan->nickList().ContainsNick("hanako"); }));
    // The start of the line and the reason are looked for apart, so the check does not depend on
    // what stands around the reason inside the parentheses.
    const RecordedLine* inChannel = FindLine(WindowOf(*chan), "*hanako quit (");
    ASSERT_NE(inChannel, nullptr);
    EXPECT_NE(inChannel->text.find("bye bye"), std::string::npos);
    const RecordedLine* inTalk = FindLine(WindowOf(*talk), "*hanako quit (");
    ASSERT_NE(inTalk, nullptr);
    EXPECT_NE(inTalk->text.find("bye bye"), std::string::npos);
    EXPECT_EQ(FindLine(c.mainWindow(), "quit ("), nullptr);
    // Jiro has a talk open and shares the channel, but the quit is not about him, so his talk must
    // stay without the line.
    EXPECT_EQ(FindLine(WindowOf(*c.Frame("jiro")), "quit ("), nullptr);
    EXPECT_TRUE(chan->nickList().ContainsNick("jiro"));
    EXPECT_EQ(chan->nickList().RowCount(), 2u);
}

TEST_F(Conversation, ServerRestartedOnItsPortReconnectsAndRejoins) {
    Client c(server->port(), "taro");
    c.settings.Event.Reconnect = 1;
    ASSERT_TRUE(Registers(c));
    ASSERT_TRUE(Joins(c));
    FrameChan* chan = c.Channel();
    // Read now, because the server object is gone after the reset and the new one must listen on
    // the very port the client will try again.
    const uint16_t port = server->port();

    server.reset();
    ASSERT_TRUE(Wait([&] { return !chan->joined(); }));
    EXPECT_NE(FindLine(WindowOf(*chan), std::string(FrameText::kDisconnect)), nullptr);
    EXPECT_FALSE(c.core->session().registered());
    // The first try comes at once and finds no server; the next waits.
    ASSERT_TRUE(Wait([&] { return FindLine(c.mainWindow(), "Reconnecting in ") != nullptr; }));

    NgircdServer again({}, port);
    ASSERT_TRUE(again.running()) << again.error();
    // Registration comes back before the channel does, so both are awaited. The longer limit
    // leaves room for the announced delay before the next try.
    ASSERT_TRUE(Wait([&] { return c.core->session().registered() && chan->joined(); }, 15000));
    EXPECT_EQ(c.Channel(), chan);
    EXPECT_EQ(c.core->frames().size(), 1u);
    // A successful registration sets the count back to 0, so a later loss starts again from the
    // first try.
    EXPECT_EQ(c.core->session().reconnectCount(), 0);

    // The channel is really joined again: a newcomer sees us in it.
    RawClient hanako(port);
    // This peer is a local and not owned by peers. Its pointer in raws dangles once the body ends,
    // so no wait may follow after that.
    raws.push_back(&hanako);
    ASSERT_TRUE(RegisterRaw(hanako, "hanako"));
    hanako.Send("NAMES #seltra");
    ASSERT_TRUE(Wait([&] { return !hanako.Find(" 353 ").empty(); }));
    EXPECT_NE(hanako.Find(" 353 ").find("taro"), std::string::npos);
}

}  // namespace
