// A message longer than one line reaches the others whole through a real
// ngIRCd: cut into lines the server relays with the sender's mask before
// them, every character arriving in order, in JIS and in UTF-8.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/client_core.h"
#include "core/kanji.h"
#include "core/utf8_sjis.h"
#include "frame_fakes.h"
#include "frames/frame_chan.h"
#include "live_core.h"
#include "ngircd_fixture.h"
#include "settings/send_codes.h"
#include "split_text.h"

namespace {

constexpr char kChannel[] = "#long";

// The texts of the channel's PRIVMSG lines the peer got, in Shift-JIS,
// without an ACTION's framing.
std::vector<std::string> Received(const RawClient& peer, bool utf8, bool action) {
    const std::string marker =
        std::string(" PRIVMSG ") + kChannel + (action ? " :\1ACTION " : " :");
    std::vector<std::string> pieces;
    for (const std::string& line : peer.lines) {
        const size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        std::string text = line.substr(at + marker.size());
        if (action && !text.empty() && text.back() == '\1') text.pop_back();
        std::string sjis;
        if (utf8) {
            Utf8ToSjis(text, sjis);
        } else {
            char back[2048];
            size_t srcLen = text.size(), outLen = sizeof back;
            JisToSjis(text.data(), srcLen, back, outLen);
            sjis.assign(back, outLen);
        }
        pieces.push_back(std::move(sjis));
    }
    return pieces;
}

TEST(LongLines, ASplitJapaneseLineArrivesWholeAndInOrder) {
    NgircdServer server;
    ASSERT_TRUE(server.running()) << server.error();
    RawClient peer(server.port());
    ASSERT_TRUE(RegisterRaw(peer, "hanako"));
    peer.Send(std::string("JOIN ") + kChannel);
    ASSERT_TRUE(WaitUntil([&] { return !peer.Find(" 366 ").empty(); }, 10000, {&peer}));

    LiveCore live(server.port(), "taro");
    live.Start();
    live.core->Connect();
    ASSERT_TRUE(WaitUntil([&] { return live.core->session().registered(); }, 10000, {&peer}));
    live.core->mainFrame().SubmitInput(std::string("/join ") + kChannel);
    FrameChan* chan = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            chan = dynamic_cast<FrameChan*>(live.core->frames().FindRegistered(kChannel));
            return chan && chan->joined();
        },
        10000, {&peer}));
    auto& view = static_cast<RecordingWindow&>(chan->window());

    // 310 characters of kanji, kana and a few words.
    std::string text;
    for (int i = 0; i < 310; ++i) text += i % 31 == 15 ? " " : i % 2 ? "\x93\xfa" : "\x82\xa0";
    const struct {
        const char* name;
        SendCode code;
        std::string typed;
    } cases[] = {
        {"JIS", SendCode::kJis, text},
        {"UTF-8", SendCode::kUtf8, text},
        {"ACTION", SendCode::kJis, "/me " + text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chan->SetSendCode(c.code);
        peer.lines.clear();
        const size_t shownBefore = view.lines.size();
        ASSERT_TRUE(chan->SubmitInput(c.typed));
        const bool utf8 = c.code == SendCode::kUtf8;
        const bool action = c.typed[0] == '/';
        // Every character arrives, in order.
        std::vector<std::string> got;
        WaitUntil(
            [&] {
                got = Received(peer, utf8, action);
                return Rejoined(got, text).size() >= text.size();
            },
            10000, {&peer});
        EXPECT_EQ(Rejoined(got, text), text);
        // One line in the own window a piece, each as it arrived.
        std::vector<std::string> shown;
        for (size_t i = shownBefore; i < view.lines.size(); ++i) {
            std::string line = view.lines[i].text;
            if (action) {
                const std::string me = "*taro ";
                if (line.rfind(me, 0) != 0) continue;
                line = line.substr(me.size());
            } else if (view.lines[i].prefix.find("taro") == std::string::npos) {
                continue;
            }
            shown.push_back(std::move(line));
        }
        EXPECT_GE(shown.size(), 2u);
        EXPECT_EQ(shown, got);
    }
}

}  // namespace
