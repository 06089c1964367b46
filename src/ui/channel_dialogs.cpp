/*
 * Builds the dialogs of a channel window and hands what the user changed back to the channel frame
 * or the server connection. OpenChannelDialog is the way in: it reuses an open modeless dialog or
 * creates one, and runs the operator list modally. Names and masks are Shift-JIS bytes outside and
 * Unicode in the widgets, so list rows carry their original bytes beside the text. The list
 * dialogs record additions and deletions in an edits object, and nothing leaves a dialog before
 * accept(), so Cancel simply drops them. A mask list must stay registered with its frame only
 * while it is open.
 */
#include "ui/channel_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/text.h"
#include "frames/frame_chan.h"
#include "platform/qt/sjis_codec.h"

namespace {

// The boxes of "Channel Switch" in the order the changes are sent.
struct FlagRow {
    char letter;
    const char* text;
};
// The row number is shared: flags_[i], the values array in the constructor and the one in Boxes()
// all follow this order. Moving a row here without moving it there ties a box to the wrong mode.
constexpr FlagRow kFlagRows[8] = {
    {'p', "&Private"},
    {'s', "&Secret"},
    {'i', "&Invite only"},
    {'t', "&Topic settable by chan-op only"},
    {'n', "&No messages to channel from outside"},
    {'m', "&Moderated"},
    {'a', "&Anonymous"},
    {'r', "&Reop"},
};

// For display only. The way back through UnicodeToSjis may not give the same bytes, so code that
// needs the original keeps it separately.
QString Text(std::string_view sjis) {
    return SjisToUnicode(sjis);
}

// A list line keeps the bytes it was made from: a mask from the server in
// a code the converter cannot carry both ways still goes back unchanged.
constexpr int kBytesRole = Qt::UserRole;

// Use this rather than the row's text wherever a mask is compared, recorded or sent. The length is
// passed explicitly, so the copy does not stop at a zero byte.
std::string BytesOf(const QListWidgetItem* item) {
    const QByteArray bytes = item->data(kBytesRole).toByteArray();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Inserted where the list stays sorted, letters compared ignoring case.
QListWidgetItem* InsertSorted(QListWidget* list, std::string_view bytes) {
    const QString text = Text(bytes);
    int row = 0;
    // Equal texts are passed over too, so a new row lands after its equals: "b" put into "a", "B",
    // "c" goes to row 2. Duplicates are not refused here.
    while (row < list->count() &&
           QString::compare(list->item(row)->text(), text, Qt::CaseInsensitive) <= 0)
        ++row;
    auto* item = new QListWidgetItem(text);
    // This QByteArray constructor copies, so the row does not depend on the caller's view staying
    // alive.
    item->setData(kBytesRole, QByteArray(bytes.data(), qsizetype(bytes.size())));
    list->insertItem(row, item);
    return item;
}

// The selected rows, last first: deleting them in this order keeps the
// remaining row numbers valid.
std::vector<int> SelectedRowsLastFirst(const QListWidget* list) {
    std::vector<int> rows;
    for (const QListWidgetItem* item : list->selectedItems()) rows.push_back(list->row(item));
    // Sorting through reverse iterators gives descending order: rows 1, 4, 2 become 4, 2, 1. The
    // selection itself comes in no dependable order.
    std::sort(rows.rbegin(), rows.rend());
    return rows;
}

// Add is the default button while the edit holds text, so that Return adds
// what was typed rather than closing the dialog; OK is the default otherwise.
void FollowEdit(QLineEdit* edit, QPushButton* add, QPushButton* ok) {
    // Only emptiness counts here; a lone space enables Add as well, and the edits object judges
    // the entry when Add is clicked.
    const bool typed = !edit->text().isEmpty();
    add->setEnabled(typed);
    add->setDefault(typed);
    ok->setDefault(!typed);
}

// Borrowed pointers: the widgets belong to the dialog passed to BuildListDialog and die with it.
struct ListControls {
    QLineEdit* edit;
    QListWidget* list;
    QPushButton* add;
    QPushButton* del;
    QPushButton* ok;
};

// The layout both list dialogs share: the edit with "Add" above the list,
// "Del" beside it, OK and Cancel below.
ListControls BuildListDialog(QDialog* dialog) {
    auto* layout = new QVBoxLayout(dialog);
    // Created without a parent; addLayout below hands it to the outer layout. The same goes for
    // listRow and side.
    auto* addRow = new QHBoxLayout;
    auto* edit = new QLineEdit(dialog);
    auto* add = new QPushButton("&Add", dialog);
    addRow->addWidget(edit, 1);
    addRow->addWidget(add);
    layout->addLayout(addRow);
    auto* listRow = new QHBoxLayout;
    auto* list = new QListWidget(dialog);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* del = new QPushButton("&Del", dialog);
    auto* side = new QVBoxLayout;
    side->addWidget(del);
    side->addStretch(1);
    listRow->addWidget(list, 1);
    listRow->addLayout(side);
    layout->addLayout(listRow, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Buttons the size of their neighbours, as the rest of the dialog.
    add->setMinimumWidth(buttons->button(QDialogButtonBox::Cancel)->sizeHint().width());
    del->setMinimumWidth(add->minimumWidth());
    return {edit, list, add, del, buttons->button(QDialogButtonBox::Ok)};
}

// A cross-cast from the frame's window interface to the widget behind it. Null when that window is
// not a Qt widget, which callers must check.
QWidget* WindowOf(CFrame& frame) {
    return dynamic_cast<QWidget*>(&frame.window());
}

// Serves new and already open dialogs alike: show() does nothing for a visible one, which may
// still lie behind other windows until it is raised and activated.
void BringForward(QWidget* dialog) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

// ---- Channel Switch ----------------------------------------------------------

ChannelSwitchDialog::ChannelSwitchDialog(FrameChan& chan, QWidget* parent)
    : QDialog(parent), chan_(chan), shown_(chan.mode()) {
    setWindowTitle("Channel Switch");
    setAttribute(Qt::WA_DeleteOnClose);
    // Filled from the copy in shown_, not from the channel again, because accept() later compares
    // the boxes with that same copy. A mode change arriving meanwhile does not alter it.
    const SwitchBoxes boxes = SwitchBoxesOf(shown_, chan.keptMode().has_value());
    // In the order of kFlagRows, since the loop below pairs them by index.
    const bool values[8] = {boxes.privateChannel, boxes.secret,    boxes.inviteOnly,
                            boxes.topicByOpOnly,  boxes.noOutsideMessages, boxes.moderated,
                            boxes.anonymous,      boxes.reop};
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 8; ++i) {
        flags_[i] = new QCheckBox(kFlagRows[i].text, this);
        flags_[i]->setChecked(values[i]);
        layout->addWidget(flags_[i]);
    }
    // A channel is private or secret, never both.
    connect(flags_[0], &QCheckBox::toggled, this, [this](bool on) {
        // Unchecking the other box fires its handler with false, which does nothing, so the two
        // cannot chase each other. Both being off stays possible.
        if (on) flags_[1]->setChecked(false);
    });
    connect(flags_[1], &QCheckBox::toggled, this, [this](bool on) {
        if (on) flags_[0]->setChecked(false);
    });

    auto* grid = new QGridLayout;
    limitBox_ = new QCheckBox("&Limit number of users", this);
    limitBox_->setChecked(boxes.limitOn);
    limitEdit_ = new QLineEdit(Text(boxes.limitText), this);
    // Limits the length only; letters can still be typed, and accept() deals with text that is no
    // integer.
    limitEdit_->setMaxLength(11);
    keyBox_ = new QCheckBox("Key&word", this);
    keyBox_->setChecked(boxes.keyOn);
    // The key as the server sent it: plain text.
    keyEdit_ = new QLineEdit(Text(boxes.key), this);
    grid->addWidget(limitBox_, 0, 0);
    grid->addWidget(limitEdit_, 0, 1);
    grid->addWidget(keyBox_, 1, 0);
    grid->addWidget(keyEdit_, 1, 1);
    layout->addLayout(grid);
    keepBox_ = new QCheckBox("&Keep modes", this);
    keepBox_->setChecked(boxes.keep);
    layout->addWidget(keepBox_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Looks the letter up in kFlagRows and returns the box at the same index.
QCheckBox* ChannelSwitchDialog::flagBox(char letter) const {
    for (int i = 0; i < 8; ++i)
        if (kFlagRows[i].letter == letter) return flags_[i];
    return nullptr;
}

SwitchBoxes ChannelSwitchDialog::Boxes() const {
    SwitchBoxes boxes;
    // Must list the members in the same order as the constructor's values array, or a box would be
    // read into another flag.
    bool* values[8] = {&boxes.privateChannel,    &boxes.secret,    &boxes.inviteOnly,
                       &boxes.topicByOpOnly,     &boxes.noOutsideMessages, &boxes.moderated,
                       &boxes.anonymous,         &boxes.reop};
    for (int i = 0; i < 8; ++i) *values[i] = flags_[i]->isChecked();
    boxes.limitOn = limitBox_->isChecked();
    boxes.limitText = UnicodeToSjis(limitEdit_->text());
    boxes.keyOn = keyBox_->isChecked();
    // An untouched key keeps its bytes, whatever the converter makes of them.
    const QString key = keyEdit_->text();
    // Compares what is shown, not whether the user typed: a key retyped to the same text also
    // keeps the server's bytes. Any other text is converted.
    boxes.key = key == Text(shown_.key) ? shown_.key : UnicodeToSjis(key);
    boxes.keep = keepBox_->isChecked();
    return boxes;
}

void ChannelSwitchDialog::accept() {
    const SwitchBoxes boxes = Boxes();
    const std::optional<ChannelMode> wanted = WantedMode(shown_, boxes);
    // No mode could be made from the boxes. The dialog stays open with the limit selected for
    // retyping, and nothing has been applied yet.
    if (!wanted) {
        QMessageBox::warning(this, windowTitle(), "Please enter an integer.");
        limitEdit_->setFocus();
        limitEdit_->selectAll();
        return;
    }
    // Applied before QDialog::accept(), which goes on to done() and closes the dialog.
    chan_.ApplyModeDialog(*wanted, boxes.keep);
    QDialog::accept();
}

void ChannelSwitchDialog::done(int result) {
    // Deletion on close is deferred to the event loop, so this object remains a child of the
    // window for a while. The flag makes OpenSwitchDialog pass over it and a new dialog can be
    // opened at once.
    closing_ = true;
    QDialog::done(result);
    close();
}

// ---- ban, exception and invite lists -------------------------------------

MaskListDialog::MaskListDialog(FrameChan& chan, MaskListKind kind, CServerSock& sock,
                               QWidget* parent)
    : QDialog(parent), chan_(chan), kind_(kind), sock_(sock) {
    setWindowTitle(Text(MaskListCaption(kind)));
    setAttribute(Qt::WA_DeleteOnClose);
    const ListControls controls = BuildListDialog(this);
    edit_ = controls.edit;
    list_ = controls.list;
    add_ = controls.add;
    del_ = controls.del;
    ok_ = controls.ok;
    // The edit is empty and no row is selected yet, so neither button has anything to act on.
    add_->setEnabled(false);
    del_->setEnabled(false);
    connect(edit_, &QLineEdit::textChanged, this, [this] { EditChanged(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // Add and Del take turns: selecting rows switches Add off, and typing switches Del off in
        // EditChanged().
        add_->setEnabled(false);
        del_->setEnabled(!list_->selectedItems().isEmpty());
    });
    connect(add_, &QPushButton::clicked, this, [this] { AddClicked(); });
    connect(del_, &QPushButton::clicked, this, [this] { DelClicked(); });
    resize(360, 300);
    // Last: the frame asks the server for the list now.
    chan_.SetMaskList(kind_, this);
}

// Covers the case where the channel window is destroyed with the dialog still open and done()
// never runs; the frame would otherwise keep a dangling pointer.
MaskListDialog::~MaskListDialog() {
    Unregister();
}

void MaskListDialog::Unregister() {
    // Runs from done() and again from the destructor. By the second time a newer dialog of the
    // same kind may be registered, and clearing without this test would cut that one off from its
    // replies.
    if (chan_.maskList(kind_) == this) chan_.SetMaskList(kind_, nullptr);
}

// For masks reported by the frame. They are not recorded in edits_, so OK does not send them back
// as the user's changes.
void MaskListDialog::AddMask(std::string_view mask) {
    InsertSorted(list_, mask);
}

void MaskListDialog::RemoveMask(std::string_view mask) {
    for (int row = 0; row < list_->count(); ++row) {
        if (EqualsNoCase(BytesOf(list_->item(row)), mask)) {
            // takeItem() only detaches the row and leaves it to the caller to free. Only the first
            // match goes, and the return avoids walking on with shifted row numbers.
            delete list_->takeItem(row);
            return;
        }
    }
}

std::vector<std::string> MaskListDialog::Masks() const {
    std::vector<std::string> masks;
    for (int row = 0; row < list_->count(); ++row) masks.push_back(BytesOf(list_->item(row)));
    return masks;
}

void MaskListDialog::EditChanged() {
    FollowEdit(edit_, add_, ok_);
    // Rows may still be selected at this point; Del comes back with the next change of selection.
    del_->setEnabled(false);
}

void MaskListDialog::AddClicked() {
    const std::string mask = UnicodeToSjis(edit_->text());
    // The edits object decides what the entry means; this code only mirrors the outcome in the
    // list and the edit.
    switch (edits_.Add(mask)) {
        case MaskListEdit::Added::kEmpty:
            return;
        case MaskListEdit::Added::kHasSpace:
            QMessageBox::information(this, windowTitle(), Text(MaskListEdit::kEntryHasSpace));
            return;
        // The mask returns to the list, but unlike kAdded the typed text stays in the edit.
        case MaskListEdit::Added::kRestored:
            InsertSorted(list_, mask);
            return;
        case MaskListEdit::Added::kAdded:
            InsertSorted(list_, mask);
            // Clearing emits textChanged, so EditChanged() runs and makes OK the default button
            // again.
            edit_->clear();
            add_->setEnabled(false);
            return;
    }
}

void MaskListDialog::DelClicked() {
    for (int row : SelectedRowsLastFirst(list_)) {
        QListWidgetItem* item = list_->takeItem(row);
        const std::string mask = BytesOf(item);
        // Only an empty edit is filled, so typed text survives. With rows 1 and 3 selected, row 3
        // is taken first and its text stays; row 1 then finds the edit occupied.
        if (edit_->text().isEmpty()) edit_->setText(item->text());
        delete item;
        edits_.Delete(mask);
    }
    del_->setEnabled(false);
}

void MaskListDialog::accept() {
    // Sends from the recorded edits, not from the rows, and before QDialog::accept() closes the
    // dialog.
    SendMaskListChanges(sock_, chan_.target(), MaskListLetter(kind_), edits_);
    QDialog::accept();
}

void MaskListDialog::done(int result) {
    // Closed is closed: replies that come later go to the window's view,
    // and the next opening asks again.
    Unregister();
    // No closing flag is needed here: once unregistered, the dialog is no longer found by
    // OpenMaskListDialog, even while its deletion is pending.
    QDialog::done(result);
    close();
}

// ---- the automatic operator list -----------------------------------------

OpListDialog::OpListDialog(FrameChan& chan, std::string_view preset, QWidget* parent)
    : QDialog(parent), chan_(chan) {
    // Not deleted on close, unlike the modeless dialogs: OpenChannelDialog deletes it after exec()
    // returns.
    setWindowTitle(Text(OpListCaption(chan.target())));
    const ListControls controls = BuildListDialog(this);
    edit_ = controls.edit;
    list_ = controls.list;
    add_ = controls.add;
    del_ = controls.del;
    ok_ = controls.ok;
    for (const UserMask& mask : chan.opList()) InsertSorted(list_, UserMaskText(mask));
    edit_->setText(Text(preset));
    // The preset was set before textChanged was connected, so the buttons are brought in line by
    // hand: a preset makes Add the default, an empty one OK.
    FollowEdit(edit_, add_, ok_);
    connect(edit_, &QLineEdit::textChanged, this, [this] { FollowEdit(edit_, add_, ok_); });
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { del_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(add_, &QPushButton::clicked, this, [this] { AddClicked(); });
    connect(del_, &QPushButton::clicked, this, [this] { DelClicked(); });
    resize(400, 300);
}

void OpListDialog::AddClicked() {
    const OpListEdit::Added added = edits_.Add(UnicodeToSjis(edit_->text()));
    switch (added.outcome) {
        case OpListEdit::Outcome::kEmpty:
            return;
        case OpListEdit::Outcome::kHasSpace:
            QMessageBox::information(this, windowTitle(), Text(MaskListEdit::kEntryHasSpace));
            return;
        case OpListEdit::Outcome::kTooLong:
            QMessageBox::information(this, windowTitle(), Text(OpListEdit::kTooLongText));
            return;
        // The entry is not listed a second time; its existing row is looked up, ignoring case, and
        // selected instead.
        case OpListEdit::Outcome::kSelected:
            edit_->clear();
            for (int row = 0; row < list_->count(); ++row) {
                if (EqualsNoCase(BytesOf(list_->item(row)), added.text)) {
                    list_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
                    break;
                }
            }
            return;
        case OpListEdit::Outcome::kAdded:
            edit_->clear();
            // Lists the text the edits object returned, which need not be what was typed, and
            // makes it the only selected row, so that Del would act on it alone.
            list_->setCurrentItem(InsertSorted(list_, added.text),
                                  QItemSelectionModel::ClearAndSelect);
            return;
    }
}

void OpListDialog::DelClicked() {
    for (int row : SelectedRowsLastFirst(list_)) {
        QListWidgetItem* item = list_->takeItem(row);
        edits_.Delete(BytesOf(item));
        // Overwrites the edit on every pass, including typed text. With rows 1 and 3 selected it
        // ends with row 1's text, the reverse of the mask lists.
        edit_->setText(item->text());
        delete item;
    }
}

void OpListDialog::accept() {
    // The edits are applied to the frame's list as it is now, not to the rows read at opening, so
    // changes made to it meanwhile are taken into account.
    chan_.ApplyOpListDialog(edits_.Apply(chan_.opList()), edits_.anyAdded());
    QDialog::accept();
}

// ---- opening -----------------------------------------------------------------

ChannelSwitchDialog* OpenSwitchDialog(CFrame& frame) {
    QWidget* window = WindowOf(frame);
    if (!window) return nullptr;
    // Direct children only, as the dialog is created with the window as its parent. One that is
    // closing but not yet deleted does not count as open.
    for (auto* dialog : window->findChildren<ChannelSwitchDialog*>(Qt::FindDirectChildrenOnly))
        if (!dialog->closing()) return dialog;
    return nullptr;
}

MaskListDialog* OpenMaskListDialog(FrameChan& chan, MaskListKind kind) {
    // Null when nothing is registered for the kind, or when what is registered is not this dialog
    // class.
    return dynamic_cast<MaskListDialog*>(chan.maskList(kind));
}

bool OpenChannelDialog(CFrame& frame, ToolWindow window, std::string_view preset,
                       CServerSock* sock) {
    // This test is what makes the static_cast below valid.
    if (frame.kind() != FrameKind::kChan) return false;
    auto& chan = static_cast<FrameChan&>(frame);
    QWidget* parent = WindowOf(frame);
    if (!parent) return false;
    const auto openList = [&](MaskListKind kind) {
        // Checked before looking for an open dialog, so without a connection even an open list is
        // not brought forward. A dialog that is reused keeps the connection it was opened with.
        if (!sock) return false;
        QWidget* dialog = OpenMaskListDialog(chan, kind);
        if (!dialog) dialog = new MaskListDialog(chan, kind, *sock, parent);
        BringForward(dialog);
        return true;
    };
    switch (window) {
        case ToolWindow::kChannelMode: {
            QWidget* dialog = OpenSwitchDialog(frame);
            if (!dialog) dialog = new ChannelSwitchDialog(chan, parent);
            BringForward(dialog);
            return true;
        }
        case ToolWindow::kBanList:
            return openList(MaskListKind::kBan);
        case ToolWindow::kExceptionList:
            return openList(MaskListKind::kException);
        case ToolWindow::kInviteList:
            return openList(MaskListKind::kInvite);
        case ToolWindow::kOpList: {
            // Modal; the channel window, and the dialog with it, may go
            // while it is open.
            QPointer<OpListDialog> dialog = new OpListDialog(chan, preset, parent);
            // Runs a nested event loop in which the frame itself may be destroyed, so chan, frame
            // and parent must not be used after it.
            dialog->exec();
            // The QPointer has become null if the window took the dialog with it, and deleting
            // null does nothing; otherwise the dialog is freed here.
            delete dialog.data();
            return true;
        }
        default:
            return false;
    }
}
