// The channel list window: a big listing opens sorted and stays quick to
// sort and filter, the keyboard and a double click join, Save writes the
// listing's own lines; a listing on the session opens one window each time,
// and the "List Channels" prompt sends LIST only when confirmed.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "client/command_table.h"
#include "core/text.h"
#include "core_rig.h"
#include "frames/text_view.h"
#include "listchan_fixture.h"
#include "mnemonics.h"
#include "platform/qt/sjis_codec.h"
#include "settings/font_set.h"
#include "ui/channel_list_window.h"
#include "ui/frame_widget.h"
#include "ui/message_view.h"
#include "ui/qt_desktop.h"
#include "widget_fixtures.h"

namespace {

// Reads a cell as the table shows it now, so a row number means the place after sorting and
// filtering, not the place in the listing.
QString Cell(const ChannelListWidget& w, int row, int column) {
    return w.model()->index(row, column).data().toString();
}

// Sorts the way a user does, through a real click, so the header's own handling of the sort
// indicator is tested too.
void ClickHeader(ChannelListWidget& w, int section) {
    QHeaderView* header = w.table()->horizontalHeader();
    // Ten pixels in keeps clear of the section's edge, where a press would start a column resize,
    // and is still inside the narrow 40-pixel count column.
    const QPoint at(header->sectionViewportPosition(section) + 10, header->height() / 2);
    // QHeaderView is a scroll area, so its mouse events must go to the viewport, and the point is
    // in viewport coordinates.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Whether key(row) never goes down (or up, for a descending order) over
// the shown rows where it has a value.
template <typename Key>
bool Ordered(const ChannelListWidget& w, bool ascending, Key key) {
    // The type comes from what the key's optional holds. decltype does not evaluate key(0), so
    // this is fine even with no rows.
    std::optional<std::decay_t<decltype(*key(0))>> last;
    for (int row = 0; row < w.model()->rowCount(); ++row) {
        const auto value = key(row);
        // A row without a key leaves the last value in place, so the rows on either side of it are
        // still compared with each other.
        if (!value) continue;
        // Only a strict step the wrong way fails: ascending 3, 3, 5 passes and 5, 3 does not. Ties
        // are therefore fine in both directions.
        if (last && (ascending ? *value < *last : *last < *value)) return false;
        last = *value;
    }
    // No rows, or no row with a key, also counts as ordered, so callers check the row count
    // separately.
    return true;
}

// A press, a release and the second press a double click is made of (the
// test library's own double click does not reach the view's handler here).
void DoubleClick(QWidget* viewport, QPoint at) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so an event on the stack will do and
    // the handler has run when this returns.
    QApplication::sendEvent(viewport, &twice);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

// The cast matters where char is signed: a byte such as 0x93 would be negative there and pass for
// ASCII. Empty text counts as ASCII.
bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Records the channels the list windows ask to join. The callback holds this object's address, so
// it must not be copied or moved, and the vector is declared first so that it outlives the lists
// that write to it.
struct Joins {
    std::vector<std::string> channels;
    QtChannelLists lists{[this](const std::string& c) { channels.push_back(c); }};
};

TEST(ChannelListWindow, FiftyThousandChannelsSortByEveryColumnAndFilter) {
    Joins joins;
    ChannelListWidget& w = *joins.lists.Open(listchan_fixture::MakeListing(50000));
    QApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), "Channel List");
    ASSERT_EQ(w.model()->rowCount(), 50000);
    const ChannelListing& listing = w.model()->listing();
    // ASCII names in the ASCII order with case folded; sort keys of the
    // rows, looked up without going through Unicode.
    auto channelKey = [&](int row) -> std::optional<std::string> {
        const std::string_view channel = listing.Shown(size_t(row)).channel;
        if (!IsAscii(channel)) return std::nullopt;
        return AsciiLowerCopy(channel);
    };
    auto titleKey = [&](int row) -> std::optional<std::string> {
        const std::string_view title = listing.Shown(size_t(row)).title;
        if (!IsAscii(title)) return std::nullopt;
        return AsciiLowerCopy(title);
    };
    auto countKey = [&](int row) -> std::optional<int> { return Cell(w, row, 1).toInt(); };
    EXPECT_TRUE(Ordered(w, true, channelKey));
    EXPECT_EQ(w.table()->horizontalHeader()->sortIndicatorSection(), 0);

