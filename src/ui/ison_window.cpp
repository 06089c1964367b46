/*
 * Shows the nicks that are on-line in a small tool window and edits the watched nicks in a dialog.
 * QtIsonView creates both on demand and passes news on to the tool window, which holds its own
 * rows and is told of each arrival and departure. The editor instead works on the shared
 * NickWatch: it writes additions and removals there, saves them, and polls it every second to
 * redraw the on-line marks. List items carry the nick as Shift-JIS bytes beside the Unicode text
 * shown, and nicks are matched with SameNick on those bytes.
 */
#include "ui/ison_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/text.h"
#include "frames/window_placement.h"
#include "irc/nick_watch.h"
#include "net/session.h"
#include "platform/profile_store.h"
#include "platform/qt/sjis_codec.h"
#include "ui/qt_desktop.h"

namespace {

constexpr char kWindowSection[] = "Window";
constexpr char kPlacementKey[] = "IsOn";
constexpr int kNickRole = Qt::UserRole;  // the nick as Shift-JIS bytes

// An item without this data gives an empty string, which the callers take as no nick.
std::string NickOf(const QVariant& data) {
    const QByteArray bytes = data.toByteArray();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The length is passed on because a string_view need not end in a null byte; the array owns its
// copy, so an item does not depend on the caller's text.
QByteArray Bytes(std::string_view text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The area may start away from 0,0, for example beside a docked panel, so placement code has to
// add or subtract its corner. The fixed size stands in when there is no screen at all.
QRect WorkArea(const QWidget* widget) {
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A sorted list box's order: letters without regard to case.
bool SortsBefore(const QString& a, const QString& b) {
    // Strictly less, as std::stable_sort requires; nicks that differ only in case count as equal
    // here.
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

}  // namespace

// ---- the ISON window -------------------------------------------------------------------

IsonToolWindow::IsonToolWindow(QtDesktop& desktop, QWidget* parent,
                               const std::vector<std::string>& online)
    : QWidget(parent, Qt::Tool), desktop_(desktop), list_(new QListWidget(this)) {
    setWindowTitle("ISON");
    setAttribute(Qt::WA_DeleteOnClose);
    // It opens when a server reply names a nick: it must not take the
    // keyboard from the window the user types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Double click and Enter both ask WHOIS.
    connect(list_, &QListWidget::itemActivated, this, [this] { Whois(); });
    // With the custom policy the list emits this signal instead of passing the event on, so an
    // event is built to give rows and window margin the same menu. The position arrives in
    // viewport coordinates and has to be mapped to the screen.
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list_->viewport()->mapToGlobal(at));
        contextMenuEvent(&event);
    });
    // Add() sorts each nick in and drops empty or repeated ones, so the caller's order does not
    // matter.
    for (const std::string& nick : online) Add(nick);
    RestorePlacement();
}

// Returns the first matching row, or -1. The stored bytes are compared rather than the shown text,
// so SameNick decides what counts as the same nick.
int IsonToolWindow::RowOf(std::string_view nick) const {
    for (int row = 0; row < list_->count(); ++row)
        if (SameNick(NickOf(list_->item(row)->data(kNickRole)), nick)) return row;
    return -1;
}

bool IsonToolWindow::Holds(std::string_view nick) const {
    return RowOf(nick) >= 0;
}

bool IsonToolWindow::Add(std::string_view nick) {
    // False tells ShowOnline() that the list did not change.
    if (nick.empty() || Holds(nick)) return false;
    const QString text = SjisToUnicode(nick);
    // The row goes before the first text that sorts after it: with Anna and carl listed, Bob
    // passes Anna, stops at carl and gets row 1.
    int row = 0;
    while (row < list_->count() && !SortsBefore(text, list_->item(row)->text())) ++row;
    auto* item = new QListWidgetItem(text);
    item->setData(kNickRole, Bytes(nick));
    list_->insertItem(row, item);
    return true;
}

void IsonToolWindow::Remove(std::string_view nick) {
    const int row = RowOf(nick);
    // takeItem() gives up ownership of the item, so it has to be deleted here.
    if (row >= 0) delete list_->takeItem(row);
}

QStringList IsonToolWindow::Nicks() const {
    QStringList nicks;
    for (int row = 0; row < list_->count(); ++row) nicks << list_->item(row)->text();
    return nicks;
}

std::string IsonToolWindow::SelectedNick() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return {};
    return NickOf(selected.front()->data(kNickRole));
}

