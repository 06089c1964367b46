// The ISON window and the Ignore window on the fakes: nicks coming on-line
// open and fill the ISON window (the "Found Nick" sound only for a nick
// added to an open one), going off-line and disconnecting take them away,
// the placement is kept, the watched nicks are edited into ison.txt; the
// Ignore window appends, refuses, deletes and keeps the list only by OK.
// Last, the whole program against a real ngIRCd.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/seltr_app.h"
#include "client/command_table.h"
#include "core/sound_event_no.h"
#include "core_rig.h"
#include "fake_sound.h"
#include "frames/text_view.h"
#include "mnemonics.h"
#include "platform/qt/sjis_codec.h"
#include "program_rig.h"
#include "settings/font_set.h"
#include "ui/frame_widget.h"
#include "ui/ignore_window.h"
#include "ui/ison_window.h"
#include "ui/message_view.h"
#include "ui/qt_desktop.h"
#include "widget_fixtures.h"

namespace {

// What the windows draw with and sound on; they outlive the core.
struct WindowParts : WidgetFonts {
    FakeSound sound;
    std::vector<std::string> errors;
};

constexpr char kIson[] = "/seltra/ison.txt";
constexpr char kIgnore[] = "/seltra/ignore.txt";

class IsonIgnoreTest : public ::testing::Test, protected WindowParts, protected CoreRig {
  protected:
    IsonIgnoreTest() {
        PrepareWindows(*this);
        settings.IsOn.Popup = 1;
        settings.IsOn.Interval = 10;
        settings.Beep.events[SoundEventNo::kFoundNick].enabled = 1;
        files.files[kIson] = "hanako\r\njiro\r\nsaburo\r\n";
        files.files[kIgnore] = "spammer!*@*\r\n";
        ClientPlatform platform{&files, [this](const std::string& t) { errors.push_back(t); }};
        platform.sound = &sound;
        desktop = &StartDesktop(
            [this](ClientCore& core) {
                return std::make_unique<QtDesktop>(core, &fonts, &profile);
            },
            std::move(platform));
    }

    QtDesktop& Desktop() { return *desktop; }
    QtDesktop* desktop = nullptr;
    FrameWidget& MainWidget() { return static_cast<FrameWidget&>(core->mainFrame().window()); }
    IsonToolWindow* Ison() { return Desktop().isonView().window(); }

    void Online(const std::string& nicks) { Receive(":irc.test 303 taro :" + nicks + "\r\n"); }
    // The ISON polls run and the replies come: one poll every 10 s.
    void Poll(const std::string& nicks) {
        clock.Advance(10000);
        Online(nicks);
    }
    bool MainShows(const QString& part) {
        CTextView& view = MainWidget().view()->textView();
        for (size_t i = 0; i < view.endLine(); ++i)
            if (SjisToUnicode(core->mainFrame().text().line(i).text()).contains(part)) return true;
        return false;
    }

    IgnoreWindow* OpenIgnore(std::string_view preset = {}) {
        Desktop().OpenToolWindow(core->mainFrame(), ToolWindow::kIgnore, preset);
        return Desktop().ignoreWindow();
    }
    static QStringList Lines(const IgnoreWindow& w) {
        QStringList lines;
        for (int i = 0; i < w.list()->count(); ++i) lines << w.list()->item(i)->text();
        return lines;
    }
    static void Append(IgnoreWindow& w, const QString& text) {
        w.edit()->setText(text);
        QTest::mouseClick(w.appendButton(), Qt::LeftButton);
    }
};

TEST_F(IsonIgnoreTest, NicksComingOnLineOpenTheWindowAndOnlyAnAddedOneSounds) {
    ConnectAndRegister();
    const size_t before = sound.beeps.size();
    Online("hanako");
    IsonToolWindow* window = Ison();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "ISON");
    EXPECT_EQ(window->Nicks(), QStringList{"hanako"});
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(sound.beeps.size(), before);  // the window appearing is enough

