/*
 * Shows the members of a NickListModel in a Qt tree view and turns clicks, keys and drags on them
 * into calls through hooks_. Changes in the source arrive as events, which NickListItemModel
 * translates into Qt's begin/end and layout signals; during a bulk update it holds the row count
 * still and resets once at the end. The source owns the selection: the view writes the user's
 * changes into it and then redraws Qt's highlight from it, with following_ and
 * showingModelSelection_ keeping the two directions apart. A member drag bypasses Qt's own drag:
 * startDrag begins it, mouse moves choose the action, and a release, Escape or loss of focus ends
 * it. The source is held by plain pointer, so it must outlive the adapter or be detached first
 * with DropSource.
 */
#include "ui/nick_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/qt/sjis_codec.h"
#include "ui/font_map.h"

namespace {

// The operator mark sits in this much room at the left of the first column.
constexpr int kMarkRoom = 16;
// Text keeps this far from the cell's edges (both sides).
constexpr int kCellMargin = 3;

QFont NickListFont(const FontSet* fonts) {
    if (fonts) {
        const FontEntry& entry = (*fonts)[FontKind::kNickList];
        // A font chosen for the nick list wins outright. Otherwise the application font is kept,
        // size and all, with the Japanese families put in front of its own, so that its own
        // families serve only as fallbacks.
        if (entry.font) return ToQFont(*entry.font);
    }
    QFont font = QApplication::font();
    QStringList families = JapaneseFamilies();
    families.append(font.families());
    font.setFamilies(families);
    return font;
}

// Texts are measured as the sum of their characters' advances, each looked
// up once: the bulk load measures every cell, and shaping each text would
// cost more than everything else in it. Kerning only narrows a run, so the
// sum never cuts a text short; code page 932 has no combining characters.
class TextMeasure {
  public:
    explicit TextMeasure(const QFont& font) : metrics_(font) {
        for (int c = 0; c < 128; ++c)
            ascii_[static_cast<size_t>(c)] = metrics_.horizontalAdvance(QChar(c));
    }

    int operator()(std::string_view text) {
        int width = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // In Shift-JIS the second byte of a double-byte character can fall in the ASCII range,
            // so bytes cannot be summed one by one once a high byte turns up. The partial sum is
            // dropped and Wide measures the whole text again from its start.
            if (byte >= 0x80) return Wide(text) + 2 * kCellMargin;
            width += ascii_[byte];
        }
        return width + 2 * kCellMargin;
    }

  private:
    int Wide(std::string_view text) {
        int width = 0;
        for (QChar c : SjisToUnicode(text)) {
            // try_emplace does the look-up and the insertion in one step: only a character seen
            // for the first time costs a call to the font metrics, and later ones take the stored
            // advance.
            auto [it, added] = wide_.try_emplace(c.unicode(), 0);
            if (added) it->second = metrics_.horizontalAdvance(c);
            width += it->second;
        }
        return width;
    }

    QFontMetrics metrics_;
    std::array<int, 128> ascii_{};
    std::unordered_map<char16_t, int> wide_;
};

