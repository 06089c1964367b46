// Capability negotiation and SASL, the whole core on real sockets against a
// scripted server on loopback: servers without CAP (421, silence), with some
// and with all of the capabilities asked for, and SASL PLAIN byte for byte
// as the IRCv3 SASL documents give it, its failure with the question, and PLAIN
// kept off a connection without TLS.
#include <QCoreApplication>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "live_core.h"
#include "script_server.h"

namespace {

using Clock = std::chrono::steady_clock;

class CapExchange : public ::testing::Test {
  protected:
    bool Run(const std::function<bool()>& done, long timeoutMs = 10000) {
        const auto start = Clock::now();
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            server->Pump();
            if (done()) return true;
            if (Clock::now() - start > std::chrono::milliseconds(timeoutMs)) return false;
        }
    }
    bool Receive(const std::string& line) {
        return Run([&] { return server->Find(line) >= 0; });
    }
    void Start(SaslSettings sasl = {}) {
        ASSERT_NE(server->port(), 0);
        client = std::make_unique<LiveCore>(server->port(), "jilles");
        client->settings.CurrentServer.SetSasl(sasl);
        client->windows.questions.holdPeerAnswers = true;
        client->Start();
        client->core->Connect();
        ASSERT_TRUE(Receive("USER jilles localhost 127.0.0.1 :Seltra test"));
    }
    // The lines the main window shows, each as it was printed.
    std::vector<std::string> MainLines() const {
        std::vector<std::string> lines;
        const CText& text = client->core->frames().mainFrame()->text();
        for (size_t i = 0; i < text.size(); ++i) lines.push_back(std::string(text.line(i).text()));
        return lines;
    }
    bool MainShows(std::string_view part) const {
        for (const std::string& line : MainLines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    void Welcome() {
        server->Write(":irc.test 001 jilles :Welcome\r\n:irc.test 376 jilles :End of MOTD\r\n");
        ASSERT_TRUE(Run([&] { return client->core->session().registered(); }));
    }
    const CapNegotiation& caps() const { return client->core->session().caps(); }

    std::unique_ptr<ScriptServer> server = std::make_unique<ScriptServer>();
    std::unique_ptr<LiveCore> client;
};

TEST_F(CapExchange, CapLsComesFirstAndAServerWithoutCapRegistersSilently) {
    for (const bool answers421 : {true, false}) {
        SCOPED_TRACE(answers421 ? "421" : "silence");
        server = std::make_unique<ScriptServer>();
        Start();
        EXPECT_EQ(server->lines.front(), "CAP LS 302");
        if (answers421) server->Write(":irc.test 421 jilles CAP :Unknown command\r\n");
        Welcome();
        EXPECT_FALSE(MainShows("CAP")) << "no error nor raw line";
        EXPECT_TRUE(caps().enabled().empty());
        EXPECT_EQ(server->Find("CAP END"), -1);
        client.reset();
    }
}

TEST_F(CapExchange, RequestsWhatIsOfferedOfTheListOverSeveralLsLines) {
    Start();
    // A multi-line list with values, caps not asked for, and no sasl.
    server->Write(":irc.test CAP * LS * :multi-prefix unknown-cap sasl=PLAIN server-time\r\n");
    server->Write(":irc.test CAP * LS :draft/foo=bar echo-message batch cap-notify\r\n");
    ASSERT_TRUE(Receive("CAP REQ :multi-prefix server-time cap-notify batch"));
    server->Write(":irc.test CAP jilles ACK :multi-prefix server-time cap-notify batch\r\n");
    ASSERT_TRUE(Receive("CAP END"));
    Welcome();
    EXPECT_TRUE(caps().IsEnabled("multi-prefix") && caps().IsEnabled("batch"));
    EXPECT_FALSE(caps().IsEnabled("echo-message"));

    // cap-notify: a new capability is asked for, a withdrawn one forgotten.
    server->Write(":irc.test CAP jilles NEW :away-notify draft/other\r\n");
    ASSERT_TRUE(Receive("CAP REQ :away-notify"));
    server->Write(":irc.test CAP jilles ACK :away-notify\r\n");
    server->Write(":irc.test CAP jilles DEL :multi-prefix\r\n");
    // An unrequested list and a batch around a tagged line: none raw.
    server->Write(":irc.test CAP jilles LS :whatever\r\n");
    server->Write(":irc.test BATCH +b1 chathistory #c\r\n");
    server->Write(
        "@batch=b1;time=2011-10-19T16:40:51.620Z :irc.test NOTICE jilles :played back\r\n");
    server->Write(":irc.test BATCH -b1\r\nPING :done\r\n");
    ASSERT_TRUE(Receive("PONG :done"));
    EXPECT_TRUE(caps().IsEnabled("away-notify"));
    EXPECT_FALSE(caps().IsEnabled("multi-prefix"));
    EXPECT_TRUE(MainShows("played back"));
    EXPECT_FALSE(MainShows("CAP") || MainShows("BATCH") || MainShows("@batch"));
}

TEST_F(CapExchange, AllOfTheListIsAskedForAndANakStillEndsNegotiation) {
    Start();
    server->Write(
        ":irc.test CAP * LS :multi-prefix away-notify account-notify extended-join chghost "
        "server-time message-tags userhost-in-names invite-notify setname cap-notify batch "
        "echo-message sasl\r\n");
    // sasl only when this server entry logs in with it.
    ASSERT_TRUE(Receive(
        "CAP REQ :multi-prefix away-notify account-notify extended-join chghost server-time "
        "message-tags userhost-in-names invite-notify setname cap-notify batch"));
    server->Write(
        ":irc.test CAP jilles NAK :multi-prefix away-notify account-notify "
        "extended-join chghost server-time message-tags userhost-in-names "
        "invite-notify setname cap-notify batch\r\n");
    ASSERT_TRUE(Receive("CAP END"));
    EXPECT_TRUE(caps().enabled().empty());
}

// A bouncer's playback: each line shows and is logged with the time its
// tag names, in local time; a bad time value leaves the arrival time.
TEST_F(CapExchange, ServerTimeStampsTheViewAndTheLog) {
    char folder[] = "/tmp/seltr-servertime-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string logPath = std::string(folder) + "/main.txt";
    server = std::make_unique<ScriptServer>();
    client = std::make_unique<LiveCore>(server->port(), "jilles");
    AppSettings& settings = client->settings;
    settings.Messages.Time = 1;
    settings.Messages.TimeFormat = "%Y-%m-%d %H:%M:%S";
    settings.Log.LogMain = 1;
    settings.Log.FileMain = logPath;
    client->Start();
    client->core->Connect();
    ASSERT_TRUE(Receive("USER jilles localhost 127.0.0.1 :Seltra test"));
    server->Write(":irc.test 421 jilles CAP :Unknown command\r\n");
    Welcome();
    server->Write("@time=2011-10-19T16:40:51.620Z :irc.test NOTICE jilles :said long ago\r\n");
    server->Write("@time=2011-10-19T25:40:51.620Z :irc.test NOTICE jilles :said just now\r\n");
    server->Write("PING :done\r\n");
    ASSERT_TRUE(Receive("PONG :done"));
    client->core->frames().mainFrame()->log()->Close();

    const std::time_t then = 1319042451;
    std::tm local{};
    localtime_r(&then, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d ", &local);
    EXPECT_TRUE(MainShows(std::string(stamp) + " said long ago"));
    EXPECT_TRUE(MainShows(std::string(today))) << "the bad time is ignored";
    EXPECT_FALSE(MainShows(std::string(stamp) + " said just now"));
    std::ifstream in(logPath, std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find(std::string(stamp) + " said long ago"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(today)), std::string::npos);
    EXPECT_EQ(log.find(std::string(stamp) + " said just now"), std::string::npos);
    client.reset();
    std::filesystem::remove_all(folder);
}

SaslSettings Plain(bool withoutTls) {
    SaslSettings sasl;
    sasl.mechanism = SaslMechanism::kPlain;
    sasl.account = "jilles";
    sasl.password = "sesame";
    sasl.plainWithoutTls = withoutTls;
    return sasl;
}

TEST_F(CapExchange, SaslPlainLogsInByteForByteBeforeCapEnd) {
    Start(Plain(true));
    server->Write(":irc.test CAP * LS :multi-prefix sasl\r\n");
    ASSERT_TRUE(Receive("CAP REQ :multi-prefix sasl"));
    server->Write(":irc.test CAP jilles ACK :multi-prefix sasl\r\n");
    ASSERT_TRUE(Receive("AUTHENTICATE PLAIN"));
    server->Write("AUTHENTICATE +\r\n");
    ASSERT_TRUE(Receive("AUTHENTICATE amlsbGVzAGppbGxlcwBzZXNhbWU="));
    EXPECT_EQ(server->Find("CAP END"), -1);
    server->Write(
        ":irc.test 900 jilles jilles!jilles@localhost jilles :You are now logged in as "
        "jilles\r\n:irc.test 903 jilles :SASL authentication successful\r\n");
    ASSERT_TRUE(Receive("CAP END"));
    Welcome();
    EXPECT_TRUE(caps().loggedIn());
    EXPECT_TRUE(MainShows("SASL: You are now logged in as jilles"));
    EXPECT_TRUE(client->windows.questions.questions.empty());
}

TEST_F(CapExchange, SaslFailureSaysWhyAndAsksBeforeGoingOn) {
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "yes" : "no");
        server = std::make_unique<ScriptServer>();
        Start(Plain(true));
        server->Write(":irc.test CAP * LS :sasl\r\n:irc.test CAP jilles ACK :sasl\r\n");
        ASSERT_TRUE(Receive("AUTHENTICATE PLAIN"));
        server->Write("AUTHENTICATE +\r\n");
        server->Write(":irc.test 904 jilles :SASL authentication failed\r\n");
        ASSERT_TRUE(Run([&] { return !client->windows.questions.heldPeerAnswers.empty(); }));
        EXPECT_TRUE(MainShows("SASL: the login was refused (904): SASL authentication failed"));
        // Registration waits for the answer; the connection goes on meanwhile.
        server->Write("PING :waiting\r\n");
        ASSERT_TRUE(Receive("PONG :waiting"));
        EXPECT_EQ(server->Find("CAP END"), -1);
        client->windows.questions.heldPeerAnswers.front()(goOn);
        if (goOn) {
            ASSERT_TRUE(Receive("CAP END"));
            Welcome();
            EXPECT_FALSE(caps().loggedIn());
        } else {
            ASSERT_TRUE(Run([&] { return server->CountStarting("QUIT") > 0; }));
            EXPECT_EQ(server->Find("CAP END"), -1);
        }
        client.reset();
    }
}

TEST_F(CapExchange, PlainIsNotSentWithoutTlsUnlessAllowed) {
    Start(Plain(false));
    server->Write(":irc.test CAP * LS :sasl\r\n:irc.test CAP jilles ACK :sasl\r\n");
    ASSERT_TRUE(Run([&] { return !client->windows.questions.heldPeerAnswers.empty(); }));
    EXPECT_EQ(server->CountStarting("AUTHENTICATE"), 0u);
    EXPECT_TRUE(MainShows("SASL: PLAIN would send the password unencrypted"));
    client->windows.questions.heldPeerAnswers.front()(true);
    ASSERT_TRUE(Receive("CAP END"));
    EXPECT_EQ(server->CountStarting("AUTHENTICATE"), 0u);
}

TEST_F(CapExchange, SaslWantedFromAServerWithoutCapHoldsTheJoinsUntilAnswered) {
    Start(Plain(true));
    server->Write(":irc.test 421 jilles CAP :Unknown command\r\n");
    server->Write(":irc.test 001 jilles :Welcome\r\n:irc.test 376 jilles :End of MOTD\r\n");
    ASSERT_TRUE(Run([&] { return !client->windows.questions.heldPeerAnswers.empty(); }));
    EXPECT_TRUE(MainShows(SaslText::kNotOffered));
    EXPECT_FALSE(client->core->session().registered());
    client->windows.questions.heldPeerAnswers.front()(true);
    ASSERT_TRUE(Run([&] { return client->core->session().registered(); }));
}

}  // namespace
