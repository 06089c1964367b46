/*
 * Runs whole DCC transfers in both directions on scripted sockets, files in memory, a manual clock
 * and a view that records what would be shown. Rig wires these into a DccEnv and plays the peer:
 * it accepts or connects, sends bytes or acknowledgements, and the tests then compare the bytes,
 * the file and the window texts. Time passes only through clock.Advance, which drives the rate
 * display, the stall limit and the delayed closing of the window. The first tests check the plain
 * functions for texts, percentages and 32-bit acknowledgement counts that the transfer's numbers
 * rest on.
 */
#include "frames/dcc_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "fake_sockets.h"
#include "fake_transfer_files.h"
#include "net/dcc_offer.h"
#include "net/server_sock.h"
#include "recording_views.h"

namespace {

std::string Pattern(size_t length) {
    std::string s(length, '\0');
    // i * 131 alone repeats every 256 bytes and would make all blocks of 1024 alike. Adding the
    // block number shifts each one: position 0 gives 0, position 1024 gives 1. A lost or repeated
    // block therefore shows.
    for (size_t i = 0; i < length; ++i) s[i] = char((i * 131 + i / 1024) & 0xFF);
    return s;
}

std::string Ack(uint32_t n) {
    // Four bytes, highest first: 1024 becomes 00 04 00 with a further 00 in front. The string is
    // built from a list of chars, so zero bytes count and do not end it.
    return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

struct Rig {
    explicit Rig(int32_t sendPackets = 10) {
        dcc.DccSendPackets = sendPackets;
        dcc.Port = 5000;
        env.sockets = &factory;
        env.timers = &clock;
        env.files = &files;
        // In the offers this address is written as the decimal number 3232235521.
        env.announcedAddress = [] { return 0xC0A80001u; };
        env.sendOffer = [this](std::string_view nick, std::string_view ctcp) {
            offers.push_back(std::string(nick) + " " + std::string(ctcp));
        };
        transfer = std::make_unique<DccTransfer>(env, view, dcc);
    }

    // Offers the file and lets the peer connect to the offer.
    void SendConnected(const std::string& bytes, const std::string& path = "/home/u/a.bin") {
        // The file must be there before StartDccSend, which measures it. A failed ASSERT returns
        // from this helper only, not from the test, and would leave peerSocket null.
        files.files[path] = bytes;
        ASSERT_TRUE(transfer->StartDccSend("bob", path));
        auto peer = std::make_unique<ScriptedSocket>();
        peer->Create();
        peerSocket = peer.get();
        ScriptedListenSocket* listen = factory.listens.back();
        // The peer has to be waiting before FireAccept, since an accept that finds nobody makes no
        // connection.
        listen->waiting.push_back(std::move(peer));
        listen->FireAccept();
    }
    void PeerAcks(const std::string& bytes) {
        peerSocket->PushReceived(bytes);
        // Fires exactly one read, unlike PeerSends, so a test can decide how the acknowledgement
        // bytes are split.
        peerSocket->FireReceive();
    }

    // Starts receiving and connects.
    void ReceiveConnected(uint32_t size, const std::string& path = "/dl/a.bin") {
        ASSERT_TRUE(transfer->StartDccReceive(path, size, 0xC0A80002, 4000, false));
        // Here the transfer itself connects, so its socket is the last stream the factory made and
        // not an accepted one.
        peerSocket = factory.streams.back();
        peerSocket->FireConnect(0);
    }
    void PeerSends(const std::string& bytes) {
        peerSocket->PushReceived(bytes);
        while (peerSocket->Unread() > 0 && peerSocket->IsCreated()) peerSocket->FireReceive();
    }

    // The transfer refers to the members above it and is destroyed before them, because members go
    // in reverse order of declaration.
    ManualClock clock;
    FakeSocketFactory factory;
    FakeTransferFiles files;
    RecordingTransferView<> view;
    AppSettings::DccSection dcc;
    DccEnv env;
    std::vector<std::string> offers;
    std::unique_ptr<DccTransfer> transfer;
    ScriptedSocket* peerSocket = nullptr;
};

// ---- what the window shows ------------------------------------------------

TEST(DccTransferTexts, RateProgressAndWindow) {
    // One decimal, cut and not rounded: 2047 / 1024 is 1.999 and shows as 1.9. Up to 1023 the rate
    // stays in bytes.
    const std::pair<uint32_t, const char*> rates[] = {
        {0, "0 bytes/sec"},
        {1023, "1023 bytes/sec"},
        {1024, "1.0 KBytes/sec"},
        {1500, "1.4 KBytes/sec"},
        {2047, "1.9 KBytes/sec"},
        {1048576, "1024.0 KBytes/sec"},
        {0xFFFFFFFF, "4194303.9 KBytes/sec"},
    };
    for (auto [rate, text] : rates) EXPECT_EQ(DccRateText(rate), text) << rate;

    struct P {
        uint64_t acked, total;
        int percent;
    };
    const uint64_t mb100 = 100ull * 1024 * 1024;
    // A total of 0 gives 0 percent instead of a division by zero. Percentages are cut, so 100
    // appears only when everything is acknowledged: one byte less of 100 MB is still 99.
    const P progress[] = {
        {0, 0, 0},
        {5, 0, 0},
        {mb100 / 2, mb100, 50},  // acked * 100 does not fit 32 bits
        {mb100 - 1, mb100, 99},
        {mb100, mb100, 100},
        {mb100 * 3, mb100, 100},  // a peer acknowledging more than the file
        {0xFFFFFFFE, 0xFFFFFFFF, 99},
        {0xFFFFFFFF, 0xFFFFFFFF, 100},
    };
    for (const P& p : progress) EXPECT_EQ(DccProgressPercent(p.acked, p.total), p.percent);

    EXPECT_EQ(DccByteCountLine(1500, 5000, 1500), "1500/5000 bytes (1.4 KBytes/sec)");
    // Settings from 1 to 32 are used as they are; anything outside falls back to 5, negative
    // values and 0 included.
    for (auto [setting, used] :
         {std::pair{0, 5}, {-3, 5}, {1, 1}, {10, 10}, {32, 32}, {33, 5}, {40, 5}})
        EXPECT_EQ(DccSendWindow(setting), used) << setting;
}

TEST(DccTransferTexts, AcknowledgementsPast4GiBWrapAsOtherClientsDo) {
    // The receiver sends the count modulo 2^32 ...
    const uint64_t k4G = 0x100000000ull;
    const std::pair<uint64_t, uint32_t> counts[] = {
        {0, 0}, {5000, 5000}, {k4G - 1, 0xFFFFFFFF}, {k4G, 0}, {k4G + 10, 10}, {3 * k4G + 7, 7},
    };
    for (auto [received, ack] : counts) EXPECT_EQ(DccAckCount(received), ack) << received;

    // ... and the sender reads it as the position nearest below what it sent
    // with those low bits. Counts of bytes never sent are no position.
    struct Case {
        uint32_t ack;
        uint64_t sent;
        std::optional<uint64_t> position;
    };
    // Take 200 with 3 * k4G + 100 sent: 3 * k4G + 200 was never sent, so the position is one wrap
    // lower, 2 * k4G + 200. For 2049 of 2048 there is no lower wrap, and the result is empty.
    const Case cases[] = {
        {0, 0, 0},
        {1024, 2048, 1024},
        {2048, 2048, 2048},
        {2049, 2048, std::nullopt},
        {0xFFFFFFFF, 5000, std::nullopt},
        {0xFFFFFFFF, k4G - 1, k4G - 1},
        {0xFFFFF000, k4G + 4096, k4G - 4096},  // sent past the wrap, acked before it
        {0, k4G, k4G},
        {10, k4G + 10, k4G + 10},
        {5, k4G + 10, k4G + 5},
        {11, k4G + 10, 11},  // a stale count from before the wrap
        {7, 3 * k4G + 100, 3 * k4G + 7},
        {200, 3 * k4G + 100, 2 * k4G + 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DccAckedPosition(c.ack, c.sent), c.position) << c.ack << " of " << c.sent;

    // The bar of a file beyond any 32-bit count.
    EXPECT_EQ(DccProgressPercent(k4G, 2 * k4G), 50);
    // Multiplying by 100 first would overflow 64 bits here. Half of an odd maximum is rounded
    // down, so the share lies just under 50 percent and is cut to 49.
    EXPECT_EQ(DccProgressPercent(UINT64_MAX / 2, UINT64_MAX), 49);
    EXPECT_EQ(DccProgressPercent(UINT64_MAX, UINT64_MAX), 100);
    EXPECT_EQ(DccByteCountLine(k4G + 1, 5 * k4G, 0), "4294967297/21474836480 bytes (0 bytes/sec)");
}

// ---- sending ----------------------------------------------------------------

TEST(DccTransferSend, OffersTheFileAndWaits) {
    Rig r;
    r.files.files["/home/u/my file.txt"] = Pattern(5000);
    ASSERT_TRUE(r.transfer->StartDccSend("bob", "/home/u/my file.txt"));
    EXPECT_EQ(r.view.caption, "DCC Send");
    EXPECT_EQ(r.view.path, "/home/u/my file.txt");
    EXPECT_EQ(r.view.state(), "Waiting for connection");
    EXPECT_EQ(r.factory.bindAttempts, std::vector<uint16_t>{5000});
    ASSERT_EQ(r.offers.size(), 1u);
    // Only the last part of the path is offered, in quotes because of its space. The two 5000s are
    // the port and then the size.
    EXPECT_EQ(r.offers[0], "bob \1DCC SEND \"my file.txt\" 3232235521 5000 5000\1");
}

TEST(DccTransferSend, WithoutAnOfferSenderTheServerConnectionCarriesIt) {
    Rig r;
    FakeResolver resolver;
    auto s = std::make_unique<ScriptedSocket>();
    ScriptedSocket* server = s.get();
    // With no announcedAddress set, this local address must turn up in the offer, as the decimal
    // 167772161.
    server->local = Ipv4Address{0x0A000001, 40000};
    CServerSock sock(r.clock, r.clock, resolver, std::move(s));
    ASSERT_TRUE(sock.DoConnect("127.0.0.1", 6667));
    server->FireConnect(0);
    // The transfer already exists at this point, so it must look at env when it acts and not at a
    // copy made in its constructor.
    r.env.lines = &sock;
    r.env.sendOffer = nullptr;
    r.env.announcedAddress = nullptr;  // the local end of the server connection
    r.files.files["/a.bin"] = "abc";
    EXPECT_TRUE(r.transfer->StartDccSend("bob", "/a.bin"));
    // sock is declared after r and so is destroyed first; clearing the pointer keeps the transfer
    // from reaching it afterwards.
    r.env.lines = nullptr;
    ASSERT_FALSE(server->sentLines().empty());
    EXPECT_EQ(server->sentLines().back(), "PRIVMSG bob :\1DCC SEND a.bin 167772161 5000 3\1");
}

TEST(DccTransferSend, TheWindowBoundsWhatIsUnacknowledged) {
    struct Case {
        int32_t setting;
        size_t blocksBeforeAck;
    };
    // Blocks go out while moved <= acknowledged + window, so one more than the window is sent.
    // With 10 the limit is 10240: a block still starts at 10240 exactly, which makes 11. The
    // settings 0 and 40 count as 5 and give 6.
    for (const Case c : {Case{10, 11}, {0, 6}, {40, 6}, {1, 2}, {32, 33}}) {
        SCOPED_TRACE(c.setting);
        Rig r(c.setting);
        const std::string file = Pattern(100000);
        r.SendConnected(file);
        EXPECT_EQ(r.view.state(), "Connection established");
        EXPECT_EQ(r.peerSocket->sent, file.substr(0, c.blocksBeforeAck * 1024));

        // After an acknowledgement A it goes on while moved <= A + window.
        const uint64_t window = uint64_t(r.transfer->window()) * 1024;
        r.PeerAcks(Ack(1024));
        EXPECT_EQ(r.transfer->moved(), 1024 + window + 1024);
        // One that leaves more than the window out sends nothing.
        const uint64_t before = r.transfer->moved();
        r.PeerAcks(Ack(0));
        EXPECT_EQ(r.transfer->moved(), before);
    }
}

TEST(DccTransferSend, SendsTheShortLastBlockAndFinishesOnTheFullAcknowledgement) {
    Rig r(1);
    const std::string file = Pattern(5000);
    r.SendConnected(file);
    // With a window of 1 two blocks go out on connection. The acknowledgement of 2048 allows
    // sending up to and including position 3072, so two more follow; 4096 then releases the last
    // 904 bytes. The last read asks for just those, and no further read looks for the end of the
    // file.
    r.PeerAcks(Ack(2048));
    r.PeerAcks(Ack(4096));
    EXPECT_EQ(r.peerSocket->sent, file);
    EXPECT_EQ(r.files.readSizes, (std::vector<size_t>{1024, 1024, 1024, 1024, 904}));

    // All bytes are sent, but one is not yet acknowledged, so the transfer must not end here.
    r.PeerAcks(Ack(4999));
    EXPECT_FALSE(r.transfer->ended());
    EXPECT_EQ(r.view.cancelLabel, "Cancel");
    r.PeerAcks(Ack(5000));
    EXPECT_TRUE(r.transfer->ended());
    EXPECT_EQ(r.view.state(), "Finished");
    // Within the first second: at least the whole file a second, not 0.
    EXPECT_EQ(r.view.counts.back(), "5000/5000 bytes (4.8 KBytes/sec)");
    EXPECT_EQ(r.view.progress.back(), 100);
    EXPECT_FALSE(r.peerSocket->IsCreated());
    EXPECT_EQ(r.files.openFiles, 0);
    EXPECT_EQ(r.view.cancelLabel, "OK");

    // The peer's close after the end changes nothing; the window goes ten
    // seconds later.
    r.peerSocket->FireClose();
    EXPECT_EQ(r.view.state(), "Finished");
    // Stopping one millisecond short and then stepping over pins the delay to ten seconds. The
    // long advance afterwards shows that the request is not repeated.
    r.clock.Advance(9999);
    EXPECT_EQ(r.view.destroyRequests, 0);
    r.clock.Advance(1);
    EXPECT_EQ(r.view.destroyRequests, 1);
    r.clock.Advance(30000);
    EXPECT_EQ(r.view.destroyRequests, 1);
}

TEST(DccTransferSend, AnEmptyFileIsDoneOnConnection) {
    Rig r;
    // With nothing to send there is no acknowledgement to wait for, so the connection alone
    // finishes it.
    r.SendConnected("");
    EXPECT_EQ(r.view.state(), "Finished");
    EXPECT_TRUE(r.peerSocket->sent.empty());
    EXPECT_FALSE(r.peerSocket->IsCreated());
    // The receiver's count 0 afterwards is no news.
    r.transfer->OnDccData(Ack(0));
    EXPECT_EQ(r.view.state(), "Finished");
}

TEST(DccTransferSend, AcknowledgementsAreReadAsAStreamWhateverTheReadSizes) {
    // The count after each read; the bytes are the acknowledgements 1024,
    // 2048 and 3072 in a row, cut into reads of the given sizes.
    struct Case {
        std::vector<size_t> reads;
        std::vector<uint64_t> ackedAfter;
    };
    // Counts are cut every four bytes of the stream, and leftovers wait for the next read. Reads
    // of 3, 5 and 4: after 3 no count is whole, after 8 the second one is, giving 2048, and after
    // 12 the third gives 3072.
    const Case cases[] = {
        {{2, 2, 8}, {0, 1024, 3072}},    {{3, 5, 4}, {0, 2048, 3072}},
        {{2, 4, 6}, {0, 1024, 3072}},  // the last four of a read mix two counts
        {{1, 1, 1, 9}, {0, 0, 0, 3072}}, {{12}, {3072}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.reads));
        // A window of 32 puts 33 blocks out on connection, so all three counts name bytes that
        // were really sent and are accepted.
        Rig r(32);
        r.SendConnected(Pattern(100000));
        const std::string stream = Ack(1024) + Ack(2048) + Ack(3072);
        size_t at = 0;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            r.PeerAcks(stream.substr(at, c.reads[i]));
            at += c.reads[i];
            EXPECT_EQ(r.transfer->acked(), c.ackedAfter[i]) << "after read " << i;
        }
        EXPECT_FALSE(r.transfer->ended());
    }
}

TEST(DccTransferSend, AShortFileOrAReadErrorStallsTheTransfer) {
    {
        Rig r;
        // The transfer expects 8000 bytes but reads 1024, 1024 and 952 before the file ends. The
        // default window covers all of this, so no acknowledgement is needed to get there.
        r.files.reportedSize["/home/u/a.bin"] = 8000;  // shrank after it was measured
        r.SendConnected(Pattern(3000));
        EXPECT_EQ(r.view.state(), "File end");
        EXPECT_EQ(r.peerSocket->sent, Pattern(3000));
        // The connection stays up without finishing, as 8000 bytes can no longer be reached; the
        // stall limit ends it later.
        EXPECT_FALSE(r.transfer->ended());
    }
    {
        Rig r;
        // Two reads succeed and their 2048 bytes go out; the third fails and sends nothing.
        r.files.readErrorAfter = 2;
        r.SendConnected(Pattern(8000));
        EXPECT_EQ(r.view.state(), "Error on file-read");
        EXPECT_EQ(r.peerSocket->sent.size(), 2048u);
    }
}

TEST(DccTransferSend, WhatStopsItBeforeAnOffer) {
    {  // no such file: the window goes after ten seconds
        Rig r;
        EXPECT_FALSE(r.transfer->StartDccSend("bob", "/nope"));
        EXPECT_EQ(r.view.state(), "Could not open file: /nope");
        EXPECT_EQ(r.view.cancelLabel, "OK");
        EXPECT_TRUE(r.factory.listens.empty());
        r.clock.Advance(10000);
        EXPECT_EQ(r.view.destroyRequests, 1);
    }
    {  // a size no file system holds cannot be announced
        Rig r;
        r.files.files["/big"] = "x";
        r.files.reportedSize["/big"] = UINT64_MAX;
        EXPECT_FALSE(r.transfer->StartDccSend("bob", "/big"));
        EXPECT_EQ(r.view.state(), DccFileTooLargeText("/big", UINT64_MAX));
        EXPECT_TRUE(r.offers.empty());
        EXPECT_TRUE(r.factory.listens.empty());
    }
    {  // 4 GiB and more go out with their whole size
        Rig r;
        r.files.files["/big"] = "x";
        // One byte of content is enough, because the offer uses the reported size and nothing is
        // read before a peer connects.
        r.files.reportedSize["/big"] = 0x100000000ull + 5;
        EXPECT_TRUE(r.transfer->StartDccSend("bob", "/big"));
        ASSERT_EQ(r.offers.size(), 1u);
        EXPECT_EQ(r.offers[0], "bob \1DCC SEND big 3232235521 5000 4294967301\1");
        EXPECT_EQ(r.transfer->total(), 0x100000000ull + 5);
    }
    {  // every port taken: the socket's text, no offer, the window stays
        Rig r;
        // Takes exactly the hundred ports that the search from 5000 would try.
        for (uint32_t p = 5000; p < 5100; ++p) r.factory.takenPorts.insert(uint16_t(p));
        r.files.files["/f"] = "x";
        EXPECT_FALSE(r.transfer->StartDccSend("bob", "/f"));
        EXPECT_EQ(r.view.state(), "*Create Socket: address in use");
        EXPECT_TRUE(r.offers.empty());
        r.clock.Advance(60000);
        EXPECT_EQ(r.view.destroyRequests, 0);
    }
    {  // the user cancels the choice of file
        Rig r;
        // An empty path makes the transfer call the chooser, and no answer means cancelled. The
        // window is asked to go at once, without the ten seconds that a failed open waits.
        EXPECT_FALSE(r.transfer->StartDccSend("bob", "", [] { return std::nullopt; }));
        EXPECT_EQ(r.view.destroyRequests, 1);
        EXPECT_TRUE(r.factory.listens.empty());
    }
    {  // or chooses one
        Rig r;
        r.files.files["/chosen.txt"] = "abc";
        EXPECT_TRUE(r.transfer->StartDccSend("bob", "", [] { return "/chosen.txt"; }));
        EXPECT_EQ(r.view.path, "/chosen.txt");
        ASSERT_EQ(r.offers.size(), 1u);
    }
}

TEST(DccTransferSend, PeerClosingEarlyLeavesTheWindow) {
    Rig r;
    r.SendConnected(Pattern(100000));
    r.peerSocket->FireClose();
    EXPECT_EQ(r.view.state(), "Connection closed");
    EXPECT_FALSE(r.transfer->connected());
    // Far more than the ten seconds after which a finished transfer's window goes, so staying is
    // deliberate here and not just slow.
    r.clock.Advance(60000);
    EXPECT_EQ(r.view.destroyRequests, 0);
    EXPECT_EQ(r.clock.RunningTimers(), 0u);  // the rate timer went when it saw that
}

TEST(DccTransferStall, AStalledTransferStopsAfterTheQuietPeriodInEitherDirection) {
    // The quiet period counts from the last whole second with progress: a
    // transfer that moved within the first second stops 121 seconds after
    // its start at the latest, and never before 120 seconds of silence.
    static_assert(DccTransfer::kStallSeconds == 120);
    const std::string stopped = "*No data for 120 seconds: transfer stopped.";
    for (const auto direction : {DccTransfer::Direction::kReceive, DccTransfer::Direction::kSend}) {
        const bool receiving = direction == DccTransfer::Direction::kReceive;
        SCOPED_TRACE(receiving ? "receiving" : "sending");
        Rig r(1);
        const std::string file = Pattern(10000);
        if (receiving) {
            r.ReceiveConnected(10000);
            r.PeerSends(file.substr(0, 3000));
        } else {
            r.SendConnected(file);
            r.PeerAcks(Ack(1024));
        }
        // Progress keeps it going, however slow.
        for (int i = 0; i < 3; ++i) {
            // Each pause of 100 seconds is shorter than the limit, but together they are 300. The
            // transfer can survive them only if progress restarts the count.
            r.clock.Advance(100000);
            if (receiving)
                r.PeerSends(file.substr(3000 + size_t(i) * 100, 100));
            else
                r.PeerAcks(Ack(2048 + uint32_t(i) * 1024));
        }
        EXPECT_FALSE(r.transfer->ended());
        const uint64_t moved = r.transfer->moved();
        // The sender's repeated acknowledgement is no progress.
        r.clock.Advance(1000);
        // 4096 was the last count in the loop above, so it moves nothing and must not restart the
        // quiet period.
        if (!receiving) r.PeerAcks(Ack(4096));
        // Together with the second before, 120 seconds have passed since the last progress and the
        // transfer is still alive; the next second ends it.
        r.clock.Advance(119000);
        EXPECT_FALSE(r.transfer->ended());
        EXPECT_TRUE(r.peerSocket->IsCreated());
        r.clock.Advance(1000);
        EXPECT_TRUE(r.transfer->ended());
        EXPECT_EQ(r.view.state(), stopped);
        EXPECT_FALSE(r.peerSocket->IsCreated());
        EXPECT_EQ(r.files.openFiles, 0);
        EXPECT_EQ(r.view.cancelLabel, "OK");
        EXPECT_EQ(r.transfer->moved(), moved);
        if (receiving) {
            // What arrived before the stop is kept: 3000 bytes and three pieces of 100.
            EXPECT_EQ(r.files.files["/dl/a.bin"], file.substr(0, 3300));
        }
        // Stopped, the window stays for its reason to be read; no timer runs.
        r.clock.Advance(600000);
        EXPECT_EQ(r.view.destroyRequests, 0);
        EXPECT_EQ(r.clock.RunningTimers(), 0u);
    }
}

TEST(DccTransferStall, ASenderStalledByAShortFileStopsToo) {
    Rig r;
    r.files.reportedSize["/home/u/a.bin"] = 8000;
    r.SendConnected(Pattern(3000));
    // Acknowledges everything that was sent, but the total is still 8000, so this does not finish
    // the transfer.
    r.PeerAcks(Ack(3000));
    EXPECT_EQ(r.view.state(), "File end");
    // 120 seconds of silence plus up to one second, because progress is noticed in whole seconds.
    r.clock.Advance(121000);
    EXPECT_TRUE(r.transfer->ended());
    EXPECT_EQ(r.view.state(), "*No data for 120 seconds: transfer stopped.");
}

// ---- receiving --------------------------------------------------------------

TEST(DccTransferReceive, WritesAcknowledgesAndFinishes) {
    Rig r;
    const std::string file = Pattern(5000);
    r.ReceiveConnected(5000);
    EXPECT_EQ(r.view.caption, "DCC Get");
    ASSERT_EQ(r.peerSocket->connects.size(), 1u);
    EXPECT_EQ(r.peerSocket->connects[0].ipv4, 0xC0A80002u);
    EXPECT_EQ(r.peerSocket->connects[0].port, 4000);
    ASSERT_EQ(r.files.creates.size(), 1u);
    // Follows from the false that ReceiveConnected passes: without leave to replace, the file is
    // created only if it does not exist.
    EXPECT_EQ(r.files.creates[0].second, TransferFiles::Create::kExclusive);

    r.PeerSends(file.substr(0, 1024));
    r.PeerSends(file.substr(1024, 3000));
    // One acknowledgement per read, carrying the running total and not the size of the piece:
    // 1024, then 1024 + 3000.
    EXPECT_EQ(r.peerSocket->sent, Ack(1024) + Ack(4024));
    r.clock.Advance(1000);
    EXPECT_EQ(r.view.counts.back(), "4024/5000 bytes (3.9 KBytes/sec)");
    // 4024 of 5000 is 80.48 percent, cut to 80.
    EXPECT_EQ(r.view.progress.back(), 80);

    r.PeerSends(file.substr(4024));
    // The last acknowledgement must go out before the receiver closes, or the sender could not
    // know that all arrived.
    EXPECT_EQ(r.peerSocket->sent, Ack(1024) + Ack(4024) + Ack(5000));
    EXPECT_EQ(r.view.state(), "Finished");
    EXPECT_FALSE(r.peerSocket->IsCreated());
    EXPECT_EQ(r.files.files["/dl/a.bin"], file);
    EXPECT_EQ(r.files.openFiles, 0);
}

TEST(DccTransferReceive, BytesBeyondTheOfferedSizeAreNotWritten) {
    // The excess may come in the read that completes the file or after it:
    // either way exactly the offered bytes are kept, and the connection ends.
    struct Case {
        std::vector<size_t> reads;
        bool excessSeen;  // closed at the offered size, the rest is never read
    };
    // With 10 bytes offered, reads of 4 and 4092 write 4 and then 6, and the excess is noticed.
    // With 9 and 2 a single byte too many is enough. With 10 first, the transfer has finished and
    // closed before the rest arrives.
    const Case cases[] = {{{4096}, true}, {{10, 4086}, false}, {{4, 4092}, true}, {{9, 2}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.reads));
        Rig r;
        const std::string sent = Pattern(4096);
        r.ReceiveConnected(10);
        size_t at = 0;
        for (size_t n : c.reads) {
            // A closed socket can deliver nothing, so the remaining pieces of the case are left
            // out.
            if (!r.peerSocket->IsCreated()) break;
            r.PeerSends(sent.substr(at, n));
            at += n;
        }
        EXPECT_EQ(r.files.files["/dl/a.bin"], sent.substr(0, 10));
        EXPECT_TRUE(r.transfer->ended());
        EXPECT_FALSE(r.peerSocket->IsCreated());
        EXPECT_EQ(r.files.openFiles, 0);
        EXPECT_EQ(r.transfer->moved(), 10u);
        // The last acknowledgement is the offered size, never more.
        ASSERT_GE(r.peerSocket->sent.size(), 4u);
        EXPECT_EQ(r.peerSocket->sent.substr(r.peerSocket->sent.size() - 4), Ack(10));
        if (c.excessSeen) {
            EXPECT_NE(r.view.state().find("more than the 10 bytes offered"), std::string::npos)
                << r.view.state();
        } else {
            EXPECT_EQ(r.view.state(), "Finished");
        }
        // Even an end within the first second counts as one whole second, so the rate equals the
        // 10 bytes.
        EXPECT_EQ(r.view.counts.back(), "10/10 bytes (10 bytes/sec)");
    }
}

