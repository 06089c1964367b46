// The core with its files: ignore.txt keeps senders out, ison.txt is
// polled once registered.
#include <gtest/gtest.h>

#include <algorithm>

#include "core_rig.h"
#include "frames/frame_chan.h"
#include "net/dcc_offer.h"

namespace {

// What the core reported about its files; kept until the core is gone.
struct ErrorLog {
    // The core's error callback writes here through the fixture's this pointer. Bases are
    // destroyed in reverse order, so a base listed before CoreRig still exists while the core
    // shuts down and may report.
    std::vector<std::string> errors;
};

class ClientCoreTest : public ::testing::Test, protected ErrorLog, protected CoreRig {
  protected:
    ClientCoreTest() {
        // All three files are in place before Start, so a core that reads them while starting
        // finds them. The mask spammer!*@* matches that nick with any user and host.
        files.files["/seltra/ignore.txt"] = "spammer!*@*\r\n";
        files.files["/seltra/ison.txt"] = "hanako\r\njiro\r\n";
        files.files["/seltra/keyword.txt"] = "\x93\xfa\x96\x7b\r\nseltra\r\n";  // 日本
        // Every report lands in errors, so a test that ends with errors empty also shows that no
        // file was complained about.
        Start(ClientPlatform{&files, [this](const std::string& t) { errors.push_back(t); }});
    }
};

TEST_F(ClientCoreTest, IgnoredSendersOpenNothingAndShowNothing) {
    ConnectAndRegister();
    Receive(":spammer!s@evil.example PRIVMSG taro :buy now\r\n");
    EXPECT_EQ(core->frames().FindRegistered("spammer"), nullptr);
    // The second sender is the control: without it, a core that opened no window for anybody would
    // pass the check above.
    Receive(":friend!f@host PRIVMSG taro :hello\r\n");
    EXPECT_NE(core->frames().FindRegistered("friend"), nullptr);
    // The front window is the first one made. It is searched too, because an ignored line could
    // otherwise turn up there although no talk window opened.
    for (const auto& line : windows.made.front().window->lines)
        EXPECT_EQ(line.text.find("buy now"), std::string::npos);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ClientCoreTest, KeywordsFromKeywordTxtMarkWhatOthersSay) {
    ConnectAndRegister();
    // 日本語 and then the other keyword, in JIS on the wire.
    Receive(":hanako!h@host PRIVMSG taro :\x1b$BF|K\\8l\x1b(B seltra\r\n");
    CFrame* talk = core->frames().FindRegistered("hanako");
    ASSERT_NE(talk, nullptr);
    auto& window = static_cast<RecordingWindow&>(talk->window());
    ASSERT_FALSE(window.built.empty());
    const TextLine& line = window.built.back();
    EXPECT_TRUE(line.hasKeyword);
    const size_t kanji = line.text().find("\x93\xfa\x96\x7b\x8c\xea");
    ASSERT_NE(kanji, std::string::npos) << line.text();
    for (size_t i = kanji; i < kanji + 4; ++i) EXPECT_EQ(line.AttributeAt(i), TextAttr::kKeyword);
    EXPECT_EQ(line.AttributeAt(kanji + 4), 0);  // 語 is not part of it
    EXPECT_EQ(line.AttributeAt(line.text().size() - 1), TextAttr::kKeyword);
    // Once the line is done, the keyword restores the minimised window.
    settings.Keyword.Restore = 1;
    window.minimised = true;
    window.calls.clear();
    clock.RunPosted();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"Restore(keep)"}));

    Receive(":hanako!h@host PRIVMSG taro :nothing to see\r\n");
    EXPECT_FALSE(window.built.back().hasKeyword);
    window.minimised = true;
    window.calls.clear();
    clock.RunPosted();
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(errors.empty());
}

// The connection reads Kana1ByteConv from the core's settings at each line.
TEST_F(ClientCoreTest, HalfWidthKanaFollowTheCoresSettings) {
    ConnectAndRegister();
    (void)Sent();
    socket->sent.clear();
    settings.Options.Kana1ByteConv = 0;
    core->RunCommand(core->mainFrame(), "msg hanako \xB1");
    settings.Options.Kana1ByteConv = 1;
    core->RunCommand(core->mainFrame(), "msg hanako \xB1");
    std::vector<std::string> said = Sent();
    // The nick watch's poll may go out in between, on the background lane.
    std::erase_if(said, [](const std::string& line) { return line.starts_with("ISON "); });
    EXPECT_EQ(said, (std::vector<std::string>{"PRIVMSG hanako :\xB1",
                                              "PRIVMSG hanako :\x1B$B\x25\x22\x1B(B"}));
}

TEST_F(ClientCoreTest, WatchedNicksArePolledOnceRegistered) {
    ConnectAndRegister();
    // The clock counts milliseconds. Five seconds after registration the first poll must have gone
    // out, with both nicks in one ISON.
    clock.Advance(5000);
    EXPECT_NE(socket->sent.find("ISON hanako jiro"), std::string::npos) << socket->sent;
    // The next poll follows the interval (30 s by default).
    socket->sent.clear();
    // 31000 ms is one second past the 30 s interval. As sent was cleared first, the match must
    // come from a second poll.
    clock.Advance(31000);
    EXPECT_NE(socket->sent.find("ISON hanako jiro"), std::string::npos) << socket->sent;
}

}  // namespace

// The resolver the host lookups use; kept until the core is gone.
struct MemberLookups {
    FakeResolver lookups;
};

