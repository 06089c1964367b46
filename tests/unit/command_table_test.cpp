// The command table: which frames route a command, when it is enabled and
// checked, what it does, and that every menu entry has a command behind it.
// Also the order in which a frame and its window go.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "client/command_table.h"
#include "core_rig.h"
#include "frames/frame_chan.h"
#include "platform/shell.h"
#include "recording_views.h"

namespace {

constexpr FrameResource kFrameResources[] = {FrameResource::kMain, FrameResource::kChan,
                                             FrameResource::kTalk, FrameResource::kChat};

class CommandTableTest : public ::testing::Test, protected CoreRig {
  protected:
    CommandTableTest() {
        // The port gets the panes before the core starts, so no channel window can be made without
        // them.
        windows.chanPanes = &panes;
        Start(ClientPlatform{&files, {}});
    }

    bool Enabled(int id, CFrame& frame) { return CommandEnabled(id, {*core, frame}); }
    bool Checked(int id, CFrame& frame) { return CommandChecked(id, {*core, frame}); }
    bool Run(int id, CFrame& frame) {
        CommandContext context{*core, frame};
        return RunFrameCommand(id, context);
    }
    CFrame& Main() { return core->mainFrame(); }
    FrameChan& Joined(const std::string& channel = "#seltr") {
        Receive(":taro!t@h JOIN :" + channel + "\r\n");
        auto* chan = static_cast<FrameChan*>(core->frames().FindRegistered(channel));
        EXPECT_NE(chan, nullptr);
        return *chan;
    }
    std::vector<std::string> SentSinceRegistration() {
        std::vector<std::string> sent = Sent();
        sent.erase(sent.begin(), sent.begin() + std::min(sent.size(), before));
        return sent;
    }
    void Registered() {
        ConnectAndRegister();
        before = Sent().size();
    }
    // The nick list's selection, as the list hands it over.
    static void Select(FrameChan& chan, const std::vector<std::string>& nicks) {
        chan.nickList().ClearSelection();
        for (const std::string& nick : nicks) chan.nickList().SetSelected(nick, true);
    }

