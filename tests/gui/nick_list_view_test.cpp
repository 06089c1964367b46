// The nick list pane on a real offscreen window: the Qt model follows the
// member list, the list sorts, reports its selection and turns clicks, keys
// and drags into the channel's commands.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frames/nick_list_model.h"
#include "platform/qt/sjis_codec.h"
#include "ui/nick_list_view.h"

namespace {

// Changes a NickListModel directly and checks that NickListItemModel, the adapter Qt reads, and
// NickListView, the pane on top of it, follow. Nicks are Shift-JIS bytes in the model and become
// Unicode only in the adapter's cells. The first tests cover the signals, bulk loading and
// lifetimes; the fixture's tests then send real mouse, key and drop events and compare the hook
// calls, recorded as strings, in order. New members go on top, so the row numbers in the tests run
// opposite to the order of adding.
NickEntry Member(std::string nick, std::string address, std::string server = "irc.example.jp") {
    NickEntry e;
    e.nick = std::move(nick);
    e.address = std::move(address);
    e.server = std::move(server);
    // Built from the entry's fields, because the parameters have already been moved from.
    e.realName = "real " + e.nick;
    e.mask = e.nick + "!" + e.address;
    return e;
}

// Every row and cell Qt sees is the member list's, in its order.
void ExpectMirrors(const NickListItemModel& items, const NickListModel& model) {
    // The counts are checked fatally first, since the loops below index the model by the adapter's
    // rows and columns.
    ASSERT_EQ(items.rowCount(), static_cast<int>(model.RowCount()));
    ASSERT_EQ(items.columnCount(), static_cast<int>(model.ColumnKinds().size()));
    for (int row = 0; row < items.rowCount(); ++row) {
        const NickEntry& entry = *model.EntryAt(static_cast<size_t>(row));
        for (int col = 0; col < items.columnCount(); ++col) {
            const int kind = model.ColumnKinds()[static_cast<size_t>(col)];
            EXPECT_EQ(items.index(row, col).data().toString(),
                      SjisToUnicode(NickCellText(entry, kind)))
                << "row " << row << " col " << col;
        }
        EXPECT_EQ(items.index(row, 0).data(NickListItemModel::kOperatorRole).toBool(),
                  entry.isOperator);
    }
}

// The members Qt highlights, top row first, read from Qt's own selection.
std::vector<std::string> Highlighted(const NickListView& view) {
    std::vector<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows(0))
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> nicks;
    for (int row : rows) {
        const NickEntry* entry = view.itemModel()->EntryAt(row);
        nicks.push_back(entry ? entry->nick : "(empty row)");
    }
    return nicks;
}

std::vector<std::string> RowNicks(const NickListModel& model) {
    std::vector<std::string> nicks;
    for (size_t row = 0; row < model.RowCount(); ++row) nicks.push_back(model.EntryAt(row)->nick);
    return nicks;
}

