/*
 * Reads a finished channel listing from a file and shows it in a table window where it can be
 * filtered, sorted, saved and joined from. The bytes become a ChannelListing that the window's
 * model owns, and the view pulls its text from there cell by cell. Typing in the filter and
 * clicking a header both go through the model and change which row sits where, so a row number
 * holds only until the next filter or sort. Text crosses between Shift-JIS and Unicode at the
 * edges: the join callback and the saved file get bytes, the widgets get QString.
 */
#include "ui/channel_list_window.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "core/paths.h"
#include "platform/qt/sjis_codec.h"
#include "ui/font_map.h"

namespace {

constexpr int kChannelWidth = 160;
constexpr int kUsersWidth = 40;

// Qt tries the families in order, so the Japanese ones supply each glyph they have and the
// application's own font fills in the rest.
QFont ListFont() {
    QFont font = QApplication::font();
    QStringList families = JapaneseFamilies();
    families.append(font.families());
    font.setFamilies(families);
    return font;
}

// The file as far as it can be read; a read error ends it there.
std::string ReadListing(const std::string& path) {
    // A file that cannot be opened gives the same empty string as an empty file, so the caller
    // opens a window on an empty listing and reports nothing.
    std::string bytes;
    std::FILE* file = std::fopen(SjisPathToNative(path).c_str(), "rb");
    if (!file) return bytes;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

}  // namespace

// ---- model ------------------------------------------------------------------------------

ChannelListModel::ChannelListModel(std::unique_ptr<ChannelListing> listing, QObject* parent)
    : QAbstractTableModel(parent), listing_(std::move(listing)) {}

int ChannelListModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows. The count is of the rows
    // that pass the filter, not of the whole listing.
    return parent.isValid() ? 0 : int(listing_->shownCount());
}

int ChannelListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= listing_->shownCount())
        return {};
    const ChannelListing::Row& row = listing_->Shown(size_t(index.row()));
    switch (index.column()) {
        case 0:
            return SjisToUnicode(row.channel);
        case 1:
            return SjisToUnicode(row.users);
        case 2:
            return SjisToUnicode(row.title);
    }
    return {};
}

QVariant ChannelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
        case 0:
            return QStringLiteral("Channel");
        case 1:
            return QStringLiteral("#");
        case 2:
            return QStringLiteral("Title");
    }
    return {};
}

void ChannelListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column > 2) return;
    // The cast carries the column number over unchanged, so the enumerators of
    // ChannelListing::Column must keep the order of the model's columns: channel, users, title.
    const auto by = static_cast<ChannelListing::Column>(column);
    // An order already in force is left alone, which spares the view a layout change and the
    // listing a sort.
    if (by == listing_->sortColumn() && (order == Qt::AscendingOrder) == listing_->ascending())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The focused and selected rows stay on their channels.
    const QModelIndexList before = persistentIndexList();
    // Positions mean nothing after the sort, so each index is remembered by the address of its
    // row. This needs Sort to leave the Row objects where they are in memory.
    std::vector<const ChannelListing::Row*> rows;
    rows.reserve(size_t(before.size()));
    for (const QModelIndex& index : before) rows.push_back(&listing_->Shown(size_t(index.row())));
    listing_->Sort(by, order == Qt::AscendingOrder);
    QModelIndexList after;
    // changePersistentIndexList pairs the two lists by position, so after is built in the order of
    // before. If the row at 5 moves to 0, its index (5, 2) becomes (0, 2).
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(int(listing_->ShownPosition(*rows[size_t(i)])), before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ChannelListModel::SetFilter(const QString& text) {
    // A second byte in Shift-JIS starts at 0x40, so counting the byte for "?" never hits half of a
    // character. Typing "a?" and one character without a code gives two "?" against one typed, and
    // the filter becomes a single NUL byte.
    std::string sjis = UnicodeToSjis(text);
    // A character Shift-JIS has no code for is in no row; its "?" would
    // match the question marks.
    if (std::count(sjis.begin(), sjis.end(), '?') > text.count(u'?')) sjis.assign(1, '\0');
    if (sjis == listing_->filter()) return;
    // A reset makes the view drop its current row and selection, so users of currentIndex() must
    // expect an invalid one after the filter changes.
    beginResetModel();
    listing_->SetFilter(sjis);
    endResetModel();
}

std::string ChannelListModel::ChannelAt(int row) const {
    if (row < 0 || size_t(row) >= listing_->shownCount()) return {};
    return std::string(listing_->Shown(size_t(row)).channel);
}

// ---- window -----------------------------------------------------------------------------

ChannelListWidget::ChannelListWidget(std::unique_ptr<ChannelListing> listing, JoinChannel join,
                                     QWidget* parent)
    : QMainWindow(parent),
      model_(new ChannelListModel(std::move(listing), this)),
      join_(std::move(join)) {
    setWindowTitle(QStringLiteral("Channel List"));
    // Closing deletes the window, which turns the QPointer that QtChannelLists keeps to it null.
    setAttribute(Qt::WA_DeleteOnClose);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* saveAs = file->addAction(QStringLiteral("Save &as.."));
    connect(saveAs, &QAction::triggered, this, &ChannelListWidget::SaveAs);
    QAction* closeAction = file->addAction(QStringLiteral("Clo&se"));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("Fil&ter:"), central);
    filter_ = new QLineEdit(central);
    filter_->setClearButtonEnabled(true);
    filter_->setPlaceholderText(QStringLiteral("Channel or title"));
    filterLabel->setBuddy(filter_);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filter_);
    layout->addLayout(filterRow);

    table_ = new QTableView(central);
    table_->setFont(ListFont());
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setTabKeyNavigation(false);
    // Every row one line high, so the view never measures the rows.
    QHeaderView* rows = table_->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Measured from the table's font, so setFont has to come first. A font 16 pixels high gives
    // rows of 20.
    rows->setDefaultSectionSize(QFontMetrics(table_->font()).height() + 4);
    QHeaderView* columns = table_->horizontalHeader();
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // WidenTitle sizes the title column instead: a stretched section would be held to the window's
    // width, and the user could not drag it wider.
    columns->setStretchLastSection(false);
    table_->setColumnWidth(0, kChannelWidth);
    table_->setColumnWidth(1, kUsersWidth);
    table_->setColumnWidth(2, 0);
    // The listing comes sorted by channel: the indicator says so first, or
    // enabling sorting would sort it the other way and back again.
    columns->setSortIndicator(0, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
    layout->addWidget(table_);
    setCentralWidget(central);

    // Enter and a double click both activate the focused row.
    connect(table_, &QAbstractItemView::activated, this, [this] { JoinCurrent(); });
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->SetFilter(text);
        table_->scrollToTop();
    });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });
    // Installed only now because eventFilter reads both table_ and filter_, which have no value
    // until they are created above.
    filter_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);

    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1024, 768);
    // A sixth of the width stays free on either side and a quarter of the height above and below:
    // 1920 by 1080 at the origin gives 1280 by 540 at (320, 270).
    setGeometry(screen.x() + screen.width() / 6, screen.y() + screen.height() / 4,
                screen.width() * 2 / 3, screen.height() / 2);
    // The list is for searching: the filter has the keyboard first.
    filter_->setFocus(Qt::OtherFocusReason);
}