TEST(DccTransferReceive, AnOfferPast4GiBKeepsItsWholeSize) {
    Rig r;
    const uint64_t size = 0x100000000ull + 3000;
    // Called directly because ReceiveConnected takes a 32-bit size, which would turn 4294970296
    // into 3000.
    ASSERT_TRUE(r.transfer->StartDccReceive("/dl/a.bin", size, 0xC0A80002, 4000, false));
    r.peerSocket = r.factory.streams.back();
    r.peerSocket->FireConnect(0);
    EXPECT_EQ(r.transfer->total(), size);
    // 3000 bytes are no wrap-around of 4294970296: it goes on.
    r.PeerSends(Pattern(3000));
    EXPECT_FALSE(r.transfer->ended());
    EXPECT_EQ(r.peerSocket->sent, Ack(3000));
    r.clock.Advance(1000);
    EXPECT_EQ(r.view.counts.back(), "3000/4294970296 bytes (2.9 KBytes/sec)")
        << r.view.counts.back();
}

TEST(DccTransferReceive, AnEmptyFileIsCompleteOnConnection) {
    Rig r;
    r.ReceiveConnected(0);
    // The count 0 is still sent, so the sender hears that the empty file is complete.
    EXPECT_EQ(r.peerSocket->sent, Ack(0));
    EXPECT_EQ(r.view.state(), "Finished");
    EXPECT_FALSE(r.peerSocket->IsCreated());
    // Has to come before the next line, as operator[] would add an empty entry itself and hide a
    // file that was never created.
    ASSERT_TRUE(r.files.files.count("/dl/a.bin"));
    EXPECT_EQ(r.files.files["/dl/a.bin"], "");
    EXPECT_TRUE(r.view.progress.empty());  // no bar for nothing
}

