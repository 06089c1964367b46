/*
 * Feeds raw server lines through the real socket and parser into a NumericHandler and compares
 * what comes out. Fakes for the session, the channel frame and the optional services write to one
 * shared log, while recording windows collect the displayed text. Effects() joins both into a list
 * of strings, and most tests are tables of one line and its expected list. Handlers with different
 * services are swapped in through the feed. The listing tests also use a real temporary folder,
 * because the handler writes the channel list to disk.
 */
#include "irc/numerics.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "core/paths.h"
#include "fake_stores.h"
#include "frame_fakes.h"
#include "net/session.h"
#include "settings/server_list.h"

// The adapter must keep compiling against the program's session.
template class SessionControlFor<CIrcSession>;

namespace {

using Log = std::vector<std::string>;

// The session as the handlers see it; every call is logged.
struct FakeSession : SessionControl {
    // Holds the log by reference, as the other fakes do, so calls to different objects end up in
    // one sequence and their order can be checked.
    explicit FakeSession(Log& log) : log(log) {}
    std::string_view nick() const override { return nickName; }
    bool registered() const override { return isRegistered; }
    ServerFeatures& features() override { return serverFeatures; }
    bool awaitingSelfWhois() const override { return awaiting; }
    void SetAwaitingSelfWhois(bool on) override {
        awaiting = on;
        log.push_back(on ? "awaitingSelfWhois 1" : "awaitingSelfWhois 0");
    }
    // Only logs. The welcome does not make the session registered; that happens in OnRegistered.
    void OnWelcome() override { log.push_back("OnWelcome"); }
    void OnRegistered() override {
        log.push_back("OnRegistered");
        // The handler reads this back through registered(). Without it a second end of MOTD would
        // look like another registration.
        isRegistered = true;
    }
    void TryNextNick() override { log.push_back("TryNextNick"); }
    void AskNick() override { log.push_back("AskNick"); }
    void OnAwayReply(bool nowAway) override {
        log.push_back(nowAway ? "OnAwayReply away" : "OnAwayReply back");
    }
    void ChangeServer(const std::string& host, int32_t port, const std::string& pw) override {
        log.push_back("ChangeServer " + host + " " + std::to_string(port) + " [" + pw + "]");
    }
    void SetAway(std::string_view text) override {
        log.push_back("SetAway [" + std::string(text) + "]");
    }
    void Quit(std::optional<std::string_view> text) override {
        // No text and an empty text are logged differently, as "Quit" and "Quit []".
        log.push_back(text ? "Quit [" + std::string(*text) + "]" : "Quit");
    }

    Log& log;
    std::string nickName = "me";
    bool isRegistered = false;
    bool awaiting = false;
    ServerFeatures serverFeatures;
};

// A channel frame that logs the event operations the replies deliver.
class LoggingChannel : public CFrame {
  public:
    LoggingChannel(std::string name, FrameEnv& env, Log& log)
        : CFrame(FrameKind::kChan, std::move(name), env), log_(log) {
        // Replies that are overridden below go to the log, and plain text goes to this window.
        // Effects() needs the window to be there when it reads the frame's lines.
        AttachWindow(std::make_unique<RecordingWindow>());
    }
    void AddBanEntry(std::string_view c, std::string_view m) override { Put("Ban", c, m); }
    void AddExceptionEntry(std::string_view c, std::string_view m) override {
        Put("Exception", c, m);
    }
    void AddInviteEntry(std::string_view c, std::string_view m) override { Put("Invite", c, m); }
    // Every field of the entry is written out, with the real name in brackets so that repeated
    // spaces or a leading ID in it show up in the comparison.
    void OnWhoReply(std::string_view c, const NickEntry& e) override {
        Put("Who", c,
            e.nick + " " + e.address + " " + e.server + " [" + e.realName + "] op=" +
                std::to_string(e.isOperator) + " hops=" + std::to_string(e.hops) + " " + e.mask);
    }
    void OnEndOfWho() override { log_.push_back(target() + " EndOfWho"); }
    void OnNoTopic(std::string_view c) override { Put("NoTopic", c, ""); }
    void OnTopicReply(std::string_view c, std::string_view t) override { Put("Topic", c, t); }
    void OnChannelMode(const CIrcMsg& msg, std::string_view c, std::string_view m) override {
        Put("Mode", c, std::string(m) + " from " + msg.prefix);
    }