// MemberLookups comes before CoreRig so that the resolver is destroyed after the core that holds a
// pointer to it.
class ClientCoreDnsTest : public ::testing::Test, protected MemberLookups, protected CoreRig {
  protected:
    ClientCoreDnsTest() {
        ClientPlatform platform;
        platform.resolver = &lookups;
        Start(std::move(platform));
        ConnectAndRegister();
        // The prefix of hanako's JOIN is where the core learns her host, which the lookup test
        // expects to be queried.
        Receive(":taro!t@me JOIN #chan\r\n:hanako!h@host.example JOIN #chan\r\n");
        // The cast is unchecked and right only because #chan is a channel. A missing frame stays
        // null, which the tests assert before they use it.
        chan = static_cast<FrameChan*>(core->frames().FindRegistered("#chan"));
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& line : static_cast<RecordingWindow&>(chan->window()).lines)
            out.push_back(line.text);
        return out;
    }
    // Not owned: the core's frames hold the object, and after DestroyFrame this pointer must not
    // be used.
    FrameChan* chan = nullptr;
};

TEST_F(ClientCoreDnsTest, AMembersHostIsLookedUpIntoItsChannelWindow) {
    ASSERT_NE(chan, nullptr);
    chan->DnsLookup({"hanako"});
    ASSERT_EQ(lookups.hostQueries, std::vector<std::string>{"host.example"});
    // 0xC0A80001 is read from the high byte down: C0 is 192, A8 is 168, then 0 and 1.
    lookups.AnswerHost(0, {0xC0A80001});
    const auto texts = Texts();
    // Guards the index below, since size() - 2 would wrap round to a huge number with fewer than
    // two lines.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Lookup hanako (host.example)");
    EXPECT_EQ(texts.back(), "host.example = 192.168.0.1");
    chan->DnsLookup({});  // nothing selected
    EXPECT_EQ(lookups.hostQueries.size(), 1u);
}

TEST_F(ClientCoreDnsTest, AWindowThatGoesDropsItsLookup) {
    ASSERT_NE(chan, nullptr);
    chan->DnsLookup({"hanako"});
    ASSERT_EQ(lookups.Pending(), 1u);
    core->frames().DestroyFrame(*chan);
    EXPECT_EQ(lookups.Pending(), 0u);
}

namespace {

// The local host name and the address DCC offers announce, as the server
// connection and the WHOIS of oneself tell them.
class ClientCoreLocalHostTest : public ::testing::Test, protected CoreRig {
  protected:
    ClientCoreLocalHostTest() {
        ClientPlatform platform{&files, {}};
        platform.resolver = &resolver;
        Start(std::move(platform));
    }
    std::vector<std::string> MainTexts() const {
        std::vector<std::string> out;
        for (const auto& line : windows.made.front().window->lines) out.push_back(line.text);
        return out;
    }
};

TEST_F(ClientCoreLocalHostTest, TheLocalHostNameReplacesLocalhost) {
    settings.UserInfo.Hostname = "localhost";
    ConnectAndRegister();
    ASSERT_EQ(resolver.addressQueries, std::vector<uint32_t>{0x7F000001});
    resolver.AnswerAddress(0, "taro.example.jp");
    EXPECT_EQ(settings.UserInfo.Hostname, "taro.example.jp");
    Receive(
        ":hanako!h@host PRIVMSG taro :\x01"
        "FINGER\x01\r\n");
    const std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().find("@taro.example.jp"), std::string::npos) << sent.back();
}

TEST_F(ClientCoreLocalHostTest, TheWhoisOfOneselfSetsTheAnnouncedAddress) {
    settings.Dcc.UseFakeAddr = 1;
    settings.Dcc.UseFakeAuto = 1;
    ConnectAndRegister();
    const std::vector<std::string> sent = Sent();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                            [](const std::string& l) { return l.rfind("WHOIS taro", 0) == 0; }));
    // A dotted address needs no lookup.
    Receive(":irc.test 311 taro taro t 10.1.2.3 * :Taro\r\n");
    EXPECT_EQ(settings.Dcc.FakeAddr, 0x0A010203u);
    EXPECT_EQ(MainTexts().back(), "DCC Local address: 10.1.2.3");
    // A name is looked up; its first address is taken.
    core->actions().SetLocalHost("dialup.example.jp");
    ASSERT_EQ(resolver.hostQueries, std::vector<std::string>{"dialup.example.jp"});
    resolver.AnswerHost(0, {0xC0A80102, 0x01020304});
    EXPECT_EQ(settings.Dcc.FakeAddr, 0xC0A80102u);
    core->actions().SetLocalHost("nowhere.invalid");
    resolver.AnswerHost(11001, {});
    EXPECT_EQ(settings.Dcc.FakeAddr, 0xC0A80102u);
    EXPECT_NE(MainTexts().back().find("Cannot resolve local host"), std::string::npos);
    // Seen over IPv6: an IPv6 address is no address to announce and needs
    // no lookup; an IPv4-mapped one is its IPv4 address.
    core->actions().SetLocalHost("2001:db8::5");
    EXPECT_EQ(resolver.hostQueries.size(), 2u);
    EXPECT_EQ(settings.Dcc.FakeAddr, 0xC0A80102u);
    EXPECT_EQ(MainTexts().back(), DccLocalAddressIpv6Line("2001:db8::5"));
    core->actions().SetLocalHost("::ffff:10.1.2.4");
    EXPECT_EQ(settings.Dcc.FakeAddr, 0x0A010204u);
    EXPECT_EQ(MainTexts().back(), "DCC Local address: 10.1.2.4");
}

}  // namespace