    struct Step {
        int section;
        std::function<bool(bool)> ordered;
    };
    const Step steps[] = {
        {1, [&](bool up) { return Ordered(w, up, countKey); }},
        {1, [&](bool up) { return Ordered(w, up, countKey); }},  // the same header turns it over
        {2, [&](bool up) { return Ordered(w, up, titleKey); }},
        {0, [&](bool up) { return Ordered(w, up, channelKey); }},
    };
    bool lastUp = true;
    int lastSection = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.section);
        ClickHeader(w, step.section);
        QHeaderView* header = w.table()->horizontalHeader();
        ASSERT_EQ(header->sortIndicatorSection(), step.section);
        const bool up = header->sortIndicatorOrder() == Qt::AscendingOrder;
        if (step.section == lastSection) {
            EXPECT_NE(up, lastUp);
        }
        EXPECT_TRUE(step.ordered(up));
        EXPECT_EQ(w.model()->rowCount(), 50000);
        lastUp = up;
        lastSection = step.section;
    }
    // The biggest channel at one end of the count order.
    w.table()->sortByColumn(1, Qt::DescendingOrder);
    int biggest = 0;
    for (int row = 0; row < 50000; ++row)
        biggest = std::max(biggest, listing.Shown(size_t(row)).userCount);
    EXPECT_EQ(Cell(w, 0, 1).toInt(), biggest);

    // Typing narrows to the channels or titles that hold the text.
    QTest::keyClicks(w.filterEdit(), "toKYo");
    const int narrowed = w.model()->rowCount();
    EXPECT_GT(narrowed, 0);
    EXPECT_LT(narrowed, 50000);
    for (int row = 0; row < narrowed; ++row)
        ASSERT_TRUE(Cell(w, row, 0).contains("tokyo", Qt::CaseInsensitive) ||
                    Cell(w, row, 2).contains("tokyo", Qt::CaseInsensitive))
            << row;
    EXPECT_TRUE(Ordered(w, false, countKey));  // the order holds under the filter
    w.filterEdit()->setText(QString::fromUtf8("東京"));
    ASSERT_GT(w.model()->rowCount(), 0);
    for (int row = 0; row < w.model()->rowCount(); ++row)
        ASSERT_TRUE(Cell(w, row, 0).contains(QString::fromUtf8("東京")) ||
                    Cell(w, row, 2).contains(QString::fromUtf8("東京")));
    // A character Shift-JIS cannot hold matches nothing, not the "?" it becomes.
    w.filterEdit()->setText(QString::fromUtf8("\u00e9"));
    EXPECT_EQ(w.model()->rowCount(), 0);
    w.filterEdit()->clear();
    EXPECT_EQ(w.model()->rowCount(), 50000);
}

// The three orders differ on purpose: as received b, a, c; by channel a, b, c; by falling count a
// (10), c (7), b (3). The last line has an empty title after its space.
const std::string kSmall =
    "#b 3 two  spaces   inside\r\n"
    "#a 10 \x93\xfa\x96\x7b\x8c\xea\r\n"  // 日本語
    "#c 7 \r\n";

