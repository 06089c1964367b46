// The small prompts and the windows list in their Qt windows, on the fakes:
// what each sends, what it keeps, what it refuses; and the nick prompt of a
// real ngIRCd that refused the only nick there was.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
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
#include "program_rig.h"
#include "settings/channel_store.h"
#include "settings/font_set.h"
#include "ui/frame_widget.h"
#include "ui/input_bar.h"
#include "ui/prompts.h"
#include "ui/qt_desktop.h"
#include "ui/windows_list.h"
#include "widget_fixtures.h"

namespace {

// The prompt of that class now showing, or null.
template <typename T>
T* Showing() {
    // Visibility is part of the match because a closed prompt stays among the top-level widgets
    // until its deferred deletion runs. With two prompts of one class open, either may be
    // returned.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}
template <typename T>
int CountShowing() {
    // The same filter as in Showing, but going through the whole list, so that a test can tell one
    // open prompt from several.
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) ++n;
    return n;
}

// The text is compared as stored, ampersand included: the caller passes "&Save" for a button with
// a mnemonic and plain "Cancel" for one without. Null means no such button, which one test relies
// on to show that a prompt has no Cancel.
QAbstractButton* Button(QWidget* dialog, const QString& text) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Whether the field (or what it forwards its focus to) has the dialog's focus.
bool Focused(QWidget* dialog, QWidget* field) {
    // A dialog remembers its focus widget even while it is not the active window, so this works
    // without real keyboard focus. The three matches are the field itself, a widget whose focus
    // proxy is the field, and a child of the field, such as the line edit inside an editable combo
    // box.
    QWidget* focus = dialog->focusWidget();
    return focus && (focus == field || focus->focusProxy() == field || field->isAncestorOf(focus));
}

// The remembered channels, beside the fonts; both outlive the core.
struct PromptParts : WidgetFonts {
    // Declared before the store, since members are initialised in this order and the store's
    // constructor is handed these files.
    MemoryFiles channelFiles;
    ChannelStore keptChannels{channelFiles, "/seltra/channels.txt", [](const std::string&) {}};
};

// The order of the bases matters: PromptParts is built before CoreRig and destroyed after it,
// which is what keeps the fonts and the channel store alive for as long as the core.
class PromptsTest : public ::testing::Test, protected PromptParts, protected CoreRig {
  protected:
    PromptsTest() : CoreRig({.programFolder = ""}) {
        PrepareWindows(*this);
        // These two names are what the join tests look for in the drop-down list and match typed
        // names against. They are added before the store is handed over and the desktop started.
        keptChannels.GetOrCreateChannel("#seltra");
        keptChannels.GetOrCreateChannel("#Tokyo");
        channelStore = &keptChannels;
        desktop = &StartDesktop([this](ClientCore& core) {
            return std::make_unique<QtDesktop>(core, &fonts, &profile);
        });
        core->session().ConnectCommand();
        Welcome();
        clock.Advance(5000);
        // Drops what connecting and the welcome made the core send, so that the first Sent() of a
        // test reports only what the test itself caused.
        socket->sent.clear();
    }
    // This body runs before any member or base is destroyed, so the prompts deleted here still
    // find the core, the fonts and the stores in place.
    ~PromptsTest() override {
        // Prompts that answered are deleted later; none outlives the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static FrameWidget& Widget(CFrame& frame) { return static_cast<FrameWidget&>(frame.window()); }
    FrameWidget& MainWidget() { return Widget(core->mainFrame()); }
    // Plays the server's part: the JOIN line carries the user's own nick, and the channel window
    // comes from receiving it, not from a command. What the core sends in response is discarded,
    // so the caller starts with an empty socket.
    FrameChan& Join(const std::string& channel) {
        Receive(":taro!t@h JOIN :" + channel + "\r\n");
        auto* chan = static_cast<FrameChan*>(core->frames().FindRegistered(channel));
        EXPECT_NE(chan, nullptr);
        clock.Advance(10000);
        socket->sent.clear();
        return *chan;
    }
    // Moves the fake clock on before reading, so that output waiting for time to pass is counted
    // too; an expected "" therefore also covers delayed sends. Reading empties the buffer, so each
    // call reports only what came after the previous one.
    std::string Sent() {
        clock.Advance(20000);
        std::string sent = socket->sent;
        socket->sent.clear();
        return sent;
    }
    // What the windows posted (a close posts its end, which posts again).
    static void Settle() {
        // One round is not enough, as handling one posted event may post the next. Each round also
        // sends the deferred deletions explicitly, because processEvents alone can leave them
        // pending.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Not owned here: it is the address of the object that StartDesktop returned a reference to.
    QtDesktop* desktop = nullptr;
};

TEST_F(PromptsTest, JoinSendsTheKeyAndRecordsOnlyANameNoListedOneBeginsWith) {
    // This name is preset in the edit field of each prompt below, although it is not among the
    // remembered channels in the list.
    core->session().SetLastClosedChannel("#old");
    struct Case {
        const char* typed;
        const char* key;
        const char* sent;
        bool recorded;
    } cases[] = {
        {"#sel", "", "JOIN #sel\r\n", false},         // begins "#seltra"
        {"#TOK", "k3y", "JOIN #TOK k3y\r\n", false},  // ignoring case
        {" #new ", "", "JOIN #new\r\n", true},
    };
    // "#sel" begins "#seltra" and "#TOK" begins "#Tokyo" when case is ignored, so neither is
    // recorded; " #new " is trimmed, begins no listed name and is. No server answer is fed in, so
    // no channel window opens between the rows.
    for (const Case& c : cases) {
        ASSERT_TRUE(MainWidget().RunCommand(Cmd::kJoin));
        JoinPrompt* prompt = Showing<JoinPrompt>();
        EXPECT_EQ(MnemonicClashes(prompt), std::vector<std::string>{});
        ASSERT_NE(prompt, nullptr) << c.typed;
        EXPECT_EQ(prompt->windowTitle(), "Join Channel");
        EXPECT_EQ(prompt->channel()->currentText(), "#old");
        // Two in each pass, because only the last row records a name. A recording row placed
        // earlier would make the count three for the rows after it.
        ASSERT_EQ(prompt->channel()->count(), 2);
        EXPECT_EQ(prompt->channel()->itemText(0), "#seltra");  // sorted ignoring case
        EXPECT_EQ(prompt->channel()->itemText(1), "#Tokyo");
        prompt->channel()->setEditText(c.typed);
        prompt->key()->setText(c.key);
        prompt->accept();
        EXPECT_EQ(Sent(), c.sent);
        // Looked up by the trimmed name, as that is the form the prompt sends and records.
        EXPECT_EQ(keptChannels.FindChannel(QString(c.typed).trimmed().toStdString()) != nullptr,
                  c.recorded)
            << c.typed;
        Settle();
        EXPECT_EQ(Showing<JoinPrompt>(), nullptr);
    }
}

TEST_F(PromptsTest, JoinRefusesAnEmptyChannelAndIsModeless) {
    ASSERT_TRUE(MainWidget().RunCommand(Cmd::kJoin));
    ASSERT_TRUE(MainWidget().RunCommand(Cmd::kJoin));
    EXPECT_EQ(CountShowing<JoinPrompt>(), 2);  // modeless: several at a time
    EXPECT_FALSE(Showing<JoinPrompt>()->isModal());
    JoinPrompt* prompt = Showing<JoinPrompt>();
    // Blanks only: the name is trimmed first, so this counts as empty.
    prompt->channel()->setEditText("  ");
    // Focus is moved to the other field first, so that finding it on the channel field afterwards
    // proves that the refusal put it there.
    prompt->key()->setFocus();
    prompt->accept();
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_TRUE(Focused(prompt, prompt->channel()));
    EXPECT_EQ(Sent(), "");
    // Cancel (and Esc) sends nothing; the prompts go.
    prompt->channel()->setEditText("#x");
    Button(prompt, "Cancel")->click();
    // The cancelled prompt is already hidden, so Showing now finds the second one.
    QTest::keyClick(Showing<JoinPrompt>(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(CountShowing<JoinPrompt>(), 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(keptChannels.FindChannel("#x"), nullptr);
}

TEST_F(PromptsTest, TopicOkAndCancelSendAndKeepByTheKeepBox) {
    FrameChan& chan = Join("#seltra");
    // The topic reply gives the channel the text "Old", which the prompt falls back on when no
    // topic is kept.
    Receive(":irc.test 332 taro #seltra :Old\r\n");
    struct Case {
        const char* what;
        const char* kept;  // before
        bool tick;
        bool ok;
        const char* text;
        const char* sent;
        const char* keptAfter;
    } cases[] = {
        {"ok, not kept", "", false, true, "New", "TOPIC #seltra :New\r\n", ""},
        {"ok, kept", "", true, true, "New", "TOPIC #seltra :New\r\n", "New"},
        {"ok, empty clears", "K", true, true, "", "TOPIC #seltra :\r\n", ""},
        {"cancel, kept", "K", true, false, "x", "", "K"},
        {"cancel, unticked", "K", false, false, "x", "", ""},
    };
    for (const Case& c : cases) {
        // Sets the kept topic that the row starts from, so the rows do not depend on each other.
        // It sends nothing itself: the cancel rows expect an empty Sent() that covers this call as
        // well.
        chan.ApplyTopicDialog(c.kept, true, false);
        ASSERT_TRUE(Widget(chan).RunCommand(Cmd::kTopic));
        TopicPrompt* prompt = Showing<TopicPrompt>();
        ASSERT_NE(prompt, nullptr) << c.what;
        EXPECT_EQ(prompt->windowTitle(), "#seltra");
        EXPECT_EQ(MnemonicClashes(prompt), std::vector<std::string>{});
        // The kept topic ticked, or the topic as it is.
        EXPECT_EQ(prompt->topic()->text(), *c.kept ? QString(c.kept) : QString("Old")) << c.what;
        EXPECT_EQ(prompt->keep()->isChecked(), *c.kept != 0) << c.what;
        prompt->topic()->setText(c.text);
        prompt->keep()->setChecked(c.tick);
        // Cancel still obeys the keep box. With "K" kept and "x" typed, a ticked box leaves "K"
        // and an unticked one clears it; in neither case is "x" kept or sent.
        if (c.ok)
            prompt->accept();
        else
            Button(prompt, "Cancel")->click();
        EXPECT_EQ(Sent(), c.sent) << c.what;
        EXPECT_EQ(chan.keptTopic(), c.keptAfter) << c.what;
        Settle();
    }
    // At most one per channel window: asked again, the open one comes forward.
    ASSERT_TRUE(Widget(chan).RunCommand(Cmd::kTopic));
    ASSERT_TRUE(Widget(chan).RunCommand(Cmd::kTopic));
    EXPECT_EQ(CountShowing<TopicPrompt>(), 1);
    // It goes with its window: closing the channel leaves no prompt behind.
    Widget(chan).Close();
    // The fake server answers nothing by itself, so the PART line confirming that the user has
    // left is fed in by hand.
    Receive(":taro!t@h PART #seltra :\r\n");
    Settle();
    EXPECT_EQ(CountShowing<TopicPrompt>(), 0);
}

TEST_F(PromptsTest, NickIsAtMostNineLettersAndAnIllegalOneKeepsThePrompt) {
    ASSERT_TRUE(MainWidget().RunCommand(Cmd::kNick));
    NickPrompt* prompt = Showing<NickPrompt>();
    EXPECT_EQ(MnemonicClashes(prompt), std::vector<std::string>{});
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), "Nickname");
    EXPECT_TRUE(prompt->isModal());
    EXPECT_EQ(prompt->nick()->text(), "taro");
    bool oldShown = false;
    for (QLabel* label : prompt->findChildren<QLabel*>()) oldShown |= label->text() == "taro";
    EXPECT_TRUE(oldShown);
    prompt->nick()->clear();
    // Twelve letters are typed and the last three, "jkl", are dropped by the field.
    QTest::keyClicks(prompt->nick(), "abcdefghijkl");
    EXPECT_EQ(prompt->nick()->text(), "abcdefghi");

    prompt->nick()->clear();
    prompt->accept();  // empty: stays
    EXPECT_TRUE(prompt->isVisible());
    prompt->nick()->setText("9lives");
    prompt->accept();
    // The box is a child of the prompt and is still open after accept() has returned, so it can be
    // examined here directly, without a timer.
    QMessageBox* box = prompt->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Specified nickname contains illegal letter.");
    EXPECT_TRUE(prompt->isVisible());
    box->accept();
    // Covers both refusals above, the empty nick and the one beginning with a digit.
    EXPECT_EQ(Sent(), "");
    prompt->nick()->setText("hanako_");
    prompt->accept();
    EXPECT_EQ(Sent(), "NICK hanako_\r\n");
}

TEST_F(PromptsTest, ARefusedCertificateNamesItsFingerprintAndEnterRefusesIt) {
    // Answered from inside the box's own event loop.
    const auto answer = [](int key, QString* text) {
        // The timer is set before the call that blocks, and fires inside the loop that call runs.
        // The text pointer is copied into the callback, so the string must outlive the box. Return
        // and Escape are sent plain, while A goes with Alt to press the button by its mnemonic.
        QTimer::singleShot(50, [key, text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            *text = box->text() + "\n" + box->informativeText();
            EXPECT_EQ(MnemonicClashes(box), std::vector<std::string>{});
            QTest::keyClick(box, Qt::Key(key), key == Qt::Key_A ? Qt::AltModifier : Qt::NoModifier);
        });
    };
    QString text;
    answer(Qt::Key_Return, &text);
    EXPECT_FALSE(desktop->PromptAcceptCertificate("irc.example:6697", "ab:cd:ef",
                                                  "TLS: The certificate issuer is unknown."));
    EXPECT_TRUE(text.contains("irc.example:6697")) << text.toStdString();
    EXPECT_TRUE(text.contains("ab:cd:ef")) << text.toStdString();
    EXPECT_TRUE(text.contains("issuer is unknown")) << text.toStdString();
    answer(Qt::Key_Escape, &text);
    EXPECT_FALSE(desktop->PromptAcceptCertificate("irc.example:6697", "ab:cd:ef", ""));
    answer(Qt::Key_A, &text);
    // Accepting takes the deliberate Alt+A; Return and Escape both gave false above.
    EXPECT_TRUE(desktop->PromptAcceptCertificate("irc.example:6697", "ab:cd:ef", ""));
}

TEST_F(PromptsTest, QuitSavesItsMessageAndAnEmptySaveRestoresTheDefault) {
    ASSERT_TRUE(MainWidget().RunCommand(Cmd::kQuit));
    QuitPrompt* prompt = Showing<QuitPrompt>();
    EXPECT_EQ(MnemonicClashes(prompt), std::vector<std::string>{});
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->message()->text(), "Leaving..");
    prompt->message()->setText("bye now");
    Button(prompt, "&Save")->click();
    EXPECT_EQ(store.LoadQuitMessage(), "bye now");
    EXPECT_TRUE(prompt->isVisible());  // Save keeps the prompt
    prompt->reject();
    Settle();

    ASSERT_TRUE(MainWidget().RunCommand(Cmd::kQuit));
    // A new prompt, so the text it shows has come back from the saved setting and not from the
    // earlier field.
    prompt = Showing<QuitPrompt>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->message()->text(), "bye now");
    prompt->message()->clear();
    Button(prompt, "&Save")->click();
    EXPECT_EQ(store.LoadQuitMessage(), "Leaving..");
    // Nothing has gone out so far, neither from the two saves nor from rejecting the first prompt.
    EXPECT_EQ(Sent(), "");
    // Typed without pressing Save: OK sends what the field holds, whatever is stored.
    prompt->message()->setText("see you");
    prompt->accept();
    EXPECT_EQ(Sent(), "QUIT :see you\r\n");
}

TEST_F(PromptsTest, OneLinePromptsSendTheirText) {
    FrameChan& chan = Join("#seltra");
    // The ACTION strings are split after \x01 because a hex escape takes in all the hex digits
    // that follow it, and "A" is one.
    struct Case {
        int command;
        bool inChannel;
        const char* title;
        const char* preset;
        const char* typed;  // null: OK with the preset
        const char* sent;
    } cases[] = {
        {Cmd::kInvite, true, "Invite", "", "jiro", "INVITE jiro #seltra\r\n"},
        {Cmd::kInvite, true, "Invite", "", "", ""},  // empty: gone, nothing sent
        {Cmd::kMe, true, "", "", "waves",
         "PRIVMSG #seltra :\x01"
         "ACTION waves\x01\r\n"},
        {Cmd::kAway, false, "Enter Away Message", "Away..", nullptr, "AWAY :Away..\r\n"},
    };
    for (const Case& c : cases) {
        FrameWidget& w = c.inChannel ? Widget(chan) : MainWidget();
        ASSERT_TRUE(w.RunCommand(c.command)) << c.title;
        LinePrompt* prompt = Showing<LinePrompt>();
        ASSERT_NE(prompt, nullptr) << c.title;
        EXPECT_EQ(prompt->windowTitle(), c.title);
        EXPECT_EQ(prompt->edit()->text(), c.preset);
        // A null leaves the preset in place, so "Away.." itself is sent, while an empty string
        // clears the field and tests the empty case.
        if (c.typed) prompt->edit()->setText(c.typed);
        prompt->accept();
        EXPECT_EQ(Sent(), c.sent) << c.title;
        Settle();
        EXPECT_EQ(Showing<LinePrompt>(), nullptr) << c.title;
    }
    // The action prompt has OK alone.
    ASSERT_TRUE(Widget(chan).RunCommand(Cmd::kMe));
    EXPECT_EQ(Button(Showing<LinePrompt>(), "Cancel"), nullptr);
}

// An emoji would go out as "?": the prompt says so and stays, with
// nothing sent.
TEST_F(PromptsTest, AFieldWithAnEmojiIsRefusedNotSentAsAQuestionMark) {
    FrameChan& chan = Join("#seltra");
    ASSERT_TRUE(Widget(chan).RunCommand(Cmd::kMe));
    LinePrompt* prompt = Showing<LinePrompt>();
    ASSERT_NE(prompt, nullptr);
    prompt->edit()->setText(QString::fromUtf8("寿司🍣"));
    QString told;
    // Set before accept(), which does not return until the warning box is answered. The callback
    // runs in that box's loop, reads the text and closes it.
    QTimer::singleShot(0, [&told] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                told = box->text();
                box->accept();
            }
    });
    prompt->accept();
    EXPECT_TRUE(told.contains("U+1F363")) << told.toStdString();
    EXPECT_EQ(Sent(), "");
    Settle();
    // The same object as before, so the prompt stayed open and was not replaced by a new one.
    ASSERT_EQ(Showing<LinePrompt>(), prompt);
    prompt->edit()->setText(QString::fromUtf8("寿司"));
    prompt->accept();
    // The two kanji go out in JIS: ESC $B switches to the two-byte set, "<w" and ";J" are one
    // character each, and ESC (B returns to ASCII before the closing \x01.
    EXPECT_EQ(Sent(),
              "PRIVMSG #seltra :\x01"
              "ACTION \x1b$B<w;J\x1b(B\x01\r\n");
}