    RecordingPanes panes;
    // How many sent lines to leave out. Registered sets it, and a test may move it further on
    // after its own preparations.
    size_t before = 0;
};

TEST_F(CommandTableTest, ConnectionCommandsFollowTheConnection) {
    struct Case {
        int id;
        bool offline, online;
    };
    // One table serves both states: each command is checked against offline first and against
    // online after registration. kAbout is the entry that does not depend on the connection.
    const Case cases[] = {
        {Cmd::kConnect, true, false}, {Cmd::kDisconnect, false, true}, {Cmd::kList, false, true},
        {Cmd::kJoin, false, true},    {Cmd::kTalkWith, false, true},   {Cmd::kAway, false, true},
        {Cmd::kQuit, false, true},    {Cmd::kAbout, true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(Enabled(c.id, Main()), c.offline) << c.id;
    Registered();
    for (const Case& c : cases) EXPECT_EQ(Enabled(c.id, Main()), c.online) << c.id;
    // Without a server there is nothing to connect to.
    core->session().DisconnectCommand();
    // The connection is closed first because kConnect is disabled online anyway. Offline it was
    // enabled above, so only the empty host name can account for the result here.
    settings.CurrentServer.Hostname.clear();
    EXPECT_FALSE(Enabled(Cmd::kConnect, Main()));
}

TEST_F(CommandTableTest, CommandsAreRoutedOnlyByTheirKindsOfFrame) {
    Registered();
    FrameChan& chan = Joined();
    CFrame* talk = core->frames().OpenTalk("hanako");
    ASSERT_NE(talk, nullptr);
    Receive(":bob!b@h JOIN :#seltr\r\n");
    Select(chan, {"bob"});
    struct Case {
        int id;
        bool main, chan, talk;
    };
    const Case cases[] = {
        {Cmd::kPart, false, true, false},  {Cmd::kCloseTalk, false, false, true},
        {Cmd::kKick, false, true, false},  {Cmd::kWhoisPartner, false, false, true},
        {Cmd::kMe, false, true, true},  // needs a target
        {Cmd::kPing, false, true, true},   {Cmd::kNick, true, true, true},
        {Cmd::kTopic, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Enabled(c.id, Main()), c.main) << c.id;
        EXPECT_EQ(Enabled(c.id, chan), c.chan) << c.id;
        EXPECT_EQ(Enabled(c.id, *talk), c.talk) << c.id;
    }
    // Not routed means not run, whatever asks.
    EXPECT_FALSE(Run(Cmd::kKick, Main()));
}

TEST_F(CommandTableTest, NickListCommandsNeedTheirSelection) {
    Registered();
    FrameChan& chan = Joined();
    Receive(":bob!b@h JOIN :#seltr\r\n:ann!a@h JOIN :#seltr\r\n");
    for (const std::vector<std::string>& selected :
         {std::vector<std::string>{}, {"bob"}, {"bob", "ann"}}) {
        Select(chan, selected);
        const bool one = selected.size() == 1, some = !selected.empty();
        EXPECT_EQ(Enabled(Cmd::kNickIgnore, chan), one);
        EXPECT_EQ(Enabled(Cmd::kNickChat, chan), one);
        EXPECT_EQ(Enabled(Cmd::kAutoOp, chan), one);
        EXPECT_EQ(Enabled(Cmd::kKick, chan), some);
        EXPECT_EQ(Enabled(Cmd::kGiveOp, chan), some);
        EXPECT_EQ(Enabled(Cmd::kNickPing, chan), some);
        EXPECT_TRUE(Enabled(Cmd::kRefresh, chan));
    }
    // The selection follows the members: one who changes nick is still
    // chosen, one who leaves no longer is.
    Select(chan, {"bob"});
    Receive(":bob!b@h NICK :robert\r\n");
    EXPECT_TRUE(Enabled(Cmd::kKick, chan));
    Receive(":robert!b@h PART #seltr\r\n");
    EXPECT_FALSE(Enabled(Cmd::kKick, chan));
    EXPECT_FALSE(Run(Cmd::kKick, chan));
}

TEST_F(CommandTableTest, NickListCommandsSendTheirLines) {
    Registered();
    FrameChan& chan = Joined();
    // Newest on top: the rows read a, b, c, d, e, then bob above ann.
    Receive(
        ":ann!a@same.host JOIN :#seltr\r\n:bob!b@same.host JOIN :#seltr\r\n"
        ":e!e@h JOIN :#seltr\r\n:d!d@h JOIN :#seltr\r\n:c!c@h JOIN :#seltr\r\n"
        ":b!b@h JOIN :#seltr\r\n:a!a@h JOIN :#seltr\r\n");
    before = Sent().size();
    Select(chan, {"e", "c", "a", "d", "b"});  // sent in row order, not in the order chosen
    EXPECT_TRUE(Run(Cmd::kGiveOp, chan));
    Select(chan, {"ann", "bob"});
    EXPECT_TRUE(Run(Cmd::kBan, chan));
    Select(chan, {"bob"});
    EXPECT_TRUE(Run(Cmd::kNickVersion, chan));
    EXPECT_EQ(SentSinceRegistration(),
              (std::vector<std::string>{"MODE #seltr +ooo a b c", "MODE #seltr +oo d e",
                                        "MODE #seltr +b *!*@same.host", "KICK #seltr bob",
                                        "KICK #seltr ann", "PRIVMSG bob :\x01VERSION\x01"}));
}

TEST_F(CommandTableTest, PromptsGiveTheCommandItsText) {
    Registered();
    // This name is what the first join prompt should offer as its preset.
    core->session().SetLastClosedChannel("#old");
    // One answer for each of the three prompts to come, in order. The empty optional is a prompt
    // that was cancelled.
    windows.answers = {Said("#new"), std::nullopt, Said("brb")};
    EXPECT_TRUE(Run(Cmd::kJoin, Main()));
    EXPECT_TRUE(Run(Cmd::kJoin, Main()));  // cancelled: nothing is sent
    EXPECT_TRUE(Run(Cmd::kAway, Main()));
    ASSERT_EQ(windows.prompts.size(), 3u);
    EXPECT_EQ(windows.prompts[0].prompt, TextPrompt::kJoin);
    EXPECT_EQ(windows.prompts[0].preset, "#old");
    EXPECT_EQ(windows.prompts[2].prompt, TextPrompt::kAway);
    // No away message has been used yet, so the prompt starts with the built-in text.
    EXPECT_EQ(windows.prompts[2].preset, "Away..");
    Receive(":irc.test 306 taro :You have been marked as being away\r\n");
    EXPECT_TRUE(Checked(Cmd::kAway, Main()));
    // While away the command leaves at once, without a prompt.
    EXPECT_TRUE(Run(Cmd::kAway, Main()));
    // The count has not moved, which shows that leaving the away state asked nothing.
    EXPECT_EQ(windows.prompts.size(), 3u);
    const std::vector<std::string> sent = SentSinceRegistration();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "JOIN #new"), sent.end());
    // Counting by prefix catches a JOIN of any form. Only the answered prompt may have sent one,
    // so a second would come from the cancelled one.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& l) { return l.rfind("JOIN", 0) == 0; }),
              1);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "AWAY :brb"), sent.end());
    // AWAY without a text is the command that ends the away state.
    EXPECT_EQ(sent.back(), "AWAY");
    // The next away prompt offers the last message; a nick with a letter
    // a nick cannot hold is refused before anything is sent.
    Receive(":irc.test 305 taro :You are no longer marked as being away\r\n");
    EXPECT_TRUE(Run(Cmd::kAway, Main()));
    EXPECT_EQ(windows.prompts.back().preset, "brb");
    // These are the Shift_JIS bytes of 日本. The command still counts as run when it refuses them,
    // so the evidence is the line in the view and the absence of the bytes in what was sent.
    windows.answers = {Said("\x93\xfa\x96\x7b")};
    EXPECT_TRUE(Run(Cmd::kNick, Main()));
    EXPECT_EQ(static_cast<RecordingWindow&>(Main().window()).lines.back().text,
              "Specified nickname contains illegal letter.");
    for (const std::string& line : SentSinceRegistration())
        EXPECT_EQ(line.find("\x93\xfa"), std::string::npos) << line;
}

