// The input bar as the user drives it: keys, the input method, the menus.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "ui/input_bar.h"

namespace {

// Drives an InputBar in a real active window with synthetic key, input-method and context-menu
// events, then checks the text left in the bar, its history and the bytes handed to submit. The
// submit callback records each line in sent and answers with accept, so a test decides beforehand
// whether a line is taken. A plain line edit shares the window to give the focus somewhere else to
// go. Tests change settings between two lines and expect the bar to follow at once. A test that
// opens a menu must call WhenMenuOpens first, because the opening event does not return until the
// menu closes.
class InputBarTest : public ::testing::Test {
  protected:
    InputBarTest() {
        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        other = new QLineEdit(central);
        bar = new InputBar(settings, central);
        layout->addWidget(other);
        layout->addWidget(bar);
        window.setCentralWidget(central);
        bar->submit = [this](const std::string& line) {
            sent.push_back(line);
            return accept;
        };
        window.show();
        window.activateWindow();
        // Focus and shortcut handling depend on the window being active. This is EXPECT because
        // the fatal ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        bar->setFocus();
    }

    void Enter(const QString& text) {
        // Clearing first drops what an earlier line left behind, such as a refused line or a kept
        // "bob: ", which would otherwise run into the new text.
        bar->clear();
        QTest::keyClicks(bar, text);
        QTest::keyClick(bar, Qt::Key_Return);
    }

    static void Commit(QWidget* target, const QString& text) {
        // The event is built without preedit text, so committing also ends a composition that was
        // in progress.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(target, &commit);
    }

    // Runs act once the next popup menu is open, while its exec() waits.
    static void WhenMenuOpens(std::function<void(QMenu&)> act) {
        // The zero timer fires inside the event loop that the menu's exec() runs. If no popup is
        // open, the ASSERT leaves only this lambda and the test itself goes on.
        QTimer::singleShot(0, [act = std::move(act)] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            act(*menu);
        });
    }

    static void Choose(QMenu& menu, int index) {
        // Return triggers the active action and closes the menu, which lets the blocked exec()
        // return. The index must exist, since at() does no more than assert the range.
        menu.setActiveAction(menu.actions().at(index));
        QTest::keyClick(&menu, Qt::Key_Return);
    }

    // Declared before window, so it is destroyed after the window and the bar that the window
    // owns.
    AppSettings settings;
    QMainWindow window;
    QLineEdit* other;
    InputBar* bar;
    std::vector<std::string> sent;
    bool accept = true;
};

TEST_F(InputBarTest, EnterSendsTheTranslatedLineAndKeepsItAsTyped) {
    Enter("!Bhello!B and !b");
    // The case of the letter matters: both !B become 0x02, while !b goes out as typed.
    ASSERT_EQ(sent, std::vector<std::string>{"\x02hello\x02 and !b"});
    EXPECT_EQ(bar->text(), "");
    EXPECT_EQ(bar->state().history(), std::vector<std::string>{"!Bhello!B and !b"});

    settings.Options.ControlChar = '#';
    // With '#' as the control character #L becomes 0x1F, and #U, which is no shorthand, passes
    // through unchanged.
    Enter("#Ux #Lu");
    EXPECT_EQ(sent.back(), "#Ux \x1Fu");
}

TEST_F(InputBarTest, ARefusedLineStaysAndStaysOutOfTheHistory) {
    accept = false;
    Enter("/join #x");
    // One recorded line shows that submit was asked, so the text stayed because of its answer and
    // not because Enter was ignored.
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(bar->text(), "/join #x");
    EXPECT_TRUE(bar->state().history().empty());
}

TEST_F(InputBarTest, AddresseeStaysInTheBarWithDestNick) {
    settings.Options.DestNick = 1;
    Enter("bob: hi");
    EXPECT_EQ(bar->text(), "bob: ");
    // The option is consulted for each line sent: the same input leaves "bob: " behind with 1 and
    // nothing with 0.
    settings.Options.DestNick = 0;
    Enter("bob: hi");
    EXPECT_EQ(bar->text(), "");
}

TEST_F(InputBarTest, JapaneseFromTheInputMethodLeavesAsShiftJis) {
    // The wave dash U+301C is what Linux input methods type for CP932's 0x8160.
    Commit(bar, QString::fromUtf8("日本語\u301Cテスト"));
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1u);
    // Seven characters of two bytes each; the fourth pair, 0x81 0x60, is the wave dash.
    EXPECT_EQ(sent[0], "\x93\xFA\x96\x7B\x8C\xEA\x81\x60\x83\x65\x83\x58\x83\x67");
    EXPECT_EQ(bar->state().history().front(), sent[0]);
}

TEST_F(InputBarTest, EnterDuringACompositionNeitherSendsNorLosesIt) {
    Commit(bar, "ok ");
    QInputMethodEvent preedit(QString::fromUtf8("にほん"), {});
    QApplication::sendEvent(bar, &preedit);
    ASSERT_TRUE(bar->InPreedit());

    QTest::keyClick(bar, Qt::Key_Return);
    QTest::keyClick(bar, Qt::Key_Up);  // nor may the history replace it
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(bar->InPreedit());
    // Preedit text is not part of text(), so only the committed "ok " shows here although a
    // composition is open.
    EXPECT_EQ(bar->text(), "ok ");

    Commit(bar, QString::fromUtf8("日本"));
    EXPECT_FALSE(bar->InPreedit());
    QTest::keyClick(bar, Qt::Key_Return);
    // The committed kanji take the place of the kana being composed, so no trace of the preedit is
    // sent.
    EXPECT_EQ(sent, std::vector<std::string>{"ok \x93\xFA\x96\x7B"});
}

