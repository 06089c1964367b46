// The whole core on real sockets against a scripted server that means harm:
// floods, an endless line, bytes no server should send, a CTCP flood from
// thousands of hosts, silence. After each, the program must still answer a
// PING within seconds, the user's own line must leave at its pace, and no
// file may appear outside the program folder. Every attack is bounded in
// size and time, and the server listens on 127.0.0.1 only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "irc/ctcp.h"
#include "irc/dcc_service.h"
#include "irc/dispatcher.h"
#include "live_core.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/posix_transfer_file.h"
#include "recording_views.h"
#include "script_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point from) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

// A temporary place: the program folder inside it, and the working
// directory beside that, so that a file written by a relative or escaping
// path shows up in the parent.
struct Sandbox {
    Sandbox() {
        char tmpl[] = "/tmp/seltr-hostile-XXXXXX";
        root = ::mkdtemp(tmpl);
        program = root / "prog";
        cwd = root / "cwd";
        fs::create_directories(program / "log");
        fs::create_directories(cwd);
        oldCwd = fs::current_path();
        fs::current_path(cwd);
        SetProgramFolder(program.string());
    }
    ~Sandbox() {
        SetProgramFolder("");
        fs::current_path(oldCwd);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Everything in the sandbox that is not inside the program folder.
    std::vector<std::string> Outside() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const fs::path p = e.path();
            if (p == program || p == cwd) continue;
            const auto rel = p.lexically_relative(program).string();
            if (rel.rfind("..", 0) == 0) out.push_back(p.string());
        }
        return out;
    }
    fs::path root, program, cwd, oldCwd;
};

// The DCC windows a stranger's offers may open, counted.
struct CountedDccWindows : DccWindowMaker {
    struct Prompt : RecordingReceivePromptView<DccPromptWindow> {
        void Open(DccReceivePrompt&, std::function<void()>) override {}
        void Show() override {}
    };
    struct Transfer : RecordingTransferView<DccTransferWindow> {
        void Open(std::function<void()>) override {}
        void Show() override {}
    };
    std::unique_ptr<DccTransferWindow> MakeTransferWindow() override {
        return std::make_unique<Transfer>();
    }
    std::unique_ptr<DccPromptWindow> MakePromptWindow() override {
        ++prompts;
        return std::make_unique<Prompt>();
    }
    std::optional<std::string> ChooseFileToSend() override { return std::nullopt; }
    DccReceivePlaces ReceivePlaces() override { return {true, "/nonexistent/", "/nonexistent/"}; }
    size_t prompts = 0;
};

// The real sockets and files DCC would use, and the counted windows; they
// outlive the core.
struct DccPlatform {
    QtSocketFactory sockets;
    PosixTransferFiles transferFiles;
    CountedDccWindows dccWindows;
};

long RssKb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