TEST_F(CommandTableTest, TogglesShowTheirState) {
    auto& window = static_cast<RecordingWindow&>(Main().window());
    for (int id : {Cmd::kAlwaysOnTop, Cmd::kAvoidPopup, Cmd::kRestoreByMessage}) {
        // Only the change is checked, not a fixed value, so the test does not depend on the
        // defaults. This local hides the fixture's member of the same name.
        const bool before = Checked(id, Main());
        EXPECT_TRUE(Run(id, Main()));
        EXPECT_NE(Checked(id, Main()), before) << id;
    }
    // kAlwaysOnTop ran first of the three, yet its call is the last one recorded: the other two
    // toggles ask nothing different of the window.
    EXPECT_EQ(window.calls.back(), "OnTop");
    // A tool window that is not built says so in the view.
    EXPECT_TRUE(Run(Cmd::kSetup, Main()));
    ASSERT_EQ(windows.tools.size(), 1u);
    EXPECT_EQ(windows.tools[0].window, ToolWindow::kSetup);
    EXPECT_NE(window.lines.back().text.find("not in this version"), std::string::npos);
}

TEST_F(CommandTableTest, EveryMenuEntryAndKeyHasACommand) {
    std::set<int> ids;
    for (FrameResource resource : kFrameResources) {
        for (const Menu& menu : MenuBarOf(resource))
            for (const MenuItem& item : menu.items) ids.insert(item.id);
        for (const MenuItem& item : ToolBarOf(resource)) ids.insert(item.id);
        for (const Accelerator& key : AcceleratorsOf(resource)) ids.insert(key.id);
    }
    for (PopupMenu popup : {PopupMenu::kNickList, PopupMenu::kTray})
        for (const MenuItem& item : PopupMenuOf(popup)) ids.insert(item.id);
    ids.erase(0);
    for (int id : ids) EXPECT_NE(FindCommand(id), nullptr) << id;
}