bool ChannelListWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize) {
        WidenTitle();
    } else if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the plain keys leave the filter; with Shift or Ctrl held they stay with the line
        // edit. With no rows shown there is nowhere to go.
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) &&
            key->modifiers() == Qt::NoModifier && model_->rowCount() > 0) {
            table_->setFocus(Qt::TabFocusReason);
            // A row that is still current is kept, so coming back from the filter resumes there;
            // after a reset the first row is taken. The key itself moves nothing further.
            if (!table_->currentIndex().isValid()) table_->setCurrentIndex(model_->index(0, 0));
            table_->selectRow(table_->currentIndex().row());
            return true;
        }
        // Escape is consumed only while there is text to clear; in an empty filter it goes on to
        // the base class.
        if (key->key() == Qt::Key_Escape && !filter_->text().isEmpty()) {
            filter_->clear();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void ChannelListWidget::WidenTitle() {
    // The title only ever grows. With a viewport of 1000 and the other columns at 160 and 40, it
    // is widened to 800; when the viewport shrinks to 600 it stays at 800 and the table scrolls
    // sideways.
    const int room = table_->viewport()->width() - table_->columnWidth(0) - table_->columnWidth(1);
    if (table_->columnWidth(2) < room) table_->setColumnWidth(2, room);
}

void ChannelListWidget::JoinCurrent() {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return;
    const std::string channel = model_->ChannelAt(current.row());
    // An empty std::function would throw when called, and an empty name is what ChannelAt gives
    // for a row out of range.
    if (!channel.empty() && join_) join_(channel);
}

std::optional<QString> ChannelListWidget::SaveTo(const QString& path) const {
    // The file is opened without QIODevice::Text, so these bytes reach the disk with their line
    // ends unchanged.
    const std::string bytes = model_->listing().SavedText();
    QSaveFile file(path);
    // The file is replaced only once it is whole: a failed save leaves the
    // old one as it was.
    if (file.open(QIODevice::WriteOnly) &&
        file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && file.commit())
        return std::nullopt;
    return QStringLiteral("Cannot write file: %1").arg(path);
}

void ChannelListWidget::SaveAs() {
    QFileDialog dialog(this, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    const QString folder = QString::fromStdString(SjisPathToNative(ProgramFolder()));
    // With no program folder known, the dialog keeps its own starting place.
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    dialog.selectFile(QStringLiteral("ChannelList.txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    if (const std::optional<QString> error = SaveTo(dialog.selectedFiles().front()))
        QMessageBox::warning(this, QStringLiteral("Seltra"), *error);
}

// ---- the prompt -------------------------------------------------------------------------

ListChannelsDialog::ListChannelsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("List Channels"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Mask:"), this);
    mask_ = new QLineEdit(this);
    mask_->setMinimumWidth(220);
    label->setBuddy(mask_);
    row->addWidget(label);
    row->addWidget(mask_);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Holds the dialog at its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::optional<std::string> PromptListChannels(QWidget* parent) {
    ListChannelsDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // OK on a blank field returns an empty string, which callers must tell apart from the nullopt
    // of a cancel.
    return UnicodeToSjis(dialog.maskEdit()->text().trimmed());
}

// ---- the windows ------------------------------------------------------------------------

QtChannelLists::~QtChannelLists() {
    // The windows have no parent to delete them. One already closed is a null pointer here, and
    // deleting that does nothing.
    for (const QPointer<ChannelListWidget>& window : open_) delete window.data();
}

void QtChannelLists::OpenChannelListWindow(const std::string& path) {
    Open(ReadListing(path));
}

ChannelListWidget* QtChannelLists::Open(std::string bytes) {
    // Entries of closed windows are dropped only here, so the vector can hold null pointers
    // between two calls.
    std::erase_if(open_, [](const QPointer<ChannelListWidget>& w) { return w.isNull(); });
    // No parent is passed, which makes it a top-level window, and each window gets its own copy of
    // join_.
    auto* window = new ChannelListWidget(std::make_unique<ChannelListing>(std::move(bytes)), join_);
    open_.emplace_back(window);
    // It comes at the server's end of the listing: it does not take the
    // keyboard from the window the user may be typing in.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    return window;
}

std::vector<ChannelListWidget*> QtChannelLists::openWindows() const {
    std::vector<ChannelListWidget*> out;
    // Skips windows deleted since the last Open. A window closed a moment ago can still be listed,
    // as Qt deletes it from the event loop.
    for (const QPointer<ChannelListWidget>& window : open_)
        if (window) out.push_back(window.data());
    return out;
}