  private:
    // The frame's own name comes first and the channel named in the reply after it, so a reply
    // delivered to the wrong frame would be visible. With an empty last part the entry ends in a
    // space, as in "#c NoTopic #c ".
    void Put(std::string_view what, std::string_view a, std::string_view b) {
        log_.push_back(target() + " " + std::string(what) + " " + std::string(a) + " " +
                       std::string(b));
    }
    Log& log_;
};

struct LoggingWhois : WhoisIntake {
    explicit LoggingWhois(Log& log) : log(log) {}
    // The return value answers whether a WHOIS window took the reply. When takes is false the call
    // is still logged, and the handler is expected to print a line instead.
    bool Put(std::string what) {
        log.push_back("Whois" + what);
        return takes;
    }
    static std::string S(std::string_view v) { return " " + std::string(v); }
    bool WhoisUser(std::string_view n, std::string_view u, std::string_view h,
                   std::string_view r) override {
        return Put("User" + S(n) + S(u) + S(h) + S(r));
    }
    bool WhoisServer(std::string_view n, std::string_view s, std::string_view i) override {
        return Put("Server" + S(n) + S(s) + S(i));
    }
    bool WhoisAway(std::string_view n, std::string_view t) override {
        return Put("Away" + S(n) + S(t));
    }
    bool WhoisOperator(std::string_view n, std::string_view t) override {
        return Put("Operator" + S(n) + S(t));
    }
    bool WhoisIdle(std::string_view n, std::string_view s, std::string_view t) override {
        return Put("Idle" + S(n) + S(s) + S(t));
    }
    bool WhoisChannels(std::string_view n, std::string_view t) override {
        return Put("Channels" + S(n) + S(t));
    }
    Log& log;
    bool takes = true;
};

// One object stands in for three services. A test passes it only for the ones it wants, and the
// others stay unset in IrcServices.
struct LoggingServices : NickWatchIntake, ChannelListWindow, NoticeWindow {
    explicit LoggingServices(Log& log) : log(log) {}
    bool MarkOnline(std::string_view nick) override {
        log.push_back("MarkOnline " + std::string(nick));
        // Looks the nick up by exact spelling and remembers nothing, so the same nick is reported
        // as coming online on every call.
        return comingOnline.count(std::string(nick)) != 0;
    }
    bool ShowOnline(std::string_view nick) override {
        log.push_back("ShowOnline " + std::string(nick));
        return isonWindow;
    }
    void OpenChannelListWindow(const std::string& path) override {
        // The file is read during the call itself, so the log shows what was on disk at the moment
        // the window was asked to open. Text still held in a write buffer would be missing from
        // the entry.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        log.push_back("ChannelList " + bytes.str());
    }
    void ShowNotice(std::string_view text) override {
        log.push_back("Notice " + std::string(text));
    }
    Log& log;
    std::set<std::string> comingOnline;
    bool isonWindow = true;
};

// A server line without its CR LF, and the entries Effects() must return for it, in order.
struct Case {
    const char* line;
    Log effects;
};

// Hands every parsed numeric of the real server socket to the handler.
struct NumericFeed : IrcMsgHandler {
    // A pointer so that a test can switch to a handler with other services. Such a handler is
    // local to the test, so no line may be received after it is gone.
    NumericHandler* handler = nullptr;
    void OnNumeric(int code, const CIrcMsg& msg) override { handler->OnNumeric(code, msg); }
    void DispatchServerMessage(const CIrcMsg&) override {}
};

class NumericTest : public ::testing::Test {
  protected:
    // Leaves exactly the frames that Effects() reads: the main frame, the channel #c and the talk
    // with taro. Replies about other names, such as #none or jiro, therefore show up in the main
    // window.
    NumericTest() {
        rig.ConnectWire();
        feed.handler = &handler;
        rig.sock->SetMessageHandler(&feed);
        rig.main->localHost = [this](std::string_view host) {
            log.push_back("SetLocalHost " + std::string(host));
        };
        auto channel = std::make_unique<LoggingChannel>("#c", rig.env, log);
        rig.registry.Adopt(std::move(channel));
        rig.Talk("taro");
    }