TEST(NickListItemModelTest, FollowsEveryChangeOfTheMemberList) {
    NickListModel model({0, 1, 2});
    NickListItemModel items(model);
    // Attached before the first change, so it checks every insert, removal and layout signal and
    // aborts on an inconsistent one.
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A selection held across changes must keep naming the same member.
    QItemSelectionModel selection(&items);

    model.AddNick("taro", "t@a.jp");
    model.AddNick("hanako", "h@b.jp");
    model.UpdateEntry(Member("\x8e\x52\x93\x63", "y@c.jp"));  // a Shift-JIS nick
    ExpectMirrors(items, model);
    EXPECT_EQ(items.index(0, 0).data().toString(), QString::fromUtf8("山田"));
    // Row 2 is taro, the first one added, beneath 山田 and hanako.
    selection.select(items.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // These three change entries that already exist, so the row count and order stay as they are.
    model.SetOperator("hanako", true);
    model.RenameNick("hanako", "hana");
    model.UpdateEntry(Member("taro", "t@other.jp"));
    ExpectMirrors(items, model);

    // By bytes the order becomes hana, taro, 山田, so taro moves from row 2 to row 1. The selection
    // follows only if the adapter moves its persistent indexes along with the rows.
    model.SortRows([](const NickEntry& a, const NickEntry& b) { return a.nick < b.nick; });
    ExpectMirrors(items, model);
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(items.EntryAt(selection.selectedRows()[0].row())->nick, "taro");

    // Removing hana lifts taro to row 0, and adding late pushes it back to row 1; the selection
    // has to follow both steps.
    model.RemoveNick("hana");
    model.AddNick("late", "l@d.jp");  // after a sort, still on top
    ExpectMirrors(items, model);
    EXPECT_EQ(items.EntryAt(0)->nick, "late");
    EXPECT_EQ(items.EntryAt(selection.selectedRows()[0].row())->nick, "taro");

    model.ClearNicks();
    ExpectMirrors(items, model);
}

TEST(NickListItemModelTest, BulkLoadFreezesTheRowsUntilItEnds) {
    NickListModel model({0, 1});
    model.AddNick("old", "o@a.jp");
    NickListView view(model, nullptr);
    QAbstractItemModelTester tester(view.itemModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.resize(300, 200);
    view.show();
    int resets = 0;
    QObject::connect(view.itemModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    int inserts = 0;
    QObject::connect(view.itemModel(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });

    model.BeginUpdate();
    model.ClearNicks();
    for (int i = 0; i < 50; ++i)
        model.UpdateEntry(
            Member("member" + std::to_string(i), "user@a-rather-long-host.example.jp"));
    // Nothing reached Qt while the replies come in; the pane can still be
    // painted, with the rows as they were.
    EXPECT_TRUE(view.itemModel()->frozen());
    EXPECT_TRUE(view.viewport()->updatesEnabled());
    EXPECT_EQ(view.itemModel()->rowCount(), 1);
    EXPECT_EQ(inserts, 0);
    view.grab();  // a paint in between must not read past the rows

    model.EndUpdate();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(view.viewport()->updatesEnabled());
    ExpectMirrors(*view.itemModel(), model);
    // The recorded widths are applied at the end, and the top row has the focus mark.
    for (int col = 0; col < 2; ++col)
        EXPECT_GE(view.header()->sectionSize(col), model.ColumnWidths()[static_cast<size_t>(col)]);
    EXPECT_EQ(view.FocusedNick(), "member49");
}

TEST(NickListItemModelTest, NoListenerOutlivesTheAdapter) {
    // The view goes first; the model keeps changing, then goes.
    auto model = std::make_unique<NickListModel>(std::vector<int>{0});
    {
        // The inner block destroys the view and its adapter before the model. The changes after it
        // would call into a dead listener if one were still registered.
        NickListView view(*model, nullptr);
        model->AddNick("taro", "t@a.jp");
    }
    model->AddNick("hanako", "h@b.jp");
    model->ClearNicks();
    model.reset();

    // A replaced model is let go while it still lives.
    NickListModel first({0});
    NickListModel second({0, 1});
    NickListItemModel items(first);
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    second.AddNick("jiro", "j@c.jp");
    // From one model to another with a different number of columns: the adapter must now show
    // jiro's row and two columns, and must no longer hear the first model, whose new member would
    // otherwise upset the count.
    items.SetSource(second);
    first.AddNick("ignored", "i@d.jp");
    EXPECT_EQ(items.rowCount(), 1);
    EXPECT_EQ(items.columnCount(), 2);
    second.AddNick("saburo", "s@e.jp");
    ExpectMirrors(items, second);

    // A model whose owner is about to destroy it is dropped first.
    {
        auto doomed = std::make_unique<NickListModel>(std::vector<int>{0});
        NickListItemModel dropped(*doomed);
        // Dropping comes before the model is destroyed; afterwards the adapter answers with no
        // rows and has no model left to ask.
        dropped.DropSource();
        doomed.reset();
        EXPECT_EQ(dropped.rowCount(), 0);
    }
}

// A shown list with members and a record of every hook call.
class NickListViewTest : public ::testing::Test {
  protected:
    NickListViewTest() : model({0, 1}), view(model, nullptr) {
        NickListHooks hooks;
        hooks.refreshWho = [this] { calls.push_back("who"); };
        hooks.whois = [this](const std::string& nick) { calls.push_back("whois " + nick); };
        hooks.addressee = [this](const std::string& nick) { calls.push_back("to " + nick); };
        hooks.tabKey = [this] { calls.push_back("tab"); };
        hooks.contextMenu = [this](QPoint at) {
            calls.push_back("menu");
            menuAt = at;
        };
        hooks.focusInput = [this] { calls.push_back("input"); };
        hooks.keyToInput = [this](QKeyEvent& key) {
            calls.push_back("typed " + key.text().toStdString());
        };
        hooks.kick = [this](const std::vector<std::string>& nicks) { Record("kick", nicks); };
        hooks.banAndKick = [this](const std::vector<std::string>& nicks) { Record("ban", nicks); };
        hooks.invite = [this](const std::vector<std::string>& nicks, const std::string& channel) {
            Record("invite " + channel, nicks);
        };
        hooks.channelOfWindow = [this](QWidget* window) -> std::optional<std::string> {
            if (window == &otherChannel) return "#other";
            return std::nullopt;
        };
        hooks.sendFiles = [this](const std::string& nick, const QStringList& files) {
            calls.push_back("send " + nick + " " + files.join(",").toStdString());
        };
        view.SetHooks(std::move(hooks));
        // Bottom row first: each member goes on top.
        model.UpdateEntry(Member("Carol", "c@same.jp"));
        model.UpdateEntry(Member("bob", "b@same.jp"));
        model.AddNick("alice", "a@joined.jp");  // known from JOIN only: no server yet
        view.setGeometry(100, 100, 300, 200);
        view.show();
        otherChannel.setGeometry(600, 100, 200, 200);
        otherChannel.show();
        otherWindow.setGeometry(600, 400, 200, 200);
        otherWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void Record(const std::string& what, const std::vector<std::string>& nicks) {
        std::string call = what;
        for (const std::string& nick : nicks) call += " " + nick;
        calls.push_back(call);
    }

    // In viewport coordinates, which is what the mouse events sent to the viewport expect.
    QPoint RowPoint(int row) const {
        return view.visualRect(view.itemModel()->index(row, 0)).center();
    }

    // Goes through the selection model without any click, so no hook is called and the focused row
    // stays where it is.
    void SelectRows(std::initializer_list<int> rows) {
        view.clearSelection();
        for (int row : rows)
            view.selectionModel()->select(view.itemModel()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Presses on a selected row, pulls it out and lets go at a screen point.
    void DragTo(QPoint global, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* port = view.viewport();
        // The press is on row 0, so the caller has to have selected that row.
        const QPoint start = RowPoint(0);
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, start);
        // A small move, then one well past Qt's usual start distance of 10 pixels, so the drag
        // begins as it would under a hand.
        QTest::mouseMove(port, start + QPoint(4, 4));
        QTest::mouseMove(port, start + QPoint(30, 30));
        ASSERT_TRUE(view.dragging());
        // The point may lie far outside the viewport; the events still go to it, as they do while
        // a pressed button holds the mouse.
        QTest::mouseMove(port, port->mapFromGlobal(global));
        QTest::mouseRelease(port, Qt::LeftButton, modifiers, port->mapFromGlobal(global));
        EXPECT_FALSE(view.dragging());
    }

    NickListModel model;
    NickListView view;
    QWidget otherChannel;
    QWidget otherWindow;
    std::vector<std::string> calls;
    QPoint menuAt;
};

TEST_F(NickListViewTest, HeaderClickSortsOnceByBytesWithTiesByTheFirstColumn) {
    // Rows: bob0, alice, bob, Carol; bob0 and bob share an address, and
    // only the nick puts bob first.
    model.AddNick("bob0", "b@same.jp");
    QHeaderView* header = view.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    // By address alice (a@) comes first and Carol (c@) last. bob and bob0 tie, and bob0 stood
    // above bob before, so merely keeping the old order would leave them the wrong way round.
    EXPECT_EQ(RowNicks(model), (std::vector<std::string>{"alice", "bob", "bob0", "Carol"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"input"}));

    // Byte order: upper case before lower case, Shift-JIS after ASCII.
    model.AddNick("\x82\xa0", "z@kana.jp");
    // C is 0x43, a is 0x61 and the kana begins with 0x82, so the bytes have to be compared as
    // unsigned; as signed values the kana would come first.
    view.SortByColumn(0);
    EXPECT_EQ(RowNicks(model),
              (std::vector<std::string>{"Carol", "alice", "bob", "bob0", "\x82\xa0"}));
    model.AddNick("zed", "z@late.jp");
    // Sorting is done once and not kept up: zed goes on top although it would sort below bob0.
    EXPECT_EQ(RowNicks(model).front(), "zed");
    ExpectMirrors(*view.itemModel(), model);
}

TEST_F(NickListViewTest, SelectionQueriesGoInRowOrder) {
    EXPECT_TRUE(view.SelectedNicks().empty());
    EXPECT_EQ(view.SelectedNickAndAddress(), std::nullopt);
    EXPECT_EQ(view.SelectedMask(), std::nullopt);

    SelectRows({2, 0});
    EXPECT_EQ(view.SelectedNicks(), (std::vector<std::string>{"alice", "Carol"}));
    EXPECT_EQ(model.SelectedNicks(), (std::vector<std::string>{"alice", "Carol"}));
    EXPECT_EQ(view.SelectedNickAndAddress(),
              (std::pair<std::string, std::string>{"alice", "a@joined.jp"}));
    EXPECT_EQ(view.SelectedMask(), "alice!a@joined.jp");
    view.selectionModel()->setCurrentIndex(view.itemModel()->index(1, 0),
                                           QItemSelectionModel::NoUpdate);
    EXPECT_EQ(view.FocusedNick(), "bob");
}

// Whichever side changes the selection, the list highlights the members
// the model has selected, and nothing else.
TEST_F(NickListViewTest, TheListShowsTheModelsSelectionAndGivesItTheUsers) {
    using Nicks = std::vector<std::string>;
    QWidget* port = view.viewport();
    auto expectBoth = [&](const Nicks& nicks) {
        EXPECT_EQ(model.SelectedNicks(), nicks);
        EXPECT_EQ(Highlighted(view), nicks);
    };
    // Rows: alice, bob, Carol.
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    expectBoth({"Carol"});
    QTest::mouseClick(port, Qt::LeftButton, Qt::ControlModifier, RowPoint(0));
    expectBoth({"alice", "Carol"});
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Down);  // the focus mark moves and takes the selection
    expectBoth({"bob"});
    view.selectAll();
    expectBoth({"alice", "bob", "Carol"});

    model.ClearSelection();
    expectBoth({});
    model.SetSelected("carol", true);
    model.SetSelected("alice", true);
    expectBoth({"alice", "Carol"});
    model.AddNick("dave", "d@late.jp");
    model.RenameNick("Carol", "Caroline");
    model.RemoveNick("alice");
    expectBoth({"Caroline"});
    view.SortByColumn(0);
    expectBoth({"Caroline"});
    EXPECT_EQ(RowNicks(model), (Nicks{"Caroline", "bob", "dave"}));

    // A refill (Refresh, or the own JOIN): the rows Qt holds show whoever
    // has come back into them, so the highlight goes at once, and a chosen
    // member is highlighted again wherever WHO brings him back.
    model.BeginUpdate();
    model.ClearNicks();
    ASSERT_TRUE(view.itemModel()->frozen());
    expectBoth({});
    model.UpdateEntry(Member("zed", "z@h.jp"));
    model.UpdateEntry(Member("Caroline", "c@h.jp"));
    expectBoth({"Caroline"});
    model.UpdateEntry(Member("yuki", "y@h.jp"));  // pushes her down a row
    expectBoth({"Caroline"});
    // A choice made on the frozen rows names the member shown there, and
    // stays on that member when a newcomer pushes the rows down.
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, RowPoint(0));
    expectBoth({"yuki"});
    model.UpdateEntry(Member("walt", "w@h.jp"));
    expectBoth({"yuki"});
    view.SortByColumn(0);  // Caroline, walt, yuki, zed
    expectBoth({"yuki"});
    // A click on a row that has no member now (the frozen tail) chooses nobody.
    model.RemoveNick("walt");
    model.RemoveNick("zed");
    model.ClearSelection();
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    expectBoth({});
    model.UpdateEntry(Member("xavier", "x@h.jp"));
    model.SetSelected("caroline", true);
    // The end of the load resets what Qt holds, and its selection with it.
    model.EndUpdate();
    EXPECT_FALSE(view.itemModel()->frozen());
    EXPECT_EQ(RowNicks(model), (Nicks{"xavier", "Caroline", "yuki"}));
    expectBoth({"Caroline"});
    EXPECT_EQ(view.SelectedNicks(), (Nicks{"Caroline"}));

    // A new model (new columns) brings its own selection, none or some.
    NickListModel rebuilt({1, 0});
    rebuilt.AddNick("kenji", "k@h.jp");
    rebuilt.AddNick("mari", "m@h.jp");
    rebuilt.SetSelected("kenji", true);
    view.SetSource(rebuilt);
    EXPECT_EQ(Highlighted(view), (Nicks{"kenji"}));
    EXPECT_EQ(view.SelectedMask(), "kenji!k@h.jp");
    view.DropSource();
    EXPECT_TRUE(Highlighted(view).empty());
    EXPECT_TRUE(view.SelectedNicks().empty());
}

TEST_F(NickListViewTest, ClicksAndKeysReachTheirHooks) {
    QWidget* port = view.viewport();
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, RowPoint(1));  // bob: has a server
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, RowPoint(0));  // alice: from JOIN
    EXPECT_EQ(calls, (std::vector<std::string>{"who"}));
    calls.clear();

    // A double click as the mouse makes it: a click, then the second press.
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    QTest::mouseDClick(port, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"whois Carol"}));
    calls.clear();

    // After a click the keys are the input line's: Enter and Space too, and
    // a letter never reaches the list's own search.
    view.selectionModel()->setCurrentIndex(view.itemModel()->index(1, 0),
                                           QItemSelectionModel::NoUpdate);
    QTest::keyClick(&view, Qt::Key_Space);
    QTest::keyClick(&view, Qt::Key_K);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(calls, (std::vector<std::string>{"typed  ", "typed k", "typed \r"}));
    EXPECT_EQ(view.currentIndex().row(), 1);
    calls.clear();

    // Reached by the keyboard, Enter and Space are the list's.
    view.TakeKeyboard();
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Tab);
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(calls, (std::vector<std::string>{"to bob", "tab", "tab", "menu"}));
    EXPECT_EQ(menuAt, port->mapToGlobal(RowPoint(1)));
    // Ctrl+Space stays the list's own (it toggles the row's selection).
    QTest::keyClick(&view, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(calls.size(), 4u);

    QContextMenuEvent right(QContextMenuEvent::Mouse, RowPoint(2), port->mapToGlobal(RowPoint(2)));
    QApplication::sendEvent(port, &right);
    EXPECT_EQ(calls.size(), 5u);
    EXPECT_EQ(menuAt, port->mapToGlobal(RowPoint(2)));

    // No row has the focus: the menu opens at the list's corner.
    model.ClearNicks();
    calls.clear();
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(menuAt, port->mapToGlobal(QPoint(0, 0)));
}