void IsonToolWindow::Whois() {
    const std::string nick = SelectedNick();
    if (nick.empty()) return;
    desktop_.session().Whois(nick);
}

void IsonToolWindow::Talk() {
    const std::string nick = SelectedNick();
    if (nick.empty()) return;
    desktop_.session().OpenTalk(nick);
}

void IsonToolWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Whois and Talk act on the selected row and are greyed without one; Close is offered either
    // way.
    const bool selected = !SelectedNick().empty();
    QMenu menu(this);
    QAction* whois = menu.addAction("&Whois", this, [this] { Whois(); });
    QAction* talk = menu.addAction("&Talk", this, [this] { Talk(); });
    whois->setEnabled(selected);
    talk->setEnabled(selected);
    menu.addAction("Clo&se", this, [this] { close(); });
    menu.addSeparator();
    QAction* edit =
        menu.addAction("&Edit list..", this, [this] { desktop_.isonView().OpenEditor(); });
    edit->setEnabled(desktop_.nickWatch() != nullptr);
    menu.exec(event->globalPos());
}

void IsonToolWindow::keyPressEvent(QKeyEvent* event) {
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Saving reads the profile through desktop_, so the desktop must still be usable when the window
// is destroyed.
IsonToolWindow::~IsonToolWindow() {
    // Closed, or gone with the main window at exit.
    SavePlacement();
}

// Stored coordinates are relative to the work area: with a work area starting at 40, a stored x of
// 10 moves the window to 50. With no profile, IsonPlacement() gets nullopt and settles the
// rectangle from the work area's size.
void IsonToolWindow::RestorePlacement() {
    ProfileStore* profile = desktop_.profile();
    const QRect work = WorkArea(this);
    const PlacementRect rect =
        IsonPlacement(profile ? profile->GetString(kWindowSection, kPlacementKey) : std::nullopt,
                      work.width(), work.height());
    resize(rect.width, rect.height);
    move(work.left() + rect.x, work.top() + rect.y);
}

// The reverse of RestorePlacement(): a window at 50 in a work area starting at 40 is stored as 10.
void IsonToolWindow::SavePlacement() {
    ProfileStore* profile = desktop_.profile();
    if (!profile) return;
    const QRect work = WorkArea(this);
    // The frame's corner and the inside's size: what move() and resize()
    // take back, so that the window does not creep by its title bar.
    const PlacementRect rect{x() - work.left(), y() - work.top(), width(), height()};
    profile->SetString(kWindowSection, kPlacementKey, FormatPlacement(rect));
}

// ---- the editor of the watched nicks ---------------------------------------------------

NickWatchEditor::NickWatchEditor(QtDesktop& desktop, QWidget* parent)
    : QDialog(parent),
      desktop_(desktop),
      list_(new QTreeWidget(this)),
      edit_(new QLineEdit(this)),
      add_(new QPushButton("&Add", this)),
      remove_(new QPushButton("&Remove", this)),
      message_(new QLabel(this)),
      refresh_(new QTimer(this)) {
    setWindowTitle("Nick Watch");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    list_->setColumnCount(2);
    list_->setHeaderLabels({"Nick", "State"});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Nick takes the spare width; the last section's own stretch is turned off below so that State
    // stays narrow.
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setStretchLastSection(false);
    layout->addWidget(list_);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel("&Nick:", this);
    label->setBuddy(edit_);
    row->addWidget(label);
    row->addWidget(edit_, 1);
    row->addWidget(add_);
    row->addWidget(remove_);
    layout->addLayout(row);
    message_->setTextFormat(Qt::PlainText);
    layout->addWidget(message_);
    auto* close = new QPushButton("Close", this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    // Enter in the field adds the nick; it never closes the window.
    for (QPushButton* button : {add_, remove_, close}) button->setAutoDefault(false);

    auto* removeKey = new QAction(list_);
    removeKey->setShortcut(QKeySequence::Delete);
    // Delete removes a nick only while the list itself has the focus; in the field the key still
    // edits text.
    removeKey->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(removeKey);
    connect(removeKey, &QAction::triggered, this, [this] { RemoveSelected(); });
    connect(edit_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { AddTyped(); });
    connect(add_, &QPushButton::clicked, this, [this] { AddTyped(); });
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // The marks follow the replies while the window is open.
    connect(refresh_, &QTimer::timeout, this, [this] { Refresh(); });
    refresh_->start(1000);
    Refresh();
    // Needed although Refresh() ends with the same call: with no watched nicks it returns early
    // and the buttons would keep their initial state.
    UpdateButtons();
    resize(360, 320);
    edit_->setFocus();
}

// Asked of the desktop at each use rather than kept, and may be null, which callers have to test.
NickWatch* NickWatchEditor::Watch() const {
    return desktop_.nickWatch();
}

void NickWatchEditor::Refresh() {
    NickWatch* watch = Watch();
    std::string current;
    // Remembered by nick, not by pointer, because clear() deletes the items.
    if (QTreeWidgetItem* item = list_->currentItem()) current = NickOf(item->data(0, kNickRole));
    std::vector<const WatchEntry*> entries;
    if (watch)
        for (const WatchEntry& entry : watch->Entries()) entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(), [](const WatchEntry* a, const WatchEntry* b) {
        return SortsBefore(SjisToUnicode(a->nick), SjisToUnicode(b->nick));
    });
    // Rebuilt only when something changed: the ticks must not undo the
    // user's scrolling.
    std::vector<std::pair<std::string, bool>> state;
    // The snapshot pairs each nick with its mark in display order, so one nick going from off-line
    // to on-line is enough to force a rebuild.
    for (const WatchEntry* entry : entries) state.emplace_back(entry->nick, entry->online);
    if (state == shown_ && list_->topLevelItemCount() == int(state.size())) return;
    shown_ = std::move(state);
    // Clearing and reselecting would otherwise signal selection changes halfway through the
    // rebuild; the buttons are brought up to date once at the end.
    const QSignalBlocker block(list_);
    list_->clear();
    const QBrush offline = palette().brush(QPalette::Disabled, QPalette::Text);
    for (const WatchEntry* entry : entries) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, SjisToUnicode(entry->nick));
        item->setData(0, kNickRole, Bytes(entry->nick));
        item->setText(1, entry->online ? "on-line" : "off-line");
        if (!entry->online) {
            item->setForeground(0, offline);
            item->setForeground(1, offline);
        }
        // Puts the user's row back after the rebuild. Emptying current stops later rows from
        // taking the selection; a nick that is gone leaves no row chosen.
        if (!current.empty() && SameNick(entry->nick, current)) {
            list_->setCurrentItem(item);
            current.clear();
        }
    }
    UpdateButtons();
}