    // One server line through the socket, as the server sends it.
    void Receive(const std::string& line) {
        // One receive event need not take all the bytes, so the caller's line is complete only
        // when nothing is left unread.
        rig.socket->PushReceived(line + "\r\n");
        while (rig.socket->Unread() > 0) rig.socket->FireReceive();
    }

    // The event log, then every line the windows got, as "<frame> <kind> text".
    Log Effects() {
        // Logged calls come first, then the lines of main, #c and taro. The result thus keeps the
        // order within the log and within each window, but does not tell whether a call came
        // before or after a displayed line.
        Log out = log;
        const auto lines = [&out](std::string_view name, RecordingWindow& w) {
            // The two low bits of the kind select the letter, so 0 to 3 become M, N, S and E and
            // higher bits are ignored.
            static const char* kinds[] = {"M", "N", "S", "E"};
            for (const auto& l : w.lines)
                out.push_back(std::string(name) + " " + kinds[l.kind & 3] + " " + l.prefix +
                              l.text);
            if (!w.status.empty()) out.push_back(std::string(name) + " bar " + w.status);
            // Emptying the windows and the log makes each call return only what happened since the
            // previous one.
            w.lines.clear();
            w.status.clear();
        };
        lines("main", *rig.mainWindow);
        // The lookup result is dereferenced directly, so this must not be called once #c or taro
        // has been destroyed.
        lines("#c", FrameRig::WindowOf(*rig.registry.FindRegistered("#c")));
        lines("taro", FrameRig::WindowOf(*rig.registry.FindRegistered("taro")));
        log.clear();
        return out;
    }

    void Run(const std::vector<Case>& cases);

    FrameRig rig;
    Log log;
    // The fakes take the log by reference and the handler takes the session, so the declaration
    // order here is also the required construction order.
    FakeSession session{log};
    LoggingWhois whois{log};
    LoggingServices services{log};
    // Empty services make this the handler that shows everything as lines. Tests that need a
    // window or a list build their own.
    NumericHandler handler{rig.registry, session, rig.settings, IrcServices{}};
    NumericFeed feed;
};

void NumericTest::Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Receive(c.line);
        // The output is cleared after each line, but the session and the handler keep their state,
        // so a case can depend on those before it.
        EXPECT_EQ(Effects(), c.effects) << c.line;
    }
}