TEST_F(InputBarTest, ShorthandKeysWrapTheSelectionOrInsertAtTheCaret) {
    // A window accelerator on the same key must not take it from the bar.
    int accelerator = 0;
    auto* action = new QAction(&window);
    // A shortcut covers its whole window by default, so this one competes with the bar for Ctrl+L.
    // The bar has to claim the key before Qt's shortcut handling takes it.
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    QObject::connect(action, &QAction::triggered, [&] { ++accelerator; });
    window.addAction(action);

    bar->setText("say hello now");
    bar->setSelection(4, 5);
    QTest::keyClick(bar, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(bar->text(), "say !Rhello!R now");
    // The caret lands behind the closing mark: 4 for "say ", 2 for the mark, 5 for "hello" and 2
    // again make 13.
    EXPECT_EQ(bar->cursorPosition(), 13);

    bar->setCursorPosition(0);
    // With nothing selected a single mark goes in and the caret moves past it, so the second key's
    // mark follows the first.
    QTest::keyClick(bar, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(bar, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(bar->text(), "!L!Bsay !Rhello!R now");
    EXPECT_EQ(accelerator, 0);

    QTest::keyClick(other, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(accelerator, 1);  // elsewhere the accelerator still works
}

TEST_F(InputBarTest, UpAndDownBrowseTheHistoryCtrlUAndEscClear) {
    for (const char* line : {"one", "two", "three"}) Enter(line);
    // This text is never sent. Browsing has to set it aside, because stepping down past the newest
    // entry must bring it back.
    QTest::keyClicks(bar, "draft");

    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(bar->text(), "three");
    QTest::keyClick(bar, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(bar->text(), "two");
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_EQ(bar->text(), "three");
    QTest::keyClick(bar, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(bar->text(), "draft");
    EXPECT_EQ(bar->cursorPosition(), 5);

    QTest::keyClick(bar, Qt::Key_Up);
    QTest::keyClick(bar, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(bar->text(), "");
    // Clearing must also end browsing; otherwise the next Up would go on from "three" to "two".
    EXPECT_FALSE(bar->state().browsing());
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(bar->text(), "three");  // browsing starts again at the newest
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(bar->text(), "");
    EXPECT_FALSE(bar->state().browsing());
}

TEST_F(InputBarTest, CtrlKMenuRewritesTheAddressee) {
    Enter("alice: hi");
    Enter("bob: yo");
    QTest::keyClicks(bar, "bob: more");

    QStringList shown;
    WhenMenuOpens([&](QMenu& menu) {
        for (const QAction* a : menu.actions()) shown << a->text();
        Choose(menu, 1);
    });
    QTest::keyClick(bar, Qt::Key_K, Qt::ControlModifier);
    // The latest addressee comes first, so index 1 was alice. The list is already filled here
    // because keyClick returned only after the menu closed.
    EXPECT_EQ(shown, (QStringList{"bob", "alice"}));
    EXPECT_EQ(bar->text(), "alice: more");
    EXPECT_EQ(bar->cursorPosition(), bar->text().size());
    EXPECT_EQ(bar->state().destinations(), (std::vector<std::string>{"alice", "bob"}));

    bar->setText("no addressee");
    // Choosing alice moved her to the front, so index 1 is now bob. Text without an addressee gets
    // one put before it instead of replaced.
    WhenMenuOpens([](QMenu& menu) { Choose(menu, 1); });
    QTest::keyClick(bar, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(bar->text(), "bob: no addressee");
}

TEST_F(InputBarTest, ContextMenuStatesAndPaste) {
    int pasted = 0;
    bar->paste = [&] { ++pasted; };
    QApplication::clipboard()->setText("clip");

    QStringList texts;
    std::vector<bool> enabled;
    WhenMenuOpens([&](QMenu& menu) {
        for (const QAction* a : menu.actions()) {
            texts << a->text();
            enabled.push_back(a->isEnabled());
        }
        Choose(menu, 0);
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), bar->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(bar, &click);
    EXPECT_EQ(texts, (QStringList{"&Paste\tCtrl+V", "&Nicks\tCtrl+K", "&Help"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(pasted, 1);

    QTest::keyClick(bar, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pasted, 2);
    EXPECT_EQ(bar->text(), "");  // the frame decides what a paste inserts
    // The argument is Shift_JIS, not UTF-8: the two bytes 0x93 0xFA become one character in the
    // bar.
    bar->InsertAtCaret("\x93\xFA");
    EXPECT_EQ(bar->text(), QString::fromUtf8("日"));
}

TEST_F(InputBarTest, TabGoesToTheFrameAndInsertsNothing) {
    int tabs = 0;
    bar->tabKey = [&] { ++tabs; };
    bar->setText("ab");
    QTest::keyClick(bar, Qt::Key_Tab);
    // Shift+Tab reaches the same callback, and neither key may move the focus to the other field.
    QTest::keyClick(bar, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(tabs, 2);
    EXPECT_EQ(bar->text(), "ab");
    EXPECT_TRUE(bar->hasFocus());
    EXPECT_TRUE(bar->HasFocusFlag());
}

TEST_F(InputBarTest, SelectionComesBackWithTheFocus) {
    bar->setText("hello world");
    bar->setSelection(6, 5);
    other->setFocus();
    EXPECT_FALSE(bar->HasFocusFlag());
    bar->setFocus(Qt::TabFocusReason);  // which would otherwise select all
    EXPECT_TRUE(bar->HasFocusFlag());
    EXPECT_EQ(bar->selectedText(), "world");

    // Text set meanwhile comes back with the caret at its end.
    other->setFocus();
    bar->SetText("a longer text now");
    bar->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(bar->hasSelectedText());
    // SetText discards the remembered selection, which belonged to the old text; 17 is the length
    // of the new one.
    EXPECT_EQ(bar->cursorPosition(), 17);
}

}  // namespace
