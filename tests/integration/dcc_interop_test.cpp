// DCC between this client and another one, weechat-headless, on one real
// ngIRCd on loopback: files each way arrive byte for byte, chats each way
// carry Japanese text, and a hostile file name offered to us lands safely.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/client_core.h"
#include "fake_stores.h"
#include "file_bytes.h"
#include "frame_fakes.h"
#include "frames/frame_chat.h"
#include "irc/dcc_service.h"
#include "live_core.h"
#include "net/server_sock.h"
#include "ngircd_fixture.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/posix_transfer_file.h"
#include "platform/qt/qt_platform.h"
#include "recording_views.h"
#include "settings/app_settings.h"
#include "weechat_peer.h"

namespace {

namespace fs = std::filesystem;

// The seed is fixed by the caller, so a failing run can be repeated with the same bytes. All 256
// values may occur, zero and line ends included, which would reveal any text conversion on the
// way.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(gen() & 0xFF);
    return s;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    // Binary mode keeps line ends as they are, and an older file of that name is emptied first.
    // The stream closes on return, so the bytes are written out before the file is offered.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The words of the CTCP query in a PRIVMSG line, without its 0x01 framing.
std::vector<std::string> CtcpWords(const std::string& line) {
    const size_t a = line.find('\x01');
    const size_t b = line.rfind('\x01');
    std::vector<std::string> words;
    // No 0x01 at all, or a single one where a equals b, gives an empty list instead of a bad
    // length for substr.
    if (a == std::string::npos || b <= a) return words;
    // Splits at blanks only: an offer of five.bin becomes DCC, SEND, the name, the address, the
    // port and the size, six words with the port at index 4. A quoted name with spaces would shift
    // these places.
    std::istringstream in(line.substr(a + 1, b - a - 1));
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A temporary folder, removed with everything in it.
struct TempDir {
    TempDir() {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
        // characters in place.
        char tmpl[] = "/tmp/seltr-dcc-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // With an error code remove_all reports a failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A one-connection TCP server on 127.0.0.1 that the test drives by hand.
class LoopbackListener {
  public:
    LoopbackListener() {
        // Non-blocking, so that Accept can be polled inside WaitUntil while the client's own
        // events go on being handled.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which lets the system pick a free one.
        // getsockname then reads it back into sa, in network byte order, hence the ntohs below.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd_, 1);
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~LoopbackListener() {
        if (conn_ >= 0) ::close(conn_);
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port() const { return port_; }
    bool Accept() {
        // Takes the first connection and keeps it: later calls return true without accepting
        // another. Until somebody connects, accept4 fails at once and the result is false.
        if (conn_ < 0) conn_ = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return conn_ >= 0;
    }
    // Is -1 until Accept has succeeded. The listener keeps ownership and closes it, so callers
    // must not.
    int conn() const { return conn_; }

  private:
    int fd_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
};

// "日本語" and "こんにちは" as this program holds them (Shift-JIS) and as
// weechat logs them (UTF-8).
constexpr char kNihongoSjis[] = "\x93\xfa\x96\x7b\x8c\xea";
// Three bytes a character here against two in Shift-JIS, so the same text is 9 bytes long in one
// form and 6 in the other. Comparing the wrong pair can never match.
constexpr char kNihongoUtf8[] = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
constexpr char kKonnichiwaSjis[] = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";
constexpr char kKonnichiwaUtf8[] = "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf";

// The transfer and prompt windows, as plain records; the test plays the
// user on the prompts.
struct TransferRecord : RecordingTransferView<DccTransferWindow> {
    // Keeps the callback without running it: no test here closes a transfer window by hand.
    void Open(std::function<void()> c) override { closed = std::move(c); }
    void Show() override {}
    void RequestDestroy() override {}  // kept until the test ends, to be read
    std::function<void()> closed;
};

struct PromptRecord : RecordingReceivePromptView<DccPromptWindow> {
    // Keeps a plain pointer to the prompt, which belongs to the caller. A test answers as the user
    // would by calling OnOk through it.
    void Open(DccReceivePrompt& p, std::function<void()>) override { prompt = &p; }
    void Show() override {}
    // Only the pointer is cleared, so the recorded file name and path can still be read
    // afterwards, but the prompt can no longer be answered.
    void RequestDestroy() override { prompt = nullptr; }
    DccReceivePrompt* prompt = nullptr;
};

struct RecordingDccWindows : DccWindowMaker {
    std::unique_ptr<DccTransferWindow> MakeTransferWindow() override {
        // The caller gets ownership, and the list keeps a bare pointer to the same record. The
        // newest window is therefore back(), which the tests read right after the step that makes
        // one.
        auto w = std::make_unique<TransferRecord>();
        transfers.push_back(w.get());
        return w;
    }
    std::unique_ptr<DccPromptWindow> MakePromptWindow() override {
        auto w = std::make_unique<PromptRecord>();
        prompts.push_back(w.get());
        return w;
    }
    // Answers like a user who cancels the file dialog. The tests give the path to StartDccSend
    // directly instead.
    std::optional<std::string> ChooseFileToSend() override { return std::nullopt; }
    DccReceivePlaces ReceivePlaces() override { return {}; }
    // Windows are only deleted with the service, after the test's checks.
    std::vector<TransferRecord*> transfers;
    std::vector<PromptRecord*> prompts;
};

// Our client as the program builds it, on the real platform: real server
// socket, real DCC sockets and files.
// What the core is handed; it outlives the core.
struct SeltraPieces {
    // These are a base class and not members of Seltra because members are destroyed before the
    // bases. As the first base they are built before LiveCore and destroyed after it, while the
    // core holds pointers to them.
    QtSocketFactory sockets;
    PosixTransferFiles files;
    RecordingDccWindows dccWindows;
};

struct Seltra : SeltraPieces, LiveCore {
    Seltra(uint16_t port, const std::string& nick, const std::string& downloads)
        : LiveCore(port, nick) {
        // The download folder and the window maker are set before Start, so the core has them from
        // the beginning.
        settings.DccReceive.Directory = downloads;
        ClientPlatform platform;
        platform.sockets = &sockets;
        platform.transferFiles = &files;
        windows.dcc = &dccWindows;
        Start(std::move(platform));
    }
    bool Registers() {
        core->Connect();
        return WaitUntil([&] { return core->session().registered(); }, 10000);
    }
    DccService& dcc() { return *core->dcc(); }
    // The n-th chat frame with nick (each chat is registered as nick-n).
    FrameChat* Chat(const std::string& nick, int n = 0) {
        // Chat("wee") looks for wee-0 and Chat("wee", 1) for wee-1. Null if there is no such frame
        // or if it is not a chat.
        return dynamic_cast<FrameChat*>(
            core->frames().FindRegistered(nick + "-" + std::to_string(n)));
    }
    static bool Shows(CFrame& frame, const std::string& text) {
        // Looks for the text anywhere in a line, so a nick or other prefix in front of it does not
        // matter. The cast relies on the frame having a recording window.
        for (const std::string& t : static_cast<RecordingWindow&>(frame.window()).texts())
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
};

class DccInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<NgircdServer>();
        ASSERT_TRUE(server->running()) << server->error();
    }

    std::unique_ptr<WeechatPeer> StartPeer(WeechatPeer::Options options = {}) {
        // Each peer joins the test's own server. The checks are EXPECT because the function
        // returns a value, so a peer that failed to start is still returned, with its error
        // reported.
        auto peer = std::make_unique<WeechatPeer>(server->port(), options);
        EXPECT_TRUE(peer->running()) << peer->error();
        EXPECT_TRUE(peer->WaitReady()) << peer->error();
        return peer;
    }

    // The folder is declared after the server and so is removed before the server stops. Clients
    // and peers are locals of the test and are gone before both.
    std::unique_ptr<NgircdServer> server;
    TempDir temp;
};

// The peer itself, against a raw client speaking DCC by hand: if this
// fails, the tests with our client below cannot mean anything.
TEST_F(DccInterop, PeerOffersAndReceivesFilesWithARawClient) {
    // Both kinds of automatic acceptance are off, so the peer takes an offer only when the test
    // calls AcceptOffer.
    auto peer = StartPeer({.nick = "wee", .autoAcceptFiles = false, .autoAcceptChats = false});
    RawClient raw(server->port());
    ASSERT_TRUE(RegisterRaw(raw, "rawy"));

    // The peer offers: the CTCP carries the base name and 127.0.0.1.
    const std::string data = RandomBytes(5000, 1);
    WriteFile(temp.path / "five.bin", data);
    ASSERT_TRUE(peer->OfferFile("rawy", (temp.path / "five.bin").string()));
    std::string offer;
    ASSERT_TRUE(
        WaitUntil([&] { return !(offer = raw.Find("DCC SEND five.bin 2130706433 ")).empty(); },
                  10000, {&raw}))
        << peer->CoreLog();
    const std::vector<std::string> words = CtcpWords(offer);
    ASSERT_EQ(words.size(), 6u) << offer;
    EXPECT_EQ(words[5], "5000");
    const int port = std::stoi(words[4]);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    std::string got;
    char buf[4096];
    // Ends at the full size or when the connection closes or fails. A short transfer thus leaves
    // the loop and shows up in the comparison below instead of hanging the test.
    while (got.size() < data.size()) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, size_t(n));
        // The receiver in DCC answers with the total received so far, not the size of the last
        // piece, as four bytes with the highest first. After all 5000 bytes that is 00 00 13 88.
        const uint32_t ack = htonl(uint32_t(got.size()));
        ::send(fd, &ack, 4, MSG_NOSIGNAL);
    }
    EXPECT_EQ(got, data);
    // Checked while the socket is still open, so the peer must take the transfer as complete from
    // the acknowledgements and not from the connection closing.
    EXPECT_TRUE(WaitUntil([&] { return peer->Sent("five.bin", "rawy"); }, 10000, {&raw}))
        << peer->CoreLog();
    ::close(fd);

    // The peer receives, once accepted.
    LoopbackListener listener;
    // The listener is already bound and listening here, so the port in the offer is valid before
    // the peer can try it. The literal breaks after \x01 because the D and C of DCC are hex digits
    // and would join the escape.
    raw.Send(
        "PRIVMSG wee :\x01"
        "DCC SEND back.bin 2130706433 " +
        std::to_string(listener.port()) + " 5000\x01");
    // An offer can be accepted only after it has reached the peer, and its log line is the sign of
    // that.
    ASSERT_TRUE(WaitUntil(
        [&] { return peer->CoreLog().find("incoming file from rawy") != std::string::npos; }, 10000,
        {&raw}));
    ASSERT_TRUE(peer->AcceptOffer());
    ASSERT_TRUE(WaitUntil([&] { return listener.Accept(); }, 10000, {&raw}));
    size_t sent = 0;
    while (sent < data.size()) {
        // The connection is non-blocking, so one call may take part of the data or none while the
        // buffer is full. Only what was taken moves sent forward, and the loop tries again with
        // the rest.
        const ssize_t n = ::send(listener.conn(), data.data() + sent, data.size() - sent, 0);
        if (n > 0) sent += size_t(n);
    }
    // weechat notes the file before it has renamed it from its ".part" name.
    const fs::path back = fs::path(peer->downloadDir()) / "back.bin";
    EXPECT_TRUE(WaitUntil([&] { return peer->Received("back.bin", "rawy") && fs::exists(back); },
                          10000, {&raw}))
        << peer->CoreLog();
    EXPECT_EQ(ReadFile(back), data);
}

// Sizes that are no multiple of the 1024-byte block: an empty file, a
// short last block, and more than the 32 KiB socket buffer many times over.
constexpr size_t kSizes[] = {0, 5000, 1048583};

TEST_F(DccInterop, FilesSentEachWayArriveByteForByte) {
    auto peer = StartPeer({.nick = "wee", .autoAcceptFiles = true});
    const fs::path ours = temp.path / "ours";
    fs::create_directories(ours);
    Seltra taro(server->port(), "taro", ours.string());
    ASSERT_TRUE(taro.Registers());

    // 5000 bytes are four blocks of 1024 and one of 904; 1048583 is 1024 full blocks and 7 bytes.
    // The empty file has no data to acknowledge, so both sides must finish without it.
    for (size_t size : kSizes) {
        SCOPED_TRACE(size);
        // The seed depends on the size, so the contents differ from one round to the next, and a
        // file left from an earlier round would not compare equal.
        const std::string data = RandomBytes(size, unsigned(size) + 7);

        // From us to weechat.
        const std::string outName = "out-" + std::to_string(size) + ".bin";
        WriteFile(temp.path / outName, data);
        const size_t before = taro.dccWindows.transfers.size();
        taro.dcc().StartDccSend("wee", (temp.path / outName).string());
        // StartDccSend makes its window before it returns. Checking the count first makes sure
        // that back() is this transfer and not one from an earlier round.
        ASSERT_EQ(taro.dccWindows.transfers.size(), before + 1);
        TransferRecord& sending = *taro.dccWindows.transfers.back();
        const fs::path there = fs::path(peer->downloadDir()) / outName;
        // Both conditions are needed: the log names the file as received a moment before it has
        // its final name, and reading too early would find nothing.
        EXPECT_TRUE(
            WaitUntil([&] { return peer->Received(outName, "taro") && fs::exists(there); }, 30000))
            << peer->CoreLog();
        EXPECT_EQ(ReadFile(there), data);
        EXPECT_TRUE(WaitUntil([&] { return sending.state() == "Finished"; }, 10000))
            << sending.state();

        // From weechat to us.
        const std::string inName = "in-" + std::to_string(size) + ".bin";
        WriteFile(temp.path / inName, data);
        // The prompt comes only after the offer has crossed the server. Counting before the offer
        // lets the wait tell the new prompt from those of earlier rounds, which stay in the list.
        const size_t prompts = taro.dccWindows.prompts.size();
        ASSERT_TRUE(peer->OfferFile("taro", (temp.path / inName).string()));
        ASSERT_TRUE(WaitUntil([&] { return taro.dccWindows.prompts.size() > prompts; }, 10000));
        PromptRecord& prompt = *taro.dccWindows.prompts.back();
        EXPECT_EQ(prompt.fileName, inName);
        // The suggested path joins the download folder from the settings and the offered name, so
        // accepting it unchanged puts the file where it is read below.
        EXPECT_EQ(prompt.saveAs, (ours / inName).string());
        ASSERT_NE(prompt.prompt, nullptr);
        prompt.prompt->OnOk();
        // Accepting makes the transfer window at once, so the newest record is the one for this
        // file.
        TransferRecord& receiving = *taro.dccWindows.transfers.back();
        EXPECT_TRUE(WaitUntil([&] { return receiving.state() == "Finished"; }, 30000))
            << receiving.state();
        EXPECT_EQ(ReadFile(ours / inName), data);
        EXPECT_TRUE(WaitUntil([&] { return peer->Sent(inName, "taro"); }, 10000))
            << peer->CoreLog();
    }
}

// Names with spaces go in double quotes both ways.
TEST_F(DccInterop, NamesWithSpacesGoQuotedEachWay) {
    // Without convertSpaces off, the peer would send underscores in place of spaces, and no quoted
    // name would ever reach us.
    auto peer = StartPeer({.nick = "wee", .autoAcceptFiles = true, .convertSpaces = false});
    const fs::path ours = temp.path / "ours";
    fs::create_directories(ours);
    Seltra taro(server->port(), "taro", ours.string());
    ASSERT_TRUE(taro.Registers());
    const std::string data = RandomBytes(3000, 23);

    // From us to weechat.
    WriteFile(temp.path / "our file.txt", data);
    taro.dcc().StartDccSend("wee", (temp.path / "our file.txt").string());
    ASSERT_FALSE(taro.dccWindows.transfers.empty());
    TransferRecord& sending = *taro.dccWindows.transfers.back();
    const fs::path there = fs::path(peer->downloadDir()) / "our file.txt";
    EXPECT_TRUE(WaitUntil(
        [&] { return peer->Received("our file.txt", "taro") && fs::exists(there); }, 30000))
        << peer->CoreLog();
    // Equal contents under the full name show that the peer took both words as the name and still
    // found the address, port and size behind it.
    EXPECT_EQ(ReadFile(there), data);
    EXPECT_TRUE(WaitUntil([&] { return sending.state() == "Finished"; }, 10000)) << sending.state();

    // From weechat to us.
    WriteFile(temp.path / "their file.txt", data);
    const size_t prompts = taro.dccWindows.prompts.size();
    ASSERT_TRUE(peer->OfferFile("taro", (temp.path / "their file.txt").string()));
    ASSERT_TRUE(WaitUntil([&] { return taro.dccWindows.prompts.size() > prompts; }, 10000))
        << peer->CoreLog();
    PromptRecord& prompt = *taro.dccWindows.prompts.back();
    // The prompt shows the name without its quotes, and the path below must not hold them either.
    EXPECT_EQ(prompt.fileName, "their file.txt");
    EXPECT_EQ(prompt.saveAs, (ours / "their file.txt").string());
    ASSERT_NE(prompt.prompt, nullptr);
    prompt.prompt->OnOk();
    TransferRecord& receiving = *taro.dccWindows.transfers.back();
    EXPECT_TRUE(WaitUntil([&] { return receiving.state() == "Finished"; }, 30000))
        << receiving.state();
    EXPECT_EQ(ReadFile(ours / "their file.txt"), data);
}

TEST_F(DccInterop, ChatsEachWayCarryJapaneseAsJis) {
    auto peer = StartPeer({.nick = "wee", .autoAcceptChats = true});
    Seltra taro(server->port(), "taro", temp.path.string());
    taro.settings.Dcc.ChatCode = 0;
    taro.settings.Event.DccChat = 0;  // open at once
    ASSERT_TRUE(taro.Registers());

    // weechat offers, we connect.
    ASSERT_TRUE(peer->OfferChat("taro"));
    // Chat gives null until the offer has made a frame, so that is tested first in each poll. The
    // frame may exist before its connection does.
    ASSERT_TRUE(
        WaitUntil([&] { return taro.Chat("wee") && taro.Chat("wee")->connected(); }, 10000));
    FrameChat& theirs = *taro.Chat("wee");
    // Each side learns of the connection by itself. Text is exchanged only after both have
    // reported it.
    ASSERT_TRUE(WaitUntil([&] { return peer->ChatConnected("taro"); }, 10000)) << peer->CoreLog();
    ASSERT_TRUE(theirs.SendText(std::string(kNihongoSjis) + " desu"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            // The messages are fetched again on each poll and compared whole, so text around the
            // expected words or a wrongly converted character does not pass.
            for (const std::string& m : peer->ChatMessagesFrom("taro"))
                if (m == std::string(kNihongoUtf8) + " desu") return true;
            return false;
        },
        10000))
        << peer->ChatLog("taro");
    ASSERT_TRUE(peer->SayInChat("taro", std::string(kKonnichiwaUtf8) + " wee"));
    // The peer writes UTF-8 on its side, and our window must hold the same words in Shift-JIS, so
    // this covers the conversion of incoming text.
    EXPECT_TRUE(WaitUntil(
        [&] { return Seltra::Shows(theirs, std::string(kKonnichiwaSjis) + " wee"); }, 10000));

    // We offer, weechat connects. Its old chat buffer has the same name:
    // close it first, so that the log and the buffer are the new chat's.
    ASSERT_TRUE(peer->CloseChat("taro"));
    ASSERT_TRUE(WaitUntil([&] { return !theirs.connected(); }, 10000));
    // The log still holds the lines of the first chat. Its size now marks where the new chat's
    // entries begin.
    const std::string oldLog = peer->ChatLog("taro");
    taro.dcc().OfferChat("wee");
    // The frame is there as soon as the offer is made, before anyone connects. The first chat's
    // frame keeps the name wee-0 even when disconnected, so this one is wee-1.
    FrameChat* ours = taro.Chat("wee", 1);
    ASSERT_NE(ours, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ours->connected(); }, 10000)) << peer->CoreLog();
    // Growth past the old size shows that the peer has begun to log the new chat. The first chat's
    // lines alone could not satisfy this.
    ASSERT_TRUE(WaitUntil([&] { return peer->ChatLog("taro").size() > oldLog.size(); }, 10000));
    ASSERT_TRUE(ours->SendText(std::string(kKonnichiwaSjis) + " taro"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const std::string& m : peer->ChatMessagesFrom("taro"))
                if (m == std::string(kKonnichiwaUtf8) + " taro") return true;
            return false;
        },
        10000))
        << peer->ChatLog("taro");
    ASSERT_TRUE(peer->SayInChat("taro", std::string(kNihongoUtf8) + " again"));
    EXPECT_TRUE(WaitUntil(
        [&] { return Seltra::Shows(*ours, std::string(kNihongoSjis) + " again"); }, 10000));
}

