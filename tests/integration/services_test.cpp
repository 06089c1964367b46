// The program's core against a network's services and a bouncer, each a
// private one on loopback: a server entry that logs in with SASL PLAIN to
// InspIRCd linked to Atheme, with the right password and a wrong one, and
// a channel's lines played back by ZNC with the time they were said.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fake_stores.h"
#include "frame_fakes.h"
#include "frames/frame_chan.h"
#include "irc_servers.h"
#include "live_core.h"
#include "ngircd_fixture.h"

namespace {

constexpr char kChannel[] = "#services";
constexpr char kNick[] = "seltr";  // ZNC's nick too

// What a raw client received, for a failure message.
std::string Seen(const RawClient& raw) {
    std::string all;
    for (const std::string& line : raw.lines) all += "\n  " + line;
    return all;
}

// What a frame shows, each line as it was printed.
std::string Shown(CFrame& frame) {
    std::string all;
    const CText& text = frame.text();
    for (size_t i = 0; i < text.size(); ++i) all += "\n" + std::string(text.line(i).text());
    return all;
}

// The line of text that holds part, without its line end; empty if none.
std::string LineWith(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at == std::string::npos) return "";
    const size_t start = text.rfind('\n', at);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, text.find_first_of("\r\n", at) - from);
}

// The server entry as the Server page keeps it: written to the profile with
// its SASL password in the credential store, then read back as the program
// reads it at start.
void StoreAndReload(AppSettings& settings, const std::string& account,
                    const std::string& password) {
    const bool tls = settings.CurrentServer.Tls != 0;
    MemoryProfile profile;
    FakeCredentialStore keyring;
    SettingsStore store{profile, &keyring, [](const std::string&) {}};
    SaslSettings sasl;
    sasl.mechanism = SaslMechanism::kPlain;
    sasl.account = account;
    sasl.password = password;
    // Without TLS (a loopback server) only as the user allowed it.
    sasl.plainWithoutTls = !tls;
    settings.CurrentServer.SetSasl(sasl);
    ASSERT_TRUE(store.SaveServerEntry(settings));
    EXPECT_EQ(profile.GetString("Server\\Sasl", "Password").value_or(""), "")
        << "the password is in the keyring, not the profile";
    AppSettings loaded;
    store.LoadServerEntry(loaded);
    EXPECT_EQ(loaded.CurrentServer.Sasl(), sasl);
    settings.CurrentServer = loaded.CurrentServer;
}

class ServicesSasl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/seltr-sasl-certs-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        certs = dir;
        const std::string cmd = SELTR_SOURCE_DIR "/scripts/test-certs.sh " + certs;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(certs); }

    void SetUp() override {
        if (!insp.running()) GTEST_SKIP() << "InspIRCd: " << insp.error();
        services = std::make_unique<AthemeServices>(insp, "alice", "s3cret-pw");
        if (!services->running()) GTEST_SKIP() << "Atheme: " << services->error();
        ASSERT_TRUE(RegisterRaw(peer, "watcher"));
    }
    bool Wait(const std::function<bool()>& done, int timeoutMs = 15000) {
        return WaitUntil(done, timeoutMs, {&peer});
    }

    // Seltra's settings for the server, over TLS (verified against the
    // test CA) or not.
    std::unique_ptr<LiveCore> Client(bool tls) {
        auto c = std::make_unique<LiveCore>(tls ? insp.tlsPort() : insp.port(), kNick, tls);
        if (tls) {
            c->settings.CurrentServer.Hostname = "localhost";
            c->settings.CurrentServer.Tls = 1;
            c->settings.CurrentServer.TrustFile = certs + "/ca.pem";
        }
        return c;
    }

    static inline std::string certs;
    InspircdServer insp{true, certs};
    std::unique_ptr<AthemeServices> services;
    // Someone on the server, who asks it about us.
    RawClient peer{insp.port()};
};

