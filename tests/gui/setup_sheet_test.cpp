// The setup sheet over the core on the fakes: every field bound to the
// settings table loads, saves and refuses what it must; pages are left only
// when they agree; OK writes the pages that were shown and Cancel nothing;
// one sheet at a time; the option pages' own rules.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include "app/seltr_app.h"
#include "client/command_table.h"
#include "core_rig.h"
#include "fake_sockets.h"
#include "mnemonics.h"
#include "platform/qt/sjis_codec.h"
#include "settings/font_set.h"
#include "ui/frame_widget.h"
#include "ui/qt_desktop.h"
#include "ui/setup_sheet.h"
#include "widget_fixtures.h"

namespace {

// Drives the setup sheet of a client core started on fake files, profile and sockets. Most tests
// change the settings or the fake files first, open the sheet, find widgets by section and key or
// by object name, act on them, and close with accept() or reject(). They then compare the
// settings, the profile and the core with what was typed. A timer in the fixture answers the
// message boxes the pages raise, so a refused page doesn't stall the run. The last two tests need
// no fixture: they start the whole application in a temporary home. The constants are page
// indexes, in the order of the sheet's page list.
constexpr int kLog = 2, kTitle = 3, kFormat = 4, kEvents = 5, kNicks = 7, kNickList = 10, kDcc = 12,
              kOthers = 14;

// Answers every message box that opens, with answer, and keeps its text.
class BoxAnswerer {
  public:
    // The timer runs from whatever event loop is active, so a box that blocks its caller in a
    // nested loop is still answered, within about 5 ms.
    BoxAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // A box that is closed but not yet destroyed is still a top-level widget; without
                // the visibility check it would be recorded a second time.
                if (!box || !box->isVisible()) continue;
                // The two lists grow together, so the same index in texts and icons describes the
                // same box.
                texts.push_back(box->text());
                icons.push_back(box->icon());
                // A box that lacks the wanted button is dismissed instead, otherwise a test that
                // asks for Yes would hang on a box offering only OK.
                if (QAbstractButton* b = box->button(answer))
                    b->click();
                else
                    box->reject();
            }
        });
        timer_.start();
    }
    // Read when a box is found, so a test can change it between two actions, as the folder test
    // does with No and then Yes.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QStringList texts;
    std::vector<QMessageBox::Icon> icons;

  private:
    QTimer timer_;
};

struct Platform : WidgetFonts {
    FakeSocketFactory sockets;
};

// Bases are built in the order listed and destroyed in reverse, so the fonts and sockets of
// Platform exist before the CoreRig part and outlive it.
class SetupSheetTest : public ::testing::Test, protected Platform, protected CoreRig {
  protected:
    SetupSheetTest() {
        PrepareWindows(*this);
        // Put in place before the desktop starts. The nicks page test expects exactly these two
        // names in its list and the same CR LF line ends when the file is written back.
        files.files["/seltra/ison.txt"] = "hanako\r\njiro\r\n";
        ClientPlatform platform{&files, {}, &sockets};
        platform.identPort = 11300;
        // The desktop is kept as a plain pointer and not deleted here. It refers to the fonts and
        // the profile of this fixture, so they have to stay alive as long as it does.
        desktop = &StartDesktop(
            [this](ClientCore& core) {
                return std::make_unique<QtDesktop>(core, &fonts, &profile);
            },
            platform);
    }
    ~SetupSheetTest() override {
        // The body of the destructor runs before the base classes go, so a sheet left by a test is
        // deleted while the desktop and the core are still there.
        if (desktop->setupSheet()) delete desktop->setupSheet();
    }

    // The reference is good only until the sheet is deleted, either by the test itself or by the
    // deferred delete that follows closing.
    SetupSheet& Open(int page) {
        SetupSheet* sheet = desktop->OpenSetup(page);
        EXPECT_NE(sheet, nullptr);
        return *sheet;
    }
    template <typename W>
    W& Field(SetupSheet& sheet, int page, std::string_view section, std::string_view key) {
        // The cast is unchecked: the caller has to name the widget class the page really uses for
        // that key.
        QWidget* w = sheet.page(page)->fieldOf(section, key);
        EXPECT_NE(w, nullptr) << key;
        return *static_cast<W*>(w);
    }
    // Tells whether the key was written at all, which a comparison of values can't do when the
    // value equals the default.
    bool Saved(std::string_view section, std::string_view key) { return profile.Has(section, key); }