    Online("hanako jiro");
    EXPECT_EQ(window->Nicks(), (QStringList{"hanako", "jiro"}));
    EXPECT_EQ(sound.beeps.size(), before + 1);
    Online("jiro hanako");  // already on-line: nothing new
    EXPECT_EQ(sound.beeps.size(), before + 1);
    EXPECT_FALSE(MainShows("Found Nick"));

    // hanako stops appearing: gone at the second poll, silently.
    Poll("jiro");
    EXPECT_EQ(window->Nicks(), (QStringList{"hanako", "jiro"}));
    Poll("jiro");
    EXPECT_EQ(window->Nicks(), QStringList{"jiro"});
    EXPECT_EQ(sound.beeps.size(), before + 1);

    // Losing the server stops polling, and the window goes.
    socket->FireClose(0);
    EXPECT_EQ(Ison(), nullptr);
    EXPECT_TRUE(errors.empty());
}

TEST_F(IsonIgnoreTest, WithPopupOffANickComingOnLineIsALineAndOpensNothing) {
    settings.IsOn.Popup = 0;
    ConnectAndRegister();
    Online("hanako");
    EXPECT_TRUE(MainShows("Found Nick: hanako"));
    EXPECT_EQ(Ison(), nullptr);
}

TEST_F(IsonIgnoreTest, ShowIsonTogglesTheWindowWhichKeepsItsPlaceAndIsPulledBackOntoTheScreen) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Entirely right of the screen, as after a change to a smaller one.
    profile.SetString("Window", "IsOn", "5000,20,5150,220");
    CommandContext context{*core, core->mainFrame()};
    EXPECT_FALSE(CommandChecked(Cmd::kShowIson, context));
    ASSERT_TRUE(MainWidget().RunCommand(Cmd::kShowIson));
    IsonToolWindow* window = Ison();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(CommandChecked(Cmd::kShowIson, context));
    EXPECT_EQ(window->size(), QSize(150, 200));
    EXPECT_EQ(window->x(), work.left() + work.width() - 150);
    EXPECT_EQ(window->y(), work.top() + 20);
    EXPECT_EQ(window->list()->count(), 0);

    window->move(work.left() + 30, work.top() + 40);
    ASSERT_TRUE(MainWidget().RunCommand(Cmd::kShowIson));
    EXPECT_EQ(Ison(), nullptr);
    EXPECT_FALSE(CommandChecked(Cmd::kShowIson, context));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(profile.GetString("Window", "IsOn"), "30,40,180,240");

    // Without a stored place: 140 x 140 in the corner.
    profile.Remove("Window", "IsOn");
    ASSERT_TRUE(MainWidget().RunCommand(Cmd::kShowIson));
    ASSERT_NE(Ison(), nullptr);
    EXPECT_EQ(Ison()->geometry().size(), QSize(140, 140));
    EXPECT_EQ(Ison()->pos(), work.bottomRight() - QPoint(139, 139));
}