TEST(ChannelListWindow, ShowsTheFieldsAsTheyCameAndWidensTheTitle) {
    Joins joins;
    ChannelListWidget& w = *joins.lists.Open(kSmall);
    QApplication::processEvents();
    ASSERT_EQ(w.model()->rowCount(), 3);
    EXPECT_EQ(Cell(w, 0, 0), "#a");
    EXPECT_EQ(Cell(w, 0, 1), "10");
    EXPECT_EQ(Cell(w, 0, 2), QString::fromUtf8("日本語"));
    // The title is everything after the count's space, with its runs of spaces kept.
    EXPECT_EQ(Cell(w, 1, 2), "two  spaces   inside");
    EXPECT_EQ(Cell(w, 2, 2), "");
    EXPECT_EQ(w.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Channel");
    EXPECT_EQ(w.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "#");
    EXPECT_EQ(w.model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Title");

    QTableView* table = w.table();
    EXPECT_EQ(table->columnWidth(0), 160);
    EXPECT_EQ(table->columnWidth(1), 40);
    // The title takes what the fixed columns leave: 160 + 40 = 200 pixels.
    EXPECT_EQ(table->columnWidth(2), table->viewport()->width() - 200);
    w.resize(w.width() + 100, w.height());
    QApplication::processEvents();
    const int wide = table->columnWidth(2);
    EXPECT_EQ(wide, table->viewport()->width() - 200);
    // After growing by 100 this ends 200 pixels below the opening width, so a title column that
    // followed the window down would show it.
    w.resize(w.width() - 300, w.height());
    QApplication::processEvents();
    EXPECT_EQ(table->columnWidth(2), wide);  // never narrowed

    // The menu.
    QMenu* file = w.menuBar()->findChild<QMenu*>();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), "&File");
    QStringList items;
    for (QAction* action : file->actions()) items << action->text();
    EXPECT_EQ(items, (QStringList{"Save &as..", "Clo&se"}));
    // The filter's label once took Alt+F from the menu.
    EXPECT_EQ(MnemonicClashes(&w), std::vector<std::string>{});
}

TEST(ChannelListWindow, KeyboardAndDoubleClickJoinTheFocusedRow) {
    Joins joins;
    ChannelListWidget& w = *joins.lists.Open(kSmall);
    w.activateWindow();
    // Activation may come later from the window system, and without it the focus checks below
    // would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.filterEdit());
    // Down leaves the filter for the first row, Enter joins it.
    QTest::keyClick(w.filterEdit(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w.table());
    // The first Down landed on row 0, #a. This one moves to row 1, so Return joins #b.
    QTest::keyClick(w.table(), Qt::Key_Down);
    QTest::keyClick(w.table(), Qt::Key_Return);
    EXPECT_EQ(joins.channels, (std::vector<std::string>{"#b"}));
    // Ctrl+F goes back to the filter.
    QTest::keyClick(w.table(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.filterEdit());
    QTest::keyClicks(w.filterEdit(), "#c");
    EXPECT_EQ(w.model()->rowCount(), 1);
    QTest::keyClick(w.filterEdit(), Qt::Key_Escape);
    EXPECT_EQ(w.model()->rowCount(), 3);

    QTableView* table = w.table();
    // The cell is the empty title of #c: a double click anywhere in the row must join that row's
    // channel. visualRect is in viewport coordinates, as the mouse events need.
    const QRect cell = table->visualRect(w.model()->index(2, 2));
    DoubleClick(table->viewport(), cell.center());
    EXPECT_EQ(joins.channels, (std::vector<std::string>{"#b", "#c"}));
}

TEST(ChannelListWindow, SaveWritesTheShownRowsAsListingLines) {
    Joins joins;
    ChannelListWidget& w = *joins.lists.Open(kSmall);
    w.table()->sortByColumn(1, Qt::DescendingOrder);
    QTemporaryDir dir;
    const QString path = dir.filePath("ChannelList.txt");
    {
        QFile old(path);  // an older file is replaced whole
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(std::string(4096, 'x').c_str());
    }
    EXPECT_EQ(w.SaveTo(path), std::nullopt);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_EQ(bytes.toStdString(),
              "#a 10 \x93\xfa\x96\x7b\x8c\xea\r\n"
              "#c 7 \r\n"
              "#b 3 two  spaces   inside\r\n");
    // Read back, as a listing, the same rows.
    ChannelListWidget& again = *joins.lists.Open(bytes.toStdString());
    ASSERT_EQ(again.model()->rowCount(), 3);
    const int shownAs[] = {0, 2, 1};  // by channel there, by count here
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(Cell(again, row, column), Cell(w, shownAs[row], column));
    // A folder where the file should be: the warning names it.
    EXPECT_EQ(w.SaveTo(dir.path()), "Cannot write file: " + dir.path());
    EXPECT_EQ(joins.lists.openWindows().size(), 2u);
}

// ---- on the session -------------------------------------------------------------------

struct ListFolder : WidgetFonts {
    QTemporaryDir dir;
};

class ChannelListSessionTest : public ::testing::Test, protected ListFolder, protected CoreRig {
  protected:
    ChannelListSessionTest() : CoreRig({.programFolder = dir.path().toStdString()}) {
        PrepareWindows(*this);
        desktop = &StartDesktop(
            [this](ClientCore& core) { return std::make_unique<QtDesktop>(core, &fonts); });
        ConnectAndRegister();
        SentText();
    }
    std::string SentText() {
        clock.Advance(20000);
        std::string sent = socket->sent;
        socket->sent.clear();
        return sent;
    }
    std::vector<ChannelListWidget*> Windows() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return desktop->channelLists().openWindows();
    }
    bool MainShows(const QString& part) {
        auto& main = static_cast<FrameWidget&>(core->mainFrame().window());
        CTextView& view = main.view()->textView();
        for (size_t i = view.topLine(); i < view.endLine(); ++i)
            if (SjisToUnicode(core->mainFrame().text().line(i).text()).contains(part)) return true;
        return false;
    }
    // Answers the next "List Channels" prompt with a mask, or cancels it.
    static void AnswerListPrompt(std::optional<QString> mask) {
        QTimer::singleShot(0, [mask] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<ListChannelsDialog*>(w);
                    dialog && dialog->isVisible()) {
                    if (mask) dialog->maskEdit()->setText(*mask);
                    mask ? dialog->accept() : dialog->reject();
                }
        });
    }
    QtDesktop* desktop = nullptr;
};