// Runs with no optional service set, so WHOIS, list and error replies appear as text. Names are
// matched without regard to case: the 315 for #C reaches the frame #c.
TEST_F(NumericTest, RepliesReachTheirWindowsAndTheSession) {
    // For a refused nick the target word decides. With "*" there is no accepted nick yet, so 433
    // and 437 try the next one and 432 asks the user. With ME or me, which match the own nick,
    // only the error line is shown. Errors about a nick or channel go to its frame if one exists,
    // which is why 401 for taro and for jiro end in different windows.
    const std::vector<Case> cases = {
        // Registration replies below 300: the generic display.
        {":srv 001 me :Welcome to IRC", {"OnWelcome", "main M Welcome to IRC"}},
        {":srv 002 me :Your host is srv", {"main M Your host is srv"}},
        {":srv 005 me CHANTYPES=# NICKLEN=9 :are supported by this server",
         {"main M CHANTYPES=# NICKLEN=9 are supported by this server"}},
        {":srv 221 me +iw", {"main bar *me usermode +iw"}},
        // Away, nick fallback.
        {":srv 305 me :You are no longer marked as being away", {"OnAwayReply back"}},
        {":srv 306 me :You have been marked as being away", {"OnAwayReply away"}},
        {":srv 433 * taro :Nickname is already in use",
         {"TryNextNick", "main E taro, Nickname is already in use"}},
        {":srv 432 * b@d :Erroneous Nickname", {"AskNick", "main E Erroneus nickname: b@d"}},
        {":srv 432 * :Erroneous Nickname", {"AskNick", "main E Erroneus nickname: *"}},
        {":srv 432 ME b@d :Erroneous Nickname", {"main E Erroneus nickname: b@d"}},
        {":srv 437 * hanako :Nick/channel is temporarily unavailable",
         {"TryNextNick", "main E hanako, Nick/channel is temporarily unavailable"}},
        {":srv 437 me Me :Nick/channel is temporarily unavailable",
         {"main E Me, Nick/channel is temporarily unavailable"}},
        // WHO, NAMES, topic, modes, lists: to the channel's frame.
        {":srv 352 me #c ~u host.jp irc.jp taro H@ :2 Taro  Yamada",
         {"#c Who #c taro ~u@host.jp irc.jp [Taro  Yamada] op=1 hops=2 taro!~u@host.jp"}},
        {":srv 352 me #c u h s hanako H+ :0 Hanako",
         {"#c Who #c hanako u@h s [Hanako] op=0 hops=0 hanako!u@h"}},
        {":srv 315 me #C :End of WHO list", {"#c EndOfWho"}},
        {":srv 353 me = #c :@me taro", {"#c N *Names #c: @me taro"}},
        {":srv 353 me @ #c :@me", {"#c N *Names #c: @me"}},
        {":srv 366 me #c :End of NAMES list", {}},
        {":srv 332 me #c :the topic", {"#c Topic #c the topic"}},
        {":srv 331 me #c :No topic is set", {"#c NoTopic #c "}},
        {":srv 333 me #c taro 1700000000", {}},
        {":srv 324 me #c +ntl 10", {"#c Mode #c +ntl 10 from srv"}},
        {":srv 329 me #c 1700000000", {}},
        {":srv 367 me #c *!*@bad.jp taro 1700000000", {"#c Ban #c *!*@bad.jp"}},
        {":srv 368 me #c :End of channel ban list", {}},
        {":srv 348 me #c *!*@ok.jp", {"#c Exception #c *!*@ok.jp"}},
        {":srv 349 me #c :End of channel exception list", {}},
        {":srv 346 me #c *!*@in.jp", {"#c Invite #c *!*@in.jp"}},
        {":srv 347 me #c :End of channel invite list", {}},
        {":srv 341 me hanako #c", {"#c S $ Inviting hanako to #c"}},
        // A channel without a window: the main frame stands in.
        {":srv 367 me #none *!*@x", {"main N Ban: #none *!*@x"}},
        // WHOIS without windows: lines.
        {":srv 311 me taro ~u host.jp * :Taro Yamada", {"main N taro is ~u@host.jp (Taro Yamada)"}},
        {":srv 314 me taro ~u host.jp * :Taro", {"main N taro was ~u@host.jp (Taro)"}},
        {":srv 312 me taro irc.jp :Tokyo server",
         {"main N taro is on server irc.jp (Tokyo server)"}},
        {":srv 313 me taro :is an IRC operator", {"main N taro is an IRC operator"}},
        {":srv 317 me taro 90061 1700000000 :seconds idle, signon time",
         {"main N taro is 90061 seconds idle, signon time"}},
        {":srv 319 me taro :@#c +#d", {"main N taro is on channels: @#c +#d"}},
        {":srv 301 me taro :gone", {"taro N taro is away: gone"}},
        {":srv 318 me taro :End of WHOIS list", {}},
        {":srv 369 me taro :End of WHOWAS", {}},
        // Message of the day, links.
        {":srv 375 me :- srv Message of the day -", {"main M - srv Message of the day -"}},
        {":srv 372 me :- hello", {"main M - hello"}},
        {":srv 364 me *.jp irc.jp :1 Tokyo", {"main S *.jp irc.jp :1 Tokyo\n"}},
        {":srv 365 me * :End of LINKS list", {"main S * :End of LINKS list\n"}},
        // Errors.
        {":srv 401 me taro :No such nick/channel", {"taro E *taro: No such nick/channel"}},
        {":srv 401 me jiro :No such nick/channel", {"main E *jiro: No such nick/channel"}},
        {":srv 403 me #x :No such channel", {"main E *#x: No such channel"}},
        {":srv 421 me FOO :Unknown command", {"main E FOO: Unknown command"}},
        {":srv 443 me taro #c :is already on channel", {"#c E $ taro is already on channel #c"}},
        {":srv 482 me #c :You're not channel operator", {"#c E You're not channel operator"}},
        {":srv 471 me #c :Cannot join channel (+l)", {"#c E Cannot join #c (Full)."}},
        {":srv 473 me #c :Cannot join channel (+i)", {"#c E Cannot join #c (Invite-Only)."}},
        {":srv 474 me #c :Cannot join channel (+b)", {"#c E Cannot join #c (Banned)."}},
        {":srv 475 me #x :Cannot join channel (+k)", {"main E Cannot join #x (Keyword)."}},
        // Unknown codes.
        {":srv 250 me :Highest connection count", {"main M Highest connection count"}},
        {":srv 998 me a b :what", {"main M 998 a b :what"}},
        {":srv 998 me :what", {"main M 998  :what"}},
        {":taro!u@h.jp 999 me x :forged", {"main M :taro!u@h.jp 999 me x :forged"}},
        {":srv 321 me Channel :Users  Name", {}},
    };
    Run(cases);
    // None of the replies above may cause the handler to send something to the server.
    EXPECT_TRUE(rig.Sent().empty());
}