TEST_F(IsonIgnoreTest, TheWatchedNicksAreEditedWithTheirMarksAndSavedAtOnce) {
    ConnectAndRegister();
    Online("jiro");
    QtIsonView& view = Desktop().isonView();
    view.OpenEditor();
    NickWatchEditor* editor = view.editor();
    ASSERT_NE(editor, nullptr);
    auto state = [editor](const QString& nick) {
        const QList<QTreeWidgetItem*> items = editor->list()->findItems(nick, Qt::MatchExactly);
        return items.size() == 1 ? items.front()->text(1) : QString("(%1 rows)").arg(items.size());
    };
    EXPECT_EQ(state("jiro"), "on-line");
    EXPECT_EQ(state("hanako"), "off-line");
    EXPECT_FALSE(editor->addButton()->isEnabled());
    EXPECT_FALSE(editor->removeButton()->isEnabled());

    editor->edit()->setText("shiro");
    QTest::keyClick(editor->edit(), Qt::Key_Return);
    EXPECT_EQ(files.files[kIson], "hanako\r\njiro\r\nsaburo\r\nshiro\r\n");
    EXPECT_TRUE(editor->edit()->text().isEmpty());
    EXPECT_EQ(state("shiro"), "off-line");

    // Refused, and the file stays as it is.
    const int writes = files.writes;
    for (const char* refused : {"HANAKO", "two words"}) {
        editor->edit()->setText(refused);
        QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        EXPECT_FALSE(editor->message()->text().isEmpty()) << refused;
    }
    EXPECT_EQ(files.writes, writes);

    // Removing an on-line nick takes it out of the ISON window too.
    ASSERT_NE(Ison(), nullptr);
    EXPECT_EQ(Ison()->Nicks(), QStringList{"jiro"});
    editor->list()->setCurrentItem(editor->list()->findItems("jiro", Qt::MatchExactly).front());
    ASSERT_TRUE(editor->removeButton()->isEnabled());
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_EQ(files.files[kIson], "hanako\r\nsaburo\r\nshiro\r\n");
    EXPECT_EQ(editor->edit()->text(), "jiro");  // Add puts it back
    EXPECT_EQ(Ison()->Nicks(), QStringList{});
    // The next poll asks for what is watched now.
    socket->sent.clear();
    clock.Advance(10000);
    EXPECT_NE(socket->sent.find("ISON hanako saburo shiro"), std::string::npos) << socket->sent;
}

