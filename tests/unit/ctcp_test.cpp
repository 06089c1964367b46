/*
 * Feeds received IRC lines through a real MessageDispatcher and checks how CTCP queries, replies,
 * actions and DCC offers are answered and shown. CtcpRig wires the dispatcher to a fake socket and
 * clock; Query wraps a request as a private message, Receive pushes it in, and the tests then read
 * the lines sent and the windows' contents. Replies leave at a limited pace, so time passes only
 * when a test advances the clock. Ping timing and the time text are also checked directly as plain
 * functions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame_fakes.h"
#include "irc/ctcp.h"
#include "irc/dispatcher.h"

namespace {

class StubSession : public DispatchSession {
  public:
    // Holds a reference to the rig's own nick string, so SetCurrentNick changes it for both. The
    // string must outlive this object.
    explicit StubSession(std::string& nick) : nick_(nick) {}
    std::string_view nick() const override { return nick_; }
    const ServerFeatures& features() const override { return serverFeatures; }
    void SetCurrentNick(std::string nick) override { nick_ = std::move(nick); }
    void Join(std::string_view) override {}
    void Whois(std::string_view) override {}

    ServerFeatures serverFeatures;

  private:
    std::string& nick_;
};

class RecordingDcc : public DccOffers {
  public:
    void OnDccOffer(const CIrcMsg& msg, std::string_view text) override {
        // Joined with "|" so that one comparison checks both who sent the offer and its text, from
        // which the word DCC has been removed.
        offers.push_back(msg.nick + "|" + std::string(text));
    }
    std::vector<std::string> offers;
};

// Wed Dec  2 06:05:09 2026
std::tm FixedTime() {
    std::tm t{};
    // Counted from 1900, so 126 is 2026. Months count from 0, so 11 is December, and weekdays from
    // Sunday as 0, so 3 is Wednesday. The weekday is not worked out from the date; keep them in
    // step.
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 2;
    t.tm_wday = 3;
    t.tm_hour = 6;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

// Received lines go through the dispatcher, as CTCP reaches the program.
struct CtcpRig : FrameRig {
    CtcpRig() {
        ConnectWire();
        settings.UserInfo.LoginName = "taro";
        settings.UserInfo.Hostname = "example.jp";
        settings.UserInfo.UserInfo = "I like tea";
        // Sends query reports to the main window; with 0 they go to its status bar. Tests change
        // settings after the dispatcher is built and expect the change to work.
        settings.Messages.Query = 1;
        DispatchServices services;
        services.session = &stubSession;
        services.dcc = &dcc;
        // A fixed time makes the TIME reply a constant that can be compared whole.
        services.localTime = FixedTime;
        dispatcher =
            std::make_unique<MessageDispatcher>(*sock, clock, registry, settings, services);
        sock->SetMessageHandler(dispatcher.get());
    }
    // Runs before the members are destroyed, so the socket lets go of the dispatcher while it
    // still exists. The socket belongs to the base class and outlives it.
    ~CtcpRig() { sock->SetMessageHandler(nullptr); }

    // Keeps firing until the buffer is empty, since one notification need not take all the data.
    // On return the line has been fully handled.
    void Receive(const std::string& line) {
        socket->PushReceived(line + "\r\n");
        while (socket->Unread() > 0) socket->FireReceive();
    }
    void Query(const std::string& ctcp, const std::string& from = "bob!b@h") {
        Receive(":" + from + " PRIVMSG me :\1" + ctcp + "\1");
    }
    // Null when no window has that name, which lets a test check whether a message opened one.
    RecordingWindow* WindowFor(std::string_view name) {
        CFrame* frame = registry.FindRegistered(name);
        return frame ? &WindowOf(*frame) : nullptr;
    }

    StubSession stubSession{session.nickName};
    RecordingDcc dcc;
    std::unique_ptr<MessageDispatcher> dispatcher;
};

class CtcpTest : public ::testing::Test, public CtcpRig {};

TEST(CtcpQuery, RepliesAndReports) {
    struct Case {
        std::string ctcp;
        std::vector<std::string> sent;
        std::vector<std::string> mainTexts;
    };
    // 21 characters is the longest ping argument answered. The rows below add one more character
    // to show the refusal just past that limit.
    const std::string twentyOne(21, 'x');
    const Case cases[] = {
        {"VERSION",
         {"NOTICE bob :\1VERSION Seltra 1.2.16 p22 for Win32\1"},
         {"*bob query VERSION "}},
        {"CLIENTINFO", {"NOTICE bob :\1CLIENTINFO :not supported\1"}, {"*bob query CLIENTINFO "}},
        {"FINGER", {"NOTICE bob :\1FINGER :taro@example.jp\1"}, {"*bob query FINGER "}},
        {"USERINFO", {"NOTICE bob :\1USERINFO :I like tea\1"}, {"*bob query USERINFO "}},
        {"TIME", {"NOTICE bob :\1TIME Wed Dec  2 06:05:09 2026\1"}, {"*bob query TIME "}},
        {"PING 12345", {"NOTICE bob :\1PING 12345\1"}, {"*bob query PING 12345"}},
        {"ping  abc", {"NOTICE bob :\1PING abc\1"}, {"*bob query PING abc"}},
        {"PING", {"NOTICE bob :\1PING \1"}, {"*bob query PING "}},
        {"PING " + twentyOne,
         {"NOTICE bob :\1PING " + twentyOne + "\1"},
         {"*bob query PING " + twentyOne}},
        // Too long or not plain: not answered, shown raw.
        {"PING " + twentyOne + "x",
         {},
         {":bob!b@h PRIVMSG me :\1PING " + twentyOne + "x\1",
          "*bob query PING " + twentyOne + "x"}},
        {"PING a\tb", {}, {":bob!b@h PRIVMSG me :\1PING a\tb\1", "*bob query PING a\tb"}},
        // Not supported: reported only.
        {"SOURCE", {}, {"*bob query SOURCE "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ctcp);
        // A new rig for each row, so neither the reply pacing nor the main window's lines carry
        // over from the row before.
        CtcpRig rig;
        rig.Query(c.ctcp);
        EXPECT_EQ(rig.Sent(), c.sent);
        EXPECT_EQ(rig.mainWindow->texts(), c.mainTexts);
    }
}

TEST_F(CtcpTest, WordsAfterTheQueryAreNotShown) {
    Receive(":bob!b@h PRIVMSG #c :\1VERSION\1 and more words");
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(mainWindow->texts(), std::vector<std::string>{"*bob query VERSION "});
}

TEST_F(CtcpTest, QueryReportGoesToTheStatusBarWhenOff) {
    settings.Messages.Query = 0;
    Query("VERSION");
    EXPECT_TRUE(mainWindow->lines.empty());
    EXPECT_EQ(mainWindow->status, "*bob query VERSION ");
}

TEST_F(CtcpTest, RepliesLeaveAtTheConnectionsPace) {
    // Queries of three askers at once: the replies go one at a time, a
    // second or more apart, in the order asked.
    Query("VERSION", "a!a@h1");
    Query("TIME", "b!b@h2");
    Query("PING 1", "c!c@h3");
    // The first reply leaves at once, at time 0, so the list starts with it. Each 100 ms step then
    // records at most one departure; two replies leaving together would be noted 100 ms apart and
    // fail the checks below.
    std::vector<uint32_t> leftAt = {0};
    for (uint32_t t = 100; t <= 5000 && leftAt.size() < 3; t += 100) {
        clock.Advance(100);
        if (socket->sentLines().size() > leftAt.size()) leftAt.push_back(t);
    }
    ASSERT_EQ(leftAt.size(), 3u);
    EXPECT_GE(leftAt[1] - leftAt[0], 1000u);
    EXPECT_GE(leftAt[2] - leftAt[1], 1000u);
    // Bounds the delay from the other side: the gaps must be at least 1000 ms, yet the third reply
    // may not take longer than 3000 ms.
    EXPECT_LE(leftAt[2], 3000u);
    const std::vector<std::string> sent = socket->sentLines();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].rfind("NOTICE a :\1VERSION", 0), 0u);
    EXPECT_EQ(sent[1].rfind("NOTICE b :\1TIME", 0), 0u);
    EXPECT_EQ(sent[2], "NOTICE c :\1PING 1\1");
}

TEST_F(CtcpTest, AFloodFromManyHostsQueuesOnlyAFewReplies) {
    // Keeps the query reports out of the main window, so the lines counted below are not buried
    // among thousands of reports.
    settings.Messages.Query = 0;
    const auto flood = [this](const std::string& tag) {
        for (int i = 0; i < 2000; ++i) {
            const std::string n = tag + std::to_string(i);
            Query("VERSION", n + "!u@" + n + ".example");
        }
    };
    const auto dropLines = [this] {
        const auto texts = mainWindow->texts();
        return std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find("replies dropped") != std::string::npos;
        });
    };
    flood("a");
    // One reply left at once, and no more than the bound wait behind it.
    EXPECT_EQ(socket->sentLines().size(), 1u);
    EXPECT_EQ(sock->QueuedLines(), CtcpHandler::kMaxWaitingReplies);
    EXPECT_EQ(dropLines(), 1);  // one line for the whole burst

    // What the user types leaves within the replies' few seconds.
    sock->AddWord("PRIVMSG #c :hello");
    sock->SendLine();
    uint32_t waited = 0;
    // The cap of 60000 ms ends the loop if the typed line was dropped; the check after it then
    // fails.
    while (socket->sentLines().back() != "PRIVMSG #c :hello" && waited < 60000) {
        clock.Advance(100);
        waited += 100;
    }
    // The typed line waits behind at most kMaxWaitingReplies replies and then takes its own turn,
    // with up to 1200 ms allowed for each.
    EXPECT_LE(waited, (CtcpHandler::kMaxWaitingReplies + 1) * 1200);

    // Once they have gone, queries are answered again; a new burst is told anew.
    Query("TIME", "late!l@late.example");
    EXPECT_EQ(Sent().back().rfind("NOTICE late :\1TIME", 0), 0u);
    flood("b");
    // The window is not cleared between floods, so 2 means one line from the first burst and one
    // from the second.
    EXPECT_EQ(dropLines(), 2);
    EXPECT_LE(sock->QueuedLines(), CtcpHandler::kMaxWaitingReplies);
}

TEST_F(CtcpTest, ActionIsShownInItsWindow) {
    settings.Event.PrivMsgPopup = 1;
    settings.Event.FlashInactive = 1;
    CFrame& chan = Channel("#c");
    WindowOf(chan).active = false;
    Query("ACTION waves");  // private, from a stranger
    // Written "#C" on purpose: the line must still land in the window opened as "#c".
    Receive(":bob!b@h PRIVMSG #C :\1ACTION dances\1");
    const std::vector<RecordedLine> dances = {{LineKind::kNotice, "", "*bob dances"}};
    EXPECT_EQ(WindowOf(chan).lines, dances);
    EXPECT_EQ(WindowOf(chan).calls.back(), "Flash");
    ASSERT_NE(WindowFor("bob"), nullptr);
    EXPECT_EQ(WindowFor("bob")->texts(), std::vector<std::string>{"*bob waves"});
    EXPECT_TRUE(mainWindow->lines.empty());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CtcpTest, DccOffersAreHandedOn) {
    Query("DCC CHAT chat 3232235777 5000");
    EXPECT_EQ(dcc.offers, std::vector<std::string>{"bob|CHAT chat 3232235777 5000"});
    EXPECT_TRUE(mainWindow->lines.empty());

    // Without the DCC part the offer goes nowhere.
    DispatchServices bare;
    bare.session = &stubSession;
    MessageDispatcher plain(*sock, clock, registry, settings, bare);
    sock->SetMessageHandler(&plain);
    Query("DCC SEND f 1 2 3", "carol!c@h2");
    // Still 1 from the first offer: the second went through the dispatcher that has no DCC
    // service.
    EXPECT_EQ(dcc.offers.size(), 1u);
    EXPECT_TRUE(mainWindow->lines.empty());
}

// ---- replies to the user's queries -------------------------------------------------

TEST(CtcpReply, PingResultText) {
    struct Case {
        std::string argument;
        uint32_t now;
        std::string text;
    };
    // Elapsed time is an unsigned 32-bit difference. From 4294967000 there are 296 ms to the wrap,
    // and 704 more make 1000. Read as unsigned, -296 is the same number. Words after the number
    // are ignored, and milliseconds are padded to three digits, so 5 gives 0.005. A zero counts as
    // unknown, like text that is no number.
    const Case cases[] = {
        {"1000", 2234, "Ping: 1.234 sec."},
        {"1000", 1005, "Ping: 0.005 sec."},
        {"1000 trailing", 61000, "Ping: 60.000 sec."},
        {"4294967000", 704, "Ping: 1.000 sec."},  // across the wrap-around
        {"-296", 704, "Ping: 1.000 sec."},        // the same tick printed signed
        {"", 5, "Ping: Unknown: "},
        {"abc", 5, "Ping: Unknown: abc"},
        {"0", 5, "Ping: Unknown: 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(PingResultText(c.argument, c.now), c.text) << c.argument;
}

TEST_F(CtcpTest, PingRoundTripAcrossTheSignedRange) {
    // Adding 0x80000000 flips the top bit of the 32-bit tick, so its sign changes when it is
    // printed as int32_t. The result must be 1.234 sec. both times.
    for (uint32_t advance : {0u, 0x80000000u}) {
        SCOPED_TRACE(advance);
        // No timer may be running, or the jump of 2^31 ms would run it too.
        ASSERT_EQ(clock.RunningTimers(), 0u);
        clock.Advance(advance);
        const std::string tick = std::to_string(int32_t(clock.TickCount()));
        dispatcher->ctcp().CtcpPing("bob");
        ASSERT_EQ(Sent().back(), "PRIVMSG bob :\1PING " + tick + "\1");
        clock.Advance(1234);
        Receive(":bob!b@h NOTICE me :\1PING " + tick + "\1");
        EXPECT_EQ(mainWindow->texts().back(), "*bob Ping: 1.234 sec.");
        mainWindow->lines.clear();
    }
}

TEST_F(CtcpTest, RepliesReachEveryWindowOfTheNick) {
    Talk("bob");
    Channel("#a");
    Channel("#b");
    Receive(":bob!b@h NOTICE me :\1TIME Wed Dec  2 06:05:09 2026\1");
    for (const char* name : {"bob", "#a", "#b"})
        EXPECT_EQ(WindowFor(name)->texts(),
                  std::vector<std::string>{"*bob Time: Wed Dec  2 06:05:09 2026"})
            << name;
    EXPECT_TRUE(mainWindow->lines.empty());

    // With this on, the reply must appear in the main window although windows for the nick are
    // open.
    settings.Messages.ReplyToMain = 1;
    Receive(":bob!b@h NOTICE me :\1PING abc\1");
    EXPECT_EQ(mainWindow->texts(), std::vector<std::string>{"*bob Ping: Unknown: abc"});
}

TEST_F(CtcpTest, UserQueries) {
    CtcpHandler& ctcp = dispatcher->ctcp();
    const std::pair<void (CtcpHandler::*)(std::string_view), const char*> cases[] = {
        {&CtcpHandler::CtcpTime, "TIME"},
        {&CtcpHandler::CtcpUserInfo, "USERINFO"},
        {&CtcpHandler::CtcpFinger, "FINGER"},
        {&CtcpHandler::CtcpVersion, "VERSION"},
        {&CtcpHandler::CtcpClientInfo, "CLIENTINFO"},
    };
    std::vector<std::string> expected;
    for (const auto& [send, word] : cases) {
        (ctcp.*send)("#chan");
        expected.push_back(std::string("PRIVMSG #chan :\1") + word + "\1");
    }
    EXPECT_EQ(Sent(), expected);
}

// The day is padded with a space to two places, so days 2 and 12 both give 24 characters. A line
// end such as asctime adds would break the reply in two, since this text goes inside a NOTICE.
TEST(CtcpTime, FixedWidthWithoutLineEnd) {
    std::tm t = FixedTime();
    EXPECT_EQ(CtcpTimeText(t), "Wed Dec  2 06:05:09 2026");
    t.tm_mday = 12;
    EXPECT_EQ(CtcpTimeText(t).size(), 24u);
    EXPECT_EQ(CtcpTimeText(t), "Wed Dec 12 06:05:09 2026");
}

}  // namespace