TEST_F(PromptsTest, TalkOffersTheSendersAndRefusesAnEmptyNick) {
    settings.Event.PrivMsgWhois = 1;
    Receive(":zed!z@host PRIVMSG taro :hi\r\n:ann!a@host PRIVMSG taro :hello\r\n");
    ASSERT_TRUE(MainWidget().RunCommand(Cmd::kTalkWith));
    TalkPrompt* prompt = Showing<TalkPrompt>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), "Talk with");
    ASSERT_EQ(prompt->nick()->count(), 2);
    EXPECT_EQ(prompt->nick()->itemText(0), "ann");
    prompt->nick()->setEditText("");
    prompt->accept();
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_TRUE(Focused(prompt, prompt->nick()));
    // zed wrote first, yet ann is at index 0, so index 1 is zed.
    prompt->nick()->setCurrentIndex(1);
    prompt->accept();
    EXPECT_NE(core->frames().FindRegistered("zed"), nullptr);
}

TEST_F(PromptsTest, EachRefusedJoinOpensANoticeButAFloodNoMoreThanFive) {
    for (const char* channel : {"#a", "#b", "#c"})
        Receive(std::string(":irc.test 473 taro ") + channel + " :Cannot join channel (+i)\r\n");
    EXPECT_EQ(desktop->notice().openCount(), 3u);
    EXPECT_EQ(desktop->notice().box()->text(), "Cannot join #c (Invite-Only).");
    // Forty more on top of the three already open. The count stops at the limit, and the box still
    // shows the newest text, so reaching the limit does not hide the latest refusal.
    for (int i = 0; i < 40; ++i) Receive(":irc.test 474 taro #d :Cannot join channel (+b)\r\n");
    Settle();
    EXPECT_EQ(desktop->notice().openCount(), QtNotice::kMaxOpen);
    EXPECT_EQ(desktop->notice().box()->text(), "Cannot join #d (Banned).");
}

