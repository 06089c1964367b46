// DCC in its Qt windows: files dropped on a talk window are offered one by
// one, each in its own transfer window; an incoming file offer opens the
// receive prompt; closing either window removes it.
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core_rig.h"
#include "dcc_scene.h"
#include "frames/frame.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/posix_transfer_file.h"
#include "ui/dcc_windows.h"
#include "ui/frame_widget.h"
#include "ui/message_view.h"
#include "ui/qt_desktop.h"

namespace {

namespace fs = std::filesystem;

class DccWindowsTest : public ::testing::Test, protected DccScene, protected CoreRig {
  protected:
    DccWindowsTest() : CoreRig({.programFolder = ""}) {
        settings.DccReceive.Directory = dir.string();
        ClientPlatform platform;
        platform.sockets = &sockets;
        platform.transferFiles = &transferFiles;
        StartDesktop([](ClientCore& core) { return std::make_unique<QtDesktop>(core, nullptr); },
                     platform);
        core->session().ConnectCommand();
        Welcome();
    }

    fs::path NewFile(const std::string& name, size_t size) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }

    template <typename Window>
    static std::vector<Window*> Windows() {
        std::vector<Window*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<Window*>(w)) out.push_back(d);
        return out;
    }

    // Drags urls over the widget and drops them; whether the drop was taken.
    static bool Drop(QWidget& target, const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        QApplication::processEvents();
        return drop.isAccepted();
    }
};

TEST_F(DccWindowsTest, FilesDroppedOnATalkWindowAreOfferedOneByOne) {
    const fs::path a = NewFile("a.txt", 5000);
    const fs::path b = NewFile("b b.bin", 7);
    CFrame* talk = core->frames().OpenTalk("hanako");
    ASSERT_NE(talk, nullptr);
    auto& widget = static_cast<FrameWidget&>(talk->window());

    // Not local files, or not a talk or chat window: nothing is taken.
    EXPECT_FALSE(Drop(widget, {QUrl("https://example.jp/a.txt")}));
    EXPECT_FALSE(Drop(static_cast<FrameWidget&>(core->mainFrame().window()),
                      {QUrl::fromLocalFile(QString::fromStdString(a.string()))}));
    EXPECT_TRUE(Windows<DccTransferDialog>().empty());

    // Dropped on the view inside the window, as a user does.
    ASSERT_TRUE(Drop(*widget.view()->viewport(),
                     {QUrl::fromLocalFile(QString::fromStdString(a.string())),
                      QUrl::fromLocalFile(QString::fromStdString(b.string()))}));
    std::vector<DccTransferDialog*> shown = Windows<DccTransferDialog>();
    ASSERT_EQ(shown.size(), 2u);
    QStringList paths;
    for (DccTransferDialog* d : shown) {
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->windowTitle(), "DCC Send");
        EXPECT_EQ(d->stateLabel()->text(), "Waiting for connection");
        paths << d->pathLabel()->text();
    }
    paths.sort();
    EXPECT_EQ(paths, QStringList(
                         {QString::fromStdString(a.string()), QString::fromStdString(b.string())}));
    ASSERT_EQ(core->dcc()->transferCount(), 2u);

    // Cancel closes the window; the transfer goes from the event loop.
    QTest::mouseClick(shown[0]->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(shown[0]->isVisible());
    clock.RunPosted();
    EXPECT_EQ(core->dcc()->transferCount(), 1u);
    EXPECT_EQ(Windows<DccTransferDialog>().size(), 1u);
}

TEST_F(DccWindowsTest, AFileOfferOpensTheReceivePromptAndCancelRemovesIt) {
    Receive(
        ":bob!b@host PRIVMSG taro :\x01"
        "DCC SEND ..%5Cx.txt 2130706433 40000 5000\x01\r\n");
    std::vector<DccReceiveDialog*> prompts = Windows<DccReceiveDialog>();
    ASSERT_EQ(prompts.size(), 1u);
    DccReceiveDialog& p = *prompts[0];
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.fileNameLabel()->text(), "x.txt");
    EXPECT_EQ(p.saveAsEdit()->text(), QString::fromStdString((dir / "x.txt").string()));
    EXPECT_FALSE(p.autoReceiveBox()->isChecked());
    EXPECT_FALSE(p.countdownLabel()->isVisible());

    // Ticking Auto receive starts the countdown the user sees.
    QTest::mouseClick(p.autoReceiveBox(), Qt::LeftButton);
    EXPECT_TRUE(p.countdownLabel()->isVisible());
    EXPECT_EQ(p.countdownLabel()->text(), "5");

    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_FALSE(p.isVisible());
    clock.RunPosted();
    EXPECT_EQ(core->dcc()->promptCount(), 0u);
    EXPECT_TRUE(Windows<DccReceiveDialog>().empty());
    EXPECT_FALSE(fs::exists(dir / "x.txt"));
}

}  // namespace

namespace {

// Answers the open question box by the key a user typing in another window
// would press next.
bool AnswerWith(std::function<bool()> ask, Qt::Key key) {
    QTimer::singleShot(50, [key] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                QTest::keyClick(box, key);
    });
    return ask();
}

// A peer's question: it is open, modeless and unanswered when the call
// returns; the key (none: a click on Yes) then answers it. Nullopt: no
// answer came.
std::optional<bool> AnswerPeerQuestionWith(QtFramePrompts& prompts, Qt::Key key) {
    std::optional<bool> answer;
    prompts.AskPeerLater("DCC Chat from taro. Connect?", [&answer](bool yes) { answer = yes; });
    QMessageBox* open = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) open = box;
    EXPECT_NE(open, nullptr);
    if (!open) return std::nullopt;
    EXPECT_FALSE(open->isModal());
    EXPECT_FALSE(answer.has_value());
    if (key == Qt::Key_unknown)
        open->button(QMessageBox::Yes)->click();
    else
        QTest::keyClick(open, key);
    QCoreApplication::processEvents();
    return answer;
}

}  // namespace

// A chat offer's question opens while the user types: Enter and Esc answer
// it No, and it waits without a loop of its own. The user's own questions
// (a paste) keep Yes as the default.
TEST(FramePromptsTest, APeersQuestionIsNotAnsweredYesByTheNextKey) {
    QtFramePrompts prompts;
    EXPECT_EQ(AnswerPeerQuestionWith(prompts, Qt::Key_Return), std::optional<bool>(false));
    EXPECT_EQ(AnswerPeerQuestionWith(prompts, Qt::Key_Escape), std::optional<bool>(false));
    EXPECT_EQ(AnswerPeerQuestionWith(prompts, Qt::Key_unknown), std::optional<bool>(true));
    EXPECT_TRUE(AnswerWith([&] { return prompts.AskYesNo("Paste 3 lines?"); }, Qt::Key_Return));
    // An address from another user's line is shown as it is, never as markup.
    QTimer::singleShot(50, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                EXPECT_EQ(box->textFormat(), Qt::PlainText);
                box->reject();
            }
    });
    EXPECT_FALSE(prompts.AskYesNo("Open this address?\r\n<b>x</b>"));
}