void NickWatchEditor::AddTyped() {
    NickWatch* watch = Watch();
    const std::string nick = UnicodeToSjis(edit_->text().trimmed());
    if (!watch || nick.empty()) return;
    // ison.txt keeps one word a line: a space would cut the nick.
    if (nick.find_first_of(" \t") != std::string::npos) {
        message_->setText("A nick has no spaces.");
        return;
    }
    // The typed text stays in the field when the nick is refused, so it can be corrected.
    for (const WatchEntry& entry : watch->Entries()) {
        if (SameNick(entry.nick, nick)) {
            message_->setText(SjisToUnicode(nick) + " is watched already.");
            return;
        }
    }
    watch->AddWatchedNick(nick);
    edit_->clear();
    // Cleared before Save(), which may write a failure message that has to stay visible.
    message_->clear();
    Save();
    // Rebuilt now rather than at the next tick, so that the loop below finds the new row and can
    // select it.
    Refresh();
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (SameNick(NickOf(list_->topLevelItem(i)->data(0, kNickRole)), nick))
            list_->setCurrentItem(list_->topLevelItem(i));
}

void NickWatchEditor::RemoveSelected() {
    NickWatch* watch = Watch();
    QTreeWidgetItem* item = list_->currentItem();
    // An item can stay current after its selection is cleared, so being current is not enough to
    // remove it.
    if (!watch || !item || !item->isSelected()) return;
    // Copied out now, since Refresh() deletes the item while the nick is still needed.
    const std::string nick = NickOf(item->data(0, kNickRole));
    if (!watch->RemoveWatchedNick(nick)) return;
    // No longer watched: no longer shown as on-line either.
    desktop_.isonView().ShowOffline(nick);
    message_->clear();
    Save();
    Refresh();
    // With no row selected, pressing Delete again removes nothing.
    list_->clearSelection();
    // Kept in the field: Add puts it back.
    edit_->setText(SjisToUnicode(nick));
}