// The right password, over TLS and (as allowed) without: Atheme logs us in
// before registration ends, the server knows the account (WHOIS says so),
// and the channel is joined.
TEST_F(ServicesSasl, PlainLogsInThenJoins) {
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "TLS" : "without TLS");
        std::unique_ptr<LiveCore> client = Client(tls);
        LiveCore& c = *client;
        StoreAndReload(c.settings, services->account(), services->password());
        c.windows.questions.holdPeerAnswers = true;
        c.Start();
        c.core->Connect();
        ASSERT_TRUE(Wait([&] { return c.core->session().registered(); }))
            << Shown(*c.core->frames().mainFrame());
        CFrame& main = *c.core->frames().mainFrame();
        EXPECT_EQ(Shown(main).find(" (TLS)") != std::string::npos, tls) << Shown(main);
        EXPECT_TRUE(c.core->session().caps().loggedIn());
        EXPECT_NE(Shown(main).find("SASL: You are now logged in as alice"), std::string::npos)
            << "900" << Shown(main);
        EXPECT_NE(Shown(main).find(SaslText::kSucceeded), std::string::npos)
            << "903" << Shown(main);
        EXPECT_TRUE(c.windows.questions.questions.empty());

        peer.Send(std::string("WHOIS ") + kNick);
        ASSERT_TRUE(Wait([&] { return !peer.Find(" 318 ").empty(); })) << Seen(peer);
        EXPECT_NE(peer.Find(" 330 ").find(" alice "), std::string::npos) << Seen(peer);

        main.SubmitInput(std::string("/join ") + kChannel);
        ASSERT_TRUE(Wait([&] {
            auto* chan = dynamic_cast<FrameChan*>(c.core->frames().FindRegistered(kChannel));
            return chan && chan->joined();
        }));
        peer.lines.clear();
        main.SubmitInput("/quit");
        ASSERT_TRUE(Wait([&] { return !c.core->session().CanTalk(); }));
    }
}

// A wrong password: the refusal is shown with the question, and No leaves
// the server without ever registering there.
TEST_F(ServicesSasl, WrongPasswordAsksAndNoQuits) {
    std::unique_ptr<LiveCore> client = Client(true);
    LiveCore& c = *client;
    StoreAndReload(c.settings, services->account(), "not-the-password");
    c.windows.questions.holdPeerAnswers = true;
    c.Start();
    c.core->Connect();
    ASSERT_TRUE(Wait([&] { return !c.windows.questions.heldPeerAnswers.empty(); }))
        << Shown(*c.core->frames().mainFrame());
    CFrame& main = *c.core->frames().mainFrame();
    EXPECT_NE(Shown(main).find("SASL: the login was refused (904)"), std::string::npos)
        << Shown(main);
    EXPECT_FALSE(c.core->session().caps().loggedIn());
    // Still held back from registering while the question waits.
    peer.Send(std::string("WHOIS ") + kNick);
    ASSERT_TRUE(Wait([&] { return !peer.Find(" 318 ").empty(); })) << Seen(peer);
    EXPECT_NE(peer.Find(" 401 "), "") << Seen(peer);

    c.windows.questions.heldPeerAnswers.front()(false);
    ASSERT_TRUE(Wait([&] { return !c.core->session().CanTalk(); }))
        << "No leaves the server" << Shown(main);
    EXPECT_FALSE(c.core->session().registered());
}

// Lines ZNC kept while no client was attached show, once Seltra attaches,
// with the time they were said: in the channel's view and in its log.
TEST(ServicesZnc, PlaybackShowsAndLogsTheOriginalTime) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.running()) << ngircd.error();
    ZncBouncer znc(ngircd.port(), kChannel);
    if (!znc.running()) GTEST_SKIP() << "ZNC: " << znc.error();

    RawClient peer(ngircd.port());
    ASSERT_TRUE(RegisterRaw(peer, "hanako"));
    ASSERT_TRUE(SayWhileNobodyIsAttached(peer, kChannel, "said while you were away"));
    const std::time_t saidBy = std::time(nullptr);
    // Attaching two seconds later, so that the stamps can tell the times
    // apart.
    usleep(2100000);

    char folder[] = "/tmp/seltr-playback-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    LiveCore c(znc.port(), kNick);
    c.settings.CurrentServer.Password = ZncBouncer::loginPassword();
    c.settings.Messages.Time = 1;
    c.settings.Messages.TimeFormat = "%H:%M:%S";
    c.settings.Log.LogChan = 1;
    c.settings.Log.DirChan = folder;
    c.Start();
    c.core->Connect();
    FrameChan* chan = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            chan = dynamic_cast<FrameChan*>(c.core->frames().FindRegistered(kChannel));
            return chan && Shown(*chan).find("said while you were away") != std::string::npos;
        },
        15000, {&peer}))
        << Shown(*c.core->frames().mainFrame());
    EXPECT_TRUE(c.core->session().caps().IsEnabled("server-time"));

    // The stamp is when she said it (a second either way), not now.
    auto stampOf = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[16];
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
        return std::string(stamp);
    };
    const std::string line = LineWith(Shown(*chan), "said while you were away");
    auto saidAtStamp = [&](const std::string& text) {
        for (std::time_t t = saidBy - 1; t <= saidBy; ++t)
            if (text.find(stampOf(t)) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(saidAtStamp(line)) << line << " said by " << stampOf(saidBy);
    EXPECT_EQ(line.find(stampOf(std::time(nullptr))), std::string::npos) << line;

    chan->log()->Close();
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string logged = LineWith(log, "said while you were away");
    ASSERT_NE(logged, "") << log;
    EXPECT_TRUE(saidAtStamp(logged)) << logged;
    c.core.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