// Paints rows the way the list shows members: background, the operator
// mark in front of the first column, the text in one line.
class NickRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class's paint is not called, so the background, the text colour and the elision are
    // all done here. The background has to be filled first, since the mark and the text are drawn
    // over it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        QRect textRect = option.rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
        if (index.column() == 0) {
            const QRect markRect(option.rect.left(), option.rect.top(), kMarkRoom,
                                 option.rect.height());
            PaintMark(painter, markRect, index.data(NickListItemModel::kOperatorRole).toBool(),
                      selected ? palette.highlightedText().color() : palette.text().color());
            // Only the left edge moves and the right margin stays. In a first column 100 pixels
            // wide the text gets 16 to 97, that is 81 pixels; in another column of that width it
            // gets 94.
            textRect.setLeft(option.rect.left() + kMarkRoom);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        // A column dragged very narrow leaves no room for text, in the first column as soon as it
        // is 19 pixels wide or less. The mark has been painted by then and still shows.
        if (text.isEmpty() || textRect.width() <= 0) return;
        painter->setFont(option.font);
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The height does not depend on the index, which setUniformRowHeights in the view's
        // constructor relies on. The floor of 12 leaves the operator mark 8 pixels even with a
        // tiny font. The width is only nominal, as ApplyColumnWidths sizes the columns.
        return {kMarkRoom, std::max(option.fontMetrics.lineSpacing(), 12)};
    }

  private:
    // Operators get a filled green disc, members a hollow ring; drawn in
    // device-independent pixels so that it is sharp at any scale.
    static void PaintMark(QPainter* painter, const QRect& room, bool op, const QColor& text) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The mark shrinks with the row: 16 pixels of height give the full 9, 12 give 8. At 6 or
        // less nothing sensible is left, and the method returns without drawing, after restoring
        // the painter.
        const qreal size = std::min<qreal>(9.0, room.height() - 4.0);
        if (size <= 2) {
            painter->restore();
            return;
        }
        const QRectF disc(room.left() + (room.width() - size) / 2.0,
                          room.top() + (room.height() - size) / 2.0, size, size);
        if (op) {
            painter->setPen(QPen(QColor(0x10, 0x60, 0x20), 1.0));
            painter->setBrush(QColor(0x30, 0xB0, 0x40));
            painter->drawEllipse(disc);
        } else {
            QColor ring = text;
            ring.setAlphaF(0.55f);
            painter->setPen(QPen(ring, 1.2));
            painter->setBrush(Qt::NoBrush);
            // The rectangle is drawn in by half the pen's width, so the outer edge of the stroke
            // falls on the disc's rectangle: with a size of 9 the ellipse is 7.8 wide and the pen
            // adds 0.6 on each side.
            painter->drawEllipse(disc.adjusted(0.6, 0.6, -0.6, -0.6));
        }
        painter->restore();
    }
};

// The byte order of the cells, as strcmp compares them (char_traits
// compares as unsigned char).
int CompareCells(const NickEntry& a, const NickEntry& b, int kind) {
    // Upper case therefore sorts before lower case, "B" (0x42) before "a" (0x61), and text
    // starting with a Japanese character comes after all ASCII.
    return NickCellText(a, kind).compare(NickCellText(b, kind));
}

// The drag's cursor pictures: 0 one member, 1 several, 2 kick, 3 invite,
// 4 ban and kick. Drawn at the screen's scale.
QPixmap DragPicture(int picture, qreal scale) {
    constexpr int kSize = 32;
    // The pixmap is allocated in device pixels, 48 by 48 at a scale of 1.5. The ratio has to be
    // set before the painter is opened; from then on all coordinates below are in the 32 by 32
    // logical square.
    QPixmap pixmap(QSize(kSize, kSize) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The pointer's tip is the hot spot at the top-left corner.
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 13);
    arrow.lineTo(4.5, 10);
    arrow.lineTo(8.5, 10);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::white, 1.0));
    p.setBrush(Qt::black);
    p.drawPath(arrow);

    // Draws a figure in a box 12 wide and 14 high with its top-left corner at x, y: a head 6
    // across, centred, and a body that closes along the bottom edge.
    auto person = [&p](qreal x, qreal y, const QColor& colour) {
        p.setPen(QPen(Qt::black, 1.0));
        p.setBrush(colour);
        p.drawEllipse(QRectF(x + 3, y, 6, 6));
        QPainterPath body;
        body.moveTo(x, y + 14);
        body.cubicTo(x, y + 7, x + 12, y + 7, x + 12, y + 14);
        body.closeSubpath();
        p.drawPath(body);
    };
    const QColor skin(0x40, 0x80, 0xE0);
    if (picture == 1) {
        // The darker figure goes first, so that the one in front covers part of it.
        person(17, 12, skin.darker(130));
        person(11, 15, skin);
    } else {
        person(12, 15, skin);
    }
    if (picture == 2 || picture == 4) {  // kick: a red arrow out to the right
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(22, 8), QPointF(30, 8));
        p.drawLine(QPointF(27, 5), QPointF(30, 8));
        p.drawLine(QPointF(27, 11), QPointF(30, 8));
    }
    if (picture == 3) {  // invite: a green plus
        p.setPen(QPen(QColor(0x20, 0xA0, 0x30), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(26, 3), QPointF(26, 13));
        p.drawLine(QPointF(21, 8), QPointF(31, 8));
    }
    if (picture == 4) {  // ban: a no-entry sign over the member
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(10.5, 14, 16, 16));
        p.drawLine(QPointF(13, 27.5), QPointF(24, 16.5));
    }
    return pixmap;
}

}  // namespace