void NickWatchEditor::Save() {
    NickWatch* watch = Watch();
    // A failure has already been told as an Error line in the main window.
    if (watch && !watch->SaveWatchList()) message_->setText("ison.txt could not be written.");
}

void NickWatchEditor::UpdateButtons() {
    add_->setEnabled(Watch() && !edit_->text().trimmed().isEmpty());
    remove_->setEnabled(Watch() && !list_->selectedItems().isEmpty());
}

// ---- the port's view -------------------------------------------------------------------

QtIsonView::~QtIsonView() {
    // Both windows call back into the desktop, so they go with the view rather than waiting for
    // their parent. Deleting window_ also saves its placement; deleting null does nothing.
    delete editor_.data();
    delete window_.data();
}

IsonToolWindow* QtIsonView::window() const {
    // A closed window lingers until the event loop deletes it.
    return window_ && !window_->isHidden() ? window_.data() : nullptr;
}

// kListed means the open window did not change, kAdded that it gained a row, and kOpened that a
// new window was made for the nick.
IsonView::Shown QtIsonView::ShowOnline(std::string_view nick,
                                       const std::vector<std::string>& online) {
    if (IsonToolWindow* open = window()) {
        if (!open->Add(nick)) return Shown::kListed;
        return Shown::kAdded;
    }
    if (!Open(online)) return Shown::kNone;

    // A nick that is not watched is not among the on-line ones.
    window_->Add(nick);
    return Shown::kOpened;
}

void QtIsonView::ShowOffline(std::string_view nick) {
    if (IsonToolWindow* open = window()) open->Remove(nick);
}

void QtIsonView::Close() {
    if (IsonToolWindow* open = window()) open->close();
}

void QtIsonView::Toggle() {
    // Closing destroys the window and so saves its placement, which the next Show() restores in a
    // new one.
    if (IsonToolWindow* open = window())
        open->close();
    else
        Show();
}

bool QtIsonView::Show() {
    if (IsonToolWindow* open = window()) {
        open->raise();
        return true;
    }
    // A closed window leaves no rows behind, so the list is gathered afresh from the current
    // on-line marks.
    std::vector<std::string> online;
    if (NickWatch* watch = desktop_.nickWatch())
        for (const WatchEntry& entry : watch->Entries())
            if (entry.online) online.push_back(entry.nick);
    return Open(online);
}

bool QtIsonView::Open(const std::vector<std::string>& online) {
    // The pointer form of dynamic_cast gives null if the frame's window is no widget, and the tool
    // window then simply has no parent.
    auto* parent = dynamic_cast<QWidget*>(&desktop_.mainFrame().window());
    window_ = new IsonToolWindow(desktop_, parent, online);
    window_->show();
    return true;
}

void QtIsonView::OpenEditor() {
    // An editor that is still open is brought forward with whatever is typed in it, instead of a
    // second one being made.
    if (!editor_) {
        editor_ =
            new NickWatchEditor(desktop_, dynamic_cast<QWidget*>(&desktop_.mainFrame().window()));
    }
    editor_->show();
    editor_->raise();
    // The editor takes the keyboard, unlike the tool window, because it is there to be typed in.
    editor_->activateWindow();
}
