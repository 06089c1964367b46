/*
 * Drives DccSocket and DccListenSocket on scripted sockets that record what is sent and fire
 * notifications on demand, so these tests need no network. A test scripts the fake socket first,
 * then calls the class or fires a notification, and compares what reached the owner or the socket.
 * In line mode received bytes are cut into lines and sent bytes wait in a spool for write
 * notifications; otherwise data is passed on as read and sent straight while the socket takes it.
 * The spool tests use real temporary files, and one of them changes process-wide limits that it
 * must put back.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fake_sockets.h"
#include "net/dcc_socket.h"
#include "platform/socket_errors.h"

namespace {

// Keeps statuses in order of arrival, while texts grows on kText alone, so a plain connect or
// close leaves texts empty. Owners derived from it further down call its OnDccData first, so the
// recording stays complete.
struct Owner : DccSocketOwner {
    std::vector<DccStatus> statuses;
    std::vector<std::string> texts;
    std::vector<std::string> data;
    bool nulAfterData = true;
    void OnDccStatus(DccStatus status, std::string_view text) override {
        statuses.push_back(status);
        if (status == DccStatus::kText) texts.emplace_back(text);
    }
    void OnDccData(std::string_view bytes) override {
        data.emplace_back(bytes);
        // Looks at the byte just past the view, so whoever delivers data must keep that byte
        // readable and NUL. The flag never returns to true: one delivery without the NUL fails a
        // test that checks it at its end.
        if (bytes.data()[bytes.size()] != '\0') nulAfterData = false;
    }
    std::string AllData() const {
        std::string all;
        for (const auto& d : data) all += d;
        return all;
    }
};

// The open descriptors that refer to path (an unlinked file shows as
// "path (deleted)").
int DescriptorsOn(const std::string& path) {
    int n = 0;
    // The iteration holds a descriptor of its own on /proc/self/fd, but that one links to the
    // directory and so does not add to the count.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The error_code overload does not throw when an entry cannot be read as a link; such an
        // entry is skipped by the test of ec below.
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && (target == path || target == path + " (deleted)")) ++n;
    }
    return n;
}

// A connected DccSocket on a scripted socket.
struct Rig {
    // A prepared socket has to be in nextStreams before ConnectTo, because that call takes its
    // socket from the factory. After the constructor the connect notification has already arrived,
    // so statuses is not empty.
    explicit Rig(bool lineMode, std::unique_ptr<ScriptedSocket> prepared = nullptr)
        : dcc(factory, owner, lineMode) {
        if (prepared) factory.nextStreams.push_back(std::move(prepared));
        EXPECT_TRUE(dcc.ConnectTo(0xC0A80001, 1024));
        socket = factory.streams.back();
        socket->FireConnect(0);
    }
    void Receive(const std::string& bytes) {
        // One notification reads at most what the receive buffer can hold, so 5000 bytes need more
        // than one. The loop ends when nothing is unread, which requires a socket that is still
        // open and reading.
        socket->PushReceived(bytes);
        while (socket->Unread() > 0) socket->FireReceive();
    }
    // Fires write notifications while some are asked for, as a writable
    // socket would.
    int Pump(int limit = 100000) {
        // The limit ends the loop when the socket takes nothing and Spooled() never falls. Taking
        // 20000 bytes one at a time stays well below the default of 100000.
        int fired = 0;
        while (dcc.Spooled() > 0 && fired < limit) {
            socket->FireSend();
            ++fired;
        }
        return fired;
    }
    // Factory and owner are declared before dcc because its constructor receives both; members are
    // destroyed in reverse, so they also outlive it.
    FakeSocketFactory factory;
    Owner owner;
    DccSocket dcc;
    ScriptedSocket* socket = nullptr;
};

// ---- the listening port -----------------------------------------------------

struct PortCase {
    uint16_t asked;
    std::vector<std::pair<uint16_t, uint16_t>> taken;  // ranges, inclusive
    std::optional<uint16_t> bound;                     // none: it fails
    // Counts the bind calls, the successful one included: with 5000 taken, 5000 and 5001 are
    // tried, which makes 2.
    size_t attempts;
};

TEST(DccListenSocket, SearchesTheNextFreePortOfAHundred) {
    // The search covers the asked port and the 99 above it. With 5000 to 5098 taken the hundredth
    // try gets 5099; with 5099 taken too it gives up after the same 100 tries. From 65534 there
    // are just two ports to try.
    const PortCase cases[] = {
        {5000, {}, 5000, 1},
        {5000, {{5000, 5000}}, 5001, 2},
        {5000, {{5000, 5098}}, 5099, 100},
        {5000, {{5000, 5099}}, std::nullopt, 100},
        {0, {}, 50123, 1},                           // the system's choice
        {0, {{0, 0}}, std::nullopt, 1},              // nothing to search
        {65534, {{65534, 65535}}, std::nullopt, 2},  // never wraps to "any port"
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.asked);
        FakeSocketFactory factory;
        // The counter in the inner loop is wider than a port on purpose: a 16-bit one would go
        // from 65535 back to 0 and never pass the end of the range 65534 to 65535.
        for (auto [from, to] : c.taken)
            for (uint32_t p = from; p <= to; ++p) factory.takenPorts.insert(uint16_t(p));
        Owner owner;
        DccSocket target(factory, owner, false);
        DccListenSocket listen(factory, owner, target);
        // ListenOn takes the port by reference and writes the bound one back, so it needs a
        // variable apart from the constant case.
        uint16_t port = c.asked;
        const bool ok = listen.ListenOn(port);
        ASSERT_EQ(ok, c.bound.has_value());
        // Has to stop the test on a mismatch, since the loop below indexes bindAttempts up to this
        // count.
        ASSERT_EQ(factory.bindAttempts.size(), c.attempts);
        for (size_t i = 0; i < c.attempts; ++i) EXPECT_EQ(factory.bindAttempts[i], c.asked + i);
        if (ok) {
            EXPECT_EQ(port, *c.bound);
            EXPECT_TRUE(owner.texts.empty());
            ScriptedListenSocket* s = factory.listens.back();
            EXPECT_EQ(s->bound.address, 0u);  // any local address
            EXPECT_EQ(s->backlog, 5);
            // Expected on the listening socket already, before any connection has been accepted.
            EXPECT_EQ(s->acceptedSendBuffer, 32768);
            EXPECT_TRUE(listen.IsListening());
        } else {
            // However many ports were tried, the owner gets one text and not one per port.
            EXPECT_EQ(owner.texts, std::vector<std::string>{"*Create Socket: address in use"});
            EXPECT_FALSE(listen.IsListening());
        }
    }
}

TEST(DccListenSocket, ListenAndSocketNameFailuresAreReported) {
    // Either run lets the bind succeed and then breaks one later step: listening itself, or asking
    // for the local address afterwards.
    for (bool listenFails : {true, false}) {
        FakeSocketFactory factory;
        auto s = std::make_unique<ScriptedListenSocket>();
        if (listenFails)
            s->listenError = SockErr::kInvalid;
        else
            s->localAddressOk = false;
        factory.nextListens.push_back(std::move(s));
        Owner owner;
        DccSocket target(factory, owner, false);
        DccListenSocket listen(factory, owner, target);
        uint16_t port = 5000;
        EXPECT_FALSE(listen.ListenOn(port));
        EXPECT_EQ(owner.texts,
                  std::vector<std::string>{listenFails ? "*Listen: invalid argument"
                                                       : "*Cannot get sockname: invalid argument"});
        // The caller's port is written on success alone; here it still holds the value that was
        // asked for.
        EXPECT_EQ(port, 5000);
        EXPECT_FALSE(listen.IsListening());
    }
}

TEST(DccListenSocket, AcceptsOneConnectionIntoItsSocket) {
    FakeSocketFactory factory;
    Owner owner;
    DccSocket target(factory, owner, false);
    DccListenSocket listen(factory, owner, target);
    uint16_t port = 5000;
    ASSERT_TRUE(listen.ListenOn(port));
    ScriptedListenSocket* ls = factory.listens.back();

    // Three ways for an accept to come to nothing: an error code in the notification, an error
    // from the accept call, and no connection waiting. After all three the socket must go on
    // listening.
    ls->FireAccept(SockErr::kNetDown);
    ls->acceptError = SockErr::kConnAborted;
    ls->FireAccept();
    ls->acceptError = 0;
    ls->FireAccept();  // nothing waiting after all: no failure
    EXPECT_EQ(owner.texts, (std::vector<std::string>{"*On Accept: network is down",
                                                     "*Accept: connection aborted"}));
    EXPECT_TRUE(listen.IsListening());
    // Counts statuses of every kind, so the third notification may not add even one without a
    // text.
    EXPECT_TRUE(owner.statuses.size() == 2);

    // The raw pointer is taken before ownership moves into the waiting list. The test calls Create
    // itself, because this socket comes from an accept and not from ConnectTo.
    auto peer = std::make_unique<ScriptedSocket>();
    ScriptedSocket* accepted = peer.get();
    accepted->Create();
    ls->waiting.push_back(std::move(peer));
    ls->FireAccept();
    // One connection ends the listening, so a second peer cannot replace the first.
    EXPECT_FALSE(listen.IsListening());
    EXPECT_EQ(owner.statuses.back(), DccStatus::kConnected);
    EXPECT_EQ(accepted->notifyRequests, 1);

    // Bytes in both directions show that target now owns the accepted socket. As target is not in
    // line mode, "ack" goes out without a write notification.
    accepted->PushReceived("file bytes");
    accepted->FireReceive();
    EXPECT_EQ(owner.data, std::vector<std::string>{"file bytes"});
    target.SendData("ack", 3);
    EXPECT_EQ(accepted->sent, "ack");
}

// ---- connecting and the error texts -----------------------------------------

TEST(DccSocket, ConnectReportsEachWayItCanFail) {
    struct Case {
        bool createOk;
        int connectResult;
        int notified;  // OnConnect's code, -1: none
        bool started;
        std::vector<std::string> texts;
        bool connected;
    };
    // Would-block counts as a start, and the outcome comes later through OnConnect. A connect
    // result of 0 is treated the same way: ConnectTo returns true, but kConnected is not reported
    // until the notification comes.
    const Case cases[] = {
        {false, 0, -1, false, {"*Create Socket: too many open files"}, false},
        {true,
         SockErr::kConnRefused,
         -1,
         false,
         {"*Connection failure: connection refused"},
         false},
        {true,
         SockErr::kWouldBlock,
         SockErr::kTimedOut,
         true,
         {"*Connection failure: timed out"},
         false},
        {true, SockErr::kWouldBlock, 0, true, {}, true},
        {true, 0, -1, true, {}, false},  // at once: the platform's OnConnect says so
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectResult);
        FakeSocketFactory factory;
        auto s = std::make_unique<ScriptedSocket>();
        s->createOk = c.createOk;
        s->connectResult = c.connectResult;
        factory.nextStreams.push_back(std::move(s));
        Owner owner;
        DccSocket dcc(factory, owner, true);
        EXPECT_EQ(dcc.ConnectTo(0xC0A80001, 1024), c.started);
        ScriptedSocket* socket = factory.streams.back();
        // When creating fails no connect may be tried, so there is nothing in connects to look at.
        if (c.createOk) {
            ASSERT_EQ(socket->connects.size(), 1u);
            EXPECT_EQ(socket->connects[0].ipv4, 0xC0A80001u);
            EXPECT_EQ(socket->connects[0].port, 1024);
        }
        if (c.notified >= 0) socket->FireConnect(c.notified);
        EXPECT_EQ(owner.texts, c.texts);
        // Counting instead of searching also catches a connection that is reported twice.
        EXPECT_EQ(std::count(owner.statuses.begin(), owner.statuses.end(), DccStatus::kConnected),
                  c.connected ? 1 : 0);
    }
}

// Receive and LastError with a code a test chooses.
struct FailingSocket : ScriptedSocket {
    // Zero means normal behaviour. Both overrides look at it because Receive can return no more
    // than -1, and the reason is asked for separately through LastError.
    int receiveError = 0;
    long Receive(void* buffer, size_t capacity) override {
        if (receiveError) return -1;
        return ScriptedSocket::Receive(buffer, capacity);
    }
    int LastError() const override {
        return receiveError ? receiveError : ScriptedSocket::LastError();
    }
};

TEST(DccSocket, SocketErrorsBecomeTexts) {
    struct Case {
        const char* name;
        bool lineMode;
        std::function<void(Rig&)> act;
        std::vector<std::string> texts;
        bool closed;
    };
    // Sending has two paths with different prefixes: "*Send" when SendData writes at once,
    // "*OnSend2" when a write notification empties the spool. Errors while reading or sending are
    // reported as text but do not close; a close notification does, with or without an error.
    const Case cases[] = {
        {"send notification",
         true,
         [](Rig& r) { r.dcc.OnSend(10054); },
         {"*On Send: connection reset"},
         false},
        {"receive notification",
         false,
         [](Rig& r) { r.dcc.OnReceive(10053); },
         {"*On Receive: connection aborted"},
         false},
        {"close with error",
         true,
         [](Rig& r) { r.socket->FireClose(10054); },
         {"*Closed: connection reset"},
         true},
        {"plain close", false, [](Rig& r) { r.socket->FireClose(0); }, {}, true},
        {"nothing to read yet", true, [](Rig& r) { r.socket->FireReceive(); }, {}, false},
        {"receive",
         true,
         [](Rig& r) {
             // The cast holds because the loop below builds each Rig of this test on a
             // FailingSocket.
             static_cast<FailingSocket*>(r.socket)->receiveError = SockErr::kConnReset;
             r.socket->FireReceive();
         },
         {"*Receive: connection reset"},
         false},
        {"direct send",
         false,
         [](Rig& r) {
             r.socket->sendError = SockErr::kConnReset;
             r.dcc.SendData("x", 1);
         },
         {"*Send: connection reset"},
         false},
        {"send from the spool",
         true,
         [](Rig& r) {
             // In line mode SendData just fills the spool, so this error stays unnoticed until
             // FireSend tries to write.
             r.socket->sendError = SockErr::kConnAborted;
             r.dcc.SendData("line\n", 5);
             r.socket->FireSend();
         },
         {"*OnSend2: connection aborted"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.lineMode, std::make_unique<FailingSocket>());
        c.act(rig);
        EXPECT_EQ(rig.owner.texts, c.texts);
        // The connect in Rig has already added a status, so back() is valid even where the action
        // reports nothing.
        EXPECT_EQ(rig.owner.statuses.back() == DccStatus::kClosed, c.closed);
    }
}

// ---- receiving --------------------------------------------------------------

TEST(DccSocket, LineModeCutsLinesAcrossReads) {
    const std::string a2000(2000, 'a'), b3000(3000, 'b'), c4096(4096, 'c');
    struct Case {
        std::vector<std::string> reads;
        std::vector<std::string> delivered;
    };
    // The line buffer holds 4096 bytes. 2000 a's leave room for 2096 b's, the full buffer is
    // delivered without a line end, and the other 904 b's wait for "\n". In the last case "x\n" is
    // cut off first, and the c's that stay behind are joined by the rest before they go out as
    // 4096.
    const Case cases[] = {
        {{"abc\r", "\ndef\r\n"}, {"abc\r\n", "def\r\n"}},
        {{"one\ntwo\nthr", "ee\n"}, {"one\n", "two\n", "three\n"}},
        {{"\n\n"}, {"\n", "\n"}},
        {{a2000}, {}},  // an unfinished line waits for its end
        {{a2000, "\n"}, {a2000 + "\n"}},
        {{c4096}, {c4096}},  // a full buffer without a line end goes as it is
        {{a2000, b3000, "\n"}, {a2000 + std::string(2096, 'b'), std::string(904, 'b') + "\n"}},
        {{"x\n" + c4096}, {"x\n", c4096}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads.front().substr(0, 12));
        Rig rig(true);
        // Pushing the pieces one by one puts the read boundaries exactly where the case wants
        // them, as Receive drains the socket before it returns.
        for (const auto& r : c.reads) rig.Receive(r);
        EXPECT_EQ(rig.owner.data, c.delivered);
        EXPECT_TRUE(rig.owner.nulAfterData);
    }
}

TEST(DccSocket, TransferDeliversWhatEachReadGets) {
    Rig rig(false);
    const std::string bytes(5000, 'z');
    rig.Receive(bytes);
    // 5000 bytes arrive as 4096 and 904. Nothing is held back to wait for a line end, which file
    // data may not contain.
    ASSERT_EQ(rig.owner.data.size(), 2u);
    EXPECT_EQ(rig.owner.data[0].size(), 4096u);
    EXPECT_EQ(rig.owner.AllData(), bytes);
    EXPECT_TRUE(rig.owner.nulAfterData);
}

// ---- sending through the spool ----------------------------------------------

TEST(DccSocket, ChatSendsOneLinePerWriteNotification) {
    Rig rig(true);
    // Connecting may already have asked for notifications, so the test looks for an increase and
    // not for a fixed number.
    const int before = rig.socket->notifyRequests;
    const std::string lines = "first\r\nsecond\r\nthird\r\n";
    rig.dcc.SendData(lines.data(), lines.size());
    EXPECT_EQ(rig.socket->sent, "");  // nothing before the socket says it can take it
    EXPECT_GT(rig.socket->notifyRequests, before);
    // The fake's sent string accumulates, hence the growing expectations: a notification adds one
    // whole line, even though all three were spooled in one call.
    for (const char* expected :
         {"first\r\n", "first\r\nsecond\r\n", "first\r\nsecond\r\nthird\r\n"}) {
        rig.socket->FireSend();
        EXPECT_EQ(rig.socket->sent, expected);
    }
    EXPECT_EQ(rig.dcc.Spooled(), 0u);
    const int after = rig.socket->notifyRequests;
    rig.socket->FireSend();  // an empty spool asks for nothing more
    EXPECT_EQ(rig.socket->notifyRequests, after);
    EXPECT_TRUE(rig.owner.texts.empty());
}

// A pattern with line ends at uneven places, so that a misplaced or repeated
// piece shows.
std::string Pattern(size_t length) {
    // Line i starts with i * 7919, and each fifth line gets 1100 equal letters: i = 4 gives
    // "31676" followed by 1100 times E. The resize cuts wherever length falls, so the data may end
    // in an unfinished line, which has to be sent as well.
    std::string s;
    for (size_t i = 0; s.size() < length; ++i) {
        s += std::to_string(i * 7919);
        s += (i % 5 == 4) ? std::string(1100, char('A' + i % 26)) : "";
        s += "\n";
    }
    s.resize(length);
    return s;
}

TEST(DccSocket, WhatTheSocketDoesNotTakeGoesLaterFromTheSpoolInOrder) {
    struct Case {
        bool lineMode;
        long acceptAtMost;
    };
    // The limits run from one byte per send up to several thousand, so that lines and blocks are
    // split at many places. With 0 the socket refuses everything at first.
    const Case cases[] = {{true, 1},  {true, 5},  {true, 700},  {true, -1},
                          {false, 0}, {false, 1}, {false, 333}, {false, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lineMode << " " << c.acceptAtMost);
        Rig rig(c.lineMode);
        rig.socket->acceptAtMost = c.acceptAtMost;
        const std::string data = Pattern(20000);
        // Several sends, some while earlier data still wait.
        for (size_t at = 0; at < data.size(); at += 4500) {
            // Pieces of 4500 bytes take no notice of line ends, so a line can be spread over two
            // calls. The last piece is 2000 bytes.
            rig.dcc.SendData(data.data() + at, std::min<size_t>(4500, data.size() - at));
            if (c.acceptAtMost == 0) continue;
            // One notification seldom empties the spool, so the next SendData finds older bytes
            // waiting. It must queue behind them even if the socket could take more, or the order
            // would break.
            rig.socket->FireSend();
        }
        if (c.acceptAtMost == 0) {
            EXPECT_EQ(rig.socket->sent, "");
            EXPECT_EQ(rig.dcc.Spooled(), data.size());
            // Without raising the limit Pump would run to its own limit and the spool would stay
            // full.
            rig.socket->acceptAtMost = 100;
        }
        rig.Pump();
        EXPECT_EQ(rig.dcc.Spooled(), 0u);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 20000 bytes.
        EXPECT_TRUE(rig.socket->sent == data);
        EXPECT_TRUE(rig.owner.texts.empty());
        // Once empty, the spool starts over and keeps working.
        rig.dcc.SendData("more\n", 5);
        rig.Pump();
        EXPECT_TRUE(rig.socket->sent == data + "more\n");
    }
}

TEST(DccSocket, TransferSendsStraightWhileTheSocketTakesIt) {
    Rig rig(false);
    const std::string block(8192, 'q');
    // No notification is fired in this test, so the whole block must have gone out within the
    // call.
    rig.dcc.SendData(block.data(), block.size());
    EXPECT_EQ(rig.socket->sent, block);
    EXPECT_EQ(rig.dcc.Spooled(), 0u);
    EXPECT_FALSE(rig.dcc.spool().HasFile());  // made only when needed
}

// Points the system temporary folder at a fresh one for the test.
struct TempFolder {
    // Has to exist before the socket under test, because a line mode socket makes its spool file
    // as soon as it is constructed.
    TempFolder() {
        char templ[] = "/tmp/seltr-dcc-test-XXXXXX";
        // mkdtemp writes the chosen name into its argument, so templ must be a writable array and
        // not a pointer to a literal.
        dir = mkdtemp(templ);
        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // optional keeps an unset variable apart from an empty one, so the destructor can restore
        // either state.
        if (const char* old = getenv("TMPDIR")) saved = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TempFolder() {
        if (saved)
            setenv("TMPDIR", saved->c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::filesystem::remove_all(dir);
    }
    bool Empty() const { return std::filesystem::is_empty(dir); }
    std::string dir;
    std::optional<std::string> saved;
};

TEST(DccSocket, SpoolIsAnUnguessableFileNobodyCanFindAndGoesWithTheSocket) {
    TempFolder tmp;
    FakeSocketFactory factory;
    Owner owner;
    std::set<std::string> paths;
    {
        // Neither socket is connected: in line mode the spool file is there from construction,
        // while a transfer makes one when it needs it.
        DccSocket one(factory, owner, true), two(factory, owner, true);
        for (const DccSocket* s : {&one, &two}) {
            const std::string& path = s->spool().path();
            ASSERT_TRUE(s->spool().HasFile());
            EXPECT_EQ(std::filesystem::path(path).parent_path(), tmp.dir);
            const std::string name = std::filesystem::path(path).filename();
            EXPECT_EQ(name.substr(0, 4), "selt");
            // The name is "selt" plus six characters, which must have replaced the six X's of the
            // pattern.
            EXPECT_EQ(name.size(), 10u);
            EXPECT_NE(name, "seltXXXXXX");
            // The file has lost its name but stays usable through this one descriptor.
            // DescriptorsOn finds it by the "(deleted)" ending.
            EXPECT_EQ(DescriptorsOn(path), 1);
            paths.insert(path);
        }
        EXPECT_EQ(paths.size(), 2u);
        // Unlinked at once: no one can open it by its name.
        EXPECT_TRUE(tmp.Empty());
    }
    // With the sockets gone no descriptor may be left, and closing the last one lets the system
    // free the file's space.
    for (const std::string& path : paths) EXPECT_EQ(DescriptorsOn(path), 0);
    EXPECT_TRUE(tmp.Empty());
}

TEST(DccSocket, AFullDiskLosesNothingOfTheSpool) {
    TempFolder tmp;
    Rig rig(true);
    rig.socket->acceptAtMost = 0;
    const std::string data = Pattern(30000);
    // The file may grow to 8 KB only; writes beyond fail as on a full disk.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Just the soft limit is lowered; the hard one stays, so the process may raise it again
    // without privileges.
    rlimit small = saved;
    small.rlim_cur = 8192;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error instead, so this must come before setrlimit.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    // The first 6000 bytes fit below 8192; the next 24000 meet a file with at most 2192 bytes of
    // room. The part that does not fit must be kept in some other way and still come out in order.
    rig.dcc.SendData(data.data(), 6000);
    rig.dcc.SendData(data.data() + 6000, data.size() - 6000);
    // The limit goes back before the signal handler, so there is no moment at which a write over
    // the limit could end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rig.dcc.Spooled(), data.size());
    rig.socket->acceptAtMost = 2000;
    rig.Pump();
    EXPECT_TRUE(rig.socket->sent == data);
    EXPECT_TRUE(rig.owner.texts.empty());
}

TEST(DccSocket, CloseDropsTheSpoolAndStopsTheLines) {
    Rig rig(true);
    rig.socket->acceptAtMost = 0;
    rig.dcc.SendData("queued\n", 7);
    struct Closer : Owner {
        DccSocket* dcc = nullptr;
        void OnDccData(std::string_view bytes) override {
            Owner::OnDccData(bytes);
            dcc->Close();
        }
    };
    // A close by the owner throws away what is still queued and closes the socket exactly once.
    rig.dcc.Close();
    EXPECT_EQ(rig.dcc.Spooled(), 0u);
    EXPECT_FALSE(rig.dcc.IsOpen());
    EXPECT_EQ(rig.socket->closes, 1);

    // An owner that closes on the first line hears no more.
    FakeSocketFactory factory;
    Closer owner;
    DccSocket dcc(factory, owner, true);
    owner.dcc = &dcc;
    ASSERT_TRUE(dcc.ConnectTo(0x7F000001, 1));
    // All three lines arrive in one read, so "b" and "c" are already buffered when the first
    // callback closes the socket. Cutting must stop after that callback.
    factory.streams.back()->PushReceived("a\nb\nc\n");
    factory.streams.back()->FireReceive();
    EXPECT_EQ(owner.data, std::vector<std::string>{"a\n"});
}

TEST(DccSocket, AReadNotificationDuringALineWaitsForIt) {
    // The owner runs the event loop inside a line (a modal prompt), and the
    // socket says more data are there meanwhile.
    struct Nested : Owner {
        DccSocket* dcc = nullptr;
        ScriptedSocket* socket = nullptr;
        void OnDccData(std::string_view bytes) override {
            Owner::OnDccData(bytes);
            // Acts on the first line alone; otherwise each delivery would push more data and the
            // test would not end.
            if (data.size() == 1) {
                socket->PushReceived("two\nthree\n");
                // This call comes from inside the delivery of "one\n", while "half" still sits in
                // the line buffer. Delivering or reading here would disturb the cutting in
                // progress.
                dcc->OnReceive(0);
            }
        }
    };
    FakeSocketFactory factory;
    Nested owner;
    DccSocket dcc(factory, owner, true);
    owner.dcc = &dcc;
    ASSERT_TRUE(dcc.ConnectTo(0x7F000001, 1));
    owner.socket = factory.streams.back();
    owner.socket->PushReceived("one\nhalf");
    // This is the one notification the test fires from outside. The nested one has to be
    // remembered, so that the outer call reads on after its lines and joins "half" with "two\n".
    owner.socket->FireReceive();
    EXPECT_EQ(owner.data, (std::vector<std::string>{"one\n", "halftwo\n", "three\n"}));
}

}  // namespace