    QtDesktop* desktop = nullptr;
    BoxAnswerer boxes;
};

// A text the entry keeps as it is: the first of the candidates that reads
// back unchanged.
std::string TextFor(const SettingEntry& entry, const std::vector<std::string>& candidates) {
    // Each candidate is tried on scratch settings, so the live ones stay as they are. A text that
    // is refused or altered on the way doesn't read back the same, and the next one gets its turn.
    for (const std::string& text : candidates) {
        AppSettings scratch;
        SetSettingText(entry, scratch, text, {});
        if (SettingText(entry, scratch) == text) return text;
    }
    ADD_FAILURE() << "no text fits " << entry.key;
    return {};
}

enum class Kind { kEdit, kNumber, kCheck, kChoice };
// The widget decides before the entry does: an integer setting behind a check box is a kCheck, and
// only a line edit over an integer is a kNumber. What is neither edit nor check box is later
// handled as a button.
Kind KindOf(const SettingEntry& entry, QWidget* field) {
    if (qobject_cast<QLineEdit*>(field)) return entry.IsInt() ? Kind::kNumber : Kind::kEdit;
    if (qobject_cast<QCheckBox*>(field)) return Kind::kCheck;
    return Kind::kChoice;
}

// Two distinct values for an entry, as the field shows them, from the
// table and the field's range.
std::pair<std::string, std::string> TwoValues(const SettingEntry& entry, Kind kind,
                                              IntRange range) {
    const std::string key(entry.key);
    switch (kind) {
        case Kind::kEdit:
            // The two lists share no text, so the values differ whichever candidates fit. A free
            // text entry called Main gets "aMain" and "bMain"; the later candidates are for
            // entries that insist on a format, an address or a single character.
            return {TextFor(entry, {"a" + key, "<%s>", "10.1.2.3", "#"}),
                    TextFor(entry, {"b" + key, "[%s]", "10.4.5.6", "$"})};
        case Kind::kNumber: {
            // A range of 10 to 300 gives 11 and 12. A range that reaches far below zero starts
            // from 0 and gives 1 and 2. The 64-bit type keeps the additions from overflowing.
            const int64_t base = range.min > -1000 ? range.min : 0;
            return {std::to_string(base + 1), std::to_string(base + 2)};
        }
        case Kind::kCheck:
            // The first value is the opposite of the default, so a box that ignored the setting
            // and showed its default would be caught on loading.
            return entry.intDefault ? std::pair{"0", "1"} : std::pair{"1", "0"};
        case Kind::kChoice:
            // The field found for a choice is the button that stands for 0: it is off while the
            // setting holds 1, and clicking it has to store 0.
            return {"1", "0"};
    }
    return {};
}