TEST_F(IsonIgnoreTest, IgnoreAppendNormalisesOrRefusesWithTheFormats) {
    struct Case {
        const char* typed;
        std::optional<QString> line;
    };
    const Case cases[] = {
        {"foo", "foo!*@*"},        {"u@h", "*!u@h"},          {"*!*bar", "*!*@*bar"},
        {"*!pc*", "*!*@pc*"},      {"f*o!x@y", std::nullopt},  // a star inside the nick
        {"*!u@*h*", std::nullopt},                             // stars at both ends of the host
    };
    IgnoreWindow* window = OpenIgnore();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(MnemonicClashes(window), std::vector<std::string>{});
    for (const Case& c : cases) {
        Append(*window, c.typed);
        auto* box = window->findChild<QMessageBox*>();
        if (c.line) {
            EXPECT_EQ(box, nullptr) << c.typed;
            EXPECT_TRUE(Lines(*window).contains(*c.line)) << c.typed;
            ASSERT_EQ(window->list()->selectedItems().size(), 1);
            EXPECT_EQ(window->list()->selectedItems().front()->text(), *c.line);
            EXPECT_FALSE(window->appendButton()->isEnabled());
            EXPECT_TRUE(window->deleteButton()->isEnabled());
        } else {
            ASSERT_NE(box, nullptr) << c.typed;
            EXPECT_TRUE(
                box->text().startsWith("Available ignore formats are:\n\tnick!user@domain"));
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            box->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Sorted without regard to case, the refused ones left out.
    EXPECT_EQ(Lines(*window),
              (QStringList{"*!*@*bar", "*!*@pc*", "*!u@h", "foo!*@*", "spammer!*@*"}));
}

TEST_F(IsonIgnoreTest, IgnoreDeleteAndOkKeepTheListAndCancelKeepsNothing) {
    IgnoreWindow* window = OpenIgnore();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->focusWidget(), window->edit());
    EXPECT_FALSE(window->appendButton()->isEnabled());
    EXPECT_FALSE(window->deleteButton()->isEnabled());
    window->list()->setCurrentRow(0);
    EXPECT_EQ(window->edit()->text(), "spammer!*@*");
    EXPECT_FALSE(window->appendButton()->isEnabled());
    QTest::mouseClick(window->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(window->list()->count(), 0);
    EXPECT_EQ(window->edit()->text(), "spammer!*@*");
    EXPECT_TRUE(window->appendButton()->isEnabled());
    EXPECT_FALSE(window->deleteButton()->isEnabled());
    Append(*window, "bob");
    window->accept();
    EXPECT_EQ(files.files[kIgnore], "bob!*@*\r\n");
    EXPECT_TRUE(core->ignoreList()->IsIgnored("bob", "b@host"));
    EXPECT_FALSE(core->ignoreList()->IsIgnored("spammer", "s@host"));
    EXPECT_EQ(Desktop().ignoreWindow(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Cancel: the list in force and the file stay.
    const int writes = files.writes;
    window = OpenIgnore();
    ASSERT_NE(window, nullptr);
    Append(*window, "eve");
    window->reject();
    EXPECT_EQ(files.writes, writes);
    EXPECT_FALSE(core->ignoreList()->IsIgnored("eve", "e@host"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // OK with nothing changed writes nothing.
    window = OpenIgnore();
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window->edit(), Qt::Key_Return);
    EXPECT_EQ(Desktop().ignoreWindow(), nullptr);
    EXPECT_EQ(files.writes, writes);
}

TEST_F(IsonIgnoreTest, OneIgnoreWindowTakesEachPresetAndTalkWindowsPresetTheirPartner) {
    ConnectAndRegister();
    Receive(":hanako!h@pc1.example PRIVMSG taro :hi\r\n");
    CFrame* talk = core->frames().FindRegistered("hanako");
    ASSERT_NE(talk, nullptr);
    // The talk window learns its partner's address from a WHO reply.
    Receive(":irc.test 352 taro * h pc1.example irc.test hanako H :0 Hanako\r\n");
    ASSERT_TRUE(static_cast<FrameWidget&>(talk->window()).RunCommand(Cmd::kIgnore));
    IgnoreWindow* window = Desktop().ignoreWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->edit()->text(), "*!h@pc1.example");
    EXPECT_TRUE(window->appendButton()->isEnabled());

    // Another opening brings the same window with the new preset; one
    // without a preset leaves the field alone.
    EXPECT_EQ(OpenIgnore("jiro!*"), window);
    EXPECT_EQ(window->edit()->text(), "jiro!*");
    EXPECT_EQ(OpenIgnore(), window);
    EXPECT_EQ(window->edit()->text(), "jiro!*");
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(
        std::count_if(windows.begin(), windows.end(),
                      [](QWidget* w) { return qobject_cast<IgnoreWindow*>(w) && w->isVisible(); }),
        1);
}

// The whole program: a watched nick that connects shows in the ISON window.
TEST(IsonProgram, AWatchedNickThatConnectsShowsInTheIsonWindow) {
    ProgramRig rig;
    ASSERT_TRUE(rig.server.running()) << rig.server.error();
    NgircdServer& server = rig.server;
    ASSERT_TRUE(rig.Write("ison.txt", "hanako\r\n"));
    ClientCore& core = rig.Start(QByteArray(kTaroProfile) + "IsOn\\Popup=1\nIsOn\\Interval=10\n");
    QtIsonView& view = rig.app->desktop().isonView();
    ASSERT_TRUE(rig.Registered());
    // The first poll at registration, through the paced queue, finds nobody.
    QTest::qWait(200);
    ASSERT_TRUE(WaitUntil([&] { return core.sock().QueuedLines() == 0; }, 15000));
    QTest::qWait(500);
    EXPECT_EQ(view.window(), nullptr);

    RawClient hanako(server.port());
    ASSERT_TRUE(RegisterRaw(hanako, "hanako"));
    ASSERT_TRUE(WaitUntil([&] { return view.window() != nullptr; }, 15000, {&hanako}));
    EXPECT_EQ(view.window()->Nicks(), QStringList{"hanako"});
    rig.app.reset();
    qunsetenv("SELTR_HOME");
}

}  // namespace
