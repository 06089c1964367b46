// One channel where one peer speaks UTF-8 and another JIS, against a real
// ngIRCd: the client reads both, and a channel on automatic answers each in
// the code it was last spoken to in. First with raw sockets as the peers,
// then with two real clients (weechat) at the settings their users have.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/client_core.h"
#include "frame_fakes.h"
#include "frames/frame_chan.h"
#include "live_core.h"
#include "ngircd_fixture.h"
#include "settings/send_codes.h"
#include "weechat_peer.h"

namespace {

constexpr char kChannel[] = "#codes";
// "日本語" in the three forms.
constexpr char kJis[] = "\x1b$BF|K\\8l\x1b(B";
constexpr char kUtf8[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
constexpr char kSjis[] = "\x93\xfa\x96\x7b\x8c\xea";

RecordingWindow& WindowOf(CFrame& frame) {
    return static_cast<RecordingWindow&>(frame.window());
}

bool HasLine(const RecordingWindow& window, const std::string& prefix, const std::string& text) {
    for (const RecordedLine& line : window.lines)
        if (line.prefix == prefix && line.text == text) return true;
    return false;
}

class MixedCodes : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<NgircdServer>();
        ASSERT_TRUE(server->running()) << server->error();
    }
    // Generous: the real clients start slowly on a loaded machine, and a
    // wait that succeeds returns at once.
    bool Wait(const std::function<bool()>& done) { return WaitUntil(done, 20000, raws); }
    RawClient& Peer(const std::string& nick) {
        peers.push_back(std::make_unique<RawClient>(server->port()));
        raws.push_back(peers.back().get());
        EXPECT_TRUE(RegisterRaw(*peers.back(), nick)) << nick;
        peers.back()->Send(std::string("JOIN ") + kChannel);
        EXPECT_TRUE(Wait([&] { return !peers.back()->Find(" 366 ").empty(); }));
        return *peers.back();
    }

    // Us, on automatic, in the channel; nothing when that did not happen.
    FrameChan* JoinOnAutomatic() {
        live = std::make_unique<LiveCore>(server->port(), "taro");
        live->settings.Options.SendCode = int32_t(SendCode::kAuto);
        live->Start();
        live->core->Connect();
        if (!Wait([&] { return live->core->session().registered(); })) return nullptr;
        live->core->mainFrame().SubmitInput(std::string("/join ") + kChannel);
        FrameChan* chan = nullptr;
        Wait([&] {
            chan = dynamic_cast<FrameChan*>(live->core->frames().FindRegistered(kChannel));
            return chan && chan->joined();
        });
        return chan && chan->joined() && chan->sendCode() == SendCode::kAuto ? chan : nullptr;
    }

    std::unique_ptr<NgircdServer> server;
    std::vector<std::unique_ptr<RawClient>> peers;
    std::vector<RawClient*> raws;
    std::unique_ptr<LiveCore> live;
};

TEST_F(MixedCodes, ReadsBothAndAnswersEachInItsCode) {
    RawClient& yuki = Peer("yuki");  // speaks UTF-8
    RawClient& ken = Peer("ken");    // speaks JIS
    FrameChan* chan = JoinOnAutomatic();
    ASSERT_NE(chan, nullptr);
    RecordingWindow& view = WindowOf(*chan);

    yuki.Send(std::string("PRIVMSG #codes :") + kUtf8 + " utf");
    ASSERT_TRUE(Wait([&] { return HasLine(view, "[yuki] ", std::string(kSjis) + " utf"); }));
    ASSERT_TRUE(chan->SendText(std::string(kSjis) + " one"));
    ASSERT_TRUE(Wait([&] { return !ken.Find(" one").empty() && !yuki.Find(" one").empty(); }));
    EXPECT_NE(yuki.Find(std::string("PRIVMSG #codes :") + kUtf8 + " one"), "");

    ken.Send(std::string("PRIVMSG #codes :") + kJis + " jis");
    ASSERT_TRUE(Wait([&] { return HasLine(view, "[ken] ", std::string(kSjis) + " jis"); }));
    ASSERT_TRUE(chan->SendText(std::string(kSjis) + " two"));
    ASSERT_TRUE(Wait([&] { return !yuki.Find(" two").empty() && !ken.Find(" two").empty(); }));
    EXPECT_NE(ken.Find(std::string("PRIVMSG #codes :") + kJis + " two"), "");

    // An emoji that Shift-JIS cannot hold is shown as the geta mark.
    yuki.Send("PRIVMSG #codes :\xF0\x9F\x8D\xA3 sushi");
    ASSERT_TRUE(Wait([&] { return HasLine(view, "[yuki] ", "\x81\xAC sushi"); }));
}