// A server that hands out unique IDs (042) writes the member's server ID
// between the hop count and the real name of its WHO replies.
TEST_F(NumericTest, UniqueIdServersWhoRepliesKeepTheRealName) {
    // The same WHO line comes twice. Before 042 the real name is "001A Hanako", and after it
    // "Hanako", so the ID is removed only once the server has announced unique IDs. A real name
    // that merely starts with such a word is kept whole on other servers.
    Run({
        {":srv 352 me #c u h s hanako H :0 001A Hanako",
         {"#c Who #c hanako u@h s [001A Hanako] op=0 hops=0 hanako!u@h"}},
        {":srv 042 me 001AAAAAB :your unique ID", {"main M 001AAAAAB your unique ID"}},
        {":srv 352 me #c u h s hanako H :0 001A Hanako",
         {"#c Who #c hanako u@h s [Hanako] op=0 hops=0 hanako!u@h"}},
    });
}

// A 005 line is taken as a redirect only when its text names a server. A missing port and port 0
// both give 6667, and a comma ends the host name even without a space after it. The text is
// displayed in every case, and the password passed on is empty.
TEST_F(NumericTest, ServerRedirectChangesServerOnlyWithAHostToGoTo) {
    const std::vector<Case> cases = {
        {":srv 005 me :Try server irc.b.jp, port 6668",
         {"ChangeServer irc.b.jp 6668 []", "main M Try server irc.b.jp, port 6668"}},
        {":srv 005 me :Try server irc.b.jp",
         {"ChangeServer irc.b.jp 6667 []", "main M Try server irc.b.jp"}},
        {":srv 005 me :Try server irc.b.jp port 0",
         {"ChangeServer irc.b.jp 6667 []", "main M Try server irc.b.jp port 0"}},
        {":srv 005 me :server irc.b.jp,port 7000",
         {"ChangeServer irc.b.jp 7000 []", "main M server irc.b.jp,port 7000"}},
        // No port can be that large: the default rather than a wrapped number.
        {":srv 005 me :Try server irc.b.jp, port 4294973963",
         {"ChangeServer irc.b.jp 6667 []", "main M Try server irc.b.jp, port 4294973963"}},
        // Nowhere to go: shown, and the connection stays.
        {":srv 005 me :Try server ", {"main M Try server "}},
        {":srv 005 me :Try server , port 6668", {"main M Try server , port 6668"}},
    };
    Run(cases);
}

// Either 376 or 422 completes the registration, whichever arrives first. Later ones change nothing
// and are not displayed either.
TEST_F(NumericTest, RegistrationCompletesOncePerConnection) {
    Receive(":srv 376 me :End of MOTD command");
    Receive(":srv 376 me :End of MOTD command");  // a MOTD asked for later
    Receive(":srv 422 me :MOTD File is missing");
    EXPECT_EQ(Effects(), Log{"OnRegistered"});

    // The once-only rule rests on the session's flag and not on the handler, so the same handler
    // can serve the next connection.
    session.isRegistered = false;  // the connection ended; a new one registers
    Receive(":srv 422 me :MOTD File is missing");
    EXPECT_EQ(Effects(), Log{"OnRegistered"});
}

