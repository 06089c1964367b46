// What the server says of itself in reply 005, and how the whole core
// follows it: the ranks in the nick list and the MODE lines of each
// server family, the case mapping of names, the channel types of commands
// and the WhoIs window's Join.
#include "core/server_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/whois_record.h"
#include "core_rig.h"
#include "frames/frame_chan.h"

namespace {

using Lines = std::vector<std::string>;

ServerFeatures FeaturesOf(std::string_view tokens) {
    ServerFeatures f;
    f.ApplyTokens(tokens);
    return f;
}

TEST(ServerFeatures, DefaultsAreTheRulesWithoutAFeatureReply) {
    const ServerFeatures f;
    EXPECT_FALSE(f.announced);
    EXPECT_EQ(f.rankModes, "ov");
    EXPECT_EQ(f.rankMarks, "@+");
    EXPECT_TRUE(f.IsChannelName("#a") && f.IsChannelName("&a") && f.IsChannelName("+a") &&
                f.IsChannelName("!a"));
    EXPECT_FALSE(f.IsChannelName("nick") || f.IsChannelName(""));
    EXPECT_EQ(f.ParamOf('o'), ModeParam::kMember);
    EXPECT_EQ(f.ParamOf('b'), ModeParam::kList);
    EXPECT_EQ(f.ParamOf('k'), ModeParam::kAlways);
    EXPECT_EQ(f.ParamOf('l'), ModeParam::kWhenSet);
    EXPECT_EQ(f.ParamOf('q'), ModeParam::kNone);
    EXPECT_EQ(f.modes, 3);
    // ASCII only: brackets are not letters.
    EXPECT_FALSE(f.SameName("[a]", "{A}"));
    EXPECT_TRUE(f.SameName("Taro", "tARO"));
}

TEST(ServerFeatures, TokensSetTheirFeaturesAndNegatedOnesTheDefaults) {
    const ServerFeatures f = FeaturesOf(
        "PREFIX=(qaohv)~&@%+ CHANTYPES=#& CHANMODES=IXbeg,k,FHJLfjl,ACKMNOPQRSTcimnprstz "
        "CASEMAPPING=rfc1459 NICKLEN=30 TOPICLEN=307 MODES=20 "
        "TARGMAX=PRIVMSG:4,NOTICE:4,KICK:,WHOIS:1 CHARSET=utf-8 UTF8ONLY SAFELIST "
        "EXCEPTS=e");
    EXPECT_TRUE(f.announced);
    EXPECT_EQ(f.rankModes, "qaohv");
    EXPECT_EQ(f.rankMarks, "~&@%+");
    EXPECT_EQ(f.chanTypes, "#&");
    EXPECT_EQ(f.ParamOf('g'), ModeParam::kList);
    EXPECT_EQ(f.ParamOf('j'), ModeParam::kWhenSet);
    EXPECT_EQ(f.ParamOf('a'), ModeParam::kMember);  // a rank here, not a switch
    EXPECT_EQ(f.ParamOf('z'), ModeParam::kNone);
    EXPECT_EQ(f.caseMapping, CaseMapping::kRfc1459);
    EXPECT_EQ(f.nickLen, 30);
    EXPECT_EQ(f.topicLen, 307);
    EXPECT_EQ(f.modes, 20);
    EXPECT_EQ(f.TargetLimit("privmsg"), 4);
    EXPECT_EQ(f.TargetLimit("KICK"), 0);
    EXPECT_EQ(f.TargetLimit("JOIN"), 0);
    EXPECT_EQ(f.charset, "utf-8");
    EXPECT_TRUE(f.utf8Only);

    ServerFeatures g = f;
    g.ApplyTokens("-PREFIX -CHANTYPES -CASEMAPPING -MODES -UTF8ONLY");
    EXPECT_EQ(g.rankModes, "ov");
    EXPECT_EQ(g.chanTypes, "#&+!");
    EXPECT_EQ(g.caseMapping, CaseMapping::kAscii);
    EXPECT_EQ(g.modes, 3);
    EXPECT_FALSE(g.utf8Only);
}

TEST(ServerFeatures, MalformedValuesLeaveSaneFeatures) {
    struct Case {
        std::string_view tokens;
        std::string_view modes, marks;
    };
    const Case cases[] = {
        {"PREFIX=(ov)@", "ov", "@+"},                            // letters and marks do not pair up
        {"PREFIX=ov@+", "ov", "@+"},                             // no parentheses
        {"PREFIX=(ov", "ov", "@+"},        {"PREFIX=", "", ""},  // the server has no ranks
        {"PREFIX=(ohv)@%+", "ohv", "@%+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens);
        const ServerFeatures f = FeaturesOf(c.tokens);
        EXPECT_EQ(f.rankModes, c.modes);
        EXPECT_EQ(f.rankMarks, c.marks);
    }
    // Numbers that are not numbers, a fifth CHANMODES group, no value.
    const ServerFeatures f = FeaturesOf("NICKLEN=x MODES=0 CHANMODES=b,k,l,imnt,Z = =5 TARGMAX");
    EXPECT_EQ(f.nickLen, 0);
    EXPECT_EQ(f.modes, 3);
    EXPECT_EQ(f.switchModes, "imnt");
    EXPECT_EQ(f.ParamOf('Z'), ModeParam::kNone);
}

TEST(ServerFeatures, CaseMappingsFoldTheirCharactersAndKeepDoubleByteOnes) {
    struct Case {
        std::string_view mapping, a, b;
        bool same;
    };
    const Case cases[] = {
        {"ascii", "Taro", "taro", true},
        {"ascii", "[a]", "{a}", false},
        {"rfc1459", "[A]\\~", "{a}|^", true},
        {"strict-rfc1459", "[A]\\", "{a}|", true},
        {"strict-rfc1459", "~", "^", false},
        {"unknown-mapping", "Taro", "TARO", true},
        // The second byte of a Shift-JIS character is never folded: 0x83 0x41
        // and 0x83 0x61 are different katakana.
        {"rfc1459", "\x83\x41", "\x83\x61", false},
        {"rfc1459", "\x83\x5b", "\x83\x7b", false},  // nor taken for a bracket
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mapping) + " " + std::string(c.a));
        const ServerFeatures f = FeaturesOf(Concat({"CASEMAPPING=", c.mapping}));
        EXPECT_EQ(f.SameName(c.a, c.b), c.same);
        EXPECT_EQ(f.CompareNames(c.a, c.b) == 0, c.same);
    }
}

