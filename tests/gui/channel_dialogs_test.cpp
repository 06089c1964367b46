// The channel window's mode and list dialogs in their Qt windows, on the
// fakes and once on a real ngIRCd: the ban list takes the server's replies
// and MODE changes while open and sends the user's edits, a second opening
// only brings it forward, "Channel Switch" sends its changes and keeps or
// drops the kept mode, the operator list goes to channels.txt, and every
// dialog goes quietly with its channel window.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/seltr_app.h"
#include "client/command_table.h"
#include "core_rig.h"
#include "frames/frame_chan.h"
#include "mnemonics.h"
#include "platform/qt/sjis_codec.h"
#include "program_rig.h"
#include "settings/channel_store.h"
#include "settings/font_set.h"
#include "ui/channel_dialogs.h"
#include "ui/frame_widget.h"
#include "ui/qt_desktop.h"
#include "widget_fixtures.h"

namespace {

constexpr char kStorePath[] = "/seltra/channels.txt";

// What outlives the core: the fonts and the remembered channels.
struct DialogBase : WidgetFonts {
    MemoryFiles channelFiles;
    ChannelStore channels{channelFiles, kStorePath, {}};
};

// The text of the next message box, which is then closed with OK.
class NextBox {
  public:
    NextBox() {
        QTimer::singleShot(0, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    text = box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
    }
    QString text;
};

class ChannelDialogsTest : public ::testing::Test, protected DialogBase, protected CoreRig {
  protected:
    ChannelDialogsTest() : CoreRig({.programFolder = ""}) { PrepareWindows(*this); }
    void SetUp() override {
        channelStore = &channels;
        StartDesktop(
            [this](ClientCore& core) { return std::make_unique<QtDesktop>(core, &fonts); });
        core->session().ConnectCommand();
        Welcome();
        clock.Advance(5000);
    }
    // The user joins #seltra as its operator.
    FrameChan& Join() {
        Receive(":taro!t@h JOIN :#seltra\x07o\r\n");
        auto* chan = static_cast<FrameChan*>(core->frames().FindRegistered("#seltra"));
        EXPECT_NE(chan, nullptr);
        Sent();  // the channel's own WHO and MODE
        return *chan;
    }
    // What was sent, once the timers due and the tasks posted meanwhile have run.
    std::string Sent() {
        clock.Advance(20000);
        QCoreApplication::processEvents();
        clock.Advance(20000);
        return std::exchange(socket->sent, {});
    }
    static FrameWidget& Widget(CFrame& frame) { return static_cast<FrameWidget&>(frame.window()); }
    static bool Run(CFrame& frame, int id) { return Widget(frame).RunCommand(id); }
    // Exactly these lines selected.
    static void Select(QListWidget* list, const QStringList& texts) {
        list->clearSelection();
        for (int row = 0; row < list->count(); ++row)
            if (texts.contains(list->item(row)->text())) list->item(row)->setSelected(true);
    }
};

TEST_F(ChannelDialogsTest, BanListTakesTheServersMasksAndSendsTheEdits) {
    FrameChan& chan = Join();
    ASSERT_TRUE(Run(chan, Cmd::kBanList));
    ASSERT_TRUE(Run(chan, Cmd::kBanList));  // brought forward, not asked again
    EXPECT_EQ(Sent(), "MODE #seltra +b\r\n");
    MaskListDialog* bans = OpenMaskListDialog(chan, MaskListKind::kBan);
    ASSERT_NE(bans, nullptr);
    EXPECT_EQ(Widget(chan).findChildren<MaskListDialog*>().size(), 1);
    EXPECT_EQ(bans->windowTitle(), "Ban list");
    EXPECT_EQ(MnemonicClashes(bans), std::vector<std::string>{});
    EXPECT_TRUE(bans->isVisible());
    EXPECT_FALSE(bans->addButton()->isEnabled());
    EXPECT_FALSE(bans->delButton()->isEnabled());

    Receive(
        ":irc.test 367 taro #seltra *!*@Zed.example op 1 \r\n"
        ":irc.test 367 taro #seltra b<i>!*@* op 1\r\n"
        ":irc.test 368 taro #seltra :End of Channel Ban List\r\n"
        ":bob!b@h MODE #seltra +b-b a!*@* *!*@zed.EXAMPLE\r\n");
    EXPECT_EQ(bans->Masks(), (std::vector<std::string>{"a!*@*", "b<i>!*@*"}));
    EXPECT_EQ(bans->list()->item(1)->text(), "b<i>!*@*");  // plain text, as sent

    // A mask with a space is refused.
    bans->edit()->setText("bad mask");
    EXPECT_TRUE(bans->addButton()->isEnabled());
    NextBox refusal;
    bans->addButton()->click();
    EXPECT_EQ(refusal.text, "Entry has space character");
    EXPECT_EQ(bans->Masks().size(), 2u);

    // Added and deleted again: nothing to send for it.
    bans->edit()->setText("gone!*@*");
    bans->addButton()->click();
    EXPECT_TRUE(bans->edit()->text().isEmpty());
    Select(bans->list(), {"gone!*@*"});
    bans->delButton()->click();
    EXPECT_EQ(bans->edit()->text(), "gone!*@*");  // the deleted text, to add again
    bans->edit()->clear();

    bans->edit()->setText("new!*@*");
    QTest::keyClick(bans->edit(), Qt::Key_Return);  // Return adds what was typed
    EXPECT_TRUE(bans->isVisible());
    Select(bans->list(), {"a!*@*", "b<i>!*@*"});
    EXPECT_TRUE(bans->delButton()->isEnabled());
    EXPECT_FALSE(bans->addButton()->isEnabled());
    bans->delButton()->click();
    EXPECT_EQ(bans->Masks(), (std::vector<std::string>{"new!*@*"}));
    EXPECT_EQ(Sent(), "");
    bans->accept();
    EXPECT_EQ(Sent(), "Mode #seltra -bb+b b<i>!*@* a!*@* new!*@*\r\n");
    // Closed: later replies go to the view, and the next opening asks again.
    EXPECT_EQ(chan.maskList(MaskListKind::kBan), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Widget(chan).findChildren<MaskListDialog*>().empty());
    ASSERT_TRUE(Run(chan, Cmd::kExceptionList));
    EXPECT_EQ(Sent(), "MODE #seltra +e\r\n");
    EXPECT_EQ(OpenMaskListDialog(chan, MaskListKind::kException)->windowTitle(), "Exception list");
}

TEST_F(ChannelDialogsTest, ChannelSwitchSendsItsChangesThreeALine) {
    FrameChan& chan = Join();
    Receive(":irc.test 324 taro #seltra +pn\r\n");
    ASSERT_TRUE(Run(chan, Cmd::kChannelMode));
    ASSERT_TRUE(Run(chan, Cmd::kChannelMode));
    ASSERT_EQ(Widget(chan).findChildren<ChannelSwitchDialog*>().size(), 1);
    ChannelSwitchDialog* dialog = OpenSwitchDialog(chan);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Channel Switch");
    EXPECT_EQ(MnemonicClashes(dialog), std::vector<std::string>{});
    EXPECT_TRUE(dialog->flagBox('p')->isChecked());
    EXPECT_TRUE(dialog->flagBox('n')->isChecked());
    EXPECT_FALSE(dialog->limitBox()->isChecked());
    EXPECT_FALSE(dialog->keepBox()->isChecked());
    EXPECT_EQ(dialog->flagBox('m')->text(), "&Moderated");

    // Secret unticks Private; i and t join them.
    dialog->flagBox('s')->click();
    EXPECT_FALSE(dialog->flagBox('p')->isChecked());
    dialog->flagBox('i')->click();
    dialog->flagBox('t')->click();

    // A limit that is not a number keeps the dialog open.
    dialog->limitBox()->click();
    dialog->limitEdit()->setText("many");
    NextBox refusal;
    dialog->accept();
    EXPECT_EQ(refusal.text, "Please enter an integer.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Sent(), "");
    dialog->limitBox()->click();

    dialog->accept();
    EXPECT_EQ(Sent(), "Mode #seltra -p+si\r\nMode #seltra +t\r\n");
    EXPECT_FALSE(chan.keptMode());
    EXPECT_EQ(OpenSwitchDialog(chan), nullptr);

    // No change sends nothing.
    Receive(":taro!t@h MODE #seltra -p+sit\r\n");
    ASSERT_TRUE(Run(chan, Cmd::kChannelMode));
    OpenSwitchDialog(chan)->accept();
    EXPECT_EQ(Sent(), "");
}

TEST_F(ChannelDialogsTest, ClearingTheKeySendsItAndUntickedKeepDropsTheKeptMode) {
    channelFiles.files[kStorePath] = "chan #seltra\r\nmode +tk sekrit\r\n";
    channels.LoadChannelStore();
    FrameChan& chan = Join();
    Receive(":irc.test 324 taro #seltra +tk sekrit\r\n");
    ASSERT_TRUE(Run(chan, Cmd::kChannelMode));
    ChannelSwitchDialog* dialog = OpenSwitchDialog(chan);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->keepBox()->isChecked());
    EXPECT_TRUE(dialog->keyBox()->isChecked());
    EXPECT_EQ(dialog->keyEdit()->text(), "sekrit");
    dialog->keyBox()->click();
    dialog->keepBox()->click();
    dialog->accept();
    EXPECT_EQ(Sent(), "Mode #seltra -k sekrit\r\n");
    EXPECT_FALSE(chan.keptMode());
    ASSERT_NE(channels.FindChannel("#seltra"), nullptr);
    EXPECT_FALSE(channels.FindChannel("#seltra")->keptMode);
    ASSERT_TRUE(channels.SaveChannelStore());
    EXPECT_EQ(channelFiles.files[kStorePath], "chan #seltra\r\n");
}

TEST_F(ChannelDialogsTest, OperatorListGoesToTheStoreAndGrantsToMatches) {
    FrameChan& chan = Join();
    Receive(
        ":irc.test 352 taro #seltra b trusted.example irc.test bob H :0 Bob\r\n"
        ":irc.test 315 taro #seltra :End of WHO list\r\n");
    Sent();
    chan.SetOpList({ParseUserMask("*!*@old.example")});

    // Modal: driven from inside its own loop.
    QStringList shown;
    QString caption;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<OpListDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        caption = dialog->windowTitle();
        EXPECT_TRUE(dialog->edit()->text().isEmpty());  // no preset from the menu
        EXPECT_FALSE(dialog->addButton()->isEnabled());
        dialog->edit()->setText("trusted.example");
        dialog->addButton()->click();
        EXPECT_FALSE(dialog->addButton()->isEnabled());
        Select(dialog->list(), {"*!*@old.example"});
        dialog->delButton()->click();
        for (int i = 0; i < dialog->list()->count(); ++i) shown << dialog->list()->item(i)->text();
        dialog->accept();
    });
    ASSERT_TRUE(Run(chan, Cmd::kOpList));
    EXPECT_EQ(caption, "#seltra Channel-OP");
    EXPECT_EQ(shown, QStringList{"*!*@trusted.example"});
    ASSERT_EQ(chan.opList().size(), 1u);
    EXPECT_EQ(UserMaskText(chan.opList().front()), "*!*@trusted.example");
    ASSERT_NE(channels.FindChannel("#seltra"), nullptr);
    EXPECT_EQ(channels.FindChannel("#seltra")->opList.size(), 1u);
    clock.Advance(2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(Sent(), "Mode #seltra +o bob\r\n");
}

TEST_F(ChannelDialogsTest, DialogsGoWithTheirChannelWindow) {
    FrameChan& chan = Join();
    ASSERT_TRUE(Run(chan, Cmd::kBanList));
    ASSERT_TRUE(Run(chan, Cmd::kInviteList));
    ASSERT_TRUE(Run(chan, Cmd::kChannelMode));
    QPointer<QDialog> bans = OpenMaskListDialog(chan, MaskListKind::kBan);
    QPointer<QDialog> modes = OpenSwitchDialog(chan);
    Widget(chan).close();
    QCoreApplication::processEvents();
    ASSERT_EQ(core->frames().FindRegistered("#seltra"), nullptr);
    EXPECT_TRUE(bans.isNull());
    EXPECT_TRUE(modes.isNull());
    // Late replies find no window and no dialog.
    Receive(
        ":irc.test 367 taro #seltra *!*@late 1 1\r\n"
        ":bob!b@h MODE #seltra +b x!*@*\r\n");
}

// The whole program on a real ngIRCd: a ban set by MODE is listed when the
// ban list opens.
TEST(ChannelDialogsProgram, BanListShowsTheServersBans) {
    ProgramRig rig;
    ASSERT_TRUE(rig.server.running()) << rig.server.error();
    NgircdServer& server = rig.server;
    ClientCore& core = rig.Start();
    ASSERT_TRUE(rig.Registered());
    core.RunCommand(core.mainFrame(), "join #modes");
    ASSERT_TRUE(
        WaitUntil([&] { return core.frames().FindRegistered("#modes") != nullptr; }, 10000));
    auto& chan = static_cast<FrameChan&>(*core.frames().FindRegistered("#modes"));
    ASSERT_TRUE(WaitUntil([&] { return chan.isOp(); }, 10000));
    RawClient hanako(server.port());
    ASSERT_TRUE(RegisterRaw(hanako, "hanako"));
    std::vector<RawClient*> raws{&hanako};
    hanako.Send("JOIN #modes");
    ASSERT_TRUE(WaitUntil([&] { return chan.nickList().ContainsNick("hanako"); }, 10000, raws));
    core.RunCommand(chan, "mode #modes +b bad!*@bad.example");
    ASSERT_TRUE(WaitUntil([&] { return !hanako.Find("MODE #modes +b bad!*@bad.example").empty(); },
                          10000, raws));

    ASSERT_TRUE(static_cast<FrameWidget&>(chan.window()).RunCommand(Cmd::kBanList));
    MaskListDialog* bans = OpenMaskListDialog(chan, MaskListKind::kBan);
    ASSERT_NE(bans, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return bans->list()->count() == 1; }, 10000, raws));
    EXPECT_EQ(bans->Masks(), std::vector<std::string>{"bad!*@bad.example"});
    // The dialog's removal reaches the server, which tells the channel.
    bans->list()->item(0)->setSelected(true);
    bans->delButton()->click();
    bans->accept();
    ASSERT_TRUE(WaitUntil([&] { return !hanako.Find("MODE #modes -b bad!*@bad.example").empty(); },
                          10000, raws));
    rig.app.reset();
    qunsetenv("SELTR_HOME");
}

}  // namespace
