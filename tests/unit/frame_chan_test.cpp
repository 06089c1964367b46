/*
 * Drives a channel frame with raw server lines and checks what it sends back, what its window
 * shows, who is in its member list and what is stored for the channel. The fixture opens the frame
 * in a registry on a connected fake wire; Line parses one server line and calls the matching
 * handler, and Fresh returns the lines sent since it was last called. State builds up within a
 * test, so the order of steps matters: stored settings first, then Open, then the join and the WHO
 * replies. Delayed work runs when a test advances the fixture's clock.
 */
#include "frames/frame_chan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "fake_stores.h"
#include "frame_fakes.h"
#include "frames/nick_who.h"
#include "recording_sounds.h"
#include "recording_views.h"
#include "send_burst.h"
#include "settings/channel_store.h"

namespace {

using Lines = std::vector<std::string>;

// Whole items are compared, not substrings; the separate type for item allows a plain literal.
template <typename T, typename V>
bool Has(const std::vector<T>& items, const V& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

constexpr char kStorePath[] = "/seltr/channels.txt";

CIrcMsg Msg(std::string_view line) {
    CIrcMsg msg;
    SplitIrcLine(line, msg);
    return msg;
}

class RecordingMaskList : public MaskListWindow {
  public:
    void AddMask(std::string_view mask) override { log.push_back("+" + std::string(mask)); }
    void RemoveMask(std::string_view mask) override { log.push_back("-" + std::string(mask)); }
    Lines log;
};

// A channel frame of "#seltr" among the frames of a running program, on a
// connected wire; "me" is the user's nick.
class FrameChanTest : public ::testing::Test, public FrameRig {
  protected:
    // The pointers put into services are to members declared further down; these are already built
    // when this body runs.
    FrameChanTest() {
        ConnectWire();
        services.store = &store;
        services.queries = &remembered;
    }

    // The channel's remembered settings, as channels.txt holds them.
    void Remember(const std::string& lines) {
        // Replaces the whole file and loads it through the store's own parser. The "chan" line
        // opens the channel's section, and the given lines bring their own CRLF.
        files.files[kStorePath] = "chan #seltr\r\n" + lines;
        store.LoadChannelStore();
    }

    // panes: the window's nick list pane, or none.
    FrameChan& Open(ChanPanes* panes = nullptr) {
        auto frame = std::make_unique<FrameChan>("#seltr", env, services);
        auto w = std::make_unique<RecordingWindow>();
        // Taken before the move, since ownership leaves this function. Like chan, it refers to
        // what was opened last, so neither may be used between DestroyFrame and the next Open.
        window = w.get();
        frame->AttachWindow(ChanWindow{std::move(w), panes});
        chan = static_cast<FrameChan*>(&registry.Adopt(std::move(frame)));
        return *chan;
    }

    // A server line routed to the frame as the dispatcher and the numeric
    // replies route it.
    void Line(std::string_view line) {
        // Kept as a local for the whole call, because the handlers are given views into its text.
        const CIrcMsg msg = Msg(line);
        if (msg.command == "JOIN") {
            const std::string_view name = msg.trailing.empty() ? msg.params : msg.trailing;
            // The joiner's modes may follow the channel name after a BEL: "#seltr\x07o" splits
            // into "#seltr" and "o". Without a BEL the handler gets nullopt, not an empty text.
            const size_t bell = name.find('\x07');
            if (bell == std::string_view::npos)
                chan->OnJoin(msg, name, std::nullopt);
            else
                chan->OnJoin(msg, name.substr(0, bell), name.substr(bell + 1));
        } else if (msg.command == "MODE") {
            size_t pos = 0;
            // NextWord moves pos past the target, which leaves the mode letters and their
            // arguments as the rest.
            const std::string target = NextWord(msg.params, pos);
            chan->OnMode(msg, target, std::string_view(msg.params).substr(pos));
        } else if (msg.command == "352") {
            const auto reply = ParseWhoReply(msg);
            ASSERT_TRUE(reply);
            // Goes through the registry by channel name instead of straight to chan, so a reply
            // for another channel can be fed in as well.
            registry.WhoReply(reply->channel, reply->entry);
        } else if (msg.command == "315") {
            chan->OnEndOfWho();
        } else if (msg.command == "324") {
            size_t pos = 0;
            NextWord(msg.params, pos);
            const std::string channel = NextWord(msg.params, pos);
            chan->OnChannelMode(msg, channel, std::string_view(msg.params).substr(pos));
        } else if (msg.command == "331") {
            chan->OnNoTopic("#seltr");
        } else if (msg.command == "332") {
            chan->OnTopicReply("#seltr", msg.trailing);
        } else if (msg.command == "TOPIC") {
            chan->OnTopic(msg);
        } else if (msg.command == "PART") {
            chan->OnPart(msg, "#seltr");
        } else {
            // A line without a route fails the test instead of being ignored. Kicks have no route;
            // the tests call OnKick themselves.
            FAIL() << "no route for " << line;
        }
    }

    // Joined as the server confirms it, WHO answered, with an operator mark
    // on the JOIN when op.
    void Joined(bool op = false) {
        Line(op ? ":me!u@home.example JOIN :#seltr\x07o" : ":me!u@home.example JOIN :#seltr");
        Line(":srv 352 me #seltr u home.example srv me " + std::string(op ? "H@" : "H") + " :0 Me");
        Line(":srv 315 me #seltr :End of WHO list.");
        // Drops the WHO and MODE queries that joining sends, so the test's next Fresh starts
        // empty.
        Fresh();
    }

    // The lines sent since the last call.
    Lines Fresh() {
        const Lines all = Sent();
        Lines fresh(all.begin() + static_cast<long>(taken), all.end());
        taken = all.size();
        return fresh;
    }

    // The channel's automatic operator pass waits for its turn.
    bool PassPending() { return registry.deferred().IsPending(*chan); }

    std::vector<std::string> Members() const {
        std::vector<std::string> nicks;
        // Read in row order with '@' before operators, so a comparison checks the sorting too.
        for (size_t row = 0; row < chan->nickList().RowCount(); ++row) {
            const NickEntry* e = chan->nickList().EntryAt(row);
            nicks.push_back(e->isOperator ? "@" + e->nick : e->nick);
        }
        return nicks;
    }

    // Order matters: store is built on files, and closed is bound to a member of remembered, so
    // each has to follow what it uses.
    MemoryFiles files;
    ChannelStore store{files, kStorePath, {}};
    ChannelServices services;
    struct ClosedChannel final : MemberQueries {
        void RememberClosedChannel(std::string_view channel) override { closed = channel; }
        std::string closed;
    } remembered;
    std::string& closed = remembered.closed;
    FrameChan* chan = nullptr;
    RecordingWindow* window = nullptr;
    size_t taken = 0;
};

// Asking is not joining: the frame counts as joined from the server's JOIN for the user's own nick
// until a KICK or PART for it.
TEST_F(FrameChanTest, JoinPartKickAndRejoin) {
    Open();
    EXPECT_FALSE(chan->joined());
    EXPECT_FALSE(chan->SendText("too early"));

    Line(":me!u@home.example JOIN :#seltr");
    EXPECT_TRUE(chan->joined());
    EXPECT_EQ(Fresh(), (Lines{"WHO #seltr", "MODE #seltr"}));
    EXPECT_EQ(Members(), (Lines{"me"}));
    Line(":bob!b@b.example JOIN :#seltr");
    EXPECT_EQ(window->lines.back().text, "*bob join (bob!b@b.example)");
    EXPECT_TRUE(chan->SendText("hello"));
    EXPECT_EQ(Fresh(), (Lines{"PRIVMSG #seltr :hello"}));

    chan->OnKick("bob", "#seltr", "me", "out");
    EXPECT_FALSE(chan->joined());
    EXPECT_EQ(window->lines.back(),
              (RecordedLine{LineKind::kError, "", "You are kicked out by bob"}));
    EXPECT_EQ(chan->nickList().RowCount(), 0u);
    // With the option left at its default the frame asks to rejoin at once, but counts as outside
    // until the server confirms the JOIN.
    EXPECT_EQ(Fresh(), (Lines{"JOIN #seltr"}));
    EXPECT_TRUE(registry.IsRegistered(*chan));
    EXPECT_FALSE(chan->SendText("while out"));

    Line(":me!u@home.example JOIN :#seltr");
    EXPECT_TRUE(chan->joined());
    EXPECT_EQ(Fresh(), (Lines{"WHO #seltr", "MODE #seltr"}));

    Line(":me!u@home.example PART #seltr :bye");
    EXPECT_FALSE(chan->joined());
    EXPECT_TRUE(Has(window->calls, "Close"));
    // The recording window only notes Close, so the request that a real window would raise is made
    // by hand.
    chan->OnCloseRequest();
    EXPECT_EQ(closed, "#seltr");
    EXPECT_TRUE(Fresh().empty());  // parted already
}

TEST_F(FrameChanTest, KickOfOthersAndRejoinOption) {
    const struct {
        int rejoin;
        Lines sent;
    } cases[] = {{1, {"JOIN #seltr"}}, {0, {}}};
    for (const auto& c : cases) {
        settings.Event.Rejoin = c.rejoin;
        RecordingSounds sounds;
        // sounds lives for one round only, which is why env is pointed back at the silent sounds
        // after the loop.
        env.sounds = &sounds;
        Open();
        Joined();
        Line(":bob!b@b.example JOIN :#seltr");
        // Only the first word of the victim text is taken as the nick, so "bob extra" removes bob.
        chan->OnKick("me", "#seltr", "bob extra", "flood");
        EXPECT_EQ(window->lines.back().text, "*me kick bob (flood)");
        EXPECT_EQ(Members(), (Lines{"me"}));
        EXPECT_TRUE(chan->joined());
        chan->OnKick("bob", "#seltr", "ME", "out");  // nicks ignore case
        EXPECT_FALSE(chan->joined());
        EXPECT_EQ(Fresh(), c.sent);
        EXPECT_EQ(sounds.played, std::vector<int>{SoundEventNo::kKicked});
        registry.DestroyFrame(*chan);
    }
    env.sounds = &EventSounds::Silent();
}

// While joined, CloseCommand only asks the server to part and leaves the window open.
TEST_F(FrameChanTest, CloseSendsPartOnlyWhileJoined) {
    Open();
    Joined();
    chan->CloseCommand();
    EXPECT_EQ(Fresh(), (Lines{"PART #seltr"}));
    EXPECT_FALSE(Has(window->calls, "Close"));
    // No PART from the server has arrived, so the frame still counts as joined and sends PART a
    // second time. The request itself ends the membership, as the CloseCommand below shows.
    chan->OnCloseRequest();
    EXPECT_EQ(Fresh(), (Lines{"PART #seltr"}));
    EXPECT_EQ(closed, "#seltr");

    // Not in the channel, no server would confirm a PART: the window closes.
    chan->CloseCommand();
    EXPECT_TRUE(Fresh().empty());
    EXPECT_TRUE(Has(window->calls, "Close"));
}

TEST_F(FrameChanTest, DisconnectLeavesTheWindowNotJoined) {
    Open();
    Joined(true);
    registry.DisconnectAll();
    EXPECT_FALSE(chan->joined());
    EXPECT_FALSE(chan->IsChanOp());
    EXPECT_EQ(chan->nickList().RowCount(), 0u);
    EXPECT_EQ(window->lines.back().text, "Disconnect.");
    EXPECT_FALSE(chan->SubmitInput("typed"));  // stays in the input bar
    const size_t shown = window->lines.size();
    registry.DisconnectAll();
    EXPECT_EQ(window->lines.size(), shown);

    registry.RejoinAll();
    EXPECT_EQ(Fresh(), (Lines{"JOIN #seltr"}));
}

TEST_F(FrameChanTest, JoinSuffixMarksOperatorAndIsEchoed) {
    Open();
    Line(":me!u@home.example JOIN :#seltr\x07o");
    EXPECT_TRUE(chan->IsChanOp());
    EXPECT_EQ(Members(), (Lines{"@me"}));
    EXPECT_EQ(window->lines.back().text, "*me join (me!u@home.example) +o");
    EXPECT_EQ(window->title, "@#seltr[]: ");
    Line(":bob!b@b.example JOIN :#seltr\x07ov");
    EXPECT_EQ(Members(), (Lines{"@bob", "@me"}));
    EXPECT_EQ(window->lines.back().text, "*bob join (bob!b@b.example) +ov");
}

TEST_F(FrameChanTest, TitleFollowsModeAndOperatorChanges) {
    Open();
    Joined();
    Line(":bob!b@b.example JOIN :#seltr");
    // The steps run on one frame, each from the state left by the one before. In "-l+ko secret
    // bob" removing the limit uses up no argument, so "secret" is the key and "bob" the new
    // operator. The title then reads +tnk secret.
    const struct {
        const char* line;
        const char* title;
        std::vector<std::string> members;
    } steps[] = {
        {":srv 324 me #seltr +tnl 20", "#seltr[+tnl 20]: ", {"bob", "me"}},
        // Operators go above the others.
        {":bob!b@b.example MODE #seltr +o me", "@#seltr[+tnl 20]: ", {"@me", "bob"}},
        {":me!u@home.example MODE #seltr -l+ko secret bob",
         "@#seltr[+tnk secret]: ",
         {"@bob", "@me"}},
        {":srv 332 me #seltr :\x02Kanji\x02 \x93\xfa\x96\x7b",
         "@#seltr[+tnk secret]: Kanji \x93\xfa\x96\x7b",
         {"@bob", "@me"}},
        {":bob!b@b.example MODE #seltr -o+m me",
         "#seltr[+tnmk secret]: Kanji \x93\xfa\x96\x7b",
         {"@bob", "me"}},
    };
    for (const auto& s : steps) {
        Line(s.line);
        EXPECT_EQ(window->title, s.title) << s.line;
        EXPECT_EQ(Members(), s.members) << s.line;
    }
    EXPECT_EQ(chan->topic(), "\x02Kanji\x02 \x93\xfa\x96\x7b");
    // A mode change is shown on the status bar while the Mode option is off.
    EXPECT_EQ(window->status, "*bob mode -o+m me");
}

// Only the control code itself goes: the colour number after 0x03 stays as text, giving "4red".
// The literal is split there because "\x034" would be read as a single hex escape.
TEST(FrameChanText, TopicWithoutControlCharacters) {
    const struct {
        std::string raw, shown;
    } cases[] = {
        {"\x03"
         "4red\x0f plain\x7f",
         "4red plain"},
        // 0x7F is no trail byte, and a lead byte before a control code
        // stands alone.
        {"\x83\x5c\x81\x7f", "\x83\x5c\x81"},
        {"\x93\x01x", "\x93x"},
        {"\x88\x9f\x89\xe4", "\x88\x9f\x89\xe4"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripControlChars(c.raw), c.shown);
}

TEST_F(FrameChanTest, KeptModeIsRestoredAgainstOthersChanges) {
    const struct {
        const char* what;
        const char* initial;  // the mode reply before the user is operator
        const char* kept;
        // When the change sets a different key, that key is taken off first and the kept one is
        // set on a second line.
        const char* change;
        // The complete answer to the change, as the difference from the kept mode, at most three
        // changes a line. With +i set, +p added and +stnml 10 kept, p and i go off and s, t, n, m,
        // l go on: "-p+s-i", then "+tnm", then "+l 10".
        Lines sent;
    } cases[] = {
        {"flags and limit on one line",
         "+tn",
         "+tnl 10",
         ":bob!b@b MODE #seltr -t",
         {"Mode #seltr +tl 10"}},
        {"three changes a line",
         "+i",
         "+stnml 10",
         ":bob!b@b MODE #seltr +p",
         {"Mode #seltr -p+s-i", "Mode #seltr +tnm", "Mode #seltr +l 10"}},
        {"old key off on its own line",
         "+t",
         "+tk new",
         ":bob!b@b MODE #seltr +k other",
         {"Mode #seltr -k other", "Mode #seltr +k new"}},
        {"a limit nobody wants", "+n", "+n", ":bob!b@b MODE #seltr +l 5", {"Mode #seltr -l"}},
        {"q is not kept", "+n", "+n", ":bob!b@b MODE #seltr +q", {}},
        {"the user's own change stands", "+tn", "+tn", ":me!u@home.example MODE #seltr -t", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Remember(std::string("mode ") + c.kept + "\r\n");
        Open();
        Line(":me!u@home.example JOIN :#seltr");
        Line(std::string(":srv 324 me #seltr ") + c.initial);
        // Only now does the user become operator, after the mode reply has been read.
        Line(":srv 352 me #seltr u home.example srv me H@ :0 Me");
        Fresh();
        // Without operator status nothing would be sent, and the rows that expect no lines would
        // pass for the wrong reason.
        ASSERT_TRUE(chan->IsChanOp());
        Line(c.change);
        EXPECT_EQ(Fresh(), c.sent);
        registry.DestroyFrame(*chan);
    }
}

TEST_F(FrameChanTest, NoRestoreWhileNotOperator) {
    Remember("mode +tn\r\n");
    Open();
    Joined();
    Line(":bob!b@b MODE #seltr -t");
    EXPECT_TRUE(Fresh().empty());
}

TEST_F(FrameChanTest, KeptTopicAndModeComeBackOnAFreshChannel) {
    // Servers either mark the creator's op on the JOIN or only in WHO.
    for (const bool suffix : {true, false}) {
        SCOPED_TRACE(suffix ? "op on the JOIN" : "op from WHO");
        Remember("mode +tn\r\ntopic :Kept topic\r\n");
        Open();
        Line(suffix ? ":me!u@home.example JOIN :#seltr\x07o" : ":me!u@home.example JOIN :#seltr");
        Line(":srv 331 me #seltr :No topic is set");
        // In the second round the user becomes operator here, after the reply that there is no
        // topic, so the frame must still know that the topic is missing.
        Line(":srv 352 me #seltr u home.example srv me H@ :0 Me");
        Line(":srv 315 me #seltr :End of WHO list.");
        Line(":srv 324 me #seltr +n");
        const Lines sent = Fresh();
        // Looked up rather than compared in full, since the queries sent on joining are in the
        // list as well.
        EXPECT_TRUE(Has(sent, "TOPIC #seltr :Kept topic"));
        EXPECT_TRUE(Has(sent, "Mode #seltr +t"));
        registry.DestroyFrame(*chan);
    }
}

TEST_F(FrameChanTest, KeptTopicFollowsTheUserAndResistsOthers) {
    Remember("topic :Kept\r\n");
    Open();
    Joined(true);
    EXPECT_EQ(chan->keptTopic(), "Kept");

    // As operator, the frame puts the kept topic back when a reply or another user's change
    // differs from it.
    Line(":srv 332 me #seltr :Old");
    EXPECT_EQ(Fresh(), (Lines{"TOPIC #seltr :Kept"}));
    Line(":bob!b@b TOPIC #seltr :Vandal");
    EXPECT_EQ(window->lines.back().text, "*bob Topic: Vandal");
    EXPECT_EQ(Fresh(), (Lines{"TOPIC #seltr :Kept"}));
    // The echo of the restored topic must send nothing, or the frame would answer itself without
    // end.
    Line(":me!u@home.example TOPIC #seltr :Kept");
    EXPECT_TRUE(Fresh().empty());

    // The user's own new topic becomes the kept one, in channels.txt too.
    Line(":me!u@home.example TOPIC #seltr :Mine now");
    EXPECT_EQ(chan->keptTopic(), "Mine now");
    EXPECT_EQ(store.FindChannel("#seltr")->keptTopic, "Mine now");
    EXPECT_TRUE(Fresh().empty());
    chan->SetTopic("Typed");
    EXPECT_EQ(store.FindChannel("#seltr")->keptTopic, "Typed");
    chan->SetTopic("");
    EXPECT_EQ(Fresh(), (Lines{"TOPIC #seltr :Typed", "TOPIC #seltr"}));

    // Sent but no longer kept: others may change it.
    chan->ApplyTopicDialog("Dialog", false, true);
    // The flags here mean: do not keep, but send. An earlier kept topic is forgotten in the frame
    // and in the store.
    EXPECT_EQ(chan->keptTopic(), "");
    EXPECT_EQ(store.FindChannel("#seltr")->keptTopic, "");
    EXPECT_EQ(Fresh(), (Lines{"TOPIC #seltr :Dialog"}));
    Line(":bob!b@b TOPIC #seltr :Anything");
    EXPECT_TRUE(Fresh().empty());

    // In the channel's code, as its other lines.
    chan->SetSendCode(SendCode::kUtf8);
    // Two bytes of frame text become three UTF-8 bytes on the wire.
    chan->SetTopic("\x82\xa0");
    EXPECT_EQ(Fresh(), (Lines{"TOPIC #seltr :\xE3\x81\x82"}));
}

TEST_F(FrameChanTest, ModeDialogSendsChangesAndKeepsTheMode) {
    Open();
    Joined(true);
    Line(":srv 324 me #seltr +n");
    ChannelMode wanted;
    ParseChannelMode("+tnk pass", wanted);
    // Only the difference is sent: n is on already, so +tnk pass becomes "+tk pass". The flag true
    // stores the whole wanted mode as the kept one.
    chan->ApplyModeDialog(wanted, true);
    EXPECT_EQ(Fresh(), (Lines{"Mode #seltr +tk pass"}));
    ASSERT_TRUE(store.FindChannel("#seltr"));
    EXPECT_EQ(store.FindChannel("#seltr")->keptMode, wanted);
    chan->ApplyModeDialog(wanted, false);
    EXPECT_FALSE(chan->keptMode());
    EXPECT_FALSE(store.FindChannel("#seltr")->keptMode);
}

TEST_F(FrameChanTest, AutoOpTwoSecondsAfterItIsQueued) {
    // Two masks, one by host and one by nick: alice and erin match the first, dave the second, bob
    // neither.
    Remember("op+ *!*@trusted.example\r\nop+ dave!*@*\r\n");
    Open();
    Line(":me!u@home.example JOIN :#seltr");
    Line(":srv 352 me #seltr c trusted.example srv carol H@ :0 Carol");
    Line(":srv 352 me #seltr e trusted.example srv erin H :0 Erin");
    Line(":srv 315 me #seltr :End of WHO list.");
    Fresh();
    EXPECT_FALSE(PassPending());

    // Becoming operator queues the pass; the joins meanwhile add no second
    // request.
    Line(":chanserv!s@services MODE #seltr +o me");
    // The host differs from the mask only in case and still has to match.
    Line(":alice!a@TRUSTED.example JOIN :#seltr");
    Line(":bob!b@elsewhere JOIN :#seltr");
    Line(":dave!d@elsewhere JOIN :#seltr");
    EXPECT_EQ(registry.deferred().size(), 1u);
    clock.Advance(1999);
    EXPECT_TRUE(PassPending());
    EXPECT_TRUE(Fresh().empty());
    // The pass goes ahead of a normal line still waiting in the queue.
    SpendSendBurst(*sock, 1);
    Fresh();
    chan->SendText("chatter");
    chan->SendText("more chatter");
    clock.Advance(1);
    EXPECT_FALSE(PassPending());
    // The three grants share one line, in list order rather than in order of joining.
    EXPECT_EQ(Fresh(), (Lines{"PRIVMSG #seltr :chatter", "Mode #seltr +ooo alice dave erin",
                              "PRIVMSG #seltr :more chatter"}));

    // Once the server has confirmed the grants, a member who joins later
    // gets a pass of his own.
    Line(":me!u@home.example MODE #seltr +ooo dave alice erin");
    Line(":frank!f@trusted.example JOIN :#seltr");
    EXPECT_TRUE(PassPending());
    clock.Advance(2000);
    EXPECT_EQ(Fresh(), (Lines{"Mode #seltr +o frank"}));
}

TEST_F(FrameChanTest, AutoOpPassDoesNothingOnceOpIsGone) {
    Remember("op+ *!*@trusted.example\r\n");
    Open();
    Joined(true);
    Line(":alice!a@trusted.example JOIN :#seltr");
    Line(":bob!b@b MODE #seltr -o me");
    // Losing the status does not withdraw the pass; it is checked again when the pass runs.
    EXPECT_TRUE(PassPending());
    clock.Advance(2000);
    EXPECT_FALSE(PassPending());  // it came round, and granted nothing
    EXPECT_TRUE(Fresh().empty());
}

TEST_F(FrameChanTest, OperatorListDialogStoresTheListAndGrantsToNewMatches) {
    Open();
    Joined(true);
    Line(":alice!a@trusted.example JOIN :#seltr");
    clock.Advance(2000);
    EXPECT_FALSE(PassPending());
    EXPECT_TRUE(Fresh().empty());  // nobody on the list yet

    // The flag says that masks were added, which queues a pass over the members already here.
    chan->ApplyOpListDialog({ParseUserMask("*!*@trusted.example")}, true);
    ASSERT_NE(store.FindChannel("#seltr"), nullptr);  // made for the list
    ASSERT_EQ(store.FindChannel("#seltr")->opList.size(), 1u);
    EXPECT_EQ(UserMaskText(chan->opList().front()), "*!*@trusted.example");
    EXPECT_TRUE(PassPending());
    clock.Advance(2000);
    EXPECT_EQ(Fresh(), (Lines{"Mode #seltr +o alice"}));

    // Only removals: stored, and no pass.
    chan->ApplyOpListDialog({}, false);
    EXPECT_TRUE(store.FindChannel("#seltr")->opList.empty());
    EXPECT_FALSE(PassPending());
    clock.Advance(2000);
    EXPECT_TRUE(Fresh().empty());
}

// Five nicks make two lines, three and two. Both go ahead of "two", though it was queued earlier.
// These commands are written MODE, the automatic ones Mode, and the comparison is case-sensitive.
TEST_F(FrameChanTest, GiveAndStripOpThreeNicksALineAheadOfChatter) {
    const struct {
        bool give;
        Lines sent;
    } cases[] = {
        {true,
         {"PRIVMSG #seltr :one", "MODE #seltr +ooo a b c", "MODE #seltr +oo d e",
          "PRIVMSG #seltr :two"}},
        {false,
         {"PRIVMSG #seltr :one", "MODE #seltr -ooo a b c", "MODE #seltr -oo d e",
          "PRIVMSG #seltr :two"}},
    };
    Open();
    Joined(true);
    for (const auto& c : cases) {
        clock.Advance(5000);
        SpendSendBurst(*sock, 1);  // "one" may leave at once, "two" has to wait
        Fresh();
        chan->SendText("one");
        chan->SendText("two");
        const Lines nicks{"a", "b", "c", "d", "e"};
        c.give ? chan->GiveOp(nicks) : chan->StripOp(nicks);
        EXPECT_EQ(Fresh(), c.sent);
    }
}

TEST_F(FrameChanTest, KickAndBanBytes) {
    Open();
    Joined(true);
    // The members cover the cases: alice and bob share a host, dan has no address, eve has a host
    // without a user part.
    Line(":alice!a@same.example JOIN :#seltr");
    Line(":bob!b@same.example JOIN :#seltr");
    Line(":srv 352 me #seltr c noat.example srv carol H :0 Carol");
    chan->nickList().AddNick("dan", "");
    chan->nickList().AddNick("eve", "hostonly.example");
    Fresh();
    const size_t before = socket->sent.size();

    chan->Ban({"alice", "bob", "dan", "eve"});
    // Moves the count on, so that the Fresh below returns the kick of carol alone.
    Fresh();
    // The bans precede the kicks, so a banned member who tries to rejoin after the kick meets the
    // ban. The shared host is banned once, and dan, without an address, is only kicked.
    EXPECT_EQ(socket->sent.substr(before),
              "MODE #seltr +b *!*@same.example\r\n"
              "MODE #seltr +b *!*@hostonly.example\r\n"
              "KICK #seltr alice\r\n"
              "KICK #seltr bob\r\n"
              "KICK #seltr dan\r\n"
              "KICK #seltr eve\r\n");
    chan->Kick({"carol", ""});
    EXPECT_EQ(Fresh(), (Lines{"KICK #seltr carol"}));
}

TEST_F(FrameChanTest, WhoFillsTheNickList) {
    Open();
    Line(":me!u@home.example JOIN :#seltr");
    // The list stays in its updating state from the user's own JOIN to the end of WHO.
    EXPECT_TRUE(chan->nickList().IsUpdating());
    Line(":srv 352 me #seltr b b.example irc.b bob G :2 Bob B.");
    Line(":srv 352 me #seltr u home.example srv me H@ :0 Me");
    Line(":srv 352 me #other x x.example srv xavier H :0 X");  // another channel's
    Line(":srv 315 me #seltr :End of WHO list.");
    EXPECT_FALSE(chan->nickList().IsUpdating());
    EXPECT_EQ(Members(), (Lines{"@me", "bob"}));
    EXPECT_TRUE(chan->IsChanOp());
    EXPECT_EQ(window->title, "@#seltr[]: ");
    const NickEntry* bob = chan->nickList().Find("BOB");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->address, "b@b.example");
    EXPECT_EQ(bob->server, "irc.b");
    EXPECT_EQ(bob->realName, "Bob B.");
    // The preset covers the user and host under any nick; for someone not in the list there is
    // just the nick to go by.
    EXPECT_EQ(chan->IgnorePreset("bob"), "*!b@b.example");
    EXPECT_EQ(chan->IgnorePreset("ghost"), "ghost!*");
    EXPECT_EQ(chan->AutoOpPreset("bob"), "bob!b@b.example");

    Fresh();
    chan->Refresh();
    EXPECT_EQ(chan->nickList().RowCount(), 0u);
    EXPECT_TRUE(chan->nickList().IsUpdating());
    const Lines sent = Fresh();
    EXPECT_TRUE(Has(sent, "NAMES #seltr"));
    EXPECT_TRUE(Has(sent, "WHO #seltr"));
    // NAMES alone brings the list back, WHO unanswered.
    chan->OnNames("#seltr", "@me bob");
    // Names alone do not end the update; the end of the list does.
    EXPECT_TRUE(chan->nickList().IsUpdating());
    chan->OnEndOfNames("#seltr");
    EXPECT_FALSE(chan->nickList().IsUpdating());
    EXPECT_EQ(Members(), (Lines{"@me", "bob"}));
}

TEST_F(FrameChanTest, NickAndQuitOfAMember) {
    Open();
    Joined();
    Line(":bob!b@b.example JOIN :#seltr");
    registry.NickChanged("bob", "bobby");
    EXPECT_TRUE(chan->HasNick("Bobby"));
    EXPECT_FALSE(chan->HasNick("bob"));
    EXPECT_EQ(window->status, "*bob nick bobby");
    registry.QuitSeen("bobby", "gone");
    EXPECT_FALSE(chan->HasNick("bobby"));
    EXPECT_EQ(window->lines.back().text, "*bobby quit (gone)");

    // Someone the channel does not hold is not shown here.
    const size_t shown = window->lines.size();
    registry.QuitSeen("stranger", "x");
    EXPECT_EQ(window->lines.size(), shown);
    EXPECT_EQ(mainWindow->lines.back().text, "*stranger quit (x)");
}

TEST_F(FrameChanTest, MaskListWindowsTakeTheirEntries) {
    Open();
    Joined(true);
    RecordingMaskList bans;
    chan->SetMaskList(MaskListKind::kBan, &bans);
    chan->SetMaskList(MaskListKind::kBan, &bans);  // already open: asked once
    EXPECT_EQ(Fresh(), (Lines{"MODE #seltr +b"}));
    chan->AddBanEntry("#seltr", "*!*@a");
    // Arguments pair up with the letters in order: x is added, a removed, and e belongs to the
    // exceptions, so the ban window does not see it.
    Line(":bob!b@b MODE #seltr +b-b+e *!*@x *!*@a *!*@e");
    EXPECT_EQ(bans.log, (Lines{"+*!*@a", "+*!*@x", "-*!*@a"}));
    // With no window open for exceptions, the entry is printed as a channel line.
    chan->AddExceptionEntry("#seltr", "*!*@e");
    EXPECT_EQ(window->lines.back().text, "Exception: #seltr *!*@e");
}

TEST_F(FrameChanTest, NewNickListColumnsKeepTheMembers) {
    RecordingPanes panes;
    Open(&panes);
    Joined(true);
    Line(":bob!b@b.example JOIN :#seltr");
    chan->nickList().SetSelected("bob", true);
    settings.NickList.Items = {1, 0};
    chan->ApplySettings();
    EXPECT_EQ(panes.shown, &chan->nickList());
    EXPECT_EQ(chan->SelectedNicks(), (Lines{"bob"}));
    EXPECT_EQ(chan->nickList().ColumnKinds(), (std::vector<int>{1, 0}));
    EXPECT_EQ(Members(), (Lines{"@me", "bob"}));
    EXPECT_FALSE(chan->nickList().IsUpdating());  // shown at once, WHO adds to it
    EXPECT_EQ(Fresh(), (Lines{"WHO #seltr"}));
    EXPECT_TRUE(Has(window->calls, "ApplySettings"));

    // Tab moves the focus between the input bar and the nick list, depending on where it is now.
    chan->OnTabKey();
    panes.inputFocused = false;
    chan->OnTabKey();
    EXPECT_EQ(panes.calls, (Lines{"FocusNickList"}));
    EXPECT_EQ(window->calls.back(), "FocusInput");
}

// The nick list page's OK reaches every channel at once: the list alone is
// made again, the window's fonts are left as they are.
TEST_F(FrameChanTest, TheNickListSettingsRebuildTheListAtOnce) {
    RecordingPanes panes;
    Open(&panes);
    Joined(true);
    Line(":bob!b@b.example JOIN :#seltr");
    // Kept for comparing addresses only; the old model may be gone after the settings are applied.
    const NickListModel* before = &chan->nickList();
    window->calls.clear();
    settings.NickList.Items = {2, 0};
    registry.ApplyNickListSettingsAll();
    EXPECT_NE(&chan->nickList(), before);
    EXPECT_EQ(panes.shown, &chan->nickList());
    EXPECT_EQ(chan->nickList().ColumnKinds(), (std::vector<int>{2, 0}));
    EXPECT_EQ(Members(), (Lines{"@me", "bob"}));
    EXPECT_EQ(Fresh(), (Lines{"WHO #seltr"}));
    EXPECT_FALSE(Has(window->calls, "ApplySettings"));
}

// Only certain whole names count, in either case: '&' alone is not enough (&seltr), nor is a
// matching start (&NOTICES2), nor the right word after '#'.
TEST(FrameChanNames, ServerChannelsGetNoFrame) {
    const struct {
        const char* name;
        bool server;
    } cases[] = {{"&NOTICES", true}, {"&notices", true},  {"&Services", true}, {"&local", true},
                 {"&seltr", false},  {"#notices", false}, {"&NOTICES2", false}};
    for (const auto& c : cases) EXPECT_EQ(IsServerChannel(c.name), c.server) << c.name;
}

}  // namespace