TEST_F(SetupSheetTest, EveryBoundKeyLoadsSavesAndRefusesBadNumbers) {
    // Which keys the pages bind, from the pages themselves.
    std::vector<std::vector<const SettingEntry*>> bound;
    {
        SetupSheet& sheet = Open(0);
        ASSERT_EQ(sheet.pageCount(), 15);
        for (int i = 0; i < sheet.pageCount(); ++i) {
            // The entries are used after this sheet is gone, as map keys and for comparison with
            // what FindSetting returns, so they must be pointers into the lasting table and not
            // objects of the page.
            bound.push_back(sheet.page(i)->boundEntries());
            EXPECT_EQ(MnemonicClashes(sheet.page(i)), std::vector<std::string>{})
                << sheet.page(i)->title().toStdString();
        }
        sheet.reject();
    }
    // Each key holds its first value when the sheet is built.
    std::map<const SettingEntry*, std::pair<std::string, std::string>> values;
    {
        SetupSheet& probe = Open(0);
        for (int i = 0; i < probe.pageCount(); ++i)
            for (const SettingEntry* entry : bound[size_t(i)]) {
                QWidget* field = probe.page(i)->fieldOf(entry->section, entry->key);
                // Dereferenced for every bound entry, so a page has to give a range for texts and
                // check boxes too, not just for numbers.
                const IntRange range = *probe.page(i)->fieldRange(entry->section, entry->key);
                values[entry] = TwoValues(*entry, KindOf(*entry, field), range);
                // Written straight into the settings, not through the sheet. The next sheet is
                // opened only after this loop, because its fields take their contents when it is
                // built.
                ASSERT_EQ(SetSettingText(*entry, settings, values[entry].first, range),
                          SettingRefusal::kNone)
                    << entry->key;
            }
        probe.reject();
    }
    // Keeps the test from passing on empty pages, where the loops would have nothing to check. An
    // entry bound on two pages counts once.
    ASSERT_GT(values.size(), 50u);

    SetupSheet& sheet = Open(0);
    for (int i = 0; i < sheet.pageCount(); ++i) {
        // Each page has to be shown, as OK writes only shown pages. The switch also leaves the
        // page before, so every field there must hold a valid value by now.
        ASSERT_TRUE(sheet.SetCurrentPage(i)) << i;
        SetupPage& page = *sheet.page(i);
        for (const SettingEntry* entry : bound[size_t(i)]) {
            SCOPED_TRACE(std::string(entry->section) + " " + std::string(entry->key));
            QWidget* field = page.fieldOf(entry->section, entry->key);
            const auto& [first, second] = values[entry];
            switch (KindOf(*entry, field)) {
                case Kind::kNumber: {
                    auto* edit = static_cast<QLineEdit*>(field);
                    const IntRange range = *page.fieldRange(entry->section, entry->key);
                    // Texts that are no whole number, to which the nearest numbers outside the
                    // range are added: for 10 to 300 these are 9 and 301. A bound at the limit of
                    // a 32-bit integer has no such neighbour to try.
                    std::vector<std::string> bad{"x", "1x", ""};
                    if (range.min > std::numeric_limits<int32_t>::min())
                        bad.push_back(std::to_string(int64_t(range.min) - 1));
                    if (range.max < std::numeric_limits<int32_t>::max())
                        bad.push_back(std::to_string(int64_t(range.max) + 1));
                    for (const std::string& text : bad) {
                        edit->setText(QString::fromStdString(text));
                        const qsizetype told = boxes.texts.size();
                        EXPECT_FALSE(page.Leave()) << text;
                        EXPECT_EQ(boxes.texts.size(), told + 1);
                        // Asked of the sheet and not of the application, since a window remembers
                        // its focus child even when it isn't the active window, as can happen in a
                        // test run.
                        EXPECT_EQ(sheet.focusWidget(), edit);
                    }
                    // The last refused text is still in the edit. The first value goes back in, so
                    // that the check shared with plain texts holds and the page can be left.
                    edit->setText(QString::fromStdString(first));
                    [[fallthrough]];
                }
                case Kind::kEdit: {
                    auto* edit = static_cast<QLineEdit*>(field);
                    // Settings hold Shift-JIS bytes and widgets hold Unicode, so the text is
                    // converted before comparing and again before typing.
                    EXPECT_EQ(UnicodeToSjis(edit->text()), first);
                    edit->setText(SjisToUnicode(second));
                    break;
                }
                case Kind::kCheck: {
                    auto* box = static_cast<QCheckBox*>(field);
                    EXPECT_EQ(box->isChecked(), first == "1");
                    box->setChecked(second == "1");
                    break;
                }
                case Kind::kChoice: {
                    auto* button = static_cast<QAbstractButton*>(field);
                    EXPECT_FALSE(button->isChecked());
                    button->click();
                    break;
                }
            }
        }
    }
    // The typed address counts only with "Fake address" on and "Auto" off.
    Field<QCheckBox>(sheet, kDcc, "Options\\DCC", "UseFakeAddr").setChecked(true);
    Field<QCheckBox>(sheet, kDcc, "Options\\DCC", "UseFakeAuto").setChecked(false);
    // The loop above gave both boxes the values TwoValues chose; the expected values have to
    // follow the change, or the final comparison would fail.
    values[FindSetting("Options\\DCC", "UseFakeAddr")].second = "1";
    values[FindSetting("Options\\DCC", "UseFakeAuto")].second = "0";

    const int written = profile.flushes;
    sheet.accept();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_GT(profile.flushes, written);
    // The profile must hold every value, even those equal to the default, as the second value of a
    // check box is.
    for (const auto& [entry, pair] : values) {
        SCOPED_TRACE(std::string(entry->section) + " " + std::string(entry->key));
        EXPECT_EQ(SettingText(*entry, settings), pair.second);
        EXPECT_EQ(profile.Raw(entry->section, entry->key), pair.second);
    }
}