class HostileServer : public ::testing::Test, protected DccPlatform {
  protected:
    // Runs the event loop and the server until done() or the time is up.
    bool Run(const std::function<bool()>& done, long timeoutMs) {
        const auto start = Clock::now();
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            server.Pump();
            if (done()) return true;
            if (MsSince(start) > timeoutMs) return false;
            if (server.unsent() == 0) ::usleep(500);
        }
    }
    // Writes bytes and waits until the kernel has taken all of them.
    bool Flood(const std::string& bytes) {
        server.Write(bytes);
        return Run([&] { return server.unsent() == 0; }, 60000);
    }
    // A PING after whatever came before it: ms until its PONG, or -1.
    long PingAnswerMs(const std::string& token) {
        const size_t from = server.lines.size();
        server.Write("PING :" + token + "\r\n");
        const auto start = Clock::now();
        if (!Run([&] { return server.Find("PONG :" + token, from) >= 0; }, 10000)) return -1;
        return MsSince(start);
    }
    // The user types a line in the channel: ms until it reaches the server.
    long UserLineMs(const std::string& text) {
        const size_t from = server.lines.size();
        CFrame* chan = client->core->frames().FindRegistered("#hostile");
        if (!chan || !chan->SubmitInput(text)) return -1;
        const auto start = Clock::now();
        const std::string line = "PRIVMSG #hostile :" + text;
        if (!Run([&] { return server.Find(line, from) >= 0; }, 30000)) return -1;
        return MsSince(start);
    }
    void Report(const std::string& what, long ms) {
        std::printf("[ figure   ] %s: %ld ms\n", what.c_str(), ms);
        RecordProperty(what, int(ms));
    }

    void SetUp() override {
        ASSERT_NE(server.port(), 0);
        client = std::make_unique<LiveCore>(server.port(), "taro");
        AppSettings::LogSection& log = client->settings.Log;
        log.LogMain = log.LogChan = log.LogTalk = 1;
        log.FileMain = (sandbox.program / "main.txt").string();
        log.DirChan = log.DirTalk = (sandbox.program / "log").string();
        log.Extension = ".txt";
        ClientPlatform platform;
        platform.sockets = &sockets;
        platform.transferFiles = &transferFiles;
        client->windows.dcc = &dccWindows;
        client->settings.Event.PrivMsgPopup = 1;
        client->Start(platform);
        client->core->Connect();
        ASSERT_TRUE(Run([&] { return server.CountStarting("USER ") > 0; }, 10000));
        server.Write(":irc.test 001 taro :Welcome\r\n:irc.test 376 taro :End of MOTD\r\n");
        // The server puts us in channels, one of them named to climb out of
        // the log folder.
        server.Write(":taro!taro@localhost JOIN :#hostile\r\n");
        server.Write(":taro!taro@localhost JOIN :#../../../escape\r\n");
        server.Write(":../../x!u@h PRIVMSG taro :hello from a path\r\n");
        ASSERT_TRUE(Run(
            [&] {
                return client->core->session().registered() &&
                       client->core->frames().FindRegistered("#hostile");
            },
            10000));
        // What registration and the joins queued leaves first.
        ASSERT_TRUE(Run([&] { return client->sock.QueuedLines() == 0; }, 30000));
    }

    // Liveness after an attack: the PING answer and the user's line.
    void StillServes(const std::string& after, long lineBoundMs) {
        const long pong = PingAnswerMs("after-" + after);
        Report("PONG after " + after, pong);
        EXPECT_GE(pong, 0) << after;
        EXPECT_LT(pong, 5000) << after;
        const long line = UserLineMs("still here after " + after);
        Report("user line after " + after, line);
        EXPECT_GE(line, 0) << after;
        EXPECT_LE(line, lineBoundMs) << after;
        EXPECT_TRUE(client->sock.IsConnected()) << after;
        // The logs were written, all of them inside the folder.
        EXPECT_EQ(sandbox.Outside(), std::vector<std::string>{}) << after;
        EXPECT_FALSE(fs::is_empty(sandbox.program / "log")) << after;
        EXPECT_TRUE(fs::exists(sandbox.program / "main.txt")) << after;
    }

    Sandbox sandbox;  // before the core: its folder outlives the log files
    ScriptServer server;
    std::unique_ptr<LiveCore> client;
};

// One line a second, and a second of slack for a loaded machine.
constexpr long kPacedLineMs = 2000 + 1000;

// Each attack on a client and server of its own, so that they run side by
// side.

TEST_F(HostileServer, KeepsServingThroughAPingFlood) {
    // 100 000 lines, 1.3 MB.
    std::string flood;
    for (int i = 0; i < 100000; ++i) flood += "PING :flood" + std::to_string(i) + "\r\n";
    ASSERT_TRUE(Flood(flood));
    StillServes("PING flood", kPacedLineMs);
}

TEST_F(HostileServer, KeepsServingThroughAnEndlessLine) {
    // 4 MB without a line end, with a PING where the receive buffer cuts it.
    std::string longLine = ":bob!b@h PRIVMSG #hostile :";
    longLine.resize(CServerSock::kReceiveBufferSize, 'x');
    longLine += "PING :injected";
    longLine.resize(4 << 20, 'y');
    ASSERT_TRUE(Flood(longLine + "\r\n"));
    StillServes("4 MB line", kPacedLineMs);
    EXPECT_EQ(server.Find("PONG :injected"), -1);
}

TEST_F(HostileServer, KeepsServingThroughBytesNoServerShouldSend) {
    // NUL, lone CR, broken ISO-2022-JP escapes and 8-bit noise.
    std::string odd;
    const std::string prefix = ":bob!b@h PRIVMSG #hostile :";
    for (int i = 0; i < 2000; ++i) {
        odd += prefix + std::string("a\0b\0", 4) + "\r\n";
        odd += prefix + "lone\rcr\r\n";
        odd += prefix + "\x1b$B\x30\x21\x30\r\n";      // JIS left open, odd byte count
        odd += prefix + "\x1b$\r\n\x1b(\r\n\x1b\r\n";  // escapes cut short
        odd += prefix + "\x1b$B\x1b$B\x1b(J\x1b(B\x7f\xff\xfe\r\n";
        std::string noise(200, '\0');
        for (size_t k = 0; k < noise.size(); ++k) noise[k] = char((i * 131 + k * 17) & 0xFF);
        odd += prefix + noise + "\r\n";
    }
    ASSERT_TRUE(Flood(odd));
    StillServes("NUL, CR and broken escapes", kPacedLineMs);
}