TEST_F(NumericTest, OwnWhoisTeachesTheLocalHostOnceAndIsNotShown) {
    // Set as if the program had just asked for its own WHOIS. The reply for ME matches the nick
    // me, clears the flag and passes only the host on, without a line.
    session.awaiting = true;
    Receive(":srv 311 me ME ~me dialup.example.jp * :Me");
    EXPECT_EQ(Effects(), (Log{"awaitingSelfWhois 0", "SetLocalHost dialup.example.jp"}));
    // The flag is off by now, so the same reply counts as one the user asked for and is displayed.
    Receive(":srv 311 me me ~me dialup.example.jp * :Me");
    EXPECT_EQ(Effects(), Log{"main N me is ~me@dialup.example.jp (Me)"});
}

TEST_F(NumericTest, WhoisWindowsTakeTheRepliesOrLeaveThemAsLines) {
    NumericHandler withWindows(rig.registry, session, rig.settings, IrcServices{.whois = &whois});
    feed.handler = &withWindows;
    // Since the replies concern taro, the flag must stay on. Clearing it would add an
    // "awaitingSelfWhois 0" entry to the first case.
    session.awaiting = true;  // not about the own nick: no effect
    const std::vector<Case> taken = {
        {":srv 311 me taro ~u h.jp * :Taro Y", {"WhoisUser taro ~u h.jp Taro Y"}},
        {":srv 314 me taro ~u h.jp * :Taro Y", {"WhoisUser taro ~u h.jp Taro Y"}},
        {":srv 312 me taro irc.jp :Tokyo", {"WhoisServer taro irc.jp Tokyo"}},
        {":srv 313 me taro :is an IRC operator", {"WhoisOperator taro is an IRC operator"}},
        {":srv 317 me taro 59 :seconds idle", {"WhoisIdle taro 59 seconds idle"}},
        {":srv 319 me taro :@#c #d", {"WhoisChannels taro @#c #d"}},
        {":srv 301 me taro :gone", {"WhoisAway taro gone"}},
    };
    // The expected lists hold no window lines: a reply that the WHOIS window takes must not be
    // printed as well.
    Run(taken);

    // A window that cannot be created, or none open for the nick.
    whois.takes = false;
    Receive(":srv 311 me taro ~u h.jp * :Taro Y");
    Receive(":srv 312 me taro irc.jp :Tokyo");
    // Both offers stand before both lines only because Effects() puts the log first. Each reply
    // was offered to the window and printed after the refusal.
    EXPECT_EQ(Effects(),
              (Log{"WhoisUser taro ~u h.jp Taro Y", "WhoisServer taro irc.jp Tokyo",
                   "main N taro is ~u@h.jp (Taro Y)", "main N taro is on server irc.jp (Tokyo)"}));
}

TEST_F(NumericTest, IsonRepliesReportNicksComingOnline) {
    // jiro is left out on purpose: the watch does not report it, so it must reach neither the ISON
    // window nor a line.
    services.comingOnline = {"taro", "hanako"};
    NumericHandler watched(rig.registry, session, rig.settings,
                           IrcServices{.nickWatch = &services});
    feed.handler = &watched;

    rig.settings.IsOn.Popup = 1;
    services.isonWindow = true;
    // The trailing space must not produce an empty third nick, which would be logged as another
    // MarkOnline.
    Receive(":srv 303 me :taro jiro ");
    EXPECT_EQ(Effects(), (Log{"MarkOnline taro", "ShowOnline taro", "MarkOnline jiro"}));

    // No ISON window to show it in: a line after all.
    services.isonWindow = false;
    Receive(":srv 303 me :hanako");
    EXPECT_EQ(Effects(),
              (Log{"MarkOnline hanako", "ShowOnline hanako", "main S Found Nick: hanako"}));

    // With Popup off the handler still asks the watch whether the nick is coming online, but skips
    // ShowOnline and prints the line itself.
    rig.settings.IsOn.Popup = 0;
    Receive(":srv 303 me :taro");
    EXPECT_EQ(Effects(), (Log{"MarkOnline taro", "main S Found Nick: taro"}));

    // Without the nick watch every nick named is reported.
    feed.handler = &handler;
    Receive(":srv 303 me :jiro");
    EXPECT_EQ(Effects(), Log{"main S Found Nick: jiro"});
}