TEST_F(NickListViewTest, DroppingDraggedMembersActsByWhereTheyLand) {
    struct Case {
        const char* where;
        QPoint global;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"back onto the own window", {150, 150}, Qt::NoModifier, {}},
        {"outside every window", {1200, 900}, Qt::NoModifier, {"kick alice bob"}},
        {"outside, with Ctrl", {1200, 900}, Qt::ControlModifier, {"ban alice bob"}},
        {"onto another channel's window", {700, 200}, Qt::NoModifier, {"invite #other alice bob"}},
        {"onto another channel's window, with Ctrl",
         {700, 200},
         Qt::ControlModifier,
         {"invite #other alice bob"}},
        {"onto a window that is no channel", {700, 500}, Qt::NoModifier, {"kick alice bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        calls.clear();
        SelectRows({0, 1});
        DragTo(c.global, c.modifiers);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(view.SelectedNicks(), (std::vector<std::string>{"alice", "bob"}));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(NickListViewTest, EscapeOrLostFocusEndsADragWithoutAction) {
    QWidget* port = view.viewport();
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "focus lost");
        SelectRows({0});
        view.setFocus();
        const QPoint start = RowPoint(0);
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(port, start + QPoint(4, 4));
        QTest::mouseMove(port, port->mapFromGlobal(QPoint(1200, 900)));
        ASSERT_TRUE(view.dragging());
        // Shows that letting go here would kick, so the empty call list below proves the drag was
        // really given up.
        EXPECT_EQ(view.dropAction(), NickListView::DropAction::kKick);
        if (escape) {
            QTest::keyClick(&view, Qt::Key_Escape);
        } else {
            // Sent straight to the view, so the test does not depend on how the platform moves the
            // focus between windows.
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(&view, &out);
        }
        EXPECT_FALSE(view.dragging());
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier,
                            port->mapFromGlobal(QPoint(1200, 900)));
        // Escape is used up by ending the drag: it does not reach the tab hook either, as it would
        // without one. The list is never cleared between the two rounds, so both must leave it
        // empty.
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(NickListViewTest, FilesDroppedOnARowAreOfferedToItsMember) {
    QMimeData mime;
    // The third address is not a local file and must be left out of what is offered.
    mime.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b.png"),
                  QUrl("https://example.jp/c")});
    QWidget* port = view.viewport();
    auto drop = [&](QPoint at) {
        // Qt delivers a drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
        // Runs pending events, so a call the drop has put off arrives before the check.
        QCoreApplication::processEvents();
    };
    drop(RowPoint(1));
    drop(QPoint(5, port->height() - 5));  // below the last row
    // Only the drop on row 1 counts; the one on the empty space below names no member and calls
    // nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"send bob /tmp/a.txt,/tmp/b.png"}));
}

}  // namespace
