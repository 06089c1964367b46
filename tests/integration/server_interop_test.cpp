// Seltra against other people's servers, each a private one on loopback:
// ngIRCd, InspIRCd 3, ircd-hybrid, ircd-irc2, and the ZNC bouncer in front
// of ngIRCd; SASL against InspIRCd linked to Atheme. First the fixtures on
// their own (raw clients), then the program's core against each.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/paths.h"
#include "frame_fakes.h"
#include "frames/frame_chan.h"
#include "irc_servers.h"
#include "live_core.h"
#include "ngircd_fixture.h"
#include "platform/qt/qt_stores.h"

namespace {

constexpr char kChannel[] = "#interop";
constexpr char kNick[] = "seltr";  // at most 15, for irc2; ZNC's nick too
// "日本語" as it travels (JIS) and as the program holds it (Shift-JIS).
constexpr char kJis[] = "\x1b$BF|K\\8l\x1b(B";
constexpr char kSjis[] = "\x93\xfa\x96\x7b\x8c\xea";

enum class Server { kNgircd, kInspircd, kHybrid, kIrc2, kZnc };

std::string Name(Server s) {
    switch (s) {
        case Server::kNgircd:
            return "ngIRCd";
        case Server::kInspircd:
            return "InspIRCd";
        case Server::kHybrid:
            return "Hybrid";
        case Server::kIrc2:
            return "Irc2";
        case Server::kZnc:
            return "ZncOnNgircd";
    }
    return "?";
}

// What a test talks to: a server, and for ZNC the bouncer in front of it.
// Our client goes to clientPort(); the peers straight to the server.
struct Network {
    explicit Network(Server kind) {
        switch (kind) {
            case Server::kNgircd:
                server = std::make_unique<NgircdServer>();
                break;
            case Server::kInspircd:
                server = std::make_unique<InspircdServer>();
                break;
            case Server::kHybrid:
                server = std::make_unique<HybridServer>();
                break;
            case Server::kIrc2:
                server = std::make_unique<Irc2Server>();
                break;
            case Server::kZnc:
                server = std::make_unique<NgircdServer>();
                if (server->running())
                    bouncer = std::make_unique<ZncBouncer>(server->port(), "#znc");
                break;
        }
    }
    bool running() const { return server->running() && (!bouncer || bouncer->running()); }
    std::string error() const {
        return !server->running() ? server->error() : bouncer ? bouncer->error() : "";
    }
    uint16_t clientPort() const { return bouncer ? bouncer->port() : server->port(); }
    std::string clientPassword() const { return bouncer ? ZncBouncer::loginPassword() : ""; }

    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<ZncBouncer> bouncer;
};

// What a raw client received, for a failure message.
std::string Seen(const RawClient& raw) {
    std::string all;
    for (const std::string& line : raw.lines) all += "\n  " + line;
    return all;
}

// What a window showed, for a failure message.
std::string Seen(const RecordingWindow& view) {
    std::string all;
    for (const RecordedLine& line : view.lines) all += "\n  " + line.prefix + line.text;
    return all;
}

std::string ParamName(const ::testing::TestParamInfo<Server>& info) {
    return Name(info.param);
}

const std::vector<Server> kAllServers{Server::kNgircd, Server::kInspircd, Server::kHybrid,
                                      Server::kIrc2, Server::kZnc};

class Interop : public ::testing::TestWithParam<Server> {
  protected:
    void SetUp() override {
        net = std::make_unique<Network>(GetParam());
        if (!net->running()) GTEST_SKIP() << Name(GetParam()) << ": " << net->error();
    }

    bool Wait(const std::function<bool()>& done, int timeoutMs = 10000) {
        return WaitUntil(done, timeoutMs, raws);
    }
    RawClient& Raw(uint16_t port) {
        owned.push_back(std::make_unique<RawClient>(port));
        raws.push_back(owned.back().get());
        return *owned.back();
    }
    // A peer on the server itself, registered, that made kChannel and so
    // is its operator.
    RawClient& Operator(const std::string& nick = "opr") {
        RawClient& peer = Raw(net->server->port());
        EXPECT_TRUE(RegisterRaw(peer, nick));
        peer.Send(std::string("JOIN ") + kChannel);
        EXPECT_TRUE(Wait([&] { return !peer.Find(" 366 ").empty(); }));
        return peer;
    }