// ---- the windows list ----------------------------------------------------------------

class WindowsListTest : public PromptsTest {
  protected:
    WindowsListTest() {
        a = &Join("#a");
        b = &Join("#b");
        c = &Join("#c");
        // The joins opened three windows. The main one is made active and the pending events are
        // handled now, since focus arriving in another window would cancel a list opened later.
        MainWidget().Activate();
        Settle();
    }
    WindowsList* Open(CFrame& from) {
        EXPECT_TRUE(Widget(from).RunCommand(Cmd::kWindows));
        WindowsList* list = desktop->windowsList();
        // The null test comes first, so a list that failed to open is reported as a failed
        // expectation and not passed on to the wait.
        EXPECT_TRUE(list && QTest::qWaitForWindowActive(list));
        return list;
    }
    FrameChan *a, *b, *c;
};

// Ctrl+Tab, or Ctrl+Shift+Tab, with Ctrl held down afterwards (a key click
// of Qt Test would release it, which confirms the list).
void CtrlTab(QWidget* to, bool back = false) {
    // The cast gives both branches one type: two modifiers joined make a flags value, while a
    // single one is a plain enumerator.
    const Qt::KeyboardModifiers mods =
        back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::KeyboardModifiers(Qt::ControlModifier);
    // Qt reports Tab with Shift held as a key of its own, Backtab.
    const int key = back ? Qt::Key_Backtab : Qt::Key_Tab;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(to, &release);
}