// weechat at its defaults speaks UTF-8 in a chat; on automatic we answer it
// so, emoji included, once it has written.
TEST_F(DccInterop, ChatWithAUtf8PeerOnAutomatic) {
    auto peer = StartPeer({.nick = "wee", .autoAcceptChats = true, .charset = ""});
    Seltra taro(server->port(), "taro", temp.path.string());
    taro.settings.Dcc.ChatCode = ChatCode::kAuto;
    taro.settings.Event.DccChat = 0;
    ASSERT_TRUE(taro.Registers());
    ASSERT_TRUE(peer->OfferChat("taro"));
    ASSERT_TRUE(
        WaitUntil([&] { return taro.Chat("wee") && taro.Chat("wee")->connected(); }, 10000));
    FrameChat& chat = *taro.Chat("wee");
    ASSERT_TRUE(WaitUntil([&] { return peer->ChatConnected("taro"); }, 10000)) << peer->CoreLog();
    // True once the peer has logged exactly this line from us. It is given UTF-8, the form of the
    // peer's log, whatever form our side sent.
    const auto said = [&](const std::string& utf8) {
        return WaitUntil(
            [&] {
                for (const std::string& m : peer->ChatMessagesFrom("taro"))
                    if (m == utf8) return true;
                return false;
            },
            10000);
    };
    // The peer must speak first, and the wait below makes sure that its line has been handled
    // before we answer. Sent earlier, our text would go out with nothing yet known of the peer's
    // encoding.
    ASSERT_TRUE(peer->SayInChat("taro", std::string(kKonnichiwaUtf8) + " wee"));
    ASSERT_TRUE(WaitUntil(
        [&] { return Seltra::Shows(chat, std::string(kKonnichiwaSjis) + " wee"); }, 10000));
    ASSERT_TRUE(chat.SendText(std::string(kNihongoSjis) + " desu"));
    EXPECT_TRUE(said(std::string(kNihongoUtf8) + " desu")) << peer->ChatLog("taro");
    const std::string sushi = "\xF0\x9F\x8D\xA3";
    // Shift-JIS has no code for the emoji, so the first argument holds the mark 81AC in its place
    // and the second the real text in UTF-8. The peer must get the second one.
    ASSERT_EQ(chat.SubmitWideInput("sushi \x81\xAC", "sushi " + sushi), CFrame::WideResult::kSent);
    EXPECT_TRUE(said("sushi " + sushi)) << peer->ChatLog("taro");
}