// "#日本語" is two channels on the server, one named in UTF-8 and one in
// JIS. Joined in UTF-8 (the code of new windows here), every line to it
// goes in UTF-8 whatever the window's own choice, so it reaches the channel
// the others are in and not its JIS namesake.
TEST_F(MixedCodes, AJapaneseChannelNameIsReachedInTheCodeItWasJoinedIn) {
    const std::string name = std::string("#") + kSjis;
    const std::string utf8Name = std::string("#") + kUtf8, jisName = std::string("#") + kJis;
    peers.push_back(std::make_unique<RawClient>(server->port()));
    RawClient& yuki = *peers.back();
    peers.push_back(std::make_unique<RawClient>(server->port()));
    RawClient& ken = *peers.back();
    raws = {&yuki, &ken};
    ASSERT_TRUE(RegisterRaw(yuki, "yuki"));
    ASSERT_TRUE(RegisterRaw(ken, "ken"));
    yuki.Send("JOIN " + utf8Name);
    ken.Send("JOIN " + jisName);
    ASSERT_TRUE(Wait([&] { return !yuki.Find(" 366 ").empty() && !ken.Find(" 366 ").empty(); }));

    live = std::make_unique<LiveCore>(server->port(), "taro");
    live->settings.Options.SendCode = int32_t(SendCode::kUtf8);
    live->Start();
    live->core->Connect();
    ASSERT_TRUE(Wait([&] { return live->core->session().registered(); }));
    live->core->mainFrame().SubmitInput("/join " + name);
    FrameChan* chan = nullptr;
    ASSERT_TRUE(Wait([&] {
        chan = dynamic_cast<FrameChan*>(live->core->frames().FindRegistered(name));
        return chan && chan->joined();
    }));
    EXPECT_FALSE(yuki.Find(" JOIN :" + utf8Name).empty());
    // The channel's own WHO named it right: its members are there.
    EXPECT_TRUE(Wait([&] { return chan->HasNick("yuki"); }));
    chan->SetSendCode(SendCode::kJis);  // no choice for this name
    EXPECT_EQ(chan->OutgoingCode(), WireCode::kUtf8);
    ASSERT_TRUE(chan->SendText(std::string(kSjis) + " hi"));
    EXPECT_TRUE(Wait([&] { return !yuki.Find(utf8Name + " :" + kUtf8 + " hi").empty(); }));
    EXPECT_EQ(ken.Find(" hi"), "");
}

// The texts of the weechat test, Shift-JIS as inside, UTF-8 as typed into
// weechat and as it logs them, and JIS on the wire.
struct Text {
    const char* sjis;
    const char* utf8;
    const char* jis;
};
// 日本語です
constexpr Text kSaidByUtf8{"\x93\xfa\x96\x7b\x8c\xea\x82\xc5\x82\xb7",
                           "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7\xe3\x81\x99",
                           "\x1b$BF|K\\8l$G$9\x1b(B"};
// 漢字かなカナ
constexpr Text kSaidByJis{
    "\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8\x83\x4a\x83\x69",
    "\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\xe3\x81\xaa\xe3\x82\xab\xe3\x83\x8a",
    "\x1b$B4A;z$+$J%+%J\x1b(B"};
// 了解です
constexpr Text kAnswerUtf8{"\x97\xb9\x89\xf0\x82\xc5\x82\xb7",
                           "\xe4\xba\x86\xe8\xa7\xa3\xe3\x81\xa7\xe3\x81\x99",
                           "\x1b$BN;2r$G$9\x1b(B"};
// 返事します
constexpr Text kAnswerJis{"\x95\xd4\x8e\x96\x82\xb5\x82\xdc\x82\xb7",
                          "\xe8\xbf\x94\xe4\xba\x8b\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99",
                          "\x1b$BJV;v$7$^$9\x1b(B"};

bool Logged(const WeechatPeer& peer, const std::string& nick, const std::string& utf8) {
    const std::vector<std::string> said = peer.ChannelMessagesFrom(kChannel, nick);
    return std::find(said.begin(), said.end(), utf8) != said.end();
}