// The notice is an addition to the channel's error line, not a replacement, so the same text is
// expected in both places.
TEST_F(NumericTest, JoinRefusalAlsoOpensTheNoticeWindow) {
    NumericHandler withNotice(rig.registry, session, rig.settings,
                              IrcServices{.notice = &services});
    feed.handler = &withNotice;
    Receive(":srv 474 me #c :Cannot join channel (+b)");
    EXPECT_EQ(Effects(), (Log{"Notice Cannot join #c (Banned).", "#c E Cannot join #c (Banned)."}));
}

TEST_F(NumericTest, CollectedServersFromWhoRepliesWhenAskedFor) {
    MemoryFiles files;
    // The error callback does nothing, because this test looks only at which hosts are collected.
    ServerList servers(
        files, "servers.txt", [](const std::string&) {}, nullptr, "");
    NumericHandler collecting(rig.registry, session, rig.settings,
                              IrcServices{.servers = &servers});
    feed.handler = &collecting;

    // With ServerCollection still off, a WHO reply must leave the list untouched.
    Receive(":srv 352 me #c u h irc.a.jp taro H :0 T");
    EXPECT_TRUE(servers.Entries().empty());
    rig.settings.Options.ServerCollection = 1;
    Receive(":srv 352 me #c u h irc.a.jp taro H :0 T");
    // A server name with a wildcard, such as *.jp, is not a host one could connect to. It is left
    // out, and one entry remains.
    Receive(":srv 352 me #c u h *.jp hanako H :1 H");
    // Stops the test here if the list is empty, since the next line indexes into it.
    ASSERT_EQ(servers.Entries().size(), 1u);
    EXPECT_EQ(servers.Entries()[0].host, "irc.a.jp");
    EXPECT_TRUE(servers.Changed());
}

// ---- the channel listing --------------------------------------------------

class NumericListTest : public NumericTest {
  protected:
    // The handler creates listchan.txt in the program folder, so each test gets a folder of its
    // own. mkdtemp replaces the X characters in place and therefore needs a writable array. The
    // old folder has to be read before the new one is set.
    NumericListTest() {
        char pattern[] = "/tmp/seltr_numerics_XXXXXX";
        folder = mkdtemp(pattern);
        savedFolder = ProgramFolder();
        SetProgramFolder(folder);
    }
    ~NumericListTest() override {
        // rmdir removes only an empty directory, so the list file has to go first. The program
        // folder is shared by the whole process and is put back for the tests that follow.
        std::remove((folder + "/listchan.txt").c_str());
        rmdir(folder.c_str());
        SetProgramFolder(savedFolder);
    }
    std::string folder, savedFolder;
    NumericHandler listing{rig.registry, session, rig.settings,
                           IrcServices{.channelList = &services}};
};

// The heading (321) and the entry named "*" do not start a listing; the first real channel does,
// and creates the file. Each entry becomes a line of name, count and topic ended by CR LF, with
// double spaces in the topic kept. At 323 the file is closed, the window opens on it, and "Done."
// is shown.
TEST_F(NumericListTest, ListingCollectsInTheFileAndOpensTheWindowAtTheEnd) {
    feed.handler = &listing;
    Receive(":srv 321 me Channel :Users  Name");
    Receive(":srv 322 me * 3 :hidden");
    EXPECT_FALSE(listing.listingInProgress());
    Receive(":srv 322 me #a 5 :[+nt] topic");
    Receive(":srv 322 me #b 12 :two  spaces");
    EXPECT_TRUE(listing.listFileOpen());
    Receive(":srv 323 me :End of LIST");
    EXPECT_EQ(Effects(),
              (Log{"ChannelList #a 5 [+nt] topic\r\n#b 12 two  spaces\r\n", "main S Done."}));
    EXPECT_FALSE(listing.listFileOpen());
    EXPECT_FALSE(listing.listingInProgress());

    // The next listing starts the file anew; an empty one opens no window.
    Receive(":srv 322 me #z 1 :last");
    Receive(":srv 323 me :End of LIST");
    // No entry came since the last end, so "Done." appears but no window opens. The earlier
    // contents with #a and #b must not return either.
    Receive(":srv 323 me :End of LIST");
    EXPECT_EQ(Effects(), (Log{"ChannelList #z 1 last\r\n", "main S Done.", "main S Done."}));
}