// A window that, as the real nick list does, unhooks from the channel's
// nick list model when it goes: the model must still be there.
struct UnhookingWindow : RecordingWindow {
    // The model belongs to the channel frame and is held by reference, so this window must not
    // outlive that part of the frame.
    explicit UnhookingWindow(FrameChan& chan) : model(chan.nickList()) {
        model.SetListener([](NickListEvent, size_t) {});
    }
    // This is the step the test is about: if the frame's model were destroyed before its window,
    // this call would reach a dead object.
    ~UnhookingWindow() override { model.SetListener({}); }
    NickListModel& model;
};

// Replaces only the making of channel windows; everything else stays with RecordingPort. The
// second part of the result is left null, so these channels have no panes.
struct UnhookingPort : RecordingPort {
    ChanWindow MakeChanWindow(FrameChan& frame) override {
        return {std::make_unique<UnhookingWindow>(frame), nullptr};
    }
};

// Nothing is started in a constructor here because the test passes its own port to Start.
class FrameTeardownTest : public ::testing::Test, protected CoreRig {};

TEST_F(FrameTeardownTest, TheWindowGoesBeforeTheFramesState) {
    Start(std::make_unique<UnhookingPort>());
    ConnectAndRegister();
    // Two channels, one for each way a frame can go: #one is closed singly and #two is left for
    // the core's own destruction.
    Receive(":taro!t@h JOIN :#one\r\n:taro!t@h JOIN :#two\r\n");
    CFrame* one = core->frames().FindRegistered("#one");
    ASSERT_NE(one, nullptr);
    // Closed by the user (the window's close), then the rest at exit.
    core->frames().DestroyFrame(*one);
    EXPECT_EQ(core->frames().FindRegistered("#one"), nullptr);
    // Destroys the core, and #two with it, while the test is still running. No expectation
    // follows; a wrong order would show as access to a destroyed model.
    core.reset();
}

}  // namespace

namespace {

struct ShellPiece {
    RecordingShell shell;
};

class WebAddressTest : public ::testing::Test, protected ShellPiece, protected CoreRig {
  protected:
    WebAddressTest() {
        ClientPlatform platform{&files, {}};
        platform.shell = &shell;
        Start(std::move(platform));
    }
};

// Web addresses from a chat line open at once only for the schemes a link
// in chat should have; anything else asks first, naming the address.
TEST_F(WebAddressTest, OtherSchemesThanWebAndFtpAskFirst) {
    CFrame& main = core->mainFrame();
    for (const char* address : {"http://example.jp/", "HTTPS://example.jp/a", "ftp://ftp.jp/x"})
        core->actions().OpenWebAddress(main, address);
    EXPECT_TRUE(windows.questions.questions.empty());
    windows.questions.answer = false;
    core->actions().OpenWebAddress(main, "file:///etc/passwd");
    ASSERT_EQ(windows.questions.questions.size(), 1u);
    EXPECT_NE(windows.questions.questions[0].find("file:///etc/passwd"), std::string::npos);
    windows.questions.answer = true;
    core->actions().OpenWebAddress(main, "smb://server/share");
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"http://example.jp/", "HTTPS://example.jp/a",
                                                      "ftp://ftp.jp/x", "smb://server/share"}));
    // The help menu's pages go the same way.
    CommandContext context{*core, main};
    EXPECT_TRUE(RunFrameCommand(Cmd::kHomePage, context));
    EXPECT_EQ(shell.opened.back(), HelpPage::kHome);
}

}  // namespace

