// DCC sockets on real loopback connections.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/dcc_socket.h"
#include "ngircd_fixture.h"
#include "platform/qt/posix_listen_socket.h"

namespace {

// Runs DCC sockets against each other over real loopback connections, in raw mode and in line
// mode, and checks which port a listener ends up on. A Side records what its socket reports, both
// as one joined string and as the separate pieces delivered. A Pair puts a listener with its
// accepted socket at one end and a connecting socket at the other. The tests send through one end,
// wait until the other Side's record meets a condition, and then compare contents.
struct Side : DccSocketOwner {
    std::string received;
    std::vector<std::string> pieces;
    std::vector<std::string> texts;
    bool connected = false;
    bool closed = false;
    void OnDccStatus(DccStatus status, std::string_view text) override {
        if (status == DccStatus::kText) texts.emplace_back(text);
        if (status == DccStatus::kConnected) connected = true;
        if (status == DccStatus::kClosed) closed = true;
    }
    void OnDccData(std::string_view bytes) override {
        received.append(bytes);
        pieces.emplace_back(bytes);
    }
};

std::string RandomBytes(size_t length, unsigned seed) {
    // The fixed seed makes the same bytes on every run, so a failure can be repeated.
    std::mt19937 gen(seed);
    std::string s(length, '\0');
    for (char& c : s) c = char(gen());
    return s;
}

constexpr uint32_t kLoopback = 0x7F000001;

// An offer on loopback and the peer that takes it.
struct Pair {
    explicit Pair(bool lineMode)
        : accepted(factory, acceptor, lineMode),
          listen(factory, acceptor, accepted),
          connecting(factory, connector, lineMode) {}

    bool Connect() {
        listen.SetBindAddress(kLoopback);
        // ListenOn reads the wanted port from this variable and writes the one it got back into
        // it, so starting from 0 must leave a real port for ConnectTo.
        uint16_t port = 0;
        if (!listen.ListenOn(port) || port == 0) return false;
        if (!connecting.ConnectTo(kLoopback, port)) return false;
        return WaitUntil([&] { return acceptor.connected && connector.connected; }, 5000);
    }

    // Members are built in this order and destroyed in reverse: the factory and both Sides must
    // exist before the sockets that take them, and accepted before listen.
    QtSocketFactory factory;
    Side acceptor, connector;
    DccSocket accepted;
    DccListenSocket listen;
    DccSocket connecting;
};

TEST(DccSockets, MegabytesGoThroughTheSpoolWholeBothWaysAndCloseIsSeen) {
    for (bool acceptorCloses : {true, false}) {
        SCOPED_TRACE(acceptorCloses ? "acceptor closes" : "connector closes");
        Pair p(false);
        ASSERT_TRUE(p.Connect());
        EXPECT_FALSE(p.listen.IsListening());  // one connection per offer

        // From the side with the small send buffer of an offer, so that much
        // of it has to wait in the spool.
        const std::string down = RandomBytes(3 << 20, 1), up = RandomBytes(2 << 20, 2);
        for (size_t at = 0; at < down.size(); at += 1 << 20)
            p.accepted.SendData(down.data() + at, 1 << 20);
        // Of the 3 MiB queued, less than 1 MiB may have left the spool by now.
        EXPECT_GT(p.accepted.Spooled(), 2u << 20);
        p.connecting.SendData(up.data(), up.size());

        ASSERT_TRUE(WaitUntil(
            [&] {
                // With >= a surplus byte still ends the wait and then fails the comparison below,
                // instead of running into the timeout.
                return p.acceptor.received.size() >= up.size() &&
                       p.connector.received.size() >= down.size();
            },
            30000));
        EXPECT_TRUE(p.acceptor.received == up);
        EXPECT_TRUE(p.connector.received == down);
        EXPECT_EQ(p.connecting.Spooled(), 0u);
        EXPECT_EQ(p.accepted.Spooled(), 0u);

        DccSocket& closer = acceptorCloses ? p.accepted : p.connecting;
        Side& other = acceptorCloses ? p.connector : p.acceptor;
        closer.Close();
        EXPECT_TRUE(WaitUntil([&] { return other.closed; }, 5000));
        EXPECT_TRUE(p.acceptor.texts.empty()) << p.acceptor.texts.front();
        EXPECT_TRUE(p.connector.texts.empty()) << p.connector.texts.front();
    }
}

TEST(DccSockets, ChatLinesArriveOneByOne) {
    Pair p(true);
    ASSERT_TRUE(p.Connect());
    const std::vector<std::string> lines{"konnichiwa\r\n", std::string(3000, 'x') + "\r\n",
                                         "\x82\xb1\x82\xf1\r\n"};
    std::string all;
    for (const auto& l : lines) all += l;
    // All three lines go out in one call, 12 + 3002 + 6 bytes, so the pieces can match only if the
    // receiver splits them itself and keeps each line ending.
    p.connecting.SendData(all.data(), all.size());
    ASSERT_TRUE(WaitUntil([&] { return p.acceptor.pieces.size() >= lines.size(); }, 5000));
    EXPECT_EQ(p.acceptor.pieces, lines);
    // A bare LF ends a line too, and is delivered with it.
    p.accepted.SendData("bye\n", 4);
    ASSERT_TRUE(WaitUntil([&] { return !p.connector.pieces.empty(); }, 5000));
    EXPECT_EQ(p.connector.pieces, std::vector<std::string>{"bye\n"});
    p.connecting.Close();
    EXPECT_TRUE(WaitUntil([&] { return p.acceptor.closed; }, 5000));
}

TEST(DccSockets, ATakenPortIsSkipped) {
    QtSocketFactory factory;
    PosixListenSocket holder;
    ASSERT_EQ(holder.Bind(Ipv4Address{kLoopback, 0}), 0);
    ASSERT_EQ(holder.Listen(5), 0);
    Ipv4Address taken;
    ASSERT_TRUE(holder.LocalAddress(taken));
    Side side;
    DccSocket target(factory, side, false);
    DccListenSocket listen(factory, side, target);
    listen.SetBindAddress(kLoopback);
    uint16_t port = taken.port;
    // 65535 is the highest port, so nothing would be left to move on to.
    if (port == 65535) GTEST_SKIP() << "no port after the taken one";
    ASSERT_TRUE(listen.ListenOn(port)) << side.texts.front();
    EXPECT_GT(port, taken.port);
}

}  // namespace