TEST_F(SetupSheetTest, ABadNumberKeepsThePageTheListAndTheFocus) {
    SetupSheet& sheet = Open(kNicks);
    auto& interval = Field<QLineEdit>(sheet, kNicks, "Options\\IsOn", "Interval");
    // One above the upper limit of 300.
    interval.setText("301");
    auto* pages = sheet.findChild<QListWidget*>("pages");
    ASSERT_NE(pages, nullptr);
    // The list has already moved its own selection when the sheet refuses, so the sheet must also
    // set the row back to the page that stays.
    pages->setCurrentRow(kDcc);  // the user picks another page
    EXPECT_EQ(sheet.currentIndex(), kNicks);
    EXPECT_EQ(pages->currentRow(), kNicks);
    EXPECT_EQ(sheet.focusWidget(), &interval);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back(), "Please enter an integer between 10 and 300.");
    // OK refuses in the same way and the sheet stays open.
    sheet.accept();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(settings.IsOn.Interval, 30);
    interval.setText("60");
    pages->setCurrentRow(kDcc);
    EXPECT_EQ(sheet.currentIndex(), kDcc);
}

TEST_F(SetupSheetTest, OkWritesOnlyShownPagesAndCancelWritesNothing) {
    {
        SetupSheet& sheet = Open(kEvents);
        Field<QCheckBox>(sheet, kEvents, "Options\\Event", "Reconnect").setChecked(true);
        // The field is changed on a page that is never made current, to show that being edited
        // isn't enough to be written.
        Field<QLineEdit>(sheet, kTitle, "Options\\Title", "Main").setText("never shown");
        sheet.reject();
        EXPECT_EQ(settings.Event.Reconnect, 0);
        // The profile is empty as a whole, so starting the desktop and opening the sheet must not
        // write to it either.
        EXPECT_TRUE(profile.values.empty());
    }
    SetupSheet& sheet = Open(kEvents);
    Field<QCheckBox>(sheet, kEvents, "Options\\Event", "Reconnect").setChecked(true);
    Field<QLineEdit>(sheet, kTitle, "Options\\Title", "Main").setText("never shown");
    // Being shown is enough for the format page: its NickFormat is saved below although nobody
    // touched it.
    ASSERT_TRUE(sheet.SetCurrentPage(kFormat));
    sheet.accept();
    EXPECT_EQ(settings.Event.Reconnect, 1);
    EXPECT_EQ(profile.Raw("Options\\Event", "Reconnect"), "1");
    EXPECT_TRUE(Saved("Options\\Messages", "NickFormat"));
    EXPECT_NE(settings.Title.Main, "never shown");
    EXPECT_FALSE(Saved("Options\\Title", "Main"));
    EXPECT_FALSE(Saved("Options\\Log", "LogMain"));
}

TEST_F(SetupSheetTest, OneSheetAtATimeReopenedOnTheLastPage) {
    FrameWidget& main = static_cast<FrameWidget&>(core->mainFrame().window());
    EXPECT_TRUE(main.RunCommand(Cmd::kSetup));
    SetupSheet* first = desktop->setupSheet();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // RunCommand has returned while the sheet is up: it is modal to the user but doesn't block the
    // caller.
    EXPECT_TRUE(first->isModal());
    EXPECT_EQ(first->currentIndex(), 0);
    EXPECT_TRUE(main.RunCommand(Cmd::kSetup));
    EXPECT_EQ(desktop->setupSheet(), first);
    // Counted among the application's windows, because a second sheet unknown to the desktop
    // wouldn't show in setupSheet().
    int sheets = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        sheets += qobject_cast<SetupSheet*>(w) != nullptr;
    EXPECT_EQ(sheets, 1);
    ASSERT_TRUE(first->SetCurrentPage(kNickList));
    first->reject();
    // The page is remembered on Cancel as well as on OK.
    EXPECT_EQ(desktop->setupLastPage(), kNickList);
    QTest::qWait(0);
    // Objects given to deleteLater() are normally freed by the running event loop. The test has no
    // main loop, so it delivers these events itself before it expects the pointer to be null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(desktop->setupSheet(), nullptr);
    EXPECT_TRUE(main.RunCommand(Cmd::kSetup));
    ASSERT_NE(desktop->setupSheet(), nullptr);
    EXPECT_EQ(desktop->setupSheet()->currentIndex(), kNickList);
}