    // A registered peer on the server itself in kChannel.
    RawClient& Member(const std::string& nick) {
        RawClient& peer = Raw(net->server->port());
        EXPECT_TRUE(RegisterRaw(peer, nick));
        peer.Send(std::string("JOIN ") + kChannel);
        EXPECT_TRUE(Wait([&] { return !peer.Find(" 366 ").empty(); }));
        return peer;
    }
    // ircd-irc2 standing alone is in split mode: it makes no one operator
    // of a new channel, so no one can give +o or kick.
    static bool NoOneIsOperator(const RawClient& opr) { return !opr.Find("split-mode").empty(); }

    // Seltra's core registered on the network (through the bouncer where
    // there is one), with titles that name the nick.
    LiveCore& Seltra(ClientPlatform platform = {}) {
        seltra = std::make_unique<LiveCore>(net->clientPort(), kNick);
        seltra->settings.CurrentServer.Password = net->clientPassword();
        seltra->settings.Title.Main = "IRC[%N] %S:%P";
        seltra->settings.Title.Chan = "%@%T[%M] %N: %t";
        seltra->Start(std::move(platform));
        seltra->core->Connect();
        EXPECT_TRUE(Wait([&] { return seltra->core->session().registered(); }, 15000));
        return *seltra;
    }
    // Joins kChannel by command; its frame once the list is shown and
    // holds member, else null.
    FrameChan* JoinChannel(const std::string& member) {
        seltra->core->mainFrame().SubmitInput(std::string("/join ") + kChannel);
        FrameChan* chan = nullptr;
        const bool joined = Wait([&] {
            chan = dynamic_cast<FrameChan*>(seltra->core->frames().FindRegistered(kChannel));
            return chan && chan->joined() && !chan->nickList().IsUpdating() &&
                   chan->nickList().ContainsNick(member);
        });
        return joined ? chan : nullptr;
    }
    RecordingWindow& MainView() { return MainView(*seltra); }
    static RecordingWindow& MainView(LiveCore& c) { return *c.windows.made.front().window; }
    static RecordingWindow& View(FrameChan& chan) {
        return static_cast<RecordingWindow&>(chan.window());
    }
    static bool Shows(const RecordingWindow& view, const std::string& text) {
        for (const RecordedLine& line : view.lines)
            if ((line.prefix + line.text).find(text) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<Network> net;
    std::vector<std::unique_ptr<RawClient>> owned;
    std::vector<RawClient*> raws;
    // After the raw clients, so that it goes first.
    std::unique_ptr<LiveCore> seltra;
};

// The fixtures themselves: a client registers (through the bouncer where
// there is one), joins, and a second client sees it there and hears it.
TEST_P(Interop, RawClientsRegisterJoinAndSeeEachOther) {
    RawClient& first = Raw(net->clientPort());
    if (net->bouncer) first.Send("PASS " + net->clientPassword());
    ASSERT_TRUE(RegisterRaw(first, kNick)) << Seen(first);
    first.Send(std::string("JOIN ") + kChannel);
    ASSERT_TRUE(Wait([&] { return !first.Find(" 366 ").empty(); }));

    RawClient& second = Raw(net->server->port());
    ASSERT_TRUE(RegisterRaw(second, "second"));
    second.Send(std::string("JOIN ") + kChannel);
    ASSERT_TRUE(Wait([&] { return !second.Find(" 366 ").empty(); }));
    EXPECT_NE(second.Find(" 353 ").find(kNick), std::string::npos) << second.Find(" 353 ");
    ASSERT_TRUE(Wait([&] { return !first.Find(":second!").empty(); }));
    EXPECT_NE(first.Find(":second!").find(" JOIN "), std::string::npos);

    first.Send(std::string("PRIVMSG ") + kChannel + " :hello there");
    ASSERT_TRUE(Wait([&] { return !second.Find(" :hello there").empty(); }));
    EXPECT_EQ(second.Find(" :hello there").rfind(std::string(":") + kNick + "!", 0), 0u);
}

// Seltra's core registers, joins by command, hears a peer (in JIS), and
// sees the operator's +o in its nick list and its own status, in whatever
// form the server writes the MODE line (InspIRCd puts the nick after a
// colon).
TEST_P(Interop, SeltraJoinsHearsThePeerAndSeesItsOperatorStatus) {
    LiveCore c(net->clientPort(), kNick);
    c.settings.CurrentServer.Password = net->clientPassword();
    c.Start();
    RawClient& opr = Operator();
    c.core->Connect();
    ASSERT_TRUE(Wait([&] { return c.core->session().registered(); }, 15000));

    c.core->mainFrame().SubmitInput(std::string("/join ") + kChannel);
    FrameChan* chan = nullptr;
    ASSERT_TRUE(Wait([&] {
        chan = dynamic_cast<FrameChan*>(c.core->frames().FindRegistered(kChannel));
        return chan && chan->joined() && !chan->nickList().IsUpdating() &&
               chan->nickList().ContainsNick("opr");
    }));
    EXPECT_TRUE(chan->nickList().ContainsNick(kNick));
    ASSERT_NE(chan->nickList().Find("opr"), nullptr);
    const bool splitMode = !opr.Find("split-mode").empty();
    EXPECT_EQ(chan->nickList().Find("opr")->isOperator, !splitMode);
    EXPECT_FALSE(chan->isOp());
    auto& view = static_cast<RecordingWindow&>(chan->window());
    auto shown = [&](const std::string& text) {
        for (const RecordedLine& line : view.lines)
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    };

    opr.Send(std::string("PRIVMSG ") + kChannel + " :" + kJis + " from opr");
    ASSERT_TRUE(Wait([&] { return shown(std::string(kSjis) + " from opr"); }));
    if (splitMode)
        GTEST_SKIP() << "ircd-irc2 standing alone is in split mode: it makes no one operator "
                        "of a new channel, so no one can give +o";

    opr.Send(std::string("MODE ") + kChannel + " +o " + kNick);
    ASSERT_TRUE(Wait([&] { return chan->isOp(); })) << Seen(opr) << Seen(view);
    ASSERT_NE(chan->nickList().Find(kNick), nullptr);
    EXPECT_TRUE(chan->nickList().Find(kNick)->isOperator);
    if (GetParam() == Server::kInspircd) {
        EXPECT_NE(opr.Find(std::string(" MODE ") + kChannel + " +o :" + kNick), "");
    }

    opr.Send(std::string("MODE ") + kChannel + " -o " + kNick);
    ASSERT_TRUE(Wait([&] { return !chan->isOp(); }));
    EXPECT_FALSE(chan->nickList().Find(kNick)->isOperator);
}

// The nick list from NAMES at once, and WHO's user, host and real name
// added to it after.
TEST_P(Interop, SeltraListsTheMembersFromNamesAndWho) {
    Member("alpha");
    Member("beta");
    Seltra();
    FrameChan* chan = JoinChannel("beta");
    ASSERT_NE(chan, nullptr) << Seen(MainView());
    for (const char* nick : {"alpha", "beta", kNick}) {
        SCOPED_TRACE(nick);
        ASSERT_TRUE(Wait([&] {
            const NickEntry* e = chan->nickList().Find(nick);
            return e && !e->address.empty() && !e->realName.empty();
        })) << Seen(View(*chan));
        const NickEntry& e = *chan->nickList().Find(nick);
        // "~alpha@127.0.0.1", "alpha@localhost", ...: the login the client gave.
        EXPECT_NE(e.address.find(std::string(nick).substr(0, 5)), std::string::npos) << e.address;
        EXPECT_NE(e.address.find('@'), std::string::npos) << e.address;
        if (std::string(nick) != kNick) {
            EXPECT_EQ(e.realName, "raw client");
        }
    }
    EXPECT_EQ(chan->nickList().RowCount(), 3u);
}

// A peer's nick change and Seltra's own: the list, and the titles that
// show the nick.
TEST_P(Interop, SeltraFollowsNickChanges) {
    RawClient& peer = Member("peer");
    LiveCore& c = Seltra();
    FrameChan* chan = JoinChannel("peer");
    ASSERT_NE(chan, nullptr) << Seen(MainView());

    peer.Send("NICK renamed");
    ASSERT_TRUE(Wait([&] { return chan->nickList().ContainsNick("renamed"); }))
        << Seen(View(*chan));
    EXPECT_FALSE(chan->nickList().ContainsNick("peer"));

    chan->SubmitInput("/nick seltr2");
    ASSERT_TRUE(Wait([&] { return chan->nickList().ContainsNick("seltr2"); }))
        << Seen(View(*chan)) << Seen(MainView());
    EXPECT_FALSE(chan->nickList().ContainsNick(kNick));
    EXPECT_EQ(c.core->session().nick(), "seltr2");
    EXPECT_NE(MainView().title.find("IRC[seltr2]"), std::string::npos) << MainView().title;
    EXPECT_NE(View(*chan).title.find(" seltr2: "), std::string::npos) << View(*chan).title;
    // The server has it too: the peer sees the new nick speak.
    chan->SubmitInput("after the change");
    ASSERT_TRUE(Wait([&] { return !peer.Find(" :after the change").empty(); }));
    EXPECT_EQ(peer.Find(" :after the change").rfind(":seltr2!", 0), 0u);
}

// Seltra kicks a member (the member leaves the list), then the operator
// kicks Seltra (its channel window says so and the channel is left).
TEST_P(Interop, SeltraKicksAndIsKicked) {
    RawClient& opr = Operator();
    RawClient& guest = Member("guest");
    Seltra();
    FrameChan* chan = JoinChannel("guest");
    ASSERT_NE(chan, nullptr) << Seen(MainView());
    if (NoOneIsOperator(opr))
        GTEST_SKIP() << "ircd-irc2 standing alone is in split mode: no one is operator of a "
                        "channel, so no one may kick";

    opr.Send(std::string("MODE ") + kChannel + " +o " + kNick);
    ASSERT_TRUE(Wait([&] { return chan->isOp(); })) << Seen(opr);
    chan->SubmitInput("/kick guest out you go");
    ASSERT_TRUE(Wait([&] { return !chan->nickList().ContainsNick("guest"); })) << Seen(View(*chan));
    ASSERT_TRUE(Wait([&] { return !guest.Find(" KICK ").empty(); }));
    EXPECT_NE(guest.Find(" KICK ").find("out you go"), std::string::npos) << guest.Find(" KICK ");

    opr.Send(std::string("KICK ") + kChannel + " " + kNick + " :enough");
    ASSERT_TRUE(Wait([&] { return !chan->joined(); })) << Seen(View(*chan));
    EXPECT_TRUE(Shows(View(*chan), std::string(ChanText::kKickedOut) + "opr")) << Seen(View(*chan));
    EXPECT_FALSE(chan->isOp());
    EXPECT_EQ(chan->nickList().RowCount(), 0u);
}

// /away: the server's 306 sets the away state (and the server tells
// others the text). A peer's away: WHO's "G" when Seltra joins, and where
// the server has away-notify, every change as it comes.
TEST_P(Interop, SeltraGoesAwayAndSeesAPeersAway) {
    RawClient& peer = Member("peer");
    peer.Send("AWAY :lunch");
    ASSERT_TRUE(Wait([&] { return !peer.Find(" 306 ").empty(); }));
    LiveCore& c = Seltra();
    FrameChan* chan = JoinChannel("peer");
    ASSERT_NE(chan, nullptr) << Seen(MainView());
    auto peerAway = [&] {
        const NickEntry* e = chan->nickList().Find("peer");
        return e && e->away;
    };
    ASSERT_TRUE(Wait(peerAway)) << Seen(View(*chan));

    c.core->mainFrame().SubmitInput("/away gone fishing");
    ASSERT_TRUE(Wait([&] { return c.core->session().away(); })) << Seen(MainView());
    peer.Send(std::string("WHOIS ") + kNick);
    ASSERT_TRUE(Wait([&] { return !peer.Find(" 301 ").empty(); })) << Seen(peer);
    EXPECT_NE(peer.Find(" 301 ").find("gone fishing"), std::string::npos);
    c.core->mainFrame().SubmitInput("/away");
    ASSERT_TRUE(Wait([&] { return !c.core->session().away(); }));

    if (!c.core->session().caps().IsEnabled("away-notify"))
        GTEST_SKIP() << "no away-notify here: a peer's away is seen from WHO only";
    peer.Send("AWAY");
    ASSERT_TRUE(Wait([&] { return !peerAway(); })) << Seen(View(*chan));
    peer.Send("AWAY :again");
    ASSERT_TRUE(Wait(peerAway)) << Seen(View(*chan));
}

// What a channel list window is given: the listing file's text.
struct RecordingChannelList : ChannelListWindow {
    void OpenChannelListWindow(const std::string& path) override {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        listings.push_back(all.str());
    }
    std::vector<std::string> listings;
};

// The channel list (LIST into the channel list window) and the nick watch
// (ISON from ison.txt) with the program folder's real files.
TEST_P(Interop, SeltraListsChannelsAndWatchesNicks) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    SetProgramFolder(home.path().toStdString());
    struct Restore {
        ~Restore() { SetProgramFolder(""); }
    } restore;
    ASSERT_TRUE(WriteTextFile(home.path().toStdString() + "/ison.txt", "watched\r\nnobody\r\n"));
    Member("watched");

    QtFiles files;
    RecordingChannelList listWindow;
    LiveCore c(net->clientPort(), kNick);
    c.windows.channelList = &listWindow;
    c.windows.listFilter = "";
    c.settings.CurrentServer.Password = net->clientPassword();
    ClientPlatform platform;
    platform.files = &files;
    c.Start(platform);
    c.core->Connect();
    ASSERT_TRUE(Wait([&] { return c.core->session().registered(); }, 15000));

    // The first poll goes out once registered.
    ASSERT_NE(c.core->nickWatch(), nullptr);
    ASSERT_TRUE(Wait([&] { return Shows(MainView(c), "Found Nick: watched"); }))
        << Seen(MainView(c));
    const std::vector<WatchEntry>& watched = c.core->nickWatch()->Entries();
    ASSERT_EQ(watched.size(), 2u);
    EXPECT_TRUE(watched[0].online);
    EXPECT_FALSE(watched[1].online);
    EXPECT_FALSE(Shows(MainView(c), "Found Nick: nobody"));

    c.core->session().ListCommand();
    ASSERT_TRUE(Wait([&] { return !listWindow.listings.empty(); })) << Seen(MainView(c));
    const std::string& listing = listWindow.listings.front();
    EXPECT_NE(listing.find(std::string(kChannel) + " 1"), std::string::npos) << listing;
}

INSTANTIATE_TEST_SUITE_P(Servers, Interop, ::testing::ValuesIn(kAllServers), ParamName);

// The ranks beside the operator's, where the server has them.
struct RankCase {
    Server server;
    char letter;
    const char* mark;
};

class InteropRanks : public ::testing::TestWithParam<RankCase> {};

TEST_P(InteropRanks, SeltraSeesTheRankGiven) {
    const RankCase rc = GetParam();
    Network net(rc.server);
    if (!net.running()) GTEST_SKIP() << Name(rc.server) << ": " << net.error();
    RawClient opr(net.server->port());
    ASSERT_TRUE(RegisterRaw(opr, "opr"));
    opr.Send(std::string("JOIN ") + kChannel);
    ASSERT_TRUE(WaitUntil([&] { return !opr.Find(" 366 ").empty(); }, 10000, {&opr}));

    LiveCore c(net.clientPort(), kNick);
    c.settings.CurrentServer.Password = net.clientPassword();
    c.Start();
    c.core->Connect();
    FrameChan* chan = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return c.core->session().registered(); }, 15000, {&opr}));
    c.core->mainFrame().SubmitInput(std::string("/join ") + kChannel);
    ASSERT_TRUE(WaitUntil(
        [&] {
            chan = dynamic_cast<FrameChan*>(c.core->frames().FindRegistered(kChannel));
            return chan && chan->joined() && !chan->nickList().IsUpdating();
        },
        10000, {&opr}));

    opr.Send(std::string("MODE ") + kChannel + " +" + rc.letter + " " + kNick);
    const std::string given = std::string("+") + rc.letter;
    // The server gave it (InspIRCd writes the nick after a colon).
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string line = opr.Find(std::string(" MODE ") + kChannel + " " + given);
            return line.ends_with(std::string(" ") + kNick) ||
                   line.ends_with(std::string(" :") + kNick);
        },
        10000, {&opr}))
        << Seen(opr);
    // Drawn with the rank's mark from the server's PREFIX; the ranks above
    // operator (owner, admin) act as operator too.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const NickEntry* me = chan->nickList().Find(kNick);
            return me && chan->nickList().MarkOf(*me) == rc.mark[0];
        },
        10000, {&opr}))
        << Seen(opr);
    EXPECT_EQ(chan->isOp(), rc.letter == 'q' || rc.letter == 'a');
}