// The font is resolved here, once: after a change of fonts a new callable is needed, since this
// one goes on measuring with the old metrics. Copies of the callable share one TextMeasure and so
// the advances it has already looked up.
NickListModel::TextWidth NickTextMeasure(const FontSet* fonts) {
    auto measure = std::make_shared<TextMeasure>(NickListFont(fonts));
    return [measure](std::string_view text) { return (*measure)(text); };
}

// ---- NickListItemModel ---------------------------------------------------------

NickListItemModel::NickListItemModel(NickListModel& source, QObject* parent)
    : QAbstractTableModel(parent), source_(&source) {
    Listen();
}

NickListItemModel::~NickListItemModel() {
    // The model may outlive this adapter; it must not call into it later.
    if (source_) source_->SetListener({});
}

// Replaces the source under a model reset, so the view and its connections stay as they are. The
// old source loses its listener before the pointer changes. Listen comes after the reset, because
// it may freeze the list again at once if the new source is in the middle of an update. The
// closing signals make the view take the new column widths and selection.
void NickListItemModel::SetSource(NickListModel& source) {
    ++following_;
    beginResetModel();
    if (source_) source_->SetListener({});
    source_ = &source;
    const bool wasFrozen = std::exchange(frozen_, false);
    endResetModel();
    --following_;
    Listen();
    if (wasFrozen) emit frozenChanged(false);
    emit updateEnded();
    emit memberSelectionChanged();
}

// With source_ null, rowCount and columnCount return 0 and EntryAt returns null, so the view is
// simply empty until SetSource is called. The reset lets Qt drop its rows while the old source is
// still there to be detached.
void NickListItemModel::DropSource() {
    ++following_;
    beginResetModel();
    if (source_) source_->SetListener({});
    source_ = nullptr;
    const bool wasFrozen = std::exchange(frozen_, false);
    endResetModel();
    --following_;
    if (wasFrozen) emit frozenChanged(false);
}

// Needs a source. An update that began before the listener was set would otherwise go unnoticed
// until its next event, so the state is asked for here.
void NickListItemModel::Listen() {
    source_->SetListener([this](NickListEvent event, size_t row) { OnEvent(event, row); });
    if (source_->IsUpdating()) Freeze();
}

// From here until the update ends rowCount answers with this number, whatever the source does.
// Cell contents are not kept: data still reads whoever is in the row at that moment.
void NickListItemModel::Freeze() {
    frozen_ = true;
    frozenRows_ = static_cast<int>(source_->RowCount());
    emit frozenChanged(true);
}

void NickListItemModel::OnEvent(NickListEvent event, size_t row) {
    // Handled ahead of the frozen check, so a selection made during a bulk load still reaches the
    // view.
    if (event == NickListEvent::kSelectionChanged) {
        emit memberSelectionChanged();
        return;
    }
    if (event == NickListEvent::kUpdateEnded) {
        if (frozen_) {
            ++following_;
            beginResetModel();
            // The flag has to change between begin and end of the reset: Qt then asks for the row
            // count again and gets the live one. A list frozen at 0 rows that took 300 members
            // goes from 0 to 300 in a single step.
            frozen_ = false;
            endResetModel();
            --following_;
            emit frozenChanged(false);
            // The reset took Qt's selection with it.
            emit memberSelectionChanged();
        }
        emit updateEnded();
        return;
    }
    // A bulk load: Qt keeps seeing the rows as they were until it ends, then
    // takes the list once.
    if (!frozen_ && source_->IsUpdating()) Freeze();
    if (frozen_) {
        // The frozen rows show whoever is in them now: a selected member
        // pushed to another row takes its highlight along.
        const bool moved = event == NickListEvent::kRowInserted ||
                           event == NickListEvent::kRowRemoved ||
                           event == NickListEvent::kReordered;
        if (moved && source_->SelectedCount() > 0) emit memberSelectionChanged();
        return;
    }

    // Qt adjusts its own selection while rows come and go. As long as following_ is not zero,
    // OnViewSelectionChanged ignores those changes; without that they would be written back to the
    // source as if the user had made them.
    ++following_;
    const int r = static_cast<int>(row);
    switch (event) {
        case NickListEvent::kRowAboutToBeInserted:
            beginInsertRows(QModelIndex(), r, r);
            break;
        case NickListEvent::kRowInserted:
            endInsertRows();
            break;
        case NickListEvent::kRowAboutToBeRemoved:
            beginRemoveRows(QModelIndex(), r, r);
            break;
        case NickListEvent::kRowRemoved:
            endRemoveRows();
            break;
        case NickListEvent::kRowChanged:
            // The whole row is reported, as the event does not say which of the member's cells
            // changed.
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
            break;
        case NickListEvent::kAboutToReset:
            beginResetModel();
            break;
        case NickListEvent::kReset:
            endResetModel();
            break;
        case NickListEvent::kAboutToReorder:
            Reorder(true);
            break;
        case NickListEvent::kReordered:
            Reorder(false);
            if (source_->SelectedCount() > 0) emit memberSelectionChanged();
            break;
        case NickListEvent::kUpdateEnded:
        case NickListEvent::kSelectionChanged:
            break;
    }
    --following_;
}

