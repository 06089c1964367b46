/*
 * Drives an ident responder over scripted sockets and a manual clock, so no real network or timer
 * is involved. A test starts the responder, queues a connection on the fake listener, fires the
 * accept, pushes bytes and fires a read notification, then compares the bytes sent, the close
 * count and the error texts. The responder reacts inside those Fire calls. Removal of a finished
 * connection is posted to the clock, so a test reads its socket reference before it calls
 * RunPosted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fake_sockets.h"
#include "net/ident.h"
#include "platform/socket_errors.h"

namespace {

// A socket whose handler the test can reach, for the notifications the
// scripted socket cannot give (a read notification carrying an error).
struct ReachableSocket : ScriptedSocket {
    // Keeps a second copy of the pointer and still passes it to the base, whose Fire calls depend
    // on having it.
    void SetHandler(StreamSocketHandler* h) override {
        handler = h;
        ScriptedSocket::SetHandler(h);
    }
    // While receiveError is set, a read fails with -1 before the base is asked, so queued bytes
    // stay where they are.
    long Receive(void* buffer, size_t capacity) override {
        if (receiveError) return -1;
        return ScriptedSocket::Receive(buffer, capacity);
    }
    // Has to agree with Receive: the code behind the -1 is the one reported here. With
    // receiveError at 0 the base's own error shows through.
    int LastError() const override {
        return receiveError ? receiveError : ScriptedSocket::LastError();
    }
    StreamSocketHandler* handler = nullptr;
    int receiveError = 0;
};

// The responder on fake sockets, for a server connection from local port
// 6193 to the server's port 23.
struct Rig {
    Rig()
        : ident(sockets, clock, subject,
                [this](const std::string& text) { errors.emplace_back(text); }) {}

    // The server connection the test sets up.
    struct Subject final : IdentSubject {
        explicit Subject(Rig& rig) : rig(rig) {}
        // Reads the rig at call time, so a test may change ports, login or connected after the
        // responder has started. The ports are filled in even when the result is false.
        bool ServerPorts(uint16_t& l, uint16_t& r) const override {
            l = rig.local;
            r = rig.remote;
            return rig.connected;
        }
        std::string LoginName() const override { return rig.login; }
        Rig& rig;
    } subject{*this};

    // The newest listen socket, since a restart adds another one. The responder must have been
    // started before, as back() on an empty list is undefined.
    ScriptedListenSocket& Listener() { return *sockets.listens.back(); }

    // A new query connection, accepted.
    ReachableSocket& Accept() {
        auto socket = std::make_unique<ReachableSocket>();
        // The reference is taken before ownership moves into the waiting list. Moving the
        // unique_ptr leaves the socket at its address, so the reference stays valid until the
        // socket is destroyed.
        ReachableSocket& s = *socket;
        Listener().waiting.push_back(std::move(socket));
        Listener().FireAccept();
        return s;
    }

    // The pieces arrive one read notification each.
    ReachableSocket& Ask(const std::vector<std::string>& pieces, bool thenEnd = false) {
        ReachableSocket& s = Accept();
        for (const std::string& piece : pieces) {
            s.PushReceived(piece);
            s.FireReceive();
        }
        if (thenEnd) {
            // The end of the stream is delivered as one more read notification, this time with the
            // peer marked as closed.
            s.peerClosed = true;
            s.FireReceive();
        }
        return s;
    }

    FakeSocketFactory sockets;
    ManualClock clock;
    uint16_t local = 6193, remote = 23;
    bool connected = true;
    std::string login = "taro";
    std::vector<std::string> errors;
    // Declared last because it is built from the members above: it is constructed after them and
    // destroyed before them.
    IdentResponder ident;
};

// One conversation: the bytes in the portions they arrive in, whether the peer then ends the
// stream, and the exact reply or error text expected.
struct QueryCase {
    const char* name;
    std::vector<std::string> pieces;
    bool thenEnd;
    std::string reply;  // "" for none
    std::string error;  // "" for none
};

// A reply is the query line as it was typed, without its line end, followed by the verdict. Ports
// are compared as numbers, so "06193, 023" matches 6193 and 23 yet is echoed with its zeros. 65559
// is 65536 + 23: cut to 16 bits it would pass for port 23, so the range has to be checked on the
// wider value.
TEST(IdentResponder, AnswersEachQueryOnceAndNamesOnlyTheServerConnection) {
    // Longer than the responder keeps: the expected reply echoes the first 127 digits, while the
    // Unread check below demands that the other 73 are read as well.
    const std::string longQuery(200, '7');
    const std::vector<QueryCase> cases = {
        {"server pair", {"6193, 23\r\n"}, false, "6193, 23 : USERID : UNIX : taro\r\n", ""},
        {"LF only", {"6193,23\n"}, false, "6193,23 : USERID : UNIX : taro\r\n", ""},
        {"CR only", {"6193 , 23\r"}, false, "6193 , 23 : USERID : UNIX : taro\r\n", ""},
        {"blanks kept as given",
         {" 6193\t, 23 \r\n"},
         false,
         " 6193\t, 23  : USERID : UNIX : taro\r\n",
         ""},
        {"split across reads",
         {"61", "93, ", "23\r\n"},
         false,
         "6193, 23 : USERID : UNIX : taro\r\n",
         ""},
        {"no line end, then the end of the stream",
         {"6193, 23"},
         true,
         "6193, 23 : USERID : UNIX : taro\r\n",
         ""},
        {"only the first line counts",
         {"6193, 23\r\n5000, 23\r\n"},
         false,
         "6193, 23 : USERID : UNIX : taro\r\n",
         ""},
        {"another local port", {"6194, 23\r\n"}, false, "6194, 23 : ERROR : NO-USER\r\n", ""},
        {"another remote port", {"6193, 6667\r\n"}, false, "6193, 6667 : ERROR : NO-USER\r\n", ""},
        {"pair swapped", {"23, 6193\r\n"}, false, "23, 6193 : ERROR : NO-USER\r\n", ""},
        {"leading zeros are the same port",
         {"06193, 023\r\n"},
         false,
         "06193, 023 : USERID : UNIX : taro\r\n",
         ""},
        {"port out of range", {"6193, 65559\r\n"}, false, "6193, 65559 : ERROR : NO-USER\r\n", ""},
        {"port zero", {"0, 23\r\n"}, false, "0, 23 : ERROR : NO-USER\r\n", ""},
        {"trailing words", {"6193, 23 x\r\n"}, false, "6193, 23 x : ERROR : NO-USER\r\n", ""},
        {"one number", {"6193\r\n"}, false, "6193 : ERROR : NO-USER\r\n", ""},
        {"sign", {"+6193, 23\r\n"}, false, "+6193, 23 : ERROR : NO-USER\r\n", ""},
        {"words", {"GET / HTTP/1.0\r\n"}, false, "GET / HTTP/1.0 : ERROR : NO-USER\r\n", ""},
        {"over-long, no line end",
         {longQuery},
         false,
         longQuery.substr(0, 127) + " : ERROR : NO-USER\r\n",
         ""},
        {"only line ends", {"\r\n"}, false, "", "$ Identd: Receive: unknown error"},
        {"nothing, then the end of the stream", {}, true, "", "$ Identd: Receive: unknown error"},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so errors and connections of one case cannot leak into the
        // next.
        Rig rig;
        rig.ident.StartIdentResponder();
        ReachableSocket& s = rig.Ask(c.pieces, c.thenEnd);
        EXPECT_EQ(s.sent, c.reply);
        EXPECT_EQ(s.closes, 1);
        EXPECT_EQ(s.Unread(), 0u);  // nothing left behind to reset the connection
        EXPECT_EQ(rig.errors,
                  c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        // The count is already zero here, before the posted removal has run.
        EXPECT_EQ(rig.ident.openConnections(), 0u);
        // Runs the posted removal, so s is not touched from here on. The listener has to outlive
        // the query.
        rig.clock.RunPosted();
        EXPECT_TRUE(rig.ident.running());
    }
}

// Two unfinished queries are open together and completed in reverse order. With a shared buffer
// the pieces would mix into "6193,99".
TEST(IdentResponder, WaitsForTheLineEndAndKeepsSeveralQueriesApart) {
    Rig rig;
    rig.ident.StartIdentResponder();
    ReachableSocket& first = rig.Ask({"6193,"});
    ReachableSocket& second = rig.Ask({"99"});
    // A read notification with nothing to read is no query yet.
    second.FireReceive();
    EXPECT_EQ(first.sent, "");
    EXPECT_EQ(second.sent, "");
    EXPECT_EQ(rig.ident.openConnections(), 2u);

    // Changed after both connections were accepted, so a name fetched at accept time would still
    // give "taro".
    rig.login = "hanako";  // the name of the moment is given
    second.PushReceived(", 23\r\n");
    second.FireReceive();
    first.PushReceived(" 23\r\n");
    first.FireReceive();
    EXPECT_EQ(second.sent, "99, 23 : ERROR : NO-USER\r\n");
    EXPECT_EQ(first.sent, "6193, 23 : USERID : UNIX : hanako\r\n");
    EXPECT_TRUE(rig.errors.empty());
}

// The rig still supplies the matching ports 6193 and 23. The false result of ServerPorts is what
// must turn the answer into NO-USER.
TEST(IdentResponder, NamesNoOneWhileThereIsNoServerConnection) {
    Rig rig;
    rig.connected = false;
    rig.ident.StartIdentResponder();
    EXPECT_EQ(rig.Ask({"6193, 23\r\n"}).sent, "6193, 23 : ERROR : NO-USER\r\n");
}

TEST(IdentResponder, ListensOnPort113UntilStopped) {
    Rig rig;
    EXPECT_FALSE(rig.ident.running());
    rig.ident.StartIdentResponder();
    // An assertion that stops the test, because Listener() below needs at least one entry.
    ASSERT_EQ(rig.sockets.listens.size(), 1u);
    // Address 0 is the IPv4 wildcard, so the responder listens on every local interface.
    EXPECT_EQ(rig.Listener().bound.address, 0u);
    EXPECT_EQ(rig.Listener().bound.port, 113);
    EXPECT_EQ(rig.Listener().backlog, 5);
    EXPECT_TRUE(rig.ident.running());
    // Starting while already running must not open a second listen socket.
    rig.ident.StartIdentResponder();
    EXPECT_EQ(rig.sockets.listens.size(), 1u);

    // Both the listener and the query still waiting go with it.
    rig.Ask({"6193"});
    rig.ident.StopIdentResponder();
    EXPECT_FALSE(rig.ident.running());
    EXPECT_EQ(rig.ident.openConnections(), 0u);

    // A start after a stop opens a new listen socket, hence two in the list.
    rig.ident.StartIdentResponder();
    EXPECT_EQ(rig.sockets.listens.size(), 2u);
    EXPECT_TRUE(rig.ident.running());
    // Work posted before the restart runs only now, and must not produce an error text.
    rig.clock.RunPosted();
    EXPECT_TRUE(rig.errors.empty());
}

TEST(IdentResponder, ThePortCanBeMoved) {
    FakeSocketFactory sockets;
    ManualClock clock;
    // The last argument replaces the default port 113, and the empty braces stand in for the error
    // callback.
    IdentResponder ident(sockets, clock, IdentSubject::None(), {}, 11300);
    ident.StartIdentResponder();
    EXPECT_EQ(sockets.listens.back()->bound.port, 11300);
}

// Compared as a whole with the reported text, so a change of wording in the responder has to be
// repeated here.
const std::string kDenied =
    "$ Identd: cannot listen on port 113: permission denied (ports below 1024 need privileges; "
    "turn Identd off in Setup > Others, or use the system's ident service instead)";
const std::string kInUse =
    "$ Identd: cannot listen on port 113: address in use (another program listens on it, perhaps "
    "the system's ident service; turn Identd off in Setup > Others)";

TEST(IdentResponder, AFailedStartIsReportedAndTriedAgainNextTime) {
    Rig rig;
    // Makes the fake bind fail with "address in use".
    rig.sockets.takenPorts = {113};
    rig.ident.StartIdentResponder();
    EXPECT_FALSE(rig.ident.running());
    // The second start does try to bind again, as the two attempts show, but the same cause is not
    // reported twice.
    rig.ident.StartIdentResponder();
    EXPECT_EQ(rig.sockets.bindAttempts.size(), 2u);
    EXPECT_EQ(rig.errors, (std::vector<std::string>{kInUse}));

    // Empties just the test's list. The next failure is reported because its cause differs from
    // the last one.
    rig.errors.clear();
    rig.sockets.takenPorts.clear();
    auto refusing = std::make_unique<ScriptedListenSocket>();
    // The bind succeeds this time and the listen call after it fails, which covers the second step
    // of a start.
    refusing->listenError = SockErr::kNoBufs;
    rig.sockets.nextListens.push_back(std::move(refusing));
    rig.ident.StartIdentResponder();
    EXPECT_FALSE(rig.ident.running());
    EXPECT_EQ(rig.errors,
              std::vector<std::string>{"$ Identd: cannot listen on port 113: no buffer space "
                                       "available (turn Identd off in Setup > Others)"});
    // The scripted socket is used up and the port is free, so this start succeeds.
    rig.ident.StartIdentResponder();
    EXPECT_TRUE(rig.ident.running());
}

TEST(IdentResponder, APortTheUserMayNotUseIsReportedOncePerRunWithWhatToDo) {
    Rig rig;
    rig.sockets.takenPorts = {113};
    // Queues one listen socket that refuses the bind, enough for a single start, so it is called
    // before each one.
    auto denied = [&rig] {
        auto s = std::make_unique<ScriptedListenSocket>();
        s->bindError = SockErr::kAccess;
        rig.sockets.nextListens.push_back(std::move(s));
    };
    for (int connection = 0; connection < 3; ++connection) {
        denied();
        rig.ident.StartIdentResponder();
        EXPECT_FALSE(rig.ident.running());
    }
    EXPECT_EQ(rig.sockets.bindAttempts.size(), 3u);
    EXPECT_EQ(rig.errors, std::vector<std::string>{kDenied});
    // Another cause is told too, once.
    rig.ident.StartIdentResponder();
    rig.ident.StartIdentResponder();
    EXPECT_EQ(rig.errors, (std::vector<std::string>{kDenied, kInUse}));
}

TEST(IdentResponder, SocketFailuresAbandonOnlyTheirQuery) {
    Rig rig;
    rig.ident.StartIdentResponder();

    // The error arrives with the notification here. In the next step the notification is fine and
    // the accept call itself fails.
    rig.Listener().FireAccept(SockErr::kNetDown);
    rig.Listener().acceptError = SockErr::kConnAborted;
    rig.Listener().FireAccept();
    // acceptError stays set until cleared, and would otherwise fail the next accept too.
    rig.Listener().acceptError = 0;
    rig.Listener().FireAccept();  // nothing waiting: no failure

    ReachableSocket& notified = rig.Accept();
    notified.handler->OnReceive(SockErr::kConnReset);
    ReachableSocket& unreadable = rig.Accept();
    unreadable.receiveError = SockErr::kConnReset;
    unreadable.FireReceive();
    auto& unwritable = rig.Accept();
    unwritable.sendError = SockErr::kConnReset;
    unwritable.PushReceived("6193, 23\r\n");
    unwritable.FireReceive();
    ReachableSocket& gone = rig.Accept();
    gone.FireClose(SockErr::kConnReset);  // went without asking: nothing to say

    EXPECT_EQ(rig.errors, (std::vector<std::string>{
                              "$ Identd: On-Accept: network is down",
                              "$ Identd: Accept: connection aborted",
                              "$ Identd: On-Receive: connection reset",
                              "$ Identd: Receive: connection reset",
                              "$ Identd: Send: connection reset",
                          }));
    // Each socket is closed exactly once, whichever step failed. This has to come before
    // RunPosted, which may destroy them.
    for (ReachableSocket* s : {&notified, &unreadable, &unwritable, &gone}) EXPECT_EQ(s->closes, 1);
    EXPECT_EQ(rig.ident.openConnections(), 0u);
    rig.clock.RunPosted();

    EXPECT_TRUE(rig.ident.running());
    EXPECT_EQ(rig.Ask({"6193, 23\r\n"}).sent, "6193, 23 : USERID : UNIX : taro\r\n");
}

TEST(IdentResponder, GoesQuietlyWithQueriesStillOpen) {
    ManualClock clock;
    FakeSocketFactory sockets;
    // Held by pointer so the test can destroy it early, while the clock and the sockets live on.
    auto ident = std::make_unique<IdentResponder>(sockets, clock, IdentSubject::None());
    ident->StartIdentResponder();
    // The first query is complete and gets answered; the second stays open waiting for its line
    // end.
    for (const char* query : {"6193, 23\r\n", "61"}) {
        auto socket = std::make_unique<ScriptedSocket>();
        socket->PushReceived(query);
        ScriptedSocket& s = *socket;
        sockets.listens.back()->waiting.push_back(std::move(socket));
        sockets.listens.back()->FireAccept();
        s.FireReceive();
    }
    // The answered query's removal is still posted when the responder goes.
    ident.reset();
    // The posted removal runs after the responder is gone, so it must not reach into the destroyed
    // object.
    clock.RunPosted();
}

}  // namespace