std::string RankName(const ::testing::TestParamInfo<RankCase>& info) {
    return Name(info.param.server) + "_" + info.param.letter;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, InteropRanks,
    ::testing::Values(RankCase{Server::kNgircd, 'h', "%"}, RankCase{Server::kNgircd, 'v', "+"},
                      RankCase{Server::kInspircd, 'q', "~"}, RankCase{Server::kInspircd, 'a', "&"},
                      RankCase{Server::kInspircd, 'h', "%"}, RankCase{Server::kInspircd, 'v', "+"},
                      RankCase{Server::kHybrid, 'h', "%"}, RankCase{Server::kHybrid, 'v', "+"}),
    RankName);

// SASL PLAIN at the protocol level, as IRCv3 lays it down: the account
// Atheme holds logs in before registration ends; a wrong password does not.
TEST(InteropSasl, PlainLogsInThroughAtheme) {
    InspircdServer insp(true);
    if (!insp.running()) GTEST_SKIP() << "InspIRCd: " << insp.error();
    AthemeServices services(insp, "alice", "s3cret-pw");
    if (!services.running()) GTEST_SKIP() << "Atheme: " << services.error();

    struct Case {
        const char* password;
        const char* reply;
    };
    for (const Case& cs : {Case{"wrong", " 904 "}, Case{"s3cret-pw", " 903 "}}) {
        SCOPED_TRACE(cs.password);
        RawClient raw(insp.port());
        raw.Send("CAP LS 302");
        ASSERT_TRUE(WaitUntil([&] { return !raw.Find(" LS ").empty(); }, 10000, {&raw}));
        EXPECT_NE(raw.Find(" LS ").find("sasl"), std::string::npos) << raw.Find(" LS ");
        raw.Send("CAP REQ :sasl");
        ASSERT_TRUE(WaitUntil([&] { return !raw.Find(" ACK :sasl").empty(); }, 10000, {&raw}));
        raw.Send("AUTHENTICATE PLAIN");
        // "AUTHENTICATE +", or as InspIRCd writes it, "AUTHENTICATE :+".
        ASSERT_TRUE(
            WaitUntil([&] { return raw.Find("AUTHENTICATE ").ends_with('+'); }, 10000, {&raw}))
            << Seen(raw);
        const std::string plain =
            services.account() + '\0' + services.account() + '\0' + cs.password;
        raw.Send("AUTHENTICATE " + QByteArray::fromStdString(plain).toBase64().toStdString());
        ASSERT_TRUE(WaitUntil([&] { return !raw.Find(cs.reply).empty(); }, 10000, {&raw}));
        raw.Send("CAP END");
        ASSERT_TRUE(RegisterRaw(raw, "saslnick"));
        if (std::string(cs.reply) == " 903 ") {
            EXPECT_NE(raw.Find(" 900 ").find("alice"), std::string::npos);
        } else {
            EXPECT_EQ(raw.Find(" 900 "), "");
        }
    }
}