TEST(DccTransferReceive, AWriteErrorEndsItAtOnce) {
    Rig r;
    // The first write succeeds and the second fails, so exactly 1000 bytes are in the file and
    // acknowledged.
    r.files.writeErrorAfter = 1;
    r.ReceiveConnected(10000);
    r.PeerSends(std::string(1000, 'a'));
    r.PeerSends(std::string(1000, 'b'));
    EXPECT_EQ(r.view.state(), "Error on file-write");
    EXPECT_EQ(r.peerSocket->sent, Ack(1000));  // nothing for what was lost
    EXPECT_FALSE(r.peerSocket->IsCreated());
    EXPECT_EQ(r.view.cancelLabel, "OK");
    const int writes = r.files.writes;

    // Nothing that still arrives is written, and the reason stays shown.
    r.transfer->OnDccData("late");
    r.peerSocket->FireClose();
    EXPECT_EQ(r.files.writes, writes);
    EXPECT_EQ(r.view.state(), "Error on file-write");
    EXPECT_EQ(r.files.files["/dl/a.bin"], std::string(1000, 'a'));
}

TEST(DccTransferReceive, ProgressOfAHundredMegabytesStaysWithinTheBar) {
    Rig r;
    const uint32_t total = 100u * 1024 * 1024;
    r.ReceiveConnected(total);
    const std::string piece(64 * 1024, 'z');
    // 65536 divides the total evenly into 1600 pieces, so the last one ends exactly at the offered
    // size and nothing counts as excess.
    for (uint32_t at = 0; at < total; at += uint32_t(piece.size())) {
        r.transfer->OnDccData(piece);
        // Lets a second pass after every 128th piece, so that the rate timer draws the bar along
        // the way.
        if (at % (8u << 20) == 0) r.clock.Advance(1000);
        // This piece has just been delivered, so half the file plus 65536 bytes are in: 50.06
        // percent, cut to 50.
        if (at == total / 2) {
            r.clock.Advance(1000);
            EXPECT_EQ(r.view.progress.back(), 50);
        }
    }
    EXPECT_EQ(r.view.state(), "Finished");
    ASSERT_FALSE(r.view.progress.empty());
    for (int p : r.view.progress) EXPECT_LE(p, 100);
    EXPECT_EQ(r.view.progress.back(), 100);
}

