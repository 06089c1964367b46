// Two DCC chat windows of our own talking over a real loopback connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_fakes.h"
#include "frames/frame_chat.h"
#include "net/dcc_offer.h"
#include "ngircd_fixture.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/qt_platform.h"

namespace {

// Drives both ends of a DCC chat from one rig: the offer one window makes is caught as text,
// parsed as a partner would parse it, and its address and port are given to the second window.
// Both then use real sockets, so text passes through the encoding, line splitting and close
// handling of each side. The windows are named for their partners, so what the window with bob
// sends appears under alice in the other.
constexpr uint32_t kLoopback = 0x7F000001;

struct ChatPair : FrameRig {
    ChatPair() {
        dcc.sockets = &sockets;
        dcc.timers = &qtTimers;
        dcc.announcedAddress = [] { return kLoopback; };
        // The offer is kept here and goes to no server. The views are copied into strings, and the
        // lambda holds this, so a ChatPair must stay where it was built.
        dcc.sendOffer = [this](std::string_view nick, std::string_view ctcp) {
            offerTo = nick;
            offer = ctcp;
        };
    }
    FrameChat& Open(std::string nick) {
        return static_cast<FrameChat&>(
            registry.Adopt(WithRecordingWindow<FrameChat>(nullptr, std::move(nick), env, dcc)));
    }
    // What the partner said.
    static std::vector<RecordedLine> Messages(FrameChat& chat) {
        std::vector<RecordedLine> out;
        // Our own lines have the message kind too and differ only by their [me] prefix, so both
        // tests are needed.
        for (const auto& l : WindowOf(chat).lines)
            if (l.kind == LineKind::kMessage && l.prefix != "[me] ") out.push_back(l);
        return out;
    }
    static bool Shows(FrameChat& chat, const std::string& text) {
        // The whole line has to match, not just a part of it.
        for (const auto& t : WindowOf(chat).texts())
            if (t == text) return true;
        return false;
    }

    QtSocketFactory sockets;
    QtTimers qtTimers;
    DccEnv dcc;
    std::string offerTo, offer;
};

TEST(DccChat, JapaneseBothWaysOverLoopbackAndTheCloseIsSeen) {
    ChatPair p;
    p.settings.Dcc.ChatCode = 0;
    p.settings.Dcc.ChatEOL = 1;
    p.settings.Dcc.Port = 0;

    FrameChat& offering = p.Open("bob");
    ASSERT_TRUE(offering.OfferChat()) << ChatPair::WindowOf(offering).texts().front();
    EXPECT_EQ(p.offerTo, "bob");
    // The opening 0x01, DCC, a space and the closing 0x01 make six characters. The substr below
    // drops the first five and the last one, and a shorter string would make its length wrap
    // around.
    ASSERT_GE(p.offer.size(), 6u);
    ASSERT_EQ(p.offer.front(), '\x01');
    ASSERT_EQ(p.offer.back(), '\x01');
    // What the partner's client reads after the word DCC.
    const DccOffer parsed = ParseDccOffer(p.offer.substr(5, p.offer.size() - 6));
    ASSERT_EQ(parsed.kind, DccOfferKind::kChat) << p.offer;
    EXPECT_EQ(parsed.address, kLoopback);

    FrameChat& accepting = p.Open("alice");
    // Only what the offer says is used, so a wrong address or port in its text fails here.
    ASSERT_TRUE(accepting.AcceptChat(parsed.address, parsed.port));
    ASSERT_TRUE(WaitUntil([&] { return offering.connected() && accepting.connected(); }, 5000));

    const std::string hello = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";  // konnichiwa
    // Half-width kana go out full-width (Kana1ByteConv).
    const std::string reply = "\x8a\xbf\x8e\x9a and kana \xb6\xc5";
    // Just the last two bytes of reply differ: the one-byte kana \xb6 and \xc5 arrive as the
    // two-byte \x83\x4a and \x83\x69.
    const std::string replySeen = "\x8a\xbf\x8e\x9a and kana \x83\x4a\x83\x69";
    EXPECT_TRUE(offering.SendText(hello));
    EXPECT_TRUE(offering.SendText("second line"));
    EXPECT_TRUE(accepting.SendText(reply));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ChatPair::Messages(accepting).size() >= 2 &&
                   !ChatPair::Messages(offering).empty();
        },
        5000));
    // Comparing the whole list also proves that two sends stay two lines, in order, with nothing
    // added.
    EXPECT_EQ(ChatPair::Messages(accepting),
              (std::vector<RecordedLine>{{LineKind::kMessage, "[alice] ", hello},
                                         {LineKind::kMessage, "[alice] ", "second line"}}));
    EXPECT_EQ(ChatPair::Messages(offering),
              (std::vector<RecordedLine>{{LineKind::kMessage, "[bob] ", replySeen}}));

    // The window that goes closes the connection.
    p.registry.DestroyFrame(offering);
    // The offering window no longer exists, so from here only the accepting one may be used.
    ASSERT_TRUE(WaitUntil([&] { return !accepting.connected(); }, 5000));
    EXPECT_TRUE(ChatPair::Shows(accepting, "*Connection closed"));
    // With the connection gone, sending reports failure to its caller.
    EXPECT_FALSE(accepting.SendText("anyone?"));
}

}  // namespace