TEST_F(SetupSheetTest, TitleChangesRetitleTheWindowsOnClose) {
    SetupSheet& sheet = Open(kTitle);
    // The %S becomes the server address when the sheet closes. Only the start of the title is
    // compared, leaving room for more text after it.
    Field<QLineEdit>(sheet, kTitle, "Options\\Title", "Main").setText("Seltra on %S");
    sheet.accept();
    FrameWidget& main = static_cast<FrameWidget&>(core->mainFrame().window());
    EXPECT_TRUE(main.windowTitle().startsWith("Seltra on 127.0.0.1"))
        << main.windowTitle().toStdString();
}

TEST_F(SetupSheetTest, NickFormatAndTimeFormatTakeTheirDefaultsWhenUnfit) {
    // A format is kept when its one conversion is a single %s, with or without a width. "%s: %s"
    // has two, "%d" and the empty text have none, and "%10d%s" has a foreign one, so these become
    // "[%s] ". In "%%%s" the first two signs are a literal percent, and a lone percent at the end
    // is let through.
    const std::pair<const char*, const char*> cases[] = {
        {"<%s>", "<%s>"}, {"%s: %s", "[%s] "}, {"%d", "[%s] "}, {"%-10s", "%-10s"},
        {"%%%s", "%%%s"}, {"", "[%s] "},       {"%s%", "%s%"},  {"%10d%s", "[%s] "},
    };
    for (const auto& [typed, stored] : cases) {
        SetupSheet& sheet = Open(kFormat);
        Field<QLineEdit>(sheet, kFormat, "Options\\Messages", "NickFormat").setText(typed);
        Field<QLineEdit>(sheet, kFormat, "Options\\Messages", "TimeFormat").clear();
        sheet.accept();
        EXPECT_EQ(settings.Messages.NickFormat, stored) << typed;
        EXPECT_EQ(settings.Messages.TimeFormat, "%H:%M");
        // Deleted at once, so that the next round builds a new sheet from the stored settings and
        // doesn't meet the one just closed.
        delete desktop->setupSheet();
    }
}