// Called twice around a sort. The first call notes which member each persistent index of Qt points
// to, the second finds that member's new row. If A and B stand in rows 0 and 1 and change places,
// an index on row 1 ends up on row 0. The entries noted must stay at their addresses in between,
// because the second call reads their nicks.
void NickListItemModel::Reorder(bool before) {
    if (before) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Taken after the signal, not before it: views may create persistent indexes in answer to
        // layoutAboutToBeChanged, and those must be moved too.
        reorderFrom_ = persistentIndexList();
        reorderEntries_.clear();
        for (const QModelIndex& index : reorderFrom_)
            reorderEntries_.push_back(source_->EntryAt(static_cast<size_t>(index.row())));
        return;
    }
    QModelIndexList to;
    to.reserve(reorderFrom_.size());
    for (qsizetype i = 0; i < reorderFrom_.size(); ++i) {
        const NickEntry* entry = reorderEntries_[static_cast<size_t>(i)];
        const std::optional<size_t> row = entry ? source_->RowOf(entry->nick) : std::nullopt;
        // The list handed to Qt must match reorderFrom_ in length and order, so a member that
        // cannot be found gets an invalid index instead of being left out.
        to.push_back(row ? index(static_cast<int>(*row), reorderFrom_[i].column()) : QModelIndex());
    }
    changePersistentIndexList(reorderFrom_, to);
    reorderFrom_.clear();
    reorderEntries_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Callers must test for null even when the row is below rowCount: a frozen list can show more rows
// than the source has members by now. Any row out of range, such as the -1 of an invalid index,
// gives null too.
const NickEntry* NickListItemModel::EntryAt(int row) const {
    if (!source_ || row < 0 || row >= rowCount()) return nullptr;
    return source_->EntryAt(static_cast<size_t>(row));
}

int NickListItemModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !source_) return 0;
    return frozen_ ? frozenRows_ : static_cast<int>(source_->RowCount());
}

int NickListItemModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !source_) return 0;
    return static_cast<int>(source_->ColumnKinds().size());
}

// Reads through to the source on each call and keeps no converted text. Anything but the displayed
// text and the operator flag returns an empty value; fonts and colours come from the view's font
// and palette.
QVariant NickListItemModel::data(const QModelIndex& index, int role) const {
    const NickEntry* entry = index.isValid() ? EntryAt(index.row()) : nullptr;
    if (!entry || index.column() >= columnCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return SjisToUnicode(
                NickCellText(*entry, source_->ColumnKinds()[static_cast<size_t>(index.column())]));
        case kOperatorRole:
            return entry->isOperator;
        default:
            return {};
    }
}

QVariant NickListItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    return SjisToUnicode(NickColumnCaption(source_->ColumnKinds()[static_cast<size_t>(section)]));
}

Qt::ItemFlags NickListItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Qt calls startDrag only for items with the drag flag. ItemNeverHasChildren spares the tree
    // view from asking each row about children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

// ---- NickListView ------------------------------------------------------------

