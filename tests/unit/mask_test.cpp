/*
 * Runs tables of text through the parsing, matching and comparing of one mask part, then through
 * whole nick!user@host masks. A part is a kind plus the text left once its star is taken off, and
 * the same rules serve nick, user and host. The later tests split a mask into its three parts,
 * match it against full names, and finally look masks up in a list.
 */
#include "core/mask.h"

#include <gtest/gtest.h>

namespace {

// A lone star is tested first, then a leading star, then a trailing one, so "**" is a suffix part
// with text "*". A star in the middle is an ordinary character, and "ta*ro" stays exact.
TEST(MaskPart, ParsesByWhereTheStarIs) {
    struct Case {
        std::string_view text;
        int kind;
        std::string_view partText;
    };
    const Case cases[] = {
        {"", MaskPart::kNone, ""},
        {"*", MaskPart::kAny, "*"},
        {"*.jp", MaskPart::kSuffix, ".jp"},
        {"foo*", MaskPart::kPrefix, "foo"},
        {"*a*", MaskPart::kSuffix, "a*"},  // only the leading star counts
        {"**", MaskPart::kSuffix, "*"},
        {"taro", MaskPart::kExact, "taro"},
        {"ta*ro", MaskPart::kExact, "ta*ro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MaskPart part = ParseMaskPart(c.text);
        EXPECT_EQ(part.kind, c.kind);
        EXPECT_EQ(part.text, c.partText);
        // The written form gives the same part back.
        MaskPart again = ParseMaskPart(MaskPartText(part));
        EXPECT_TRUE(SameMaskPart(part, again));
    }
}

// A star may stand for nothing: "*.jp" accepts ".jp" itself but refuses "jp", which is shorter
// than the fixed text. In "*a*" the second star is literal, so the text has to end in "a*".
TEST(MaskPart, MatchesByKindIgnoringAsciiCase) {
    struct Case {
        std::string_view mask;
        std::string_view text;
        bool matches;
    };
    const Case cases[] = {
        {"", "", false},  // none never matches
        {"", "x", false},
        {"*", "", true},
        {"*", "anything", true},
        {"Taro", "tARO", true},
        {"taro", "taro_", false},
        {"taro", "tar", false},
        {"foo*", "FOOBAR", true},
        {"foo*", "foo", true},
        {"foo*", "fo", false},
        {"*.jp", "host.EXAMPLE.JP", true},
        {"*.jp", ".jp", true},
        {"*.jp", "jp", false},
        {"*.jp", "host.jp.net", false},
        {"*a*", "xa*", true},
        {"*a*", "xab", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchMaskPart(ParseMaskPart(c.mask), c.text), c.matches)
            << '"' << c.mask << "\" against \"" << c.text << '"';
    }
}

// "foo" and "foo*" both keep the text "foo", so comparing text alone would call them equal.
TEST(MaskPart, SameNeedsTheSameKind) {
    EXPECT_TRUE(SameMaskPart(ParseMaskPart("*.JP"), ParseMaskPart("*.jp")));
    EXPECT_FALSE(SameMaskPart(ParseMaskPart("foo"), ParseMaskPart("foo*")));
    EXPECT_FALSE(SameMaskPart(ParseMaskPart("*foo"), ParseMaskPart("foo*")));
    EXPECT_FALSE(MatchMaskPart(MaskPart{99, "x"}, "x"));  // a damaged kind grants nothing
}

// The first "!" ends the nick and the first "@" after it ends the user; later ones stay in the
// text. A piece that is absent or empty at the end becomes "*", but one that is empty before its
// separator stays empty: "a!" gives a, *, * while "!@h" gives two empty parts and h.
TEST(UserMask, SplitsIntoNickUserHost) {
    struct Case {
        std::string_view text;
        std::array<std::string, 3> parts;
    };
    const Case cases[] = {
        {"nick!user@host", {"nick", "user", "host"}},
        {"host.example.jp", {"*", "*", "host.example.jp"}},
        {"a!", {"a", "*", "*"}},
        {"user@host", {"*", "user", "host"}},
        {"n!u@", {"n", "u", "*"}},
        {"n!u!x@h@i", {"n", "u!x", "h@i"}},
        {"!@h", {"", "", "h"}},
        {"", {"*", "*", "*"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitUserMask(c.text), c.parts) << c.text;
    }
}

// All three parts have to match. "*.example.jp" keeps its dot, so the bare host example.jp is
// refused, and "~" is compared like any other character.
TEST(UserMask, MatchesFullNames) {
    struct Case {
        std::string_view mask;
        std::string_view full;
        bool matches;
    };
    const Case cases[] = {
        {"*!*@*.example.jp", "Taro!taro@PC1.EXAMPLE.JP", true},
        {"*!*@*.example.jp", "Taro!taro@example.jp", false},
        {"taro!*@*", "TARO!x@y", true},
        {"taro!*@*", "jiro!x@y", false},
        {"*!~taro@*", "a!~Taro@h", true},
        {"*!~taro@*", "a!taro@h", false},
        {"hanako*!*@*", "hanako_!u@h", true},
        // Without "!" the nick is empty and the whole text is user@host.
        {"*!u@h", "u@h", true},
        {"n!u@h", "u@h", false},
        // Without "@" the user is empty and the rest is the host.
        {"*!*@h", "n!h", true},
        {"*!u@h", "n!h", false},
        // A part that parsed empty never matches.
        {"!u@h", "!u@h", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchUserMask(ParseUserMask(c.mask), c.full), c.matches)
            << '"' << c.mask << "\" against \"" << c.full << '"';
    }
}

TEST(UserMask, LongNamesAreComparedWhole) {
    // An exact mask must not match a longer nick or user that merely starts
    // the same way.
    std::string nick126(126, 'a');
    std::string nick130(130, 'a');
    UserMask byNick = ParseUserMask(nick126 + "!*@*");
    // Shows that the mask does match its own nick, so the refusal of the 130-letter nick comes
    // from the extra four letters.
    EXPECT_TRUE(MatchUserMask(byNick, nick126 + "!u@h"));
    EXPECT_FALSE(MatchUserMask(byNick, nick130 + "!u@h"));

    UserMask byUser = ParseUserMask("*!" + nick126 + "@*");
    EXPECT_FALSE(MatchUserMask(byUser, "n!" + nick130 + "@h"));
}

TEST(UserMask, TextAndListLookups) {
    UserMask mask = ParseUserMask("Taro*!*@*.jp");
    EXPECT_EQ(UserMaskText(mask), "Taro*!*@*.jp");
    // Text without separators is a host, and the written form spells out the stars filled in for
    // nick and user.
    EXPECT_EQ(UserMaskText(ParseUserMask("host")), "*!*@host");

    std::vector<UserMask> list = {ParseUserMask("a!b@c"), ParseUserMask("taro*!*@*.JP"),
                                  ParseUserMask("taro*!*@*.jp")};
    // Entries 1 and 2 differ only in letter case and both equal the mask; the first one wins,
    // returned as a pointer into the list.
    EXPECT_EQ(FindUserMask(list, mask), &list[1]);
    // The lookup compares masks and does not match them: exact "taro" is not the prefix part
    // "taro*", though that prefix would accept the nick.
    EXPECT_EQ(FindUserMask(list, ParseUserMask("taro!*@*.jp")), nullptr);
    EXPECT_EQ(FindUserMask({}, mask), nullptr);

    EXPECT_TRUE(AnyMaskMatches(list, "TAROU!x@a.b.jp"));
    EXPECT_TRUE(AnyMaskMatches(list, "A!B@C"));
    EXPECT_FALSE(AnyMaskMatches(list, "jiro!x@a.b.jp"));
    EXPECT_FALSE(AnyMaskMatches({}, "a!b@c"));
}

}  // namespace