// weechat offers only base names, so the hostile offers come raw, served
// by the test itself.
TEST_F(DccInterop, HostileOfferedNamesLandUnderASafeNameInTheDownloadFolder) {
    // A folder inside the temporary one, so that a file climbing out by one level still lands
    // where the search at the end finds it.
    const fs::path ours = temp.path / "downloads";
    fs::create_directories(ours);
    Seltra taro(server->port(), "taro", ours.string());
    ASSERT_TRUE(taro.Registers());
    RawClient mallory(server->port());
    ASSERT_TRUE(RegisterRaw(mallory, "mallory"));

    struct Case {
        const char* offered;
        const char* savedAs;
    };
    // The first name keeps only its last part. In the second, %5C stands for a backslash, which
    // also separates folders, and the encoded line end and 0x01 are dropped, leaving evilname.txt.
    // The third decodes to two dots, which name no file, so a fixed name takes its place.
    const Case cases[] = {
        {"../../x.txt", "x.txt"},
        {"..%5C..%5Cevil%0D%0Aname%01.txt", "evilname.txt"},
        {"%2E%2E", "dcc-file"},
    };
    const std::string data = "hello";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        // A new listener for each case, since one serves a single connection. It closes at the end
        // of the round, after the file has been compared.
        LoopbackListener listener;
        const size_t prompts = taro.dccWindows.prompts.size();
        mallory.Send(std::string("PRIVMSG taro :\x01"
                                 "DCC SEND ") +
                     c.offered + " 2130706433 " + std::to_string(listener.port()) + " 5\x01");
        ASSERT_TRUE(
            WaitUntil([&] { return taro.dccWindows.prompts.size() > prompts; }, 10000, {&mallory}));
        PromptRecord& prompt = *taro.dccWindows.prompts.back();
        // The cleaned name must already stand in the prompt, so the user sees the name the file
        // will really get.
        EXPECT_EQ(prompt.fileName, c.savedAs);
        EXPECT_EQ(prompt.saveAs, (ours / c.savedAs).string());
        prompt.prompt->OnOk();
        ASSERT_TRUE(WaitUntil([&] { return listener.Accept(); }, 10000, {&mallory}));
        // Five bytes, the size given in the offer, fit in the socket buffer of a new connection,
        // so a single call is expected to take them all.
        ASSERT_EQ(::send(listener.conn(), data.data(), data.size(), MSG_NOSIGNAL), 5);
        TransferRecord& receiving = *taro.dccWindows.transfers.back();
        EXPECT_TRUE(WaitUntil([&] { return receiving.state() == "Finished"; }, 10000, {&mallory}))
            << receiving.state();
        EXPECT_EQ(ReadFile(ours / c.savedAs), data);
    }
    // Nothing anywhere but in the download folder.
    std::vector<std::string> outside;
    // Accepts the download folder itself and what lies directly in it. Anything else is listed,
    // including a file inside a new subfolder of the download folder.
    for (const auto& entry : fs::recursive_directory_iterator(temp.path))
        if (entry.path().parent_path() != ours && entry.path() != ours)
            outside.push_back(entry.path().string());
    // The message is built only when the check fails, and then the list has at least one entry, so
    // front() is valid.
    EXPECT_TRUE(outside.empty()) << outside.front();
    // Taken literally from the download folder, ../../x.txt goes up past the temporary folder to
    // its parent. The search above does not reach there, so this place is checked by itself.
    EXPECT_FALSE(fs::exists(temp.path.parent_path() / "x.txt"));
}