TEST_F(SetupSheetTest, TheNicksPageEditsTheWatchedListAndRestartsPolling) {
    SetupSheet& sheet = Open(kNicks);
    SetupPage& page = *sheet.page(kNicks);
    auto* nick = page.findChild<QLineEdit*>("nick");
    auto* append = page.findChild<QPushButton*>("append");
    auto* remove = page.findChild<QPushButton*>("delete");
    auto* list = page.findChild<QListWidget*>("nicks");
    ASSERT_TRUE(nick && list && append && remove);
    EXPECT_EQ(list->count(), 2);
    // Append needs text in the edit and delete needs a selected nick; a fresh page has neither.
    EXPECT_FALSE(append->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    // Already listed (case aside): selected, not added.
    nick->setText("HANAKO");
    EXPECT_TRUE(append->isEnabled());
    append->click();
    EXPECT_EQ(list->count(), 2);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems()[0]->text(), "hanako");
    EXPECT_TRUE(nick->text().isEmpty());
    EXPECT_FALSE(append->isEnabled());
    EXPECT_TRUE(remove->isEnabled());

    // Added and deleted again: nothing changes.
    nick->setText("saburo");
    append->click();
    EXPECT_EQ(list->count(), 3);
    // The nick just appended must have become the selected one: hanako was selected before, and is
    // still in the list at the end.
    remove->click();
    EXPECT_EQ(list->count(), 2);
    // Return in the edit appends rather than pressing OK.
    nick->setFocus();
    nick->setText("shiro");
    QTest::keyClick(nick, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(list->count(), 3);
    // jiro goes.
    list->clearSelection();
    // The selection was cleared first because appending had left shiro selected, and delete works
    // on what is selected.
    list->findItems("jiro", Qt::MatchExactly)[0]->setSelected(true);
    remove->click();

    Field<QLineEdit>(sheet, kNicks, "Options\\IsOn", "Interval").setText("45");
    sheet.accept();
    EXPECT_EQ(core->nickWatch()->WatchedNicks(), (std::vector<std::string>{"hanako", "shiro"}));
    EXPECT_EQ(files.files["/seltra/ison.txt"], "hanako\r\nshiro\r\n");
    EXPECT_EQ(settings.IsOn.Interval, 45);
    // 45 seconds in milliseconds: the running watch takes the new interval on OK, without a
    // restart of the core.
    EXPECT_EQ(core->nickWatch()->IntervalMs(), 45000u);
}

TEST_F(SetupSheetTest, TheNickListPageStoresTheTickedKindsInOrder) {
    settings.NickList.Items = {1, 0};
    SetupSheet& sheet = Open(kNickList);
    SetupPage& page = *sheet.page(kNickList);
    auto* list = page.findChild<QListWidget*>("kinds");
    ASSERT_NE(list, nullptr);
    // Name and tick go into one string, so a single comparison checks order and state. The stored
    // kinds come first in their stored order, 1 as Address and 0 as Nick, and the kinds not stored
    // follow unticked.
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text() + (list->item(i)->checkState() ? "+" : "-");
    EXPECT_EQ(shown, (QStringList{"Address+", "Nick+", "Name-", "Server-"}));
    // Server up to the top, ticked; Address unticked.
    auto* up = page.findChild<QPushButton*>("up");
    ASSERT_NE(up, nullptr);
    list->setCurrentRow(3);
    // From row 3 to row 0 takes three steps, and the moved row has to stay current, or the later
    // clicks would move its neighbour.
    for (int i = 0; i < 3; ++i) up->click();
    EXPECT_FALSE(up->isEnabled());
    list->item(0)->setCheckState(Qt::Checked);
    // The list now reads Server, Address, Nick, Name. With Address unticked, Server and Nick are
    // left, which are stored as 3 and 0.
    list->item(1)->setCheckState(Qt::Unchecked);
    sheet.accept();
    EXPECT_EQ(settings.NickList.Items, (NickListItems{3, 0}));
    EXPECT_EQ(profile.Raw("Options\\NickList", "Items"), "3 0 ");

    delete desktop->setupSheet();
    SetupSheet& again = Open(kNickList);
    auto* list2 = again.page(kNickList)->findChild<QListWidget*>("kinds");
    // Ticking nothing is a valid choice: the stored text is then empty, and no default list takes
    // its place.
    for (int i = 0; i < list2->count(); ++i) list2->item(i)->setCheckState(Qt::Unchecked);
    again.accept();
    EXPECT_EQ(profile.Raw("Options\\NickList", "Items"), "");
}

TEST_F(SetupSheetTest, TheDccAddressIsCheckedAndTakenOnlyWhileInUse) {
    // A known address to start from, so the end of the test can tell whether any of the typed
    // texts replaced it.
    settings.Dcc.FakeAddr = 0x0A000001;  // 10.0.0.1
    SetupSheet& sheet = Open(kDcc);
    auto& fake = Field<QCheckBox>(sheet, kDcc, "Options\\DCC", "UseFakeAddr");
    auto& autoFake = Field<QCheckBox>(sheet, kDcc, "Options\\DCC", "UseFakeAuto");
    auto& address = Field<QLineEdit>(sheet, kDcc, "Options\\DCC", "FakeAddr");
    EXPECT_FALSE(autoFake.isEnabled());
    EXPECT_FALSE(address.isEnabled());
    // A click and not setChecked(), which would leave out the clicked signal a page may listen to.
    fake.click();
    EXPECT_TRUE(autoFake.isEnabled());
    EXPECT_TRUE(address.isEnabled());
    for (const char* bad : {"0.0.0.0", "255.255.255.255", "10.0.0", "host.example"}) {
        address.setText(bad);
        EXPECT_FALSE(sheet.page(kDcc)->Leave()) << bad;
        EXPECT_EQ(boxes.texts.back(), "Enter valid ip-address.");
        EXPECT_EQ(boxes.icons.back(), QMessageBox::Warning);
        EXPECT_EQ(sheet.focusWidget(), &address);
    }
    // With Auto, any text goes and the address stays.
    autoFake.click();
    // The edit still holds "host.example", the last refused text. Once it is out of use, OK must
    // neither complain about it nor store it.
    EXPECT_FALSE(address.isEnabled());
    sheet.accept();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(settings.Dcc.FakeAddr, 0x0A000001u);
    EXPECT_EQ(settings.Dcc.UseFakeAuto, 1);
}

TEST_F(SetupSheetTest, LoggingAsksToCreateAMissingFolder) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("chan-logs");
    SetupSheet& sheet = Open(kLog);
    auto& box = Field<QCheckBox>(sheet, kLog, "Options\\Log", "LogChan");
    auto& folder = Field<QLineEdit>(sheet, kLog, "Options\\Log", "DirChan");
    box.setChecked(false);
    // Unticked first, so the click turns logging on whatever state the box was loaded with.
    box.click();
    EXPECT_TRUE(folder.isEnabled());
    folder.clear();
    EXPECT_FALSE(sheet.SetCurrentPage(kTitle));
    EXPECT_EQ(boxes.texts.back(), "Folder is not specified.");

    folder.setText(missing);
    boxes.answer = QMessageBox::No;
    EXPECT_FALSE(sheet.SetCurrentPage(kTitle));
    EXPECT_EQ(boxes.texts.back(), "Folder <" + missing + ">\n does not exist. Create?");
    EXPECT_EQ(sheet.focusWidget(), &folder);
    EXPECT_FALSE(QFileInfo(missing).exists());

    // The folder text is unchanged; only the answer differs. Yes creates the folder and lets the
    // switch go on, where No did neither.
    boxes.answer = QMessageBox::Yes;
    EXPECT_TRUE(sheet.SetCurrentPage(kTitle));
    EXPECT_TRUE(QFileInfo(missing).isDir());
}

