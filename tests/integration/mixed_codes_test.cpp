// One channel where one peer speaks UTF-8 and another JIS, against a real
// ngIRCd: the client reads both, and a channel on automatic answers each in
// the code it was last spoken to in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/client_core.h"
#include "frame_fakes.h"
#include "frames/frame_chan.h"
#include "live_core.h"
#include "ngircd_fixture.h"
#include "settings/send_codes.h"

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
    bool Wait(const std::function<bool()>& done) { return WaitUntil(done, 8000, raws); }
    RawClient& Peer(const std::string& nick) {
        peers.push_back(std::make_unique<RawClient>(server->port()));
        raws.push_back(peers.back().get());
        EXPECT_TRUE(RegisterRaw(*peers.back(), nick)) << nick;
        peers.back()->Send(std::string("JOIN ") + kChannel);
        EXPECT_TRUE(Wait([&] { return !peers.back()->Find(" 366 ").empty(); }));
        return *peers.back();
    }

    std::unique_ptr<NgircdServer> server;
    std::vector<std::unique_ptr<RawClient>> peers;
    std::vector<RawClient*> raws;
};

TEST_F(MixedCodes, ReadsBothAndAnswersEachInItsCode) {
    RawClient& yuki = Peer("yuki");  // speaks UTF-8
    RawClient& ken = Peer("ken");    // speaks JIS
    LiveCore c(server->port(), "taro");
    c.settings.Options.SendCode = int32_t(SendCode::kAuto);
    c.Start();
    c.core->Connect();
    ASSERT_TRUE(Wait([&] { return c.core->session().registered(); }));
    c.core->mainFrame().SubmitInput(std::string("/join ") + kChannel);
    FrameChan* chan = nullptr;
    ASSERT_TRUE(Wait([&] {
        chan = dynamic_cast<FrameChan*>(c.core->frames().FindRegistered(kChannel));
        return chan && chan->joined();
    }));
    ASSERT_EQ(chan->sendCode(), SendCode::kAuto);
    RecordingWindow& view = WindowOf(*chan);

    yuki.Send(std::string("PRIVMSG #codes :") + kUtf8 + " utf");
    ASSERT_TRUE(Wait([&] { return HasLine(view, "[yuki] ", std::string(kSjis) + " utf"); }));
    ASSERT_TRUE(chan->SendText(std::string(kSjis) + " one"));
    ASSERT_TRUE(Wait([&] { return !ken.Find(" one").empty(); }));
    EXPECT_NE(yuki.Find(std::string("PRIVMSG #codes :") + kUtf8 + " one"), "");

    ken.Send(std::string("PRIVMSG #codes :") + kJis + " jis");
    ASSERT_TRUE(Wait([&] { return HasLine(view, "[ken] ", std::string(kSjis) + " jis"); }));
    ASSERT_TRUE(chan->SendText(std::string(kSjis) + " two"));
    ASSERT_TRUE(Wait([&] { return !yuki.Find(" two").empty(); }));
    EXPECT_NE(ken.Find(std::string("PRIVMSG #codes :") + kJis + " two"), "");

    // An emoji that Shift-JIS cannot hold is shown as the geta mark.
    yuki.Send("PRIVMSG #codes :\xF0\x9F\x8D\xA3 sushi");
    ASSERT_TRUE(Wait([&] { return HasLine(view, "[yuki] ", "\x81\xAC sushi"); }));
}

}  // namespace