TEST(ServerFeatures, RankMarksComeOffNamesAndChannels) {
    const ServerFeatures insp = FeaturesOf("PREFIX=(qaohv)~&@%+ CHANTYPES=#");
    EXPECT_EQ(insp.StripMarks("~&@nick"), "nick");
    EXPECT_EQ(insp.RanksOfMarks("+@~"), "qov");
    EXPECT_TRUE(insp.HoldsOperator("a"));
    EXPECT_FALSE(insp.HoldsOperator("hv"));
    const ServerFeatures ngircd = FeaturesOf("PREFIX=(qaohv)~&@%+ CHANTYPES=#&+");
    const ServerFeatures plain;
    struct Case {
        const ServerFeatures& features;
        std::string_view word, channel;
    };
    const Case cases[] = {
        {insp, "&#interop", "#interop"}, {insp, "@+#a", "#a"},
        {plain, "&local", "&local"},  // & a channel type and no mark
        {plain, "@&local", "&local"},    {ngircd, "&&local", "&local"},  // admin of &local
        {ngircd, "&local", "&local"},  // what remains must be a channel
        {plain, "+chan", "+chan"},       {plain, "#plain", "#plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.features.ChannelOfWord(c.word), c.channel);
        WhoisRecord record;
        record.SetChannels(c.word);
        EXPECT_EQ(record.JoinChannel(c.features), std::string(c.channel));
    }
}

TEST(ServerFeatures, TypedChannelNamesGetTheServersFirstChannelType) {
    const ServerFeatures plain;
    const ServerFeatures amp = FeaturesOf("CHANTYPES=&#");
    const ServerFeatures none = FeaturesOf("CHANTYPES=");
    EXPECT_EQ(plain.AsChannelNames("seltra"), "#seltra");
    EXPECT_EQ(plain.AsChannelNames("seltra,#a,+b,!c"), "#seltra,#a,+b,!c");
    EXPECT_EQ(plain.AsChannelNames("#a,"), "#a,");
    EXPECT_EQ(amp.AsChannelNames("x,#y"), "&x,#y");
    EXPECT_EQ(none.AsChannelNames("x"), "x");
}

// ---- the whole core on a scripted server -------------------------------------

class FeatureRig : public CoreRig {
  public:
    FeatureRig() { Start(); }

    // Registers with the server's feature reply, then joins #c with the
    // members of names.
    FrameChan& JoinWith(std::string_view features, std::string_view names) {
        core->Connect();
        socket->FireConnect(0);
        Receive(Concat({":irc.test 001 taro :Welcome\r\n:irc.test 005 taro ", features,
                        " :are supported by this server\r\n:irc.test 376 taro :End\r\n"}));
        Receive(Concat({":taro!t@home JOIN :#c\r\n:irc.test 353 taro = #c :", names,
                        "\r\n:irc.test 366 taro #c :End of NAMES list.\r\n"}));
        return *Chan();
    }
    FrameChan* Chan() { return static_cast<FrameChan*>(core->frames().FindRegistered("#c")); }
    // The rows as shown: the mark of the highest rank, then the nick.
    Lines Rows() {
        Lines rows;
        const NickListModel& list = Chan()->nickList();
        for (size_t row = 0; row < list.RowCount(); ++row) {
            const NickEntry& e = *list.EntryAt(row);
            const char mark = list.MarkOf(e);
            rows.push_back(mark ? std::string(1, mark) + e.nick : e.nick);
        }
        return rows;
    }
};

class FeaturesCoreTest : public ::testing::Test, protected FeatureRig {};

// Each family of servers in the forms it sends: its feature reply, its
// NAMES, then MODE lines; the ranks, the operator flag of the user and the
// channel's mode follow each line.
TEST(FeaturesCore, ModeLinesOfEachServerFamilyAreReadByItsFeatures) {
    struct Step {
        std::string_view line;
        Lines rows;
        std::string_view mode;
        bool op;
    };
    struct Server {
        std::string_view name, features, names;
        std::vector<Step> steps;
    };
    const Server servers[] = {
        {"ngIRCd 26",
         "RFC2812 IRCD=ngIRCd CHARSET=UTF-8 CASEMAPPING=ascii PREFIX=(qaohv)~&@%+ "
         "CHANTYPES=#&+ CHANMODES=beI,k,l,imMnOPQRstVz CHANLIMIT=#&+:10",
         "taro ~hanako",
         {
             {":hanako!h@h MODE #c +ao taro taro", {"~hanako", "&taro"}, "", true},
             {":hanako!h@h MODE #c +hv-a jiro jiro taro", {"~hanako", "@taro"}, "", true},
             {":hanako!h@h MODE #c +tnl 5", {"~hanako", "@taro"}, "+tnl 5", true},
             {":hanako!h@h MODE #c -o taro", {"~hanako", "taro"}, "+tnl 5", false},
         }},
        {"InspIRCd 3",
         "AWAYLEN=200 CASEMAPPING=rfc1459 CHANMODES=IXbeg,k,FHJLfjl,ACKMNOPQRSTcimnprstz "
         "CHANTYPES=# PREFIX=(qaohv)~&@%+ MODES=20 NETWORK=Test",
         "~&@hanako taro",
         {
             // The last parameter after a colon, as InspIRCd sends it.
             {":hanako!h@h MODE #c +o :taro", {"~hanako", "@taro"}, "", true},
             {":hanako!h@h MODE #c +k :secret", {"~hanako", "@taro"}, "+k secret", true},
             // q and a are ranks here: no "[+aq]" switches in the mode.
             {":hanako!h@h MODE #c +qa taro :taro", {"~hanako", "~taro"}, "+k secret", true},
             {":hanako!h@h MODE #c +j-q 3:5 :taro", {"~hanako", "&taro"}, "+k secret", true},
             {":hanako!h@h MODE #c -ao taro :taro", {"~hanako", "taro"}, "+k secret", false},
         }},
        {"ircd-hybrid 8.2",
         "CALLERID CASEMAPPING=rfc1459 DEAF=D KICKLEN=180 MODES=4 PREFIX=(ohv)@%+ "
         "CHANTYPES=# CHANMODES=beI,k,l,cimnprstCLMNORST NICKLEN=9",
         "@hanako taro",
         {
             {":hanako!h@h MODE #c +ohv taro taro taro", {"@hanako", "@taro"}, "", true},
             {":hanako!h@h MODE #c -o+lk taro 10 key", {"@hanako", "%taro"}, "+lk 10 key", false},
         }},
        {"ircd-irc2 2.11",
         "PREFIX=(ov)@+ CHANTYPES=#&!+ MODES=3 CHANLEN=50 NICKLEN=15 TOPICLEN=255 KICKLEN=255 "
         "CHANMODES=beIR,k,l,imnpstaqr CASEMAPPING=rfc1459",
         "@hanako taro",
         {
             {":hanako!h@h MODE #c +o taro", {"@hanako", "@taro"}, "", true},
             // R is a list here (reop masks), not the reop switch.
             {":hanako!h@h MODE #c +Rq *!*@h", {"@hanako", "@taro"}, "+q", true},
             {":hanako!h@h MODE #c +a-o taro", {"@hanako", "taro"}, "+aq", false},
         }},
    };
    for (const Server& server : servers) {
        SCOPED_TRACE(server.name);
        FeatureRig rig;
        FrameChan& chan = rig.JoinWith(server.features, server.names);
        for (const Step& step : server.steps) {
            SCOPED_TRACE(step.line);
            rig.Receive(Concat({step.line, "\r\n"}));
            EXPECT_EQ(rig.Rows(), step.rows);
            EXPECT_EQ(chan.GetModeString(), step.mode);
            EXPECT_EQ(chan.isOp(), step.op);
        }
    }
}

TEST_F(FeaturesCoreTest, NamesFillTheListAtOnceAndWhoOnlyAddsToIt) {
    FrameChan& chan =
        JoinWith("PREFIX=(qaohv)~&@%+ CHANTYPES=#",
                 "taro!t@home @+hanako!h@h.example %jiro!j@j.example +saburo zed!z@z");
    // Shown at the end of NAMES, before any WHO reply: ranked, then by name.
    EXPECT_FALSE(chan.nickList().IsUpdating());
    EXPECT_EQ(Rows(), (Lines{"@hanako", "%jiro", "+saburo", "taro", "zed"}));
    const NickEntry* hanako = chan.nickList().Find("HANAKO");
    ASSERT_TRUE(hanako);
    EXPECT_EQ(hanako->ranks, "ov");
    EXPECT_EQ(hanako->address, "h@h.example");
    EXPECT_EQ(hanako->mask, "hanako!h@h.example");
    // The names are not echoed as a line in the channel's own window.
    for (const auto& line : static_cast<RecordingWindow&>(chan.window()).lines)
        EXPECT_EQ(line.text.find("Names"), std::string::npos) << line.text;

    Receive(
        ":irc.test 352 taro #c h h.example irc.test hanako G :0 Hanako H.\r\n"
        ":irc.test 352 taro #c s s.example irc.test saburo H@ :0 Saburo\r\n"
        ":irc.test 315 taro #c :End of WHO list.\r\n");
    hanako = chan.nickList().Find("hanako");
    EXPECT_EQ(hanako->ranks, "ov");  // WHO keeps the ranks NAMES gave
    EXPECT_TRUE(hanako->away);
    EXPECT_EQ(hanako->server, "irc.test");
    EXPECT_EQ(hanako->realName, "Hanako H.");
    EXPECT_EQ(chan.nickList().Find("saburo")->ranks, "v");
    EXPECT_EQ(chan.nickList().Find("saburo")->address, "s@s.example");

    // A member joining later goes to its place, not on top; one who gets a
    // rank moves up.
    Receive(":aki!a@a JOIN :#c\r\n:hanako!h@h MODE #c +h aki\r\n");
    EXPECT_EQ(Rows(), (Lines{"@hanako", "%aki", "%jiro", "+saburo", "taro", "zed"}));
    Receive(":hanako!h@h MODE #c -h aki\r\n");
    EXPECT_EQ(Rows(), (Lines{"@hanako", "%jiro", "+saburo", "aki", "taro", "zed"}));
}

TEST_F(FeaturesCoreTest, CapabilityLinesKeepTheMembersCurrent) {
    FrameChan& chan = JoinWith("PREFIX=(ov)@+", "taro hanako jiro");
    Receive(
        ":hanako!h@h AWAY :gone fishing\r\n"
        ":jiro!j@j ACCOUNT jiro_acct\r\n"
        ":jiro!j@j CHGHOST newuser new.host.example\r\n"
        ":jiro!j@j SETNAME :Jiro Tanaka\r\n"
        ":aki!a@a.example JOIN #c aki_acct :Aki Sato\r\n"
        ":ken!k@k JOIN #c * :Ken\r\n");
    const NickListModel& list = chan.nickList();
    EXPECT_TRUE(list.Find("hanako")->away);
    EXPECT_EQ(list.Find("jiro")->account, "jiro_acct");
    EXPECT_EQ(list.Find("jiro")->address, "newuser@new.host.example");
    EXPECT_EQ(list.Find("jiro")->mask, "jiro!newuser@new.host.example");
    EXPECT_EQ(list.Find("jiro")->realName, "Jiro Tanaka");
    ASSERT_TRUE(list.Find("aki"));  // an extended JOIN names the channel, not the real name
    EXPECT_EQ(list.Find("aki")->account, "aki_acct");
    EXPECT_EQ(list.Find("aki")->realName, "Aki Sato");
    EXPECT_EQ(list.Find("ken")->account, "");  // "*": not logged in

    Receive(":hanako!h@h AWAY\r\n:jiro!j@j ACCOUNT *\r\n");
    EXPECT_FALSE(list.Find("hanako")->away);
    EXPECT_EQ(list.Find("jiro")->account, "");
    // Malformed lines change nothing and stop nothing.
    Receive(":jiro!j@j CHGHOST onlyuser\r\nAWAY :no sender\r\n");
    EXPECT_EQ(list.Find("jiro")->address, "newuser@new.host.example");
}

TEST_F(FeaturesCoreTest, TheCaseMappingDecidesWhichNamesAreTheSame) {
    FrameChan& chan = JoinWith("CASEMAPPING=rfc1459 CHANTYPES=#", "taro [bot]");
    Receive(":{BOT}!b@b PART #c\r\n");
    EXPECT_EQ(Rows(), (Lines{"taro"}));
    // A talk window of "nick[a]" takes what "NICK{A}" writes.
    core->frames().OpenTalk("nick[a]");
    CFrame* talk = core->frames().FindRegistered("nick[a]");
    ASSERT_TRUE(talk);
    EXPECT_EQ(core->frames().FindFrame("NICK{A}"), talk);
    (void)chan;
}

TEST_F(FeaturesCoreTest, CommandsKnowTheChannelTypesAndHowManyModesALineTakes) {
    FrameChan& chan = JoinWith("CHANTYPES=# MODES=5", "@taro a b c d e f");
    Sent();
    const size_t before = Sent().size();
    // "&x" names no channel on this server: it is the start of the topic.
    core->RunCommand(chan, "topic &x marks the spot");
    chan.GiveOp({"a", "b", "c", "d", "e", "f"});
    const Lines sent = Sent();
    Lines fresh(sent.begin() + static_cast<long>(before), sent.end());
    std::sort(fresh.begin(), fresh.end());
    EXPECT_EQ(fresh,
              (Lines{"MODE #c +o f", "MODE #c +ooooo a b c d e", "TOPIC #c :&x marks the spot"}));
    // No half-operators on a server whose ranks are o and v alone.
    EXPECT_FALSE(chan.HasHalfOps());
    chan.GiveHalfOp({"a"});
    chan.GiveVoice({"a", "b"});
    EXPECT_EQ(Sent().back(), "MODE #c +vv a b");
}

TEST_F(FeaturesCoreTest, HalfOperatorsWhereTheServerHasThem) {
    FrameChan& chan = JoinWith("PREFIX=(ohv)@%+", "@taro a b");
    EXPECT_TRUE(chan.HasHalfOps());
    Sent();
    const size_t before = Sent().size();
    chan.GiveHalfOp({"a", "b"});
    chan.StripHalfOp({"a"});
    chan.StripVoice({"b"});
    const Lines sent = Sent();
    EXPECT_EQ(Lines(sent.begin() + static_cast<long>(before), sent.end()),
              (Lines{"MODE #c +hh a b", "MODE #c -h a", "MODE #c -v b"}));
}

TEST_F(FeaturesCoreTest, EachConnectionStartsWithTheDefaults) {
    JoinWith("PREFIX=(qaohv)~&@%+ CASEMAPPING=rfc1459 MODES=6", "taro");
    EXPECT_EQ(core->session().features().modes, 6);
    Receive("ERROR :Closing link\r\n");
    socket->FireClose(0);
    core->Connect();
    socket->FireConnect(0);
    EXPECT_FALSE(core->session().features().announced);
    EXPECT_EQ(core->session().features().rankModes, "ov");
    EXPECT_EQ(core->session().features().caseMapping, CaseMapping::kAscii);
}

}  // namespace
