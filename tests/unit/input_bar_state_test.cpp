// The input bar's memory and rules: shorthands, addressees, history
// browsing and the destination list.
#include <gtest/gtest.h>

#include <string>

#include "frames/input_bar_state.h"

namespace {

// The text typed, the character that introduces a shorthand, and the bytes that go out.
struct ShorthandCase {
    std::string typed;
    char controlChar;
    std::string sent;
};

// The control character followed by B, L or R becomes one byte: 0x02, 0x1F or 0x16. Any other
// follower leaves it as typed. In "!!B" the first "!" is followed by another "!", so it is copied
// alone and the second one starts the shorthand, giving "!" and 0x02.
TEST(InputBarShorthand, TranslatesUpperCaseLettersAfterTheControlCharacter) {
    const ShorthandCase cases[] = {
        {"!Bhello!B", '!', "\x02hello\x02"},
        {"!Lu!L !Rr!R", '!', "\x1Fu\x1F \x16r\x16"},
        {"!bhello!l!r", '!', "!bhello!l!r"},  // lower case is no shorthand
        {"!!B", '!', "!\x02"},
        {"end!", '!', "end!"},
        {"!X", '!', "!X"},
        {"#Bx", '#', "\x02x"},
        {"!Bx", '#', "!Bx"},
        // "ァ" is 0x83 0x40: its trail byte is no control character "@"
        // (0x42 is "B").
        {"\x83\x40\x42", '@', "\x83\x40\x42"},
        {"\x83\x40@B", '@', "\x83\x40\x02"},
        // "ソ" (0x83 0x5C) and half-width kana are copied unchanged.
        {"\x83\x5C!B\xB1", '!', "\x83\x5C\x02\xB1"},
        // A lead byte at the very end stays as it was.
        {"!B\x83", '!', "\x02\x83"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateShorthand(c.typed, c.controlChar), c.sent) << c.typed;
    // The opposite direction: builds the two characters a user would type for a code.
    EXPECT_EQ(ShorthandText('R', '!'), "!R");
}

// The slash rule keeps "http:" in a web address from counting as a name. A blank before the colon
// or an empty name gives no addressee either.
TEST(InputBarAddressee, IsAWordFollowedByAColonNotFollowedByASlash) {
    const struct {
        std::string text;
        std::optional<std::string> addressee;
    } cases[] = {
        {"bob: hi", "bob"},
        {"bob:hi", "bob"},
        {"bob:", "bob"},
        {"http://example.com/ look", std::nullopt},
        {"hi bob: there", std::nullopt},
        {"bob :x", std::nullopt},
        {": hi", std::nullopt},
        {"no colon", std::nullopt},
        {"\x93\xFA\x96\x7B: hi", "\x93\xFA\x96\x7B"},
    };
    for (const auto& c : cases) {
        const auto got = AddresseeOf(c.text);
        // Copied into an optional string so that both sides of the comparison have the same type.
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.addressee) << c.text;
    }
}

// Submitted returns what stays in the bar after sending, so an empty string means the bar is
// cleared.
TEST(InputBarSubmit, AddresseeLeavesNickInTheBarOnlyWithDestNick) {
    InputBarState on;
    EXPECT_EQ(on.Submitted("bob: hi", true), "bob: ");
    EXPECT_EQ(on.destination(), "bob");
    EXPECT_EQ(on.Submitted("plain text", true), "");
    EXPECT_EQ(on.Submitted("http://example.com/", true), "");
    EXPECT_EQ(on.destination(), "bob");  // no addressee keeps the old one

    InputBarState off;
    // The flag affects just the text left in the bar; the addressee is remembered either way.
    EXPECT_EQ(off.Submitted("bob: hi", false), "");
    EXPECT_EQ(off.destinations(), std::vector<std::string>{"bob"});
    // History keeps the text as typed.
    EXPECT_EQ(off.history(), std::vector<std::string>{"bob: hi"});
}

TEST(InputBarSubmit, DestinationsMostRecentFirstWithoutCaseDuplicates) {
    InputBarState s;
    s.Submitted("bob: 1", false);
    s.Submitted("alice: 2", false);
    s.Submitted("carol: 3", false);
    // Matches "bob" regardless of case: the old entry goes, and the new spelling takes the front
    // place.
    s.Submitted("BOB: 4", false);
    EXPECT_EQ(s.destinations(), (std::vector<std::string>{"BOB", "carol", "alice"}));
    s.Submitted("BOB: 5", false);
    EXPECT_EQ(s.destinations(), (std::vector<std::string>{"BOB", "carol", "alice"}));

    InputBarState many;
    // Sends to n0 up to n104. The list keeps n104 down to n4, which is 101 names, and the four
    // oldest drop out.
    for (int i = 0; i < 105; ++i) many.Submitted("n" + std::to_string(i) + ": x", false);
    ASSERT_EQ(many.destinations().size(), InputBarState::kMaxDestinations);
    EXPECT_EQ(many.destinations().front(), "n104");
    EXPECT_EQ(many.destinations().back(), "n4");
}

TEST(InputBarHistory, The31stLineDropsTheOldest) {
    InputBarState s;
    for (int i = 1; i <= 31; ++i) s.Submitted("line " + std::to_string(i), false);
    ASSERT_EQ(s.history().size(), InputBarState::kMaxHistory);
    EXPECT_EQ(s.history().front(), "line 2");
    EXPECT_EQ(s.history().back(), "line 31");
}

TEST(InputBarHistory, BackAndForwardWalkAndReturnToTheTypedText) {
    InputBarState s;
    for (const char* line : {"one", "two", "three"}) s.Submitted(line, false);

    // The first step back stores "typing" and shows the newest line. Text passed in while browsing
    // is not stored, so stepping past the oldest line brings back "typing" and not "one".
    EXPECT_EQ(s.Back("typing"), "three");
    EXPECT_EQ(s.Back("three"), "two");
    EXPECT_EQ(s.Back("two"), "one");
    EXPECT_EQ(s.Back("one"), "typing");
    EXPECT_FALSE(s.browsing());
    EXPECT_EQ(s.Back("typing"), "three");  // starts at the newest again

    EXPECT_EQ(s.Forward("three"), "typing");  // past the newest
    EXPECT_FALSE(s.browsing());
    EXPECT_EQ(s.Forward("again"), "one");  // not browsing: the oldest first
    EXPECT_EQ(s.Forward("one"), "two");
    EXPECT_EQ(s.Back("two"), "one");
    // Clearing the bar ends browsing, so the next step back starts at the newest line and not from
    // "one".
    s.Clear();
    EXPECT_FALSE(s.browsing());
    EXPECT_EQ(s.Back(""), "three");
    s.Submitted("four", false);  // sending ends browsing
    EXPECT_EQ(s.Back(""), "four");

    // Without history both directions return the text they were given and browsing does not begin.
    InputBarState empty;
    EXPECT_EQ(empty.Back("kept"), "kept");
    EXPECT_EQ(empty.Forward("kept"), "kept");
    EXPECT_FALSE(empty.browsing());
}

TEST(InputBarDestination, ChoiceReplacesTheAddresseeOrIsPutInFront) {
    InputBarState s;
    s.Submitted("alice: a", false);
    s.Submitted("bob: b", false);
    ASSERT_EQ(s.destinations(), (std::vector<std::string>{"bob", "alice"}));

    // Index 1 is "alice" in the list before the call. She replaces "bob" in the text and moves to
    // the front, which shifts the indexes used by the next calls.
    EXPECT_EQ(s.ChooseDestination(1, "bob: how are you"), "alice: how are you");
    EXPECT_EQ(s.destinations(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(s.destination(), "alice");
    EXPECT_EQ(s.ChooseDestination(0, "hello there"), "alice: hello there");
    // "http:" is no addressee, so the name is put in front of the whole text and the address stays
    // intact.
    EXPECT_EQ(s.ChooseDestination(1, "see http://x/"), "bob: see http://x/");
    // The name alone is replaced, so the missing blank after the colon stays missing. The replaced
    // "carol" does not enter the list.
    EXPECT_EQ(s.ChooseDestination(0, "carol:x"), "bob:x");
    // An index past the end returns the text unchanged and leaves the order of the list alone.
    EXPECT_EQ(s.ChooseDestination(7, "unchanged"), "unchanged");
    EXPECT_EQ(s.destinations(), (std::vector<std::string>{"bob", "alice"}));
}

}  // namespace
