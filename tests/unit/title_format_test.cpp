/*
 * One set of values is expanded through a table of formats, and the loop changes chanOp alone
 * before each call, so a row's bool decides whether %@ gives "@" or nothing.
 */
#include <gtest/gtest.h>

#include "frames/title_format.h"

namespace {

TEST(TitleFormat, ExpandsEveryCodeAndCopiesTheRest) {
    TitleValues v;
    v.server = "irc.example.jp";
    v.port = 6664;
    v.nick = "me";
    v.target = "#\x83\x65\x83\x58\x83\x67";  // a Shift-JIS channel name
    // Ends in a percent sign on purpose: if inserted text were expanded again, that sign would
    // vanish as it does in "end%".
    v.topic = "hello 100%";
    v.modes = "+nt";
    struct Case {
        const char* format;
        bool chanOp;
        const char* expected;
    } cases[] = {
        {"IRC[%N] %S:%P", false, "IRC[me] irc.example.jp:6664"},
        {"%@%T[%M]: %t", true, "@#\x83\x65\x83\x58\x83\x67[+nt]: hello 100%"},
        {"%@%T", false, "#\x83\x65\x83\x58\x83\x67"},
        {"100%%", false, "100%"},
        {"%x%Y", false, "xY"},
        {"end%", false, "end"},
        {"%", false, ""},
        {"", false, ""},
        {"%%N", false, "%N"},  // the doubled percent is used up, N is plain
    };
    for (const auto& c : cases) {
        v.chanOp = c.chanOp;
        EXPECT_EQ(ExpandTitle(c.format, v), c.expected) << c.format;
    }
}

}  // namespace
