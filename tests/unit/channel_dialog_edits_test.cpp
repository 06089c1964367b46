// What the channel mode and list dialogs decide: the mode the switch boxes
// ask for, the MODE lines one opening of a list sends, and the edits of the
// automatic operator list.
#include "client/channel_dialog_edits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connected_sock_test.h"
#include "net/server_sock.h"

namespace {

ChannelMode Mode(std::string_view text) {
    ChannelMode mode;
    ParseChannelMode(text, mode);
    return mode;
}

TEST(ChannelSwitch, BoxesShowTheModeAndAskForTheirs) {
    const ChannelMode current = Mode("+pqtl 30");
    SwitchBoxes boxes = SwitchBoxesOf(current, true);
    EXPECT_TRUE(boxes.privateChannel && boxes.topicByOpOnly && boxes.limitOn && boxes.keep);
    EXPECT_FALSE(boxes.secret || boxes.keyOn);
    EXPECT_EQ(boxes.limitText, "30");
    EXPECT_EQ(WantedMode(current, boxes), current);  // untouched: what is there

    // An edit is a plain function pointer, which the lambdas below convert to because they capture
    // nothing.
    struct Case {
        const char* what;
        void (*edit)(SwitchBoxes&);
        const char* wanted;  // ChannelModeText; "!" for refused
    };
    // The edits start from +pqtl 30. In the first, p goes and s and r come, which gives +stqrl 30
    // in the fixed letter order. The limit text is read only while its box is ticked: 7x is
    // refused with the box on, but x does no harm with it off. The key likewise counts only with
    // its box ticked.
    const Case cases[] = {
        {"flags", [](SwitchBoxes& b) { b.privateChannel = false, b.secret = b.reop = true; },
         "+stqrl 30"},
        {"limit off", [](SwitchBoxes& b) { b.limitOn = false; }, "+ptq"},
        {"limit typed", [](SwitchBoxes& b) { b.limitText = " 7 "; }, "+ptql 7"},
        {"limit not a number", [](SwitchBoxes& b) { b.limitText = "7x"; }, "!"},
        {"limit empty", [](SwitchBoxes& b) { b.limitText.clear(); }, "!"},
        {"limit too big", [](SwitchBoxes& b) { b.limitText = "99999999999"; }, "!"},
        {"limit off ignores the edit", [](SwitchBoxes& b) { b.limitOn = false, b.limitText = "x"; },
         "+ptq"},
        {"key ticked", [](SwitchBoxes& b) { b.keyOn = true, b.key = "pass"; }, "+ptqlk 30 pass"},
        {"key unticked keeps no key", [](SwitchBoxes& b) { b.key = "pass"; }, "+ptql 30"},
    };
    for (const Case& c : cases) {
        // A fresh copy, so that one case's edit does not reach the next.
        SwitchBoxes edited = boxes;
        c.edit(edited);
        const std::optional<ChannelMode> wanted = WantedMode(current, edited);
        if (std::string(c.wanted) == "!") {
            EXPECT_FALSE(wanted) << c.what;
        } else {
            ASSERT_TRUE(wanted) << c.what;
            EXPECT_EQ(ChannelModeText(*wanted), c.wanted) << c.what;  // quiet never changes
        }
    }
}

// The whole text must be one number, with blanks around it and a single sign allowed. 2147483648
// is one more than an int holds and is refused, not cut down to the largest int.
TEST(ChannelSwitch, LimitNumbers) {
    EXPECT_EQ(ParseLimit("12"), 12);
    EXPECT_EQ(ParseLimit("+3"), 3);
    EXPECT_EQ(ParseLimit("-4"), -4);
    EXPECT_EQ(ParseLimit("\t0 "), 0);
    for (const char* bad : {"", " ", "1 2", "0x10", "+", "--1", "2147483648"})
        EXPECT_FALSE(ParseLimit(bad)) << bad;
}

using MaskListSendTest = ConnectedSockTest;

// The edit keeps only the net change, so adding and then deleting a mask sends nothing. A line
// takes three changes, counted over both signs: with y and z added and then w and x deleted, the
// first line takes -w, -x and +y, and z moves to a second one.
TEST_F(MaskListSendTest, RemovalsFirstThenAdditionsThreeALine) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;  // "+mask": Add, "-mask": Del of a listed mask
        std::string sent;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"two added", {"+a!*@*", "+*!*@b"}, "Mode #c +bb a!*@* *!*@b\r\n"},
        {"added then deleted", {"+a!*@*", "-a!*@*"}, ""},
        {"deleted then added back", {"-x!*@*", "+x!*@*"}, ""},
        {"delete and add", {"+y!*@*", "-x!*@*"}, "Mode #c -b+b x!*@* y!*@*\r\n"},
        {"four changes, two lines",
         {"+y", "+z", "-w", "-x"},
         "Mode #c -bb+b w x y\r\nMode #c +b z\r\n"},
        {"refused ones send nothing", {"+a b", "+a\x01", "+", "+\x7f!*@*"}, "Mode #c +b \x7f!*@*\r\n"},
    };
    for (const Case& c : cases) {
        MaskListEdit edit;
        for (const std::string& step : c.steps) {
            if (step[0] == '+')
                edit.Add(step.substr(1));
            else
                edit.Delete(step.substr(1));
        }
        // Drops what was sent before, so that Drain gives this case's lines alone.
        socket->sent.clear();
        SendMaskListChanges(*sock, "#c", 'b', edit);
        EXPECT_EQ(Drain(), c.sent) << c.what;
    }
}