// The bouncer plays back what the channel said while nobody was attached,
// with the time it was said, to a client that asked for server-time.
TEST(InteropZnc, PlaybackCarriesTheOriginalTime) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.running()) << ngircd.error();
    ZncBouncer znc(ngircd.port(), kChannel);
    if (!znc.running()) GTEST_SKIP() << "ZNC: " << znc.error();

    RawClient peer(ngircd.port());
    ASSERT_TRUE(RegisterRaw(peer, "hanako"));
    ASSERT_TRUE(SayWhileNobodyIsAttached(peer, kChannel, "said while you were away"));

    RawClient client(znc.port());
    client.Send("CAP LS 302");
    client.Send("CAP REQ :server-time");
    client.Send("PASS " + ZncBouncer::loginPassword());
    client.Send("CAP END");
    ASSERT_TRUE(RegisterRaw(client, kNick));
    ASSERT_TRUE(WaitUntil([&] { return !client.Find("said while you were away").empty(); }, 10000,
                          {&client}))
        << Seen(client) << Seen(peer);
    const std::string played = client.Find("said while you were away");
    const std::string welcome = client.Find(" ACK ");
    ASSERT_EQ(played.rfind("@time=", 0), 0u) << played;
    ASSERT_EQ(welcome.rfind("@time=", 0), 0u) << welcome;
    // @time=2027-01-04T17:22:17.048Z: when the line was said, before the
    // client came.
    const std::string saidAt = played.substr(6, 23), attachedAt = welcome.substr(6, 23);
    EXPECT_LT(saidAt, attachedAt);
    EXPECT_NE(played.find(":hanako!"), std::string::npos);
}

}  // namespace