// A sender that sends more than it offered: the file keeps exactly the
// offered bytes and the connection is closed on it.
TEST_F(DccInterop, ASenderSendingMoreThanOfferedIsCutOffAtTheOfferedSize) {
    const fs::path ours = temp.path / "downloads";
    fs::create_directories(ours);
    Seltra taro(server->port(), "taro", ours.string());
    ASSERT_TRUE(taro.Registers());
    RawClient mallory(server->port());
    ASSERT_TRUE(RegisterRaw(mallory, "mallory"));
    LoopbackListener listener;
    mallory.Send(
        "PRIVMSG taro :\x01"
        "DCC SEND ten.bin 2130706433 " +
        std::to_string(listener.port()) + " 10\x01");
    ASSERT_TRUE(WaitUntil([&] { return !taro.dccWindows.prompts.empty(); }, 10000, {&mallory}));
    taro.dccWindows.prompts.back()->prompt->OnOk();
    ASSERT_TRUE(WaitUntil([&] { return listener.Accept(); }, 10000, {&mallory}));
    const std::string data = RandomBytes(4096, 5);
    // All 4096 bytes go out at once against an offer of 10, so the surplus can reach the receiver
    // together with the bytes it asked for.
    ASSERT_EQ(::send(listener.conn(), data.data(), data.size(), MSG_NOSIGNAL), 4096);
    TransferRecord& receiving = *taro.dccWindows.transfers.back();
    EXPECT_TRUE(
        WaitUntil([&] { return receiving.state().rfind("Finished", 0) == 0; }, 10000, {&mallory}))
        << receiving.state();
    EXPECT_EQ(ReadFile(ours / "ten.bin"), data.substr(0, 10));
    // The acknowledgements, then the end of the stream: our side closed it.
    std::string acks;
    bool closed = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            char buf[64];
            const ssize_t n = ::recv(listener.conn(), buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) acks.append(buf, size_t(n));
            // The end can show in two ways: recv returns 0 for an orderly close, or ECONNRESET
            // when our side closed with surplus bytes still unread. Having no data yet is neither,
            // so the poll goes on, and closed stays true once set.
            closed = closed || n == 0 || (n < 0 && errno == ECONNRESET);
            return closed;
        },
        10000, {&mallory}));
    // Guards the next line: with fewer than four bytes the subtraction would wrap around and
    // substr would throw.
    ASSERT_GE(acks.size(), 4u);
    // Several totals may have been sent, so the last four bytes are taken: 00 00 00 0A, which is
    // 10 and not 4096. The length is given because the zero bytes would otherwise end the literal
    // at once.
    EXPECT_EQ(acks.substr(acks.size() - 4), std::string("\0\0\0\x0a", 4));
}

}  // namespace