NickListView::NickListView(NickListModel& model, const FontSet* fonts, QWidget* parent)
    : QTreeView(parent), model_(new NickListItemModel(model, this)), fonts_(fonts) {
    // setModel installs a fresh selection model, so it has to come before the connection to
    // selectionModel() below. Another setModel later would leave that connection on the old one,
    // which is why a change of source happens inside the adapter.
    setModel(model_);
    setItemDelegate(new NickRowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    // startDrag is the only part of Qt's drag used: it hands over to the
    // tracking of member drags. Dropped files come in as drops.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &NickListView::SortByColumn);
    connect(this, &QAbstractItemView::clicked, this, &NickListView::OnClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &NickListView::OnDoubleClicked);
    connect(model_, &NickListItemModel::frozenChanged, this, &NickListView::OnFrozen);
    connect(model_, &NickListItemModel::updateEnded, this, &NickListView::ApplyColumnWidths);
    connect(model_, &NickListItemModel::memberSelectionChanged, this,
            &NickListView::ShowModelSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NickListView::OnViewSelectionChanged);
    ApplyFonts();
    ApplyColumnWidths();
    ShowModelSelection();
    // The adapter may have frozen in its own constructor, before the connections above existed, so
    // that state is passed on by hand.
    if (model_->frozen()) OnFrozen(true);
}

NickListView::~NickListView() {
    // The drag's cursor overrides the cursor of the whole application and the mouse is grabbed;
    // both would otherwise outlast the view.
    if (dragging_) EndMemberDrag(false);
}

void NickListView::ApplyFonts() {
    setFont(NickListFont(fonts_));
    QPalette palette = this->palette();
    if (fonts_) {
        palette.setColor(QPalette::Base, ToQColor(fonts_->back));
        palette.setColor(QPalette::Window, ToQColor(fonts_->back));
        palette.setColor(QPalette::Text, ToQColor((*fonts_)[FontKind::kNickList].colour));
    }
    setPalette(palette);
    // The header would otherwise inherit the nick list's font from the view.
    header()->setFont(QApplication::font());
}

void NickListView::OnFrozen(bool frozen) {
    // While a load runs Qt sees the rows as they were, so nothing is drawn
    // for each reply; the pane is still painted when it has to be (a server
    // slow to end its WHO must not leave it black). At the end, the list.
    if (!frozen) viewport()->update();
}

void NickListView::ApplyColumnWidths() {
    NickListModel* source = model_->source();
    if (!source) return;
    const std::vector<int>& widths = source->ColumnWidths();
    for (size_t i = 0; i < widths.size() && i < static_cast<size_t>(header()->count()); ++i) {
        const int section = static_cast<int>(i);
        // Columns only ever grow here: with a wanted width of 60, a section of 80 stays as it is,
        // while a wanted 120 widens it. A column the user has pulled wider is therefore not
        // narrowed at the end of the next update.
        if (header()->sectionSize(section) < widths[i]) header()->resizeSection(section, widths[i]);
    }
    // The first member carries the focus mark once the list is complete.
    if (!currentIndex().isValid() && model_->rowCount() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
}

// ---- selection ---------------------------------------------------------------

namespace {

// Qt does not promise any order for selectedRows, and ShowModelSelection compares the result
// element by element.
std::vector<int> SortedRows(const QModelIndexList& indexes) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(indexes.size()));
    for (const QModelIndex& index : indexes) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

void NickListView::OnViewSelectionChanged() {
    NickListModel* source = model_->source();
    // Passes on only what the user did: not the highlight being set by ShowModelSelection, not
    // Qt's own adjustments while the adapter changes rows, and nothing when there is no source.
    if (showingModelSelection_ || model_->following() || !source) return;
    std::vector<size_t> rows;
    for (int row : SortedRows(selectionModel()->selectedRows(0)))
        if (model_->EntryAt(row)) rows.push_back(static_cast<size_t>(row));
    source->SelectRows(rows);
    // A row Qt shows but the model has no member in (a frozen list's tail)
    // cannot stay highlighted.
    ShowModelSelection();
}

void NickListView::ShowModelSelection() {
    NickListModel* source = model_->source();
    std::vector<int> wanted;
    if (source)
        for (size_t row : source->SelectedRows())
            if (row < static_cast<size_t>(model_->rowCount()))
                wanted.push_back(static_cast<int>(row));
    // Stops here when Qt already shows the right rows, which saves a repaint and keeps a selection
    // change from going round in circles between source and view.
    if (SortedRows(selectionModel()->selectedRows(0)) == wanted) return;
    // Runs of rows as one range each: a select-all stays one range.
    QItemSelection selection;
    const int lastColumn = std::max(0, model_->columnCount() - 1);
    for (size_t i = 0; i < wanted.size();) {
        size_t end = i + 1;
        while (end < wanted.size() && wanted[end] == wanted[end - 1] + 1) ++end;
        // Consecutive rows are joined: with 2, 3, 4 and 7 wanted, the first pass adds the range 2
        // to 4 and the second adds 7 alone.
        selection.select(model_->index(wanted[i], 0), model_->index(wanted[end - 1], lastColumn));
        i = end;
    }
    showingModelSelection_ = true;
    // One call clears and selects, so Qt reports the change once, and an empty selection clears
    // the highlight. The flag around it keeps OnViewSelectionChanged from writing it back.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    showingModelSelection_ = false;
}

const NickEntry* NickListView::FirstSelected() const {
    NickListModel* source = model_->source();
    return source ? source->FirstSelected() : nullptr;
}

std::vector<std::string> NickListView::SelectedNicks() const {
    std::vector<std::string> nicks;
    if (NickListModel* source = model_->source())
        for (std::string& nick : source->SelectedNicks())
            if (!nick.empty()) nicks.push_back(std::move(nick));
    return nicks;
}

std::optional<std::pair<std::string, std::string>> NickListView::SelectedNickAndAddress() const {
    const NickEntry* entry = FirstSelected();
    if (!entry) return std::nullopt;
    return std::pair{entry->nick, entry->address};
}

// No value means nobody is selected; a selected member whose mask is empty gives an empty string,
// so callers can tell the two apart.
std::optional<std::string> NickListView::SelectedMask() const {
    const NickEntry* entry = FirstSelected();
    if (!entry) return std::nullopt;
    return entry->mask;
}

// The focused row need not be a selected one: Ctrl and the arrow keys move the focus alone, and
// ApplyColumnWidths sets it without selecting.
std::optional<std::string> NickListView::FocusedNick() const {
    const QModelIndex current = currentIndex();
    const NickEntry* entry = current.isValid() ? model_->EntryAt(current.row()) : nullptr;
    if (!entry) return std::nullopt;
    return entry->nick;
}

// ---- sorting -----------------------------------------------------------------

void NickListView::SortByColumn(int column) {
    NickListModel* source = model_->source();
    if (source && column >= 0 && static_cast<size_t>(column) < source->ColumnKinds().size()) {
        const int kind = source->ColumnKinds()[static_cast<size_t>(column)];
        const int firstKind = source->ColumnKinds().front();
        const bool tieBreak = column != 0;
        // Members equal in the clicked column are ordered by the first column. A click on the
        // first column itself has no second key, and equal cells then return false, as a strict
        // ordering requires.
        source->SortRows([kind, firstKind, tieBreak](const NickEntry& a, const NickEntry& b) {
            const int order = CompareCells(a, b, kind);
            if (order != 0 || !tieBreak) return order < 0;
            return CompareCells(a, b, firstKind) < 0;
        });
    }
    // Runs even when nothing was sorted, so a click on the header does not leave the focus away
    // from the input line.
    if (hooks_.focusInput) hooks_.focusInput();
}

// ---- mouse and keys ----------------------------------------------------------

void NickListView::OnClicked(const QModelIndex& index) {
    const NickEntry* entry = model_->EntryAt(index.row());
    if (entry && entry->server.empty() && hooks_.refreshWho) hooks_.refreshWho();
}

void NickListView::OnDoubleClicked(const QModelIndex& index) {
    const NickEntry* entry = model_->EntryAt(index.row());
    if (entry && !entry->nick.empty() && hooks_.whois) hooks_.whois(entry->nick);
}

bool NickListView::event(QEvent* event) {
    // Tab belongs to the frame (list and input bar take turns), not to the
    // focus chain.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (!dragging_ && hooks_.tabKey) hooks_.tabKey();
            // Caught here because QWidget handles Tab in event and would move the focus before
            // keyPressEvent saw it. Shift+Tab arrives as Key_Backtab. The key is swallowed during
            // a drag as well, just without calling the hook.
            return true;
        }
    }
    return QTreeView::event(event);
}