// Two weechats in the channel, one at its defaults (UTF-8) and one set to
// iso-2022-jp, and us on automatic: each reads us right, we read each, and a
// silent raw client shows what went on the wire.
TEST_F(MixedCodes, TwoRealClientsOneUtf8OneJis) {
    if (!WeechatPeer::Installed()) GTEST_SKIP() << "weechat-headless is not installed";
    WeechatPeer utf8(server->port(), {.nick = "weea", .charset = ""});
    WeechatPeer jis(server->port(), {.nick = "weej", .charset = "iso-2022-jp"});
    for (WeechatPeer* peer : {&utf8, &jis}) {
        ASSERT_TRUE(peer->running()) << peer->error();
        ASSERT_TRUE(peer->WaitReady(30000)) << peer->error();
        ASSERT_TRUE(peer->Join(kChannel));
        ASSERT_TRUE(Wait([&] { return peer->JoinedBy(kChannel, peer->nick()); }))
            << peer->CoreLog();
    }
    RawClient& wire = Peer("wire");

    FrameChan* chan = JoinOnAutomatic();
    ASSERT_NE(chan, nullptr);
    // Both must have seen us come in, or they log nothing we say.
    ASSERT_TRUE(
        Wait([&] { return utf8.JoinedBy(kChannel, "taro") && jis.JoinedBy(kChannel, "taro"); }));
    RecordingWindow& view = WindowOf(*chan);

    // The UTF-8 speaker first: we read it, and answer in UTF-8.
    ASSERT_TRUE(utf8.Say(kChannel, kSaidByUtf8.utf8));
    ASSERT_TRUE(Wait([&] { return HasLine(view, "[weea] ", kSaidByUtf8.sjis); }))
        << utf8.ChannelLog(kChannel);
    ASSERT_TRUE(chan->SendText(kAnswerUtf8.sjis));
    EXPECT_TRUE(Wait([&] { return Logged(utf8, "taro", kAnswerUtf8.utf8); }))
        << utf8.ChannelLog(kChannel);
    ASSERT_TRUE(Wait([&] { return !wire.Find(std::string(":") + kAnswerUtf8.utf8).empty(); }))
        << "not sent as UTF-8";

    // Then the JIS speaker: we read it, and answer in JIS, which it decodes.
    ASSERT_TRUE(jis.Say(kChannel, kSaidByJis.utf8));
    ASSERT_TRUE(Wait([&] { return HasLine(view, "[weej] ", kSaidByJis.sjis); }))
        << jis.ChannelLog(kChannel);
    EXPECT_TRUE(Wait([&] { return !wire.Find(std::string(":") + kSaidByJis.jis).empty(); }))
        << "weechat did not send JIS";
    ASSERT_TRUE(chan->SendText(kAnswerJis.sjis));
    EXPECT_TRUE(Wait([&] { return Logged(jis, "taro", kAnswerJis.utf8); }))
        << jis.ChannelLog(kChannel);
    ASSERT_TRUE(Wait([&] { return !wire.Find(std::string(":") + kAnswerJis.jis).empty(); }))
        << "not sent as JIS";

    // The JIS weechat read both lines from before too: it takes UTF-8 as is.
    EXPECT_TRUE(Logged(jis, "taro", kAnswerUtf8.utf8)) << jis.ChannelLog(kChannel);
    EXPECT_TRUE(Logged(jis, "weea", kSaidByUtf8.utf8)) << jis.ChannelLog(kChannel);
    // The UTF-8 one at its defaults gets the JIS lines but cannot read
    // them: that is weechat's own behaviour, so only their arrival counts.
    EXPECT_TRUE(Wait([&] {
        return utf8.ChannelMessagesFrom(kChannel, "weej").size() == 1 &&
               utf8.ChannelMessagesFrom(kChannel, "taro").size() == 2;
    })) << utf8.ChannelLog(kChannel);

    // An emoji: shown as the geta mark, and ours reaches the UTF-8 speaker
    // as written, which JIS could not have carried (last heard: JIS).
    const std::string sushi = "\xF0\x9F\x8D\xA3";
    EXPECT_EQ(chan->SubmitWideInput("ok \x81\xAC", "ok " + sushi), CFrame::WideResult::kNeedsUtf8);
    ASSERT_TRUE(utf8.Say(kChannel, "sushi " + sushi));
    ASSERT_TRUE(Wait([&] { return HasLine(view, "[weea] ", "sushi \x81\xAC"); }));
    ASSERT_EQ(chan->SubmitWideInput("ok \x81\xAC", "ok " + sushi), CFrame::WideResult::kSent);
    EXPECT_TRUE(Wait([&] { return Logged(utf8, "taro", "ok " + sushi); }))
        << utf8.ChannelLog(kChannel);
}

}  // namespace