TEST(MaskList, AddTellsWhatHappened) {
    MaskListEdit edit;
    EXPECT_EQ(edit.Add(""), MaskListEdit::Added::kEmpty);
    EXPECT_EQ(edit.Add("bad mask"), MaskListEdit::Added::kHasSpace);
    EXPECT_EQ(edit.Add("bad\tmask"), MaskListEdit::Added::kHasSpace);
    EXPECT_EQ(edit.Add("*!*@good"), MaskListEdit::Added::kAdded);
    edit.Delete("*!*@old");
    // The comparison is exact: another case is another mask for this list.
    EXPECT_EQ(edit.Add("*!*@OLD"), MaskListEdit::Added::kAdded);
    // This mask is among the removed ones by now, so adding it only takes it out of there; neither
    // list holds it afterwards.
    EXPECT_EQ(edit.Add("*!*@old"), MaskListEdit::Added::kRestored);
    EXPECT_EQ(edit.added(), (std::vector<std::string>{"*!*@good", "*!*@OLD"}));
    EXPECT_TRUE(edit.removed().empty());
    EXPECT_EQ(MaskListLetter(MaskListKind::kInvite), 'I');
    EXPECT_EQ(MaskListCaption(MaskListKind::kException), "Exception list");
}

std::vector<std::string> Texts(const std::vector<UserMask>& masks) {
    std::vector<std::string> texts;
    for (const UserMask& mask : masks) texts.push_back(UserMaskText(mask));
    return texts;
}

// Add is not given the window's list, which is why BOB!*@* is added beside bob!*@*. Apply gives
// that list without the removed masks, followed by the added ones in their order. Masks match
// ignoring case here, unlike those of MaskListEdit.
TEST(OpList, EditsOverTheWindowsList) {
    const std::vector<UserMask> list = {ParseUserMask("*!*@a.example"),
                                        ParseUserMask("bob!*@*"), ParseUserMask("*!*@a.example")};
    OpListEdit edit;
    using O = OpListEdit::Outcome;
    EXPECT_EQ(edit.Add("").outcome, O::kEmpty);
    EXPECT_EQ(edit.Add("a b").outcome, O::kHasSpace);
    EXPECT_EQ(edit.Add(std::string(300, 'x')).outcome, O::kTooLong);
    // Shown in its text form; an equal one (letters ignoring case) again
    // only selects the line.
    const OpListEdit::Added carol = edit.Add("carol!c@c.example");
    EXPECT_EQ(carol.outcome, O::kAdded);
    EXPECT_EQ(carol.text, "carol!c@c.example");
    EXPECT_EQ(edit.Add("CAROL!c@C.example").outcome, O::kSelected);
    // A word without ! or @ is taken as a host.
    EXPECT_EQ(edit.Add("host.example").text, "*!*@host.example");
    // Already in the window's list: listed a second time.
    EXPECT_EQ(edit.Add("BOB!*@*").outcome, O::kAdded);
    edit.Delete("*!*@host.example");  // added in this opening: forgotten
    edit.Delete("*!*@a.example");
    // The list holds this mask twice. The second deletion is recorded too, in its own spelling,
    // and Apply leaves neither copy.
    edit.Delete("*!*@A.EXAMPLE");
    EXPECT_EQ(Texts(edit.removed()), (std::vector<std::string>{"*!*@a.example", "*!*@A.EXAMPLE"}));
    EXPECT_EQ(Texts(edit.Apply(list)),
              (std::vector<std::string>{"bob!*@*", "carol!c@c.example", "BOB!*@*"}));
    EXPECT_TRUE(edit.anyAdded());

    // Deleted and added back: the list stays as it was, nothing is added.
    OpListEdit back;
    back.Delete("bob!*@*");
    // The outcome is kAdded, yet the addition only cancels the recorded deletion. So anyAdded
    // stays false, and Apply leaves bob!*@* in its old spelling and place.
    EXPECT_EQ(back.Add("Bob!*@*").outcome, O::kAdded);
    EXPECT_FALSE(back.anyAdded());
    EXPECT_EQ(Texts(back.Apply(list)), Texts(list));
    EXPECT_EQ(OpListCaption("#seltr"), "#seltr Channel-OP");
}

}  // namespace