TEST_F(WindowsListTest, ListsMainFirstAndCtrlTabTwiceThenCtrlUpActivatesTwoOn) {
    WindowsList* list = Open(core->mainFrame());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->list()->count(), 4);
    EXPECT_EQ(list->list()->item(0)->text(), "Main");
    EXPECT_EQ(list->list()->item(1)->text(), "#a");
    EXPECT_EQ(list->list()->viewMode(), QListView::IconMode);
    EXPECT_EQ(list->list()->currentRow(), 0);  // the window it was opened from
    EXPECT_EQ(Open(*a), list);                 // at most one
    CtrlTab(list->list());
    CtrlTab(list->list());
    // From row 0 over "#a" at 1 to "#b" at 2; letting go of Ctrl then activates that window.
    EXPECT_EQ(list->list()->currentRow(), 2);
    QTest::keyRelease(list->list(), Qt::Key_Control);
    Settle();
    EXPECT_EQ(desktop->windowsList(), nullptr);
    EXPECT_TRUE(Widget(*b).isActiveWindow());
}

TEST_F(WindowsListTest, CtrlShiftTabWrapsEscCancelsAndDoubleClickConfirms) {
    WindowsList* list = Open(core->mainFrame());
    CtrlTab(list->list(), true);
    EXPECT_EQ(list->list()->currentRow(), 3);  // from the first back to the last
    CtrlTab(list->list());
    EXPECT_EQ(list->list()->currentRow(), 0);
    QTest::keyClick(list->list(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(desktop->windowsList(), nullptr);

    // A minimised window chosen by a double click comes back.
    Widget(*c).Minimise();
    list = Open(core->mainFrame());
    QListWidgetItem* item = list->list()->item(3);
    // An item's rectangle is in viewport coordinates, which is why the mouse events below go to
    // the viewport and not to the list itself.
    const QPoint at = list->list()->visualItemRect(item).center();
    // The press a double click begins with, then the double click itself.
    QTest::mousePress(list->list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->list()->viewport(), Qt::LeftButton, {}, at);
    Settle();
    EXPECT_EQ(desktop->windowsList(), nullptr);
    EXPECT_FALSE(Widget(*c).isMinimized());
}

TEST_F(WindowsListTest, AChosenWindowThatWentMeanwhileIsNotActivated) {
    WindowsList* list = Open(core->mainFrame());
    list->list()->setCurrentRow(1);
    Widget(*a).Close();
    Receive(":taro!t@h PART #a :\r\n");
    Settle();
    // Asked by name, because the pointer to the frame must not be used once its window has gone.
    ASSERT_EQ(core->frames().FindRegistered("#a"), nullptr);
    list->accept();  // nothing to activate; no crash
    Settle();
    EXPECT_EQ(desktop->windowsList(), nullptr);
}

TEST_F(WindowsListTest, CloseAllClosesEveryConversationWindowAndTheList) {
    WindowsList* list = Open(*b);
    EXPECT_EQ(list->list()->currentRow(), 2);
    Button(list, "&Close all")->click();
    Receive(":taro!t@h PART #a :\r\n:taro!t@h PART #b :\r\n:taro!t@h PART #c :\r\n");
    Settle();
    EXPECT_EQ(desktop->windowsList(), nullptr);
    // The main window is not counted among these frames: the size is zero while it is still
    // visible.
    EXPECT_EQ(core->frames().size(), 0u);
    EXPECT_TRUE(MainWidget().isVisible());
}

TEST_F(WindowsListTest, FocusInAnotherWindowCancelsIt) {
    WindowsList* list = Open(core->mainFrame());
    ASSERT_NE(list, nullptr);
    Widget(*a).Activate();
    Widget(*a).input()->setFocus();
    Settle();
    EXPECT_EQ(desktop->windowsList(), nullptr);
}

// ---- a real server -------------------------------------------------------------------

// The server refuses the only nick there is (no fall-back nick is set): the
// nick prompt opens without taking the focus, and the nick typed registers.
TEST(NickPromptOnServer, OpensAfterTheOnlyNickIsTakenAndTheNewOneRegisters) {
    ProgramRig rig;
    ASSERT_TRUE(rig.server.running()) << rig.server.error();
    // Registered before the program starts, so that "taro" is already in use when the program asks
    // for it.
    RawClient taken(rig.server.port());
    ASSERT_TRUE(RegisterRaw(taken, "taro"));
    std::vector<RawClient*> raws{&taken};
    bool prompted = false, keepsFocus = false;
    QString oldNick;
    // The prompt runs its own loop: it is answered from inside it.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        NickPrompt* prompt = Showing<NickPrompt>();
        // Answers once only. If the server refused "jiro" too, the next prompt would stay
        // unanswered and the test would fail instead of looping.
        if (!prompt || prompted) return;
        prompted = true;
        // Shown so that the window system leaves the keyboard where it is
        // (the offscreen platform activates every window regardless).
        keepsFocus = prompt->testAttribute(Qt::WA_ShowWithoutActivating);
        oldNick = prompt->nick()->text();
        prompt->nick()->setText("jiro");
        prompt->accept();
    });
    // Running before the program starts, so that it is ready whenever the prompt opens.
    answer.start();
    ClientCore& core = rig.Start(
        "[UserInfo]\nNick=taro\nNick2=\nRealName=Taro\n"
        "[Options]\nHideMain=0\nMinimizeMain=0\n");
    // An expectation and not an assertion, so that on failure the timer is still stopped and the
    // checks below still tell whether the prompt appeared.
    EXPECT_TRUE(WaitUntil([&] { return core.session().registered(); }, 15000, raws));
    answer.stop();
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(keepsFocus);
    EXPECT_EQ(oldNick, "taro");
    EXPECT_EQ(std::string(core.session().nick()), "jiro");
}

}  // namespace