TEST_F(SetupSheetTest, OthersStartsAndStopsTheIdentResponderWhileConnected) {
    // Off before connecting, so that the responder can only have been started by the sheet.
    settings.Options.Identd = 0;
    ConnectAndRegister();
    SessionHost& host = core->sessionHost();
    EXPECT_FALSE(host.IdentRunning());
    SetupSheet& sheet = Open(kOthers);
    Field<QCheckBox>(sheet, kOthers, "Options", "Identd").setChecked(true);
    // An empty control character edit keeps the character.
    Field<QLineEdit>(sheet, kOthers, "Options", "ControlChar").clear();
    sheet.accept();
    // The change takes effect on OK over the live connection, without reconnecting.
    EXPECT_TRUE(host.IdentRunning());
    EXPECT_EQ(settings.Options.ControlChar, '!');
    delete desktop->setupSheet();

    SetupSheet& again = Open(kOthers);
    Field<QCheckBox>(again, kOthers, "Options", "Identd").setChecked(false);
    again.accept();
    EXPECT_FALSE(host.IdentRunning());
}

// A first start: an empty profile and no address on the command line.
TEST(SetupFirstStart, OpensTheSheetOnTheServerPage) {
    QTemporaryDir home;
    qputenv("SELTR_HOME", home.path().toLocal8Bit());
    auto app = std::make_unique<SeltraApp>(QStringList{"seltr"});
    // The sheet isn't expected right after construction: the event loop gets up to five seconds to
    // bring it up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->desktop().setupSheet() != nullptr; }, 5000));
    SetupSheet* sheet = app->desktop().setupSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->currentIndex(), 0);
    EXPECT_TRUE(sheet->isVisible());
    sheet->reject();
    // The application goes before the variable is unset and before the temporary folder is
    // removed, so it never runs without its home.
    app.reset();
    qunsetenv("SELTR_HOME");
}

TEST(SetupFirstStart, AServerOnTheCommandLineOpensNoSheet) {
    QTemporaryDir home;
    qputenv("SELTR_HOME", home.path().toLocal8Bit());
    // Nothing listens there: the connection fails, which is no matter here.
    auto app = std::make_unique<SeltraApp>(QStringList{"seltr", "irc://127.0.0.1:1"});
    // That no sheet opens can be seen only after the event loop has had some time to open one.
    QTest::qWait(100);
    EXPECT_EQ(app->desktop().setupSheet(), nullptr);
    app.reset();
    qunsetenv("SELTR_HOME");
}

}  // namespace