void NickListView::keyPressEvent(QKeyEvent* event) {
    if (dragging_) {
        if (event->key() == Qt::Key_Escape) EndMemberDrag(false);
        return;
    }
    // Typing belongs to the input line: a click on a nick leaves the focus
    // here, and the user's next words must not land on the list's keys.
    const bool typed =
        !event->text().isEmpty() && event->text().front().isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool listKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                         event->key() == Qt::Key_Space;
    // Printable keys always go to the input line, except Space. Return, Enter and Space depend on
    // how the focus got here: after a mouse click they go to the input line too, after
    // TakeKeyboard they act on the list.
    if ((typed && event->key() != Qt::Key_Space) || (listKey && !keyboardEntered_)) {
        if (hooks_.keyToInput) hooks_.keyToInput(*event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (const auto nick = FocusedNick(); nick && hooks_.addressee) hooks_.addressee(*nick);
            return;
        case Qt::Key_Escape:
            if (hooks_.tabKey) hooks_.tabKey();
            return;
        case Qt::Key_Space:
            // Ctrl+Space is left to QTreeView, which uses it to toggle the selection of the
            // focused row.
            if (event->modifiers() & Qt::ControlModifier) break;
            if (hooks_.contextMenu) {
                const QModelIndex current = currentIndex();
                const QPoint at = current.isValid() ? visualRect(current).center() : QPoint(0, 0);
                hooks_.contextMenu(viewport()->mapToGlobal(at));
            }
            return;
        default:
            break;
    }
    QTreeView::keyPressEvent(event);
}

void NickListView::contextMenuEvent(QContextMenuEvent* event) {
    if (dragging_) return;
    if (hooks_.contextMenu) hooks_.contextMenu(event->globalPos());
    event->accept();
}

void NickListView::mousePressEvent(QMouseEvent* event) {
    if (dragging_) return;
    // focusInEvent alone is not enough: a click on a list that already has the focus brings no
    // focus event.
    keyboardEntered_ = false;
    QTreeView::mousePressEvent(event);
}

void NickListView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        TrackDrag(event->globalPosition().toPoint(), event->modifiers());
        return;
    }
    QTreeView::mouseMoveEvent(event);
    // This move may have started a drag (startDrag).
    if (dragging_) TrackDrag(event->globalPosition().toPoint(), event->modifiers());
}