TEST_F(ChannelListSessionTest, EachListingOpensAWindowAndADoubleClickJoins) {
    Receive(
        ":irc.test 321 taro Channel :Users  Name\r\n"
        ":irc.test 322 taro * 4 :hidden\r\n"
        ":irc.test 322 taro #seltra 5 :[+nt] \x1b$BF|K\\8l\x1b(B  talk\r\n"
        ":irc.test 322 taro #abc 2 :\r\n"
        ":irc.test 323 taro :End of LIST\r\n");
    ASSERT_EQ(Windows().size(), 1u);
    ChannelListWidget& w = *Windows()[0];
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(w.model()->rowCount(), 2);
    EXPECT_EQ(Cell(w, 1, 0), "#seltra");
    EXPECT_EQ(Cell(w, 1, 2), QString::fromUtf8("[+nt] 日本語  talk"));
    const QRect cell = w.table()->visualRect(w.model()->index(1, 0));
    DoubleClick(w.table()->viewport(), cell.center());
    EXPECT_EQ(SentText(), "JOIN #seltra\r\n");

    // A second listing opens a second window; one without a channel none.
    Receive(":irc.test 322 taro #next 1 :x\r\n:irc.test 323 taro :End of LIST\r\n");
    EXPECT_EQ(Windows().size(), 2u);
    Receive(":irc.test 321 taro Channel :Users  Name\r\n:irc.test 323 taro :End of LIST\r\n");
    EXPECT_EQ(Windows().size(), 2u);
    EXPECT_TRUE(MainShows("Done."));
    // Clo&se deletes the window.
    QAction* closeAction = w.menuBar()->findChild<QMenu*>()->actions().at(1);
    closeAction->trigger();
    EXPECT_EQ(Windows().size(), 1u);
}

TEST_F(ChannelListSessionTest, ThePromptSendsListOnlyOnOk) {
    auto& main = static_cast<FrameWidget&>(core->mainFrame().window());
    AnswerListPrompt(std::nullopt);
    EXPECT_TRUE(main.RunCommand(Cmd::kList));
    EXPECT_EQ(SentText(), "");
    EXPECT_FALSE(MainShows("Retrieving channel list."));
    // A null QString is still a given mask, so this presses OK with an empty field and LIST goes
    // out without a parameter.
    AnswerListPrompt(QString());
    EXPECT_TRUE(main.RunCommand(Cmd::kList));
    EXPECT_EQ(SentText(), "LIST\r\n");
    EXPECT_TRUE(MainShows("Retrieving channel list."));
    AnswerListPrompt(QString("  #j*  "));
    EXPECT_TRUE(main.RunCommand(Cmd::kList));
    // The spaces around the typed mask are trimmed: "  #j*  " is sent as "#j*".
    EXPECT_EQ(SentText(), "LIST #j*\r\n");
}

}  // namespace
