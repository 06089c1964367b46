// The nick list pane of a channel window: a Qt item model over the
// channel's NickListModel, and the list that shows it and turns clicks,
// keys and drags into the channel's commands.
#pragma once

#include <QAbstractTableModel>
#include <QPoint>
#include <QStringList>
#include <QTreeView>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frames/nick_list_model.h"
#include "settings/font_set.h"

// Pixel width of a cell text in the NickList font of fonts (the desktop
// font when null), with the cell's margins; for the NickListModel's column
// widths. The font is taken once: a font change makes a new model anyway.
NickListModel::TextWidth NickTextMeasure(const FontSet* fonts);

// Follows one NickListModel row for row. It is the model's one listener
// while it watches it; texts are converted to Unicode only when asked for.
// While the model loads in bulk the rows Qt sees stay as they were (the
// view is frozen, see frozenChanged) and the whole list is taken again when
// the load ends.
class NickListItemModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Operator flag of a row (bool), on every column.
    static constexpr int kOperatorRole = Qt::UserRole + 1;

    explicit NickListItemModel(NickListModel& source, QObject* parent = nullptr);
    ~NickListItemModel() override;

    // Follows another model (the frame built a new one); the old one is let
    // go while it still lives.
    void SetSource(NickListModel& source);
    // Lets go of the model before its owner destroys it; the list is empty
    // until the next SetSource.
    void DropSource();
    NickListModel* source() const { return source_; }
    bool frozen() const { return frozen_; }
    // True while a change of the model is being passed on to Qt: what Qt
    // does to its own selection then (rows gone, a reset) is the model's
    // doing, not the user's.
    bool following() const { return following_ > 0; }

    // The member of a row; nullptr for a row that is not (or no longer) there.
    const NickEntry* EntryAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // A bulk load began (true) or ended (false): no repainting in between.
    void frozenChanged(bool frozen);
    // The model's load ended, or a new model is shown: time to apply the
    // recorded column widths.
    void updateEnded();
    // The model's selection may no longer be what Qt shows: another
    // selection, a new model, or rows moved under a frozen view.
    void memberSelectionChanged();

  private:
    void Listen();
    void OnEvent(NickListEvent event, size_t row);
    void Freeze();
    void Reorder(bool before);

    NickListModel* source_;
    int following_ = 0;
    bool frozen_ = false;
    int frozenRows_ = 0;
    // Persistent rows across a reorder, by their member (entries keep their
    // addresses while the order changes).
    QModelIndexList reorderFrom_;
    std::vector<const NickEntry*> reorderEntries_;
};

// What the list asks of its window; an empty member does nothing. Nicks are
// Shift-JIS.
struct NickListHooks {
    std::function<void()> refreshWho;                        // WHO for the channel
    std::function<void(const std::string& nick)> whois;      // double click
    std::function<void(const std::string& nick)> addressee;  // Enter: "nick: " into the input
    std::function<void()> tabKey;                            // Tab or Esc
    std::function<void(QPoint globalPos)> contextMenu;       // right click, Space
    std::function<void()> focusInput;                        // after a header sort
    // A printable key typed in the list: it belongs to the input line.
    std::function<void(QKeyEvent& key)> keyToInput;
    // Drops of selected members.
    std::function<void(const std::vector<std::string>& nicks)> kick;
    std::function<void(const std::vector<std::string>& nicks)> banAndKick;
    std::function<void(const std::vector<std::string>& nicks, const std::string& channel)> invite;
    // The channel of a top-level window of the program, or nothing when it is
    // not a channel window.
    std::function<std::optional<std::string>(QWidget* windowUnderCursor)> channelOfWindow;
    // Local files dropped on a member's row; called from the event loop after the drop.
    std::function<void(const std::string& nick, const QStringList& localFiles)> sendFiles;
};

class NickListView : public QTreeView {
    Q_OBJECT
  public:
    // What dropping the dragged members where the cursor is would do.
    enum class DropAction { kNone, kKick, kInvite, kBanAndKick };

    // fonts may be null (desktop font); it outlives the view.
    NickListView(NickListModel& model, const FontSet* fonts, QWidget* parent = nullptr);
    ~NickListView() override;

    void SetSource(NickListModel& model) { model_->SetSource(model); }
    void DropSource() { model_->DropSource(); }
    NickListItemModel* itemModel() const { return model_; }
    void SetHooks(NickListHooks hooks) { hooks_ = std::move(hooks); }
    // The keyboard moves here (Tab from the input line): Enter and Space
    // act on the list until the next click.
    void TakeKeyboard();
    // The NickList font and colours again (after a settings change).
    void ApplyFonts();

    // The selection is the model's (NickListModel::SelectedNicks): the list
    // shows it and hands it the user's clicks and keys.
    // Shift-JIS texts of the selection, rows in order, empty nicks left out.
    std::vector<std::string> SelectedNicks() const;
    // Nick and address of the first selected row.
    std::optional<std::pair<std::string, std::string>> SelectedNickAndAddress() const;
    // nick!user@host of the first selected row.
    std::optional<std::string> SelectedMask() const;
    // Nick of the row with the focus mark.
    std::optional<std::string> FocusedNick() const;

    // Sorts the rows once by a column, as a header click does.
    void SortByColumn(int column);

    bool dragging() const { return dragging_; }
    DropAction dropAction() const { return dropAction_; }

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    const NickEntry* FirstSelected() const;
    // The user changed Qt's selection: the model takes it.
    void OnViewSelectionChanged();
    // Qt's selection becomes the model's again.
    void ShowModelSelection();
    void OnClicked(const QModelIndex& index);
    void OnDoubleClicked(const QModelIndex& index);
    void OnFrozen(bool frozen);
    void ApplyColumnWidths();
    // Member drags, tracked with the mouse grabbed.
    void BeginMemberDrag();
    void TrackDrag(QPoint globalPos, Qt::KeyboardModifiers modifiers);
    void EndMemberDrag(bool drop);
    void SetDragPicture(int picture);

    NickListItemModel* model_;
    const FontSet* fonts_;
    NickListHooks hooks_;
    bool dragging_ = false;
    // The list was reached by the keyboard (Tab), not by a click: only then
    // do Enter and Space act on the list.
    bool keyboardEntered_ = true;
    bool severalDragged_ = false;
    DropAction dropAction_ = DropAction::kNone;
    std::string targetChannel_;
    int dragPicture_ = -1;
    bool showingModelSelection_ = false;
};