TEST_F(HostileServer, KeepsServingThroughACtcpFloodFromThousandsOfHosts) {
    // 9 000 CTCP queries from 9 000 hosts.
    std::string ctcp;
    for (int i = 0; i < 9000; ++i) {
        const std::string n = "q" + std::to_string(i);
        ctcp += ":" + n + "!u@" + n + ".example PRIVMSG taro :\1VERSION\1\r\n";
    }
    const size_t before = server.lines.size();
    ASSERT_TRUE(Flood(ctcp));
    // The replies that were let wait go first: at most three seconds more.
    StillServes("CTCP flood", kPacedLineMs + 3 * 1200);
    Run([] { return false; }, 5000);
    const size_t replies = server.CountStarting("NOTICE q", before);
    std::printf("[ figure   ] CTCP replies sent for 9000 queries: %zu\n", replies);
    EXPECT_LE(replies, 1 + CtcpHandler::kMaxWaitingReplies);
}

TEST_F(HostileServer, ThousandsOfStrangersOpenAFewWindowsAtMost) {
    // From 2 000 hosts each: a private message, a WHOIS reply, a DCC SEND
    // and a DCC CHAT offer, and an invitation. Each would open a window.
    client->windows.questions.holdPeerAnswers = true;
    const long rssBefore = RssKb();
    std::string flood;
    for (int i = 0; i < 2000; ++i) {
        const std::string n = "w" + std::to_string(i);
        const std::string from = ":" + n + "!u@" + n + ".example ";
        flood += from + "PRIVMSG taro :hello\r\n";
        flood += ":irc.test 311 taro " + n + " u " + n + ".example * :Stranger\r\n";
        flood += from + "PRIVMSG taro :\1DCC SEND f.bin 2130706433 1 10\1\r\n";
        flood += from + "PRIVMSG taro :\1DCC CHAT chat 2130706433 1\1\r\n";
        flood += from + "INVITE taro :#c" + std::to_string(i) + "\r\n";
    }
    ASSERT_TRUE(Flood(flood));
    StillServes("2 000 strangers' offers", kPacedLineMs + 3 * 1200);
    size_t talks = 0;
    for (CFrame* frame : client->core->frames().Frames())
        talks += frame->kind() == FrameKind::kTalk;
    std::printf("[ figure   ] talk windows %zu, DCC prompts %zu, chat questions %zu, RSS +%ld kB\n",
                talks, dccWindows.prompts, client->windows.questions.heldPeerAnswers.size(),
                RssKb() - rssBefore);
    // The server's two own joins do not count; the path-named sender may
    // have opened one more before the flood.
    EXPECT_LE(talks, MessageDispatcher::kMaxTalksOpenedByOthers + 1);
    EXPECT_LE(dccWindows.prompts, DccService::kMaxWaitingPrompts);
    EXPECT_LE(client->windows.questions.heldPeerAnswers.size(),
              DccService::kMaxWaitingChatQuestions);
}

// A chat offer left unanswered for a minute: every PING meanwhile is
// answered at once.
TEST_F(HostileServer, AnUnansweredChatOfferLeavesPingsAnswered) {
    client->windows.questions.holdPeerAnswers = true;
    server.Write(":bob!b@bob.example PRIVMSG taro :\1DCC CHAT chat 2130706433 1\1\r\n");
    ASSERT_TRUE(Run([&] { return !client->windows.questions.heldPeerAnswers.empty(); }, 10000));
    long worst = 0;
    for (int i = 0; i < 6; ++i) {
        Run([] { return false; }, 10000);
        const long pong = PingAnswerMs("waiting-" + std::to_string(i));
        EXPECT_GE(pong, 0);
        EXPECT_LT(pong, 1000);
        worst = std::max(worst, pong);
    }
    Report("worst PONG while a chat offer waited 60 s", worst);
    EXPECT_TRUE(client->sock.IsConnected());
}

TEST_F(HostileServer, KeepsServingThroughSilence) {
    // Nothing for a while, then a PING.
    Run([] { return false; }, 5000);
    StillServes("5 s of silence", kPacedLineMs);
}

}  // namespace