TEST_F(NumericListTest, AListFileThatCannotBeCreatedSendsTheListingToTheMainWindow) {
    // A folder that does not exist makes creating the file fail. The error is reported once, at
    // the first entry, and #b follows without a second message. An empty topic leaves the space
    // after the count.
    SetProgramFolder(folder + "/missing");
    feed.handler = &listing;
    Receive(":srv 322 me #a 5 :topic");
    Receive(":srv 322 me #b 2 :");
    Receive(":srv 323 me :End of LIST");
    EXPECT_EQ(Effects(), (Log{"main E Cannot open file: " + folder + "/missing/listchan.txt",
                              "main S #a 5 topic", "main S #b 2 ", "main S Done."}));
}

// The default handler has no channel list service, so the entries go straight to the main window
// and no file is needed.
TEST_F(NumericListTest, WithoutTheListWindowTheListingIsShownAsItComes) {
    Receive(":srv 322 me #a 5 :topic");
    Receive(":srv 323 me :End of LIST");
    EXPECT_EQ(Effects(), (Log{"main S #a 5 topic", "main S Done."}));
}

TEST_F(NumericListTest, EndOfRegistrationAbandonsTheListing) {
    feed.handler = &listing;
    Receive(":srv 322 me #old 5 :from the lost connection");
    // Closes the file and forgets the listing without opening a window or printing "Done.". The
    // next entry starts the file anew, so #old must not appear in the result below.
    listing.EndChannelList();
    EXPECT_FALSE(listing.listFileOpen());
    EXPECT_FALSE(listing.listingInProgress());
    Receive(":srv 322 me #new 1 :fresh");
    Receive(":srv 323 me :End of LIST");
    EXPECT_EQ(Effects(), (Log{"ChannelList #new 1 fresh\r\n", "main S Done."}));
}

// ---- bad input ----------------------------------------------------------------

TEST_F(NumericTest, EveryCodeCopesWithMissingWordsAndNoMainFrame) {
    // The channel list service is left out, so code 322 prints lines instead of creating a file in
    // the program folder, which this fixture does not redirect.
    NumericHandler full(rig.registry, session, rig.settings,
                        IrcServices{.whois = &whois, .nickWatch = &services, .notice = &services});
    // One message has no words at all and the other only blanks. Both reach the handler directly,
    // without the parser, so it has to cope with every word it looks for being absent.
    CIrcMsg bare;
    bare.prefix = bare.nick = "srv";
    bare.command = "000";
    CIrcMsg spaces = bare;
    spaces.params = "   ";
    spaces.trailing = " ";
    // Covers every three-digit code, known or not. There is nothing to compare: the test passes if
    // each call returns.
    for (int code = 0; code < 1000; ++code) {
        full.OnNumeric(code, bare);
        full.OnNumeric(code, spaces);
    }
    // From here on there is neither a main frame to fall back on nor a channel or talk frame to
    // find, so each attempt to show something has to cope with having no target.
    rig.registry.SetMainFrame(nullptr);
    rig.registry.DestroyAllFrames();
    for (int code = 0; code < 1000; ++code) {
        full.OnNumeric(code, bare);
        full.OnNumeric(code, spaces);
        // The handler without services takes part as well, since it goes the way of printed lines
        // where the other one asks a service first.
        handler.OnNumeric(code, bare);
    }
    // Gives the registry its main frame back before the fixture is torn down. The rig still holds
    // the frame, as only the registry's pointer was cleared.
    rig.registry.SetMainFrame(rig.main.get());
}

}  // namespace