TEST(DccTransferReceive, FailuresAtTheStart) {
    {  // a file already there is not emptied without the user's word
        Rig r;
        r.files.files["/dl/a.bin"] = "keep";
        EXPECT_FALSE(r.transfer->StartDccReceive("/dl/a.bin", 10, 0xC0A80002, 4000, false));
        EXPECT_EQ(r.view.state(), "Could not open file: /dl/a.bin");
        EXPECT_EQ(r.files.files["/dl/a.bin"], "keep");
        // The file is opened before connecting, so a refusal here makes no socket at all.
        EXPECT_TRUE(r.factory.streams.empty());
    }
    {  // with it, the file is replaced
        Rig r;
        r.files.files["/dl/a.bin"] = "old";
        EXPECT_TRUE(r.transfer->StartDccReceive("/dl/a.bin", 10, 0xC0A80002, 4000, true));
        EXPECT_EQ(r.files.creates.back().second, TransferFiles::Create::kReplace);
    }
    {  // the connection cannot even start
        Rig r;
        auto s = std::make_unique<ScriptedSocket>();
        // ConnectTo itself fails here, so the window shows the transfer's own words. In the next
        // case the start succeeds and the text comes from the socket through its notification.
        s->connectResult = 10061;
        r.factory.nextStreams.push_back(std::move(s));
        EXPECT_FALSE(r.transfer->StartDccReceive("/dl/a.bin", 10, 0xC0A80002, 4000, false));
        EXPECT_EQ(r.view.state(), "Connection failed");
        EXPECT_EQ(r.view.destroyRequests, 0);
    }
    {  // or fails later
        Rig r;
        ASSERT_TRUE(r.transfer->StartDccReceive("/dl/a.bin", 10, 0xC0A80002, 4000, false));
        r.factory.streams.back()->FireConnect(10061);
        EXPECT_EQ(r.view.state(), "*Connection failure: connection refused");
    }
}

}  // namespace
