#include "settings/channel_mode.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

namespace {

ChannelMode ModeFrom(std::string_view text) {
    ChannelMode mode;
    ParseChannelMode(text, mode);
    return mode;
}

TEST(ChannelMode, TextListsLettersInFixedOrderThenLimitThenKey) {
    struct Case {
        ChannelMode mode;
        std::string_view text;
    };
    ChannelMode all;
    all.privateChannel = all.secret = all.inviteOnly = all.topicByOpOnly = true;
    all.noOutsideMessages = all.moderated = all.anonymous = all.quiet = all.reop = true;
    all.limit = 5;
    all.key = "pw";
    ChannelMode tnl;
    tnl.topicByOpOnly = tnl.noOutsideMessages = true;
    tnl.limit = 20;
    ChannelMode keyOnly;
    keyOnly.key = "k3y";
    ChannelMode reop;
    reop.reop = true;
    const Case cases[] = {
        {ChannelMode{}, ""}, {tnl, "+tnl 20"},           {keyOnly, "+k k3y"},
        {reop, "+r"},        {all, "+psitnmaqrlk 5 pw"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelModeText(c.mode), c.text);
        // The text reads back into the same mode.
        EXPECT_EQ(ModeFrom(c.text), c.mode) << c.text;
    }
}

TEST(ChannelMode, ParseAppliesLettersToTheModeItIsGiven) {
    struct Case {
        std::string_view before;  // as text
        std::string_view input;
        std::string_view after;
    };
    const Case cases[] = {
        {"", "+stnl 10", "+stnl 10"},
        {"", "+stnlk 10 secret", "+stnlk 10 secret"},
        {"", "   +t", "+t"},
        {"", "+nt", "+tn"},
        {"", "+t -n +m", "+tm"},  // letter words join into one sequence
        {"+tnl 20", "-l", "+tn"},
        {"+tnl 20", "-l 30", "+tn"},     // -l takes no argument
        {"+tnk old", "-k", "+tnk old"},  // -k without an argument keeps the key
        {"+tnk old", "-k old", "+tn"},
        {"+tnk old", "+k new", "+tnk new"},
        {"+tn", "+", "+tn"},  // a lone sign changes nothing
        {"+tn", "-", "+tn"},
        {"+tn", "", "+tn"},
        {"+tn", "t", "+tn"},  // no letters, only an argument
        {"+l 5", "+l", "+l 5"},
        {"+l 5", "+l abc", ""},  // no digits give limit 0
        {"", "+l 99999999999", "+l 2147483647"},
        {"", "+kl key 20", "+lk 20 key"},     // arguments go to letters in order
        {"", "+o nick +l 7", "+l 7"},         // o consumes its argument
        {"", "+bveIl m1 v e1 i1 9", "+l 9"},  // so do b, v, e and I
        {"", "+xyzt", "+t"},                  // unknown letters are passed over
        {"+psitnmaqr", "-pstinmaqr", ""},
        {"", "+\x82\xa0t", "+t"},  // 8-bit bytes are unknown letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " <- " + std::string(c.input));
        ChannelMode mode = ModeFrom(c.before);
        ParseChannelMode(c.input, mode);
        EXPECT_EQ(ChannelModeText(mode), c.after);
    }
}

TEST(ChannelMode, ListLettersGoToTheirHandlersWithSignAndArgument) {
    std::vector<std::string> calls;
    auto record = [&calls](char letter) {
        return [&calls, letter](bool plus, const std::string& arg) {
            calls.push_back(std::string(1, plus ? '+' : '-') + letter + " " + arg);
        };
    };
    ChannelModeHandlers handlers{record('b'), record('e'), record('I'),
                                 [&calls](bool plus, char letter, const std::string& nick) {
                                     if (letter == 'o')
                                         calls.push_back(std::string(plus ? "+o " : "-o ") + nick);
                                 }};
    ChannelMode mode;
    ParseChannelMode("+bo-e+Iov bad!*@* taro ok!*@* inv!*@* jiro hanako", mode, handlers);
    const std::vector<std::string> expected = {"+b bad!*@*", "+o taro", "-e ok!*@*", "+I inv!*@*",
                                               "+o jiro"};
    EXPECT_EQ(calls, expected);

    // A missing argument is not passed on; a missing handler is skipped
    // but its argument still consumed.
    calls.clear();
    ParseChannelMode("+ob", mode, handlers);
    EXPECT_TRUE(calls.empty());
    ChannelModeHandlers opOnly;
    opOnly.rank = handlers.rank;
    ParseChannelMode("+bol ban taro 3", mode, opOnly);
    EXPECT_EQ(calls, std::vector<std::string>{"+o taro"});
    EXPECT_EQ(mode.limit, 3);
}

}  // namespace