namespace {

// A menu's mnemonic on a letter that a command's Alt key uses would take
// that key from the command.
TEST(CommandMenusTest, MenuMnemonicsLeaveTheAltKeysToTheCommands) {
    for (FrameResource resource : kFrameResources) {
        std::set<char> altKeys;
        const auto addKey = [&](std::string_view text) {
            const size_t at = text.find("\tAlt+");
            if (at != std::string_view::npos && at + 6 == text.size())
                altKeys.insert(char(std::toupper(text[at + 5])));
        };
        for (const Menu& menu : MenuBarOf(resource))
            for (const MenuItem& item : menu.items) addKey(item.text);
        std::set<char> mnemonics;
        for (const Menu& menu : MenuBarOf(resource)) {
            const size_t amp = menu.title.find('&');
            ASSERT_NE(amp, std::string_view::npos) << menu.title;
            const char letter = char(std::toupper(menu.title[amp + 1]));
            EXPECT_FALSE(altKeys.count(letter)) << int(resource) << " " << menu.title;
            EXPECT_TRUE(mnemonics.insert(letter).second) << int(resource) << " " << menu.title;
        }
    }
}

}  // namespace

namespace {

class CommandErrorTest : public ::testing::Test, protected CoreRig {};

// A command typed in a channel window that the server refuses: the error
// shows in that window as well as in the main one.
TEST_F(CommandErrorTest, ErrorRepliesReachTheWindowTheCommandWasTypedIn) {
    Start(ClientPlatform{&files, {}});
    ConnectAndRegister();
    Receive(":taro!t@h JOIN :#seltr\r\n");
    CFrame* chan = core->frames().FindRegistered("#seltr");
    ASSERT_NE(chan, nullptr);
    auto& window = static_cast<RecordingWindow&>(chan->window());
    EXPECT_TRUE(chan->SubmitInput("/frobnicate now"));
    Receive(
        ":irc.test 421 taro FROBNICATE :Unknown command\r\n"
        ":irc.test 491 taro x :No O-lines for your host\r\n");
    ASSERT_GE(window.lines.size(), 2u);
    EXPECT_EQ(window.lines[window.lines.size() - 2].text, "FROBNICATE: Unknown command");
    EXPECT_EQ(window.lines.back().kind, LineKind::kError);
    EXPECT_EQ(window.lines.back().text, "491 x :No O-lines for your host");
    // Replies that are no errors stay where they were.
    const size_t shown = window.lines.size();
    Receive(":irc.test 305 taro :You are no longer marked as being away\r\n");
    EXPECT_EQ(window.lines.size(), shown);
    // A command typed in the main window leaves the channel out.
    EXPECT_TRUE(core->mainFrame().SubmitInput("/frobnicate"));
    Receive(":irc.test 421 taro FROBNICATE :Unknown command\r\n");
    EXPECT_EQ(window.lines.size(), shown);
}

}  // namespace

namespace {

class TalkPromptTest : public ::testing::Test, protected CoreRig {};

// The talk prompt offers the nicks who talked to the user.
TEST_F(TalkPromptTest, OffersTheNicksWhoTalkedToTheUser) {
    // Set before Start, so the core has it from the beginning.
    settings.Event.PrivMsgWhois = 1;
    Start(ClientPlatform{&files, {}});
    ConnectAndRegister();
    // The message is what puts hanako among the choices; nobody has been talked to before it.
    Receive(":hanako!h@host PRIVMSG taro :hello\r\n");
    CommandContext context{*core, core->mainFrame()};
    windows.answers = {Said("hanako")};
    EXPECT_TRUE(RunFrameCommand(Cmd::kTalkWith, context));
    ASSERT_FALSE(windows.prompts.empty());
    EXPECT_EQ(windows.prompts.back().prompt, TextPrompt::kTalk);
    // The comparison is exact, so neither the user's own nick nor a repeated entry may appear.
    EXPECT_EQ(windows.prompts.back().choices, std::vector<std::string>{"hanako"});
    EXPECT_NE(core->frames().FindRegistered("hanako"), nullptr);
}

}  // namespace
