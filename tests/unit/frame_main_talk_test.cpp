#include <gtest/gtest.h>

#include "frame_fakes.h"
#include "frames/frame_main.h"
#include "frames/frame_talk.h"

namespace {

class FrameMainTalkTest : public ::testing::Test, public FrameRig {};

TEST_F(FrameMainTalkTest, TalkSendsPrivmsgOnlyWhileConnected) {
    session.isConnected = false;
    CFrame& talk = Talk("bob");

    // A refused line must leave no echo, or the window would show text that never went out.
    EXPECT_FALSE(talk.SubmitInput("not yet"));
    EXPECT_TRUE(WindowOf(talk).lines.empty());

    ConnectWire();
    session.isConnected = true;
    EXPECT_TRUE(talk.SubmitInput("hi there"));
    EXPECT_TRUE(talk.SendText("\x82\xa0 kana"));
    // The bytes 82 A0 are one Shift-JIS character. On the wire they become the pair $" between ESC
    // $ B, which switches to JIS, and ESC ( B, which switches back to ASCII for " kana".
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG bob :hi there",
                                                "PRIVMSG bob :\x1b$B$\"\x1b(B kana"}));
    // The echo keeps the Shift-JIS bytes as given, not the converted wire form.
    EXPECT_EQ(WindowOf(talk).lines,
              (std::vector<RecordedLine>{{LineKind::kMessage, "[me] ", "hi there"},
                                         {LineKind::kMessage, "[me] ", "\x82\xa0 kana"}}));

    // A slash line is still a command in a talk frame.
    EXPECT_TRUE(talk.SubmitInput("/whois bob"));
    EXPECT_EQ(commands, (std::vector<std::string>{"whois bob"}));

    sock->CloseConnection();
    session.isConnected = false;
    EXPECT_FALSE(talk.SendText("gone"));
    // Still the two lines from before: neither the command nor the refused text was echoed.
    EXPECT_EQ(WindowOf(talk).lines.size(), 2u);
}

TEST_F(FrameMainTalkTest, TalkFollowsThePartnersNick) {
    // With this gate at 0 the nick notice would go to the status bar and texts() would stay empty.
    settings.Messages.Nick = 1;
    CFrame& talk = Talk("bob");
    EXPECT_TRUE(talk.HasNick("BOB"));
    EXPECT_FALSE(talk.HasNick("bobby"));

    registry.NickChanged("Bob", "Rob");
    EXPECT_EQ(talk.target(), "Rob");
    EXPECT_EQ(registry.FindFrame("rob"), &talk);
    // The old key is gone, so the lookup falls back to the main frame.
    EXPECT_EQ(registry.FindFrame("bob"), main.get());
    EXPECT_EQ(WindowOf(talk).title, "Rob");
    EXPECT_EQ(WindowOf(talk).texts(), (std::vector<std::string>{"*Bob nick Rob"}));
    EXPECT_TRUE(talk.HasNick("rob"));
}

TEST_F(FrameMainTalkTest, TalkLearnsThePartnersAddressFromWho) {
    auto& talk = static_cast<FrameTalk&>(Talk("bob"));
    // Without a known address the mask is empty, not a bare "*!" prefix.
    EXPECT_EQ(talk.IgnoreMask(), "");
    NickEntry other;
    other.nick = "carol";
    other.address = "c@x";
    // A reply about another nick must not overwrite the partner's address.
    talk.OnWhoReply("#c", other);
    EXPECT_EQ(talk.partnerAddress(), "");
    NickEntry bob;
    bob.nick = "BOB";
    bob.address = "b@host.jp";
    talk.OnWhoReply("#c", bob);
    EXPECT_EQ(talk.IgnoreMask(), "*!b@host.jp");
}

TEST_F(FrameMainTalkTest, TrayIconFollowsTheConnection) {
    settings.Options.HideMain = 0;
    main->AddTrayIcon();
    EXPECT_FALSE(main->trayShown());
    main->ShowConnected(true);
    // Still -1, as no icon was added for ShowConnected to change.
    EXPECT_EQ(tray.image, -1);

    settings.Options.HideMain = 1;
    main->AddTrayIcon();
    EXPECT_TRUE(main->trayShown());
    EXPECT_EQ(tray.tip, "Seltra");
    EXPECT_TRUE(main->HideWhenMinimised());

    main->RetitleFrame();
    main->ShowConnected(true);
    EXPECT_EQ(tray.image, 1);
    EXPECT_EQ(tray.tip, "IRC[me] irc.example.jp:6667");
    main->ShowConnected(false);
    EXPECT_EQ(tray.image, 0);

    // The tip holds 63 bytes and never half a double-byte character.
    settings.Title.Main = std::string(62, 'x') + "\x82\xa0";
    main->RetitleFrame();
    main->ShowConnected(true);
    // 62 + 2 bytes is 64, one too many. Cutting at 63 would leave the lead byte 82 alone, so the
    // whole character goes and 62 remain.
    EXPECT_EQ(tray.tip, std::string(62, 'x'));
}

TEST_F(FrameMainTalkTest, ClosingTheMainWindowQuitsFirstWhileConnected) {
    settings.Options.HideMain = 1;
    main->AddTrayIcon();
    ConnectWire();
    session.isConnected = true;
    // The first request is turned down: it sends QUIT, notes the pending close and leaves the main
    // frame registered.
    EXPECT_FALSE(main->OnCloseRequest());
    EXPECT_TRUE(main->closePending());
    EXPECT_EQ(Sent(), (std::vector<std::string>{"QUIT"}));
    EXPECT_EQ(registry.mainFrame(), main.get());

    int aborted = 0;
    main->abortConnect = [&] { ++aborted; };
    session.isConnected = false;
    session.isConnecting = true;
    // No longer connected, so the close goes through; the connection attempt under way is aborted
    // once, and the registry entry and tray icon are cleared.
    EXPECT_TRUE(main->OnCloseRequest());
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(registry.mainFrame(), nullptr);
    EXPECT_FALSE(tray.shown);
    EXPECT_FALSE(main->trayShown());
}

TEST_F(FrameMainTalkTest, MainFrameShowsUntakenWhoRepliesAndRunsEveryLine) {
    NickEntry entry;
    entry.nick = "bob";
    entry.realName = "\x83\x7b\x83\x75";
    entry.address = "b@h";
    main->OnWhoReply("#c", entry);
    EXPECT_EQ(
        mainWindow->lines,
        (std::vector<RecordedLine>{{LineKind::kNotice, "", "#c: bob (\x83\x7b\x83\x75) <b@h>"}}));
    EXPECT_TRUE(main->SendText("nick other"));
    EXPECT_EQ(commands, (std::vector<std::string>{"nick other"}));
    EXPECT_EQ(main->kind(), FrameKind::kMain);
    EXPECT_EQ(main->sectionName(), "Main");
    // The main frame is held apart from the keyed frames, so it does not count in the registry's
    // size either.
    EXPECT_FALSE(registry.IsRegistered(*main));
}

}  // namespace
