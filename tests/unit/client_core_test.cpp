// The core with its files: ignore.txt keeps senders out, ison.txt is
// polled once registered.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/paths.h"
#include "fake_platform.h"
#include "fake_stores.h"
#include "frame_fakes.h"
#include "irc/client_core.h"
#include "settings/app_settings.h"

namespace {

struct Windows : WindowMaker {
    std::vector<RecordingWindow*> made;
    std::unique_ptr<FrameWindow> MakeWindow(int, std::string_view) override {
        auto w = std::make_unique<RecordingWindow>();
        made.push_back(w.get());
        return w;
    }
};

class ClientCoreTest : public ::testing::Test {
  protected:
    ClientCoreTest() {
        SetProgramFolder("/seltra");
        settings.currentNick = settings.UserInfo.Nick = "taro";
        settings.CurrentServer.Hostname = "127.0.0.1";
        settings.CurrentServer.Port = 6667;
        SetCurrentSettings(&settings);
        files.files["/seltra/ignore.txt"] = "spammer!*@*\r\n";
        files.files["/seltra/ison.txt"] = "hanako\r\njiro\r\n";
        files.files["/seltra/keyword.txt"] = "\x93\xfa\x96\x7b\r\nseltra\r\n";  // 日本
        auto s = std::make_unique<ScriptedSocket>();
        socket = s.get();
        socket->poster = &clock;
        sock = std::make_unique<CServerSock>(clock, clock, resolver, std::move(s));
        SetServerSock(sock.get());
        core = std::make_unique<ClientCore>(
            *sock, clock, clock, settings, store, nullptr, nullptr, windows,
            ClientPlatform{&files, [this](const std::string& t) { errors.push_back(t); }});
    }
    ~ClientCoreTest() override {
        core.reset();
        SetServerSock(nullptr);
        SetCurrentSettings(nullptr);
        SetProgramFolder("");
    }
    void Receive(const std::string& bytes) {
        socket->PushReceived(bytes);
        while (socket->Unread() > 0) socket->FireReceive();
    }
    void ConnectAndRegister() {
        core->Connect();
        socket->FireConnect(0);
        Receive(":irc.test 001 taro :Welcome\r\n:irc.test 376 taro :End of MOTD\r\n");
    }

    AppSettings settings;
    MemoryProfile profile;
    SettingsStore store{profile, nullptr, [](const std::string&) {}};
    MemoryFiles files;
    ManualClock clock;
    FakeResolver resolver;
    ScriptedSocket* socket = nullptr;
    std::unique_ptr<CServerSock> sock;
    Windows windows;
    std::vector<std::string> errors;
    std::unique_ptr<ClientCore> core;
};

TEST_F(ClientCoreTest, IgnoredSendersOpenNothingAndShowNothing) {
    ConnectAndRegister();
    Receive(":spammer!s@evil.example PRIVMSG taro :buy now\r\n");
    EXPECT_EQ(core->frames().FindRegistered("spammer"), nullptr);
    Receive(":friend!f@host PRIVMSG taro :hello\r\n");
    EXPECT_NE(core->frames().FindRegistered("friend"), nullptr);
    for (const auto& line : windows.made.front()->lines)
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
    const size_t kanji = line.text.find("\x93\xfa\x96\x7b\x8c\xea");
    ASSERT_NE(kanji, std::string::npos) << line.text;
    for (size_t i = kanji; i < kanji + 4; ++i) EXPECT_EQ(line.AttributeAt(i), TextAttr::kKeyword);
    EXPECT_EQ(line.AttributeAt(kanji + 4), 0);  // 語 is not part of it
    EXPECT_EQ(line.AttributeAt(line.text.size() - 1), TextAttr::kKeyword);
    EXPECT_NE(std::find(window.messages.begin(), window.messages.end(), FrameMessage::kKeywordLine),
              window.messages.end());

    window.messages.clear();
    Receive(":hanako!h@host PRIVMSG taro :nothing to see\r\n");
    EXPECT_FALSE(window.built.back().hasKeyword);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(ClientCoreTest, WatchedNicksArePolledOnceRegistered) {
    ConnectAndRegister();
    clock.Advance(5000);
    EXPECT_NE(socket->sent.find("ISON hanako jiro"), std::string::npos) << socket->sent;
    // The next poll follows the interval (30 s by default).
    socket->sent.clear();
    clock.Advance(31000);
    EXPECT_NE(socket->sent.find("ISON hanako jiro"), std::string::npos) << socket->sent;
}

}  // namespace
