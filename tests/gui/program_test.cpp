// The whole program in its real windows against a real ngIRCd, with a
// second client on the same server: join by a typed command, talk both ways
// in Japanese, watch the nick list follow the channel, give op from the nick
// list's menu, close the channel window (PART) and quit with everything
// saved.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/seltr_app.h"
#include "client/client_core.h"
#include "client/command_table.h"
#include "frames/frame_chan.h"
#include "frames/text_view.h"
#include "platform/qt/sjis_codec.h"
#include "program_rig.h"
#include "settings/app_settings.h"
#include "ui/frame_widget.h"
#include "ui/input_bar.h"
#include "ui/message_view.h"
#include "ui/nick_list_view.h"

namespace {

void Type(InputBar* input, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(input, &commit);
    QTest::keyClick(input, Qt::Key_Return);
}

FrameWidget& Widget(CFrame& frame) {
    return static_cast<FrameWidget&>(frame.window());
}

// The texts of the lines the window's view shows now.
bool Shows(FrameWidget& w, const QString& part) {
    CTextView& view = w.view()->textView();
    for (size_t i = view.topLine(); i < view.endLine(); ++i)
        if (SjisToUnicode(w.frame().text().line(i).text()).contains(part)) return true;
    return false;
}

bool Operator(const FrameChan& chan, const std::string& nick) {
    const NickEntry* entry = chan.nickList().Find(nick);
    return entry && entry->isOperator;
}

TEST(Program, JoinsTalksJapaneseFollowsTheChannelAndSavesAtExit) {
    ProgramRig rig;
    ASSERT_TRUE(rig.server.running()) << rig.server.error();
    NgircdServer& server = rig.server;
    ClientCore& core = rig.Start();
    ASSERT_TRUE(rig.Registered());

    RawClient hanako(server.port());
    ASSERT_TRUE(RegisterRaw(hanako, "hanako"));
    std::vector<RawClient*> raws{&hanako};

    // A command typed in the main window.
    FrameWidget& main = Widget(core.mainFrame());
    Type(main.input(), "join #seltra");
    ASSERT_TRUE(
        WaitUntil([&] { return core.frames().FindRegistered("#seltra") != nullptr; }, 10000, raws));
    auto& chan = static_cast<FrameChan&>(*core.frames().FindRegistered("#seltra"));
    FrameWidget& window = Widget(chan);
    EXPECT_TRUE(window.isVisible());
    ASSERT_NE(window.nickList(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Operator(chan, "taro"); }, 10000, raws));

    // The other side joins and speaks Japanese, in JIS on the wire.
    hanako.Send("JOIN #seltra");
    ASSERT_TRUE(WaitUntil([&] { return chan.nickList().ContainsNick("hanako"); }, 10000, raws));
    EXPECT_EQ(window.nickList()->model()->rowCount(), 2);
    hanako.Send("PRIVMSG #seltra :\x1b$B$3$s$K$A$O\x1b(B taro");
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, QString::fromUtf8("こんにちは taro")); },
                          10000, raws));

    // And back, typed in the channel window.
    Type(window.input(), QString::fromUtf8("日本語で返事"));
    ASSERT_TRUE(WaitUntil([&] { return !hanako.Find("PRIVMSG #seltra :").empty(); }, 10000, raws));
    EXPECT_NE(hanako.Find("PRIVMSG #seltra :\x1b$BF|K\\8l$GJV;v\x1b(B"), "");

    // The nick list follows a nick change, and the menu gives op.
    hanako.Send("NICK hanako2");
    ASSERT_TRUE(WaitUntil([&] { return chan.nickList().ContainsNick("hanako2"); }, 10000, raws));
    const std::optional<size_t> row = chan.nickList().RowOf("hanako2");
    ASSERT_TRUE(row.has_value());
    NickListView& list = *window.nickList();
    list.selectionModel()->select(list.model()->index(int(*row), 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(window.RunCommand(Cmd::kGiveOp));
    ASSERT_TRUE(WaitUntil([&] { return Operator(chan, "hanako2"); }, 10000, raws));

    // A third member comes and goes.
    RawClient ann(server.port());
    ASSERT_TRUE(RegisterRaw(ann, "ann"));
    raws.push_back(&ann);
    ann.Send("JOIN #seltra");
    ASSERT_TRUE(WaitUntil([&] { return chan.nickList().ContainsNick("ann"); }, 10000, raws));
    ann.Send("PART #seltra :bye");
    ASSERT_TRUE(WaitUntil([&] { return !chan.nickList().ContainsNick("ann"); }, 10000, raws));
    EXPECT_EQ(list.model()->rowCount(), 2);

    // Closing the window leaves the channel.
    window.close();
    ASSERT_TRUE(WaitUntil([&] { return !hanako.Find(" PART #seltra").empty(); }, 10000, raws));
    ASSERT_TRUE(
        WaitUntil([&] { return core.frames().FindRegistered("#seltra") == nullptr; }, 5000, raws));

    // Quit: the main window's close sends QUIT and waits for the server to
    // end the connection; then the window closes.
    main.close();
    EXPECT_TRUE(main.isVisible());
    ASSERT_TRUE(WaitUntil([&] { return !core.sock().IsConnectingOrConnected(); }, 5000, raws));
    ASSERT_TRUE(WaitUntil([&] { return !main.isVisible(); }, 5000, raws));
    hanako.Send("ISON taro");
    ASSERT_TRUE(WaitUntil([&] { return !hanako.Find(" 303 hanako2 :").empty(); }, 5000, raws));
    EXPECT_EQ(hanako.Find(" 303 hanako2 :taro"), "");
    rig.app.reset();
    qunsetenv("SELTR_HOME");

    QFile ini(rig.home.filePath("seltr.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray saved = ini.readAll();
    EXPECT_TRUE(saved.contains("Hostname=127.0.0.1")) << saved.constData();
    EXPECT_TRUE(saved.contains("Main=")) << saved.constData();  // the main window's place
    // The channel's own, its key escaped by the settings file.
    EXPECT_TRUE(saved.contains("Chan-%23seltra=")) << saved.constData();
}

}  // namespace

namespace {

// A chat offer's question waits in its own window while the program goes
// on reading the server: a private line that arrives while it is open is
// shown at once, and the question is still there to answer.
TEST(Program, AChatOffersQuestionHoldsUpNothing) {
    ProgramRig rig;
    ASSERT_TRUE(rig.server.running()) << rig.server.error();
    ClientCore& core = rig.Start();
    ASSERT_TRUE(rig.Registered());
    RawClient hanako(rig.server.port());
    ASSERT_TRUE(RegisterRaw(hanako, "hanako"));
    std::vector<RawClient*> raws{&hanako};
    const auto question = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    hanako.Send("PRIVMSG taro :\1DCC CHAT chat 2130706433 1\1");
    ASSERT_TRUE(WaitUntil([&] { return question() != nullptr; }, 10000, raws));
    hanako.Send("PRIVMSG taro :are you there?");
    ASSERT_TRUE(WaitUntil(
        [&] {
            CFrame* talk = core.frames().FindRegistered("hanako");
            return talk && Shows(Widget(*talk), "are you there?");
        },
        10000, raws));
    QMessageBox* box = question();
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::No)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(question(), nullptr);
}

}  // namespace