void NickListView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_) {
        if (event->button() == Qt::LeftButton) {
            // Works out the action again at the point of release, with the modifiers held then,
            // rather than trusting the last move. Releasing another button leaves the drag
            // running.
            TrackDrag(event->globalPosition().toPoint(), event->modifiers());
            EndMemberDrag(true);
        }
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void NickListView::TakeKeyboard() {
    // Set directly, since setFocus sends no event when the list already has the focus.
    keyboardEntered_ = true;
    setFocus(Qt::TabFocusReason);
}

void NickListView::focusInEvent(QFocusEvent* event) {
    // Only a mouse click or a deliberate move of the focus says how the user got here. Returning
    // from another window, a popup or the menu bar keeps the earlier answer.
    switch (event->reason()) {
        case Qt::MouseFocusReason:
            keyboardEntered_ = false;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            break;  // back where it was
        default:
            keyboardEntered_ = true;
            break;
    }
    QTreeView::focusInEvent(event);
}

void NickListView::focusOutEvent(QFocusEvent* event) {
    // Another window taking the keyboard ends a drag with no action.
    if (dragging_) EndMemberDrag(false);
    QTreeView::focusOutEvent(event);
}

// ---- dragging members ----------------------------------------------------------

void NickListView::startDrag(Qt::DropActions) {
    // Qt's drag cannot tell a drop outside every window from a refused one,
    // and the action depends on the window under the cursor: follow the
    // mouse instead.
    const NickListModel* source = model_->source();
    if (!source || source->SelectedCount() == 0) return;
    BeginMemberDrag();
}

void NickListView::BeginMemberDrag() {
    dragging_ = true;
    severalDragged_ = model_->source() && model_->source()->SelectedCount() > 1;
    dropAction_ = DropAction::kNone;
    targetChannel_.clear();
    // Minus one stands for no override cursor in place, so the call that follows sets one instead
    // of changing one.
    dragPicture_ = -1;
    SetDragPicture(severalDragged_ ? 1 : 0);
    // With the mouse grabbed, moves and the release keep arriving here while the pointer is
    // outside this widget, which is where every action of the drag lies.
    grabMouse();
}

void NickListView::SetDragPicture(int picture) {
    if (picture == dragPicture_) return;
    const QCursor cursor(DragPicture(picture, devicePixelRatioF()), 0, 0);
    // Qt keeps override cursors on a stack. The first picture is pushed and later ones replace it,
    // so the single restoreOverrideCursor in EndMemberDrag is enough however often the picture
    // changed.
    if (dragPicture_ < 0)
        QGuiApplication::setOverrideCursor(cursor);
    else
        QGuiApplication::changeOverrideCursor(cursor);
    dragPicture_ = picture;
}

// Chooses the action anew on each move, in a fixed order: over the own window nothing, over a
// window that belongs to a channel an invitation there, anywhere else a kick, or with Ctrl a ban
// and kick. Ctrl makes no difference over a channel's window. The old channel is cleared first, so
// it cannot linger once the pointer has left that window.
void NickListView::TrackDrag(QPoint globalPos, Qt::KeyboardModifiers modifiers) {
    targetChannel_.clear();
    QWidget* own = window();
    if (own->frameGeometry().contains(globalPos)) {
        dropAction_ = DropAction::kNone;
        SetDragPicture(severalDragged_ ? 1 : 0);
        return;
    }
    QWidget* under = QApplication::topLevelAt(globalPos);
    if (under && under != own && hooks_.channelOfWindow) {
        if (std::optional<std::string> channel = hooks_.channelOfWindow(under)) {
            dropAction_ = DropAction::kInvite;
            targetChannel_ = std::move(*channel);
            SetDragPicture(3);
            return;
        }
    }
    if (modifiers & Qt::ControlModifier) {
        dropAction_ = DropAction::kBanAndKick;
        SetDragPicture(4);
    } else {
        dropAction_ = DropAction::kKick;
        SetDragPicture(2);
    }
}

void NickListView::EndMemberDrag(bool drop) {
    // All drag state is cleared before any hook runs. A hook that takes the focus away triggers
    // focusOutEvent, which then finds no drag to end a second time.
    dragging_ = false;
    releaseMouse();
    if (dragPicture_ >= 0) QGuiApplication::restoreOverrideCursor();
    dragPicture_ = -1;
    const DropAction action = std::exchange(dropAction_, DropAction::kNone);
    const std::string channel = std::exchange(targetChannel_, std::string());
    if (!drop) return;
    // Read at the drop and not when the drag began, so the action applies to the selection as it
    // stands now; if that has become empty, nothing happens.
    const std::vector<std::string> nicks = SelectedNicks();
    if (nicks.empty()) return;
    switch (action) {
        case DropAction::kKick:
            if (hooks_.kick) hooks_.kick(nicks);
            break;
        case DropAction::kBanAndKick:
            if (hooks_.banAndKick) hooks_.banAndKick(nicks);
            break;
        case DropAction::kInvite:
            if (hooks_.invite) hooks_.invite(nicks, channel);
            break;
        case DropAction::kNone:
            break;
    }
}

// ---- dropped files -------------------------------------------------------------

namespace {

// Addresses that are not local files are skipped: two files dropped together with a web link give
// two paths. An empty list means there is nothing here to send.
QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) files.append(url.toLocalFile());
    return files;
}

}  // namespace

void NickListView::dragEnterEvent(QDragEnterEvent* event) {
    // Accepted anywhere in the view, even off a member's row, because Qt sends no move events to a
    // widget that refused the enter; dragMoveEvent then decides row by row.
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void NickListView::dragMoveEvent(QDragMoveEvent* event) {
    // Only a member's row takes files.
    const NickEntry* entry = model_->EntryAt(indexAt(event->position().toPoint()).row());
    // Below the last row indexAt returns an invalid index whose row is -1, and EntryAt answers
    // that with null.
    if (entry && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void NickListView::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    const QModelIndex index = indexAt(event->position().toPoint());
    const NickEntry* entry = index.isValid() ? model_->EntryAt(index.row()) : nullptr;
    if (!entry || entry->nick.empty() || files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The sends start from the event loop: each may open a window, and the
    // drag source waits for this event to return.
    if (!hooks_.sendFiles) return;
    // The lambda holds its own copies of the hook, the nick and the paths, since the member may
    // have left the list before it runs. With this as the context, Qt drops the call if the view
    // is destroyed first.
    QTimer::singleShot(0, this,
                       [send = hooks_.sendFiles, nick = entry->nick, files] { send(nick, files); });
}
