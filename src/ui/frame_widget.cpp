/*
 * Builds and runs the Qt window of one conversation, joining the frame that holds the logic to the
 * widgets the user sees. Input flows from the menus, tool bar, shortcuts and input bar into the
 * frame or the command table, while titles, new lines and status text come back through the
 * FrameWindow methods. One private constructor does the building in a fixed order, since the
 * shortcuts depend on the menus and the saved placement depends on the splitter. Work that could
 * destroy the window or re-enter the logic is put off to the event loop with zero timers.
 * Placement is read from the profile at construction and written back by the destructor.
 */
#include "ui/frame_widget.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "client/command_table.h"
#include "client/user_actions.h"
#include "frames/frame.h"
#include "frames/frame_chan.h"
#include "frames/frame_chat.h"
#include "frames/frame_main.h"
#include "frames/frame_registry.h"
#include "frames/frame_talk.h"
#include "frames/window_placement.h"
#include "irc/dcc_service.h"
#include "net/session.h"
#include "platform/qt/sjis_codec.h"
#include "settings/window_keys.h"
#include "ui/desktop_notifier.h"
#include "ui/find_bar.h"
#include "ui/input_bar.h"
#include "ui/message_view.h"
#include "ui/nick_list_view.h"
#include "ui/qt_desktop.h"

namespace {

// "&Connect\tCtrl+A": the menu's text and the action's key.
std::pair<QString, QKeySequence> SplitMenuText(std::string_view text) {
    // The length is passed because a string_view need not end in a null character.
    const QString all = QString::fromLatin1(text.data(), qsizetype(text.size()));
    const qsizetype tab = all.indexOf('\t');
    if (tab < 0) return {all, {}};
    QString key = all.mid(tab + 1);
    key.replace("PgDown", "PgDown").replace("PageDown", "PgDown");
    // PortableText reads key names in their fixed English form, so the table works the same
    // whatever the desktop's language is.
    return {all.left(tab), QKeySequence(key, QKeySequence::PortableText)};
}

// RestorePlacement() and SavePlacement() both use this profile section. Each window has an entry
// under its frame's section name, and a channel has a second one that begins with "Chan-".
constexpr char kWindowSection[] = "Window";

}  // namespace

// The four public constructors only record the kind of window for the private one: main_ is set
// for the main frame, chan_ for a channel, and drops_ for talk and chat. The rest of the code
// tests these three members instead of asking the frame for its type.
FrameWidget::FrameWidget(FrameMain& frame, QtDesktop& desktop)
    : FrameWidget(frame, desktop, &frame, nullptr, false) {}
FrameWidget::FrameWidget(FrameChan& frame, QtDesktop& desktop)
    : FrameWidget(frame, desktop, nullptr, &frame, false) {}
FrameWidget::FrameWidget(FrameTalk& frame, QtDesktop& desktop)
    : FrameWidget(frame, desktop, nullptr, nullptr, true) {}
FrameWidget::FrameWidget(FrameChat& frame, QtDesktop& desktop)
    : FrameWidget(frame, desktop, nullptr, nullptr, true) {}

// The order of the steps matters. view_ must exist before the find bar, which takes it by
// reference, and before BuildChannelArea(), which puts it in the splitter. The object name is set
// before BuildToolBar() uses it, BuildMenus() runs before BuildShortcuts(), and RestorePlacement()
// needs the splitter in order to size its panes. show() comes last, so the window first appears
// complete and in its place.
FrameWidget::FrameWidget(CFrame& frame, QtDesktop& desktop, FrameMain* main, FrameChan* chan,
                         bool drops)
    : frame_(frame), desktop_(desktop), main_(main), chan_(chan), drops_(drops) {
    // Closing must not delete the window, because the frame owns it; closeEvent() arranges the
    // destruction through the frame registry.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(
        QString::fromLatin1(frame.sectionName().data(), qsizetype(frame.sectionName().size())));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(chan_ ? 0 : 2);
    view_ = new MessageView(frame.text(), desktop.fonts(), frame.settings(), central);
    view_->setObjectName("view");
    view_->openWebAddress = [this](std::string_view address) {
        desktop_.actions().OpenWebAddress(frame_, address);
    };
    findBar_ = new FindBar(*view_, central);
    connect(findBar_, &FindBar::closed, this, [this] { FocusInput(); });
    layout->addWidget(findBar_);
    if (chan_)
        layout->addWidget(BuildChannelArea(), 1);
    else
        layout->addWidget(view_, 1);
    input_ = new InputBar(frame.settings(), central);
    input_->setObjectName("input");
    input_->submit = [this](const std::string& line) { return frame_.SubmitInput(line); };
    input_->refuse = [this](const std::string& reason) { frame_.ShowErrorString(reason); };
    // Translates the frame's answer into the input bar's own enum. kNeedsUtf8 leaves the switch
    // and ends as kRefused, while kNotSent becomes kKept.
    input_->submitWide = [this](const std::string& sjis, const std::string& utf8) {
        switch (frame_.SubmitWideInput(sjis, utf8)) {
            case CFrame::WideResult::kSent:
                return InputBar::Wide::kSent;
            case CFrame::WideResult::kNotSent:
                return InputBar::Wide::kKept;
            case CFrame::WideResult::kNeedsUtf8:
                break;
        }
        return InputBar::Wide::kRefused;
    };
    input_->tabKey = [this] { frame_.OnTabKey(); };
    input_->completionNicks = [this] { return frame_.CompletionNicks(); };
    input_->paste = [this] { RunCommand(Cmd::kPaste); };
    input_->help = [this] { RunCommand(Cmd::kInputHelp); };
    // Tells the input bar whether a key belongs to the window. Both kinds of binding have to be
    // searched: menu keys live on QAction objects and the remaining accelerators on QShortcut
    // objects. findChildren() descends through the submenus too.
    input_->isAccelerator = [this](const QKeySequence& key) {
        for (QAction* action : findChildren<QAction*>())
            if (action->shortcut() == key) return true;
        for (QShortcut* shortcut : findChildren<QShortcut*>())
            if (shortcut->key() == key) return true;
        return false;
    };
    layout->addWidget(input_);
    setCentralWidget(central);

    statusText_ = new QLabel(this);
    statusBar()->addWidget(statusText_, 1);
    // The lock keys' indicators, blank while off (or unknown).
    auto* caps = new QLabel(this);
    auto* num = new QLabel(this);
    for (QLabel* indicator : {caps, num}) {
        // Both labels get the width of the longer word, so the status bar does not shift when a
        // text appears or is cleared.
        indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance("CAPS") + 8);
        indicator->setAlignment(Qt::AlignCenter);
        indicator->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addPermanentWidget(indicator);
    }
    // The lambda holds plain pointers to the labels. They are children of this window, which is
    // also the context of the connection below, so Qt drops the connection along with the window.
    auto showLocks = [this, caps, num] {
        const std::optional<LockKeys>& state = desktop_.lockKeys().state();
        caps->setText(state && state->caps ? "CAPS" : "");
        num->setText(state && state->num ? "NUM" : "");
    };
    connect(&desktop_.lockKeys(), &LockKeyWatcher::changed, this, showLocks);
    // Fills the labels at once, without waiting for the first changed signal.
    showLocks();
    BuildMenus();
    BuildToolBar();
    BuildShortcuts();
    ApplySettings();
    RestorePlacement();
    if (TakesFileDrops()) {
        // The window's own drag handlers see only what its children leave alone, so the two
        // children below are filtered as well and their file drags end in eventFilter().
        setAcceptDrops(true);
        // The line edit would take a file's address as text.
        view_->viewport()->installEventFilter(this);
        input_->installEventFilter(this);
    }
    // Giving focus to the window itself puts the keyboard in the input bar.
    setFocusProxy(input_);
    // A talk or chat window that another user's message opens appears
    // without taking the keyboard from the window the user is typing in.
    openedQuietly_ =
        !main_ && !chan_ && desktop_.handlingServerLine() && QApplication::activeWindow();
    if (openedQuietly_) setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    // The attribute is set only around show(). Left on, it would also keep later calls to show the
    // window from activating it.
    if (openedQuietly_) setAttribute(Qt::WA_ShowWithoutActivating, false);
}

FrameWidget::~FrameWidget() {
    // This has to run in the destructor's body: the frame is still usable, and the view, nick list
    // and splitter are deleted only afterwards, by the base class.
    SavePlacement();
}

CommandContext FrameWidget::Context() const {
    return desktop_.CommandsOn(frame_);
}

bool FrameWidget::RunCommand(int id) {
    // The context is built afresh for each command, so it reflects the frame's state at the moment
    // of the call.
    CommandContext context = Context();
    return RunFrameCommand(id, context);
}

// ---- menus, tool bar, keys ---------------------------------------------------

void FrameWidget::FillMenu(QMenu* menu, std::span<const MenuItem> items) {
    QActionGroup* choices = nullptr;  // the run of radio items being filled
    for (const MenuItem& item : items) {
        // An id of 0 marks a separator, here and in the tool bar's table. It also ends a run of
        // radio items.
        if (item.id == 0) {
            menu->addSeparator();
            choices = nullptr;
            continue;
        }
        auto [text, key] = SplitMenuText(item.text);
        QAction* action = menu->addAction(text);
        // The id travels with the action, so the aboutToShow handler can look up its command
        // without relying on positions.
        action->setData(item.id);
        if (item.radio) {
            // Adjacent radio items share one exclusive group. For the items radio A, radio B,
            // plain C, radio D, the first two share a group, C ends the run, and D starts a second
            // group.
            if (!choices) choices = new QActionGroup(menu);
            action->setCheckable(true);
            choices->addAction(action);
        } else {
            choices = nullptr;
        }
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    // Enabled and checked by the table each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // One context serves the whole menu, so every item is judged against the same state.
        const CommandContext context = Context();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            const int id = action->data().toInt();
            action->setEnabled(CommandEnabled(id, context));
            const bool checked = CommandChecked(id, context);
            const Command* command = FindCommand(id);
            // A command with a checked test stays checkable even while the test says no, so it
            // still shows as a choice that is off. This comes before setChecked(), because a check
            // mark has no effect on an action that is not checkable.
            action->setCheckable(checked || (command && command->checked));
            action->setChecked(checked);
        }
    });
}

void FrameWidget::BuildMenus() {
    for (const Menu& menu : MenuBarOf(frame_.resourceId())) {
        QMenu* sub = menuBar()->addMenu(
            QString::fromLatin1(menu.title.data(), qsizetype(menu.title.size())));
        FillMenu(sub, menu.items);
    }
}

void FrameWidget::BuildToolBar() {
    QToolBar* bar = addToolBar(objectName());
    bar->setObjectName(objectName() + "Tools");
    bar->setMovable(true);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Without this a click on the bar could take the keyboard away from the input line.
    bar->setFocusPolicy(Qt::NoFocus);
    for (const MenuItem& item : ToolBarOf(frame_.resourceId())) {
        if (item.id == 0) {
            bar->addSeparator();
            continue;
        }
        // The key is dropped on purpose: the same shortcut on a second action in this window would
        // make it ambiguous. The ampersand goes too, as it only marks a menu's access letter.
        QString text = SplitMenuText(item.text).first;
        text.remove('&');
        QAction* action = bar->addAction(text);
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    // Greyed as the menus are, whenever the program is idle enough to look.
    auto* refresh = new QTimer(this);
    refresh->setInterval(500);
    connect(refresh, &QTimer::timeout, this, [this, bar] {
        // A hidden window skips the work, and the next tick after it is shown brings the buttons
        // up to date.
        if (!isVisible()) return;
        const CommandContext context = Context();
        // The tool bar's actions carry no ids, so they are matched to the table by position. For
        // the table A, separator, B, the actions take i through 0, 1 and 2. The inner loop passes
        // over table separators when the action at hand is a button, and the check after it stops
        // the walk at the end of the table. An action added to this bar from elsewhere would shift
        // the match.
        size_t i = 0;
        const auto items = ToolBarOf(frame_.resourceId());
        for (QAction* action : bar->actions()) {
            while (i < items.size() && items[i].id == 0 && !action->isSeparator()) ++i;
            if (i >= items.size()) break;
            if (!action->isSeparator()) action->setEnabled(CommandEnabled(items[i].id, context));
            ++i;
        }
    });
    refresh->start();
}

void FrameWidget::BuildShortcuts() {
    // Keys the menus carry already: a second binding would make both
    // ambiguous, and neither would run.
    QList<QKeySequence> taken;
    // This reads the keys from the finished menu bar, so BuildMenus() must already have run;
    // otherwise the list would be empty and keys would be bound twice.
    for (QAction* action : menuBar()->findChildren<QAction*>())
        if (!action->shortcut().isEmpty()) taken << action->shortcut();
    for (const Accelerator& key : AcceleratorsOf(frame_.resourceId())) {
        const QKeySequence sequence(QString::fromLatin1(key.key.data(), qsizetype(key.key.size())));
        if (taken.contains(sequence)) continue;
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = key.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { RunCommand(id); });
    }
    // Ctrl+Tab opens the windows list from anywhere in the window.
    auto* windows = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    windows->setContext(Qt::WindowShortcut);
    connect(windows, &QShortcut::activated, this, [this] { RunCommand(Cmd::kWindows); });
    // Ctrl+F: the find bar over the view.
    if (!taken.contains(QKeySequence::Find)) {
        auto* find = new QShortcut(QKeySequence::Find, this);
        find->setContext(Qt::WindowShortcut);
        connect(find, &QShortcut::activated, this, [this] { findBar_->Open(); });
    }
}

void FrameWidget::ShowPopupMenu(PopupMenu which, const QPoint& globalPos) {
    // The menu can live on the stack because exec() returns only after it has closed. On the way
    // it emits aboutToShow, which is when the items are enabled and checked.
    QMenu menu(this);
    FillMenu(&menu, PopupMenuOf(which));
    menu.exec(globalPos);
}

void FrameWidget::contextMenuEvent(QContextMenuEvent* event) {
    // Inside the view: a copy of the menu bar, as submenus.
    if (!view_->rect().contains(view_->mapFromGlobal(event->globalPos()))) {
        QMainWindow::contextMenuEvent(event);
        return;
    }
    // The menu is built anew each time, and its submenus are its children, so they go with it when
    // this method returns.
    QMenu menu(this);
    for (const Menu& bar : MenuBarOf(frame_.resourceId())) {
        QMenu* sub =
            menu.addMenu(QString::fromLatin1(bar.title.data(), qsizetype(bar.title.size())));
        FillMenu(sub, bar.items);
    }
    menu.exec(event->globalPos());
}

// ---- the channel's panes -------------------------------------------------------

QWidget* FrameWidget::BuildChannelArea() {
    FrameChan& chan = *chan_;
    // The position decides two things: 0 and 3 stack the panes, 1 and 2 set them side by side, and
    // 0 and 1 put the nick list first. So the list is above for 0, to the left for 1, to the right
    // for 2 and below for 3. A value outside that range falls back to 2.
    int position = frame_.settings().NickList.Position;
    if (position < 0 || position > 3) position = 2;
    splitter_ = new QSplitter(position == 0 || position == 3 ? Qt::Vertical : Qt::Horizontal);
    splitter_->setChildrenCollapsible(false);
    nickList_ = new NickListView(chan.nickList(), desktop_.fonts());
    nickList_->setObjectName("nicks");
    if (position == 0 || position == 1) {
        splitter_->addWidget(nickList_);
        splitter_->addWidget(view_);
        // nickPane_ must match the order of the addWidget() calls, since the sizes below,
        // MoveSplitter() and RestorePlacement() all index the panes by it.
        nickPane_ = 0;
    } else {
        splitter_->addWidget(view_);
        splitter_->addWidget(nickList_);
        nickPane_ = 1;
    }
    const int viewShare = position == 0 ? 60 : position == 1 ? 80 : position == 2 ? 80 : 60;
    // Only the view's pane gets a stretch factor, so when the window is resized the view takes the
    // difference and the nick list keeps its size.
    splitter_->setStretchFactor(nickPane_ == 0 ? 1 : 0, 1);
    // These numbers act as proportions, because QSplitter scales them to the room it has. With
    // position 1 the view's share is 80, which gives {20, 80} with the nick list first.
    splitter_->setSizes(nickPane_ == 0 ? QList<int>{100 - viewShare, viewShare}
                                       : QList<int>{viewShare, 100 - viewShare});
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { FocusInput(); });
    HookNickList();
    // The splitter has no parent yet; the constructor's layout gives it one when it is added.
    return splitter_;
}

void FrameWidget::HookNickList() {
    // The hooks keep a reference to the channel frame, which is sound only because the frame
    // destroys this window before its own state goes.
    FrameChan& chan = *chan_;
    NickListHooks hooks;
    hooks.refreshWho = [&chan] { chan.RequestWho(); };
    hooks.whois = [this](const std::string& nick) { desktop_.session().Whois(nick); };
    hooks.addressee = [this](const std::string& nick) {
        // Picking "alice" puts "alice: " in the input bar, ready for the message.
        input_->SetText(nick + ": ");
        FocusInput();
    };
    hooks.tabKey = [this] { frame_.OnTabKey(); };
    hooks.contextMenu = [this](const QPoint& at) { ShowPopupMenu(PopupMenu::kNickList, at); };
    hooks.kick = [&chan](const std::vector<std::string>& nicks) { chan.Kick(nicks); };
    hooks.banAndKick = [&chan](const std::vector<std::string>& nicks) { chan.Ban(nicks); };
    hooks.invite = [&chan](const std::vector<std::string>& nicks, const std::string& channel) {
        chan.Invite(nicks, channel);
    };
    hooks.channelOfWindow = [](QWidget* window) -> std::optional<std::string> {
        // Any widget inside a window will do, as window() climbs to the top level. A null pointer,
        // a window of another class or a frame that is not a channel gives no channel.
        auto* widget = qobject_cast<FrameWidget*>(window ? window->window() : nullptr);
        if (!widget || widget->frame().kind() != FrameKind::kChan) return std::nullopt;
        return widget->frame().target();
    };
    hooks.sendFiles = [this](const std::string& nick, const QStringList& files) {
        SendFiles(nick, files);
    };
    hooks.focusInput = [this] { FocusInput(); };
    hooks.keyToInput = [this](QKeyEvent& key) {
        FocusInput();
        // The original event belongs to the nick list's handler, so a copy is sent to the input
        // bar. The focus moves first, so the keys that follow go there directly.
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                       ushort(key.count()));
        QApplication::sendEvent(input_, &copy);
    };
    nickList_->SetHooks(std::move(hooks));
}

bool FrameWidget::InputHasFocus() const {
    return input_->hasFocus();
}

void FrameWidget::FocusNickList() {
    // The pointer is null outside channel windows, where this does nothing.
    if (nickList_) nickList_->TakeKeyboard();
}

void FrameWidget::NickListReplaced(NickListModel& model) {
    if (nickList_) nickList_->SetSource(model);
}

void FrameWidget::MoveSplitter() {
    if (!splitter_) return;
    // The keyboard moves the bar: the nick list pane grows or shrinks by a
    // step each time the command is given.
    QList<int> sizes = splitter_->sizes();
    if (sizes.size() != 2) return;
    const int step = 20;
    // The step moves from one pane to the other and the total stays the same. With sizes {600,
    // 200} and the list at index 1, the result is {580, 220}. Since collapsing is off, QSplitter
    // does not push a pane below its minimum size.
    sizes[nickPane_] += step;
    sizes[1 - nickPane_] -= step;
    splitter_->setSizes(sizes);
}

// ---- FrameWindow -------------------------------------------------------------------

void FrameWidget::SetTitle(std::string_view title) {
    setWindowTitle(SjisToUnicode(title));
}

void FrameWidget::LinesAppended(const CText&, size_t count) {
    // Only the count is passed on, as the view was given the frame's text when it was made.
    view_->LinesAppended(count);
}

void FrameWidget::LinesReleased(const CText&) {
    view_->LinesReleased();
}

void FrameWidget::SetStatusText(std::string_view text) {
    statusText_->setText(SjisToUnicode(text));
}

void FrameWidget::Restore(bool keepFocus) {
    // The focus widget is noted before the window is shown, since showing it may move the focus.
    // It is null when another program has the keyboard, and then there is nothing to give back.
    QWidget* focus = QApplication::focusWidget();
    if (keepFocus) setAttribute(Qt::WA_ShowWithoutActivating, true);
    showNormal();
    if (keepFocus) setAttribute(Qt::WA_ShowWithoutActivating, false);
    // A window manager may activate the window in spite of the attribute, so the window that had
    // the keyboard is activated again.
    if (keepFocus && focus && focus->window() != this) focus->activateWindow();
}

void FrameWidget::Minimise() {
    showMinimized();
}

void FrameWidget::Activate() {
    // A minimised or hidden window has to be shown before raising and activating it can have an
    // effect.
    showNormal();
    raise();
    activateWindow();
}

void FrameWidget::Flash() {
    // With no duration given, the alert lasts until the window becomes active.
    QApplication::alert(this);
}

void FrameWidget::Notify(std::string_view title, std::string_view text) {
    desktop_.notifier().Show(SjisToUnicode(title), SjisToUnicode(text), this);
}

void FrameWidget::Close() {
    // Posted: the logic asks from inside its own handlers.
    QPointer<FrameWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->close();
    });
}

void FrameWidget::FocusInput() {
    input_->setFocus();
}

void FrameWidget::InsertIntoInput(std::string_view text) {
    input_->InsertAtCaret(std::string(text));
}

void FrameWidget::InsertUtf8IntoInput(std::string_view utf8) {
    input_->InsertUnicodeAtCaret(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

void FrameWidget::Beep() {
    QApplication::beep();
}

bool FrameWidget::IsCtrlKeyDown() const {
    // Asks the window system for the keys held right now, rather than those recorded with the last
    // event Qt delivered.
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}

void FrameWidget::PostCommand(int commandId) {
    QPointer<FrameWidget> self(this);
    // The command runs from the event loop, after the caller has returned. If the window goes
    // first, it does not run at all.
    QTimer::singleShot(0, this, [self, commandId] {
        if (self) self->RunCommand(commandId);
    });
}

void FrameWidget::ApplySettings() {
    // Only the fonts are applied again. The nick list's position is read in BuildChannelArea()
    // alone, so a change to it takes effect in windows opened later.
    view_->ApplyFonts();
    input_->ApplyFonts(desktop_.fonts());
    if (nickList_) nickList_->ApplyFonts();
}

void FrameWidget::SetAlwaysOnTop(bool on) {
    // Qt recreates the native window for the flag: keep where it is.
    const QRect where = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    setGeometry(where);
    // Changing a window flag leaves the window hidden, so it has to be shown again.
    show();
}

void FrameWidget::ScrollView(ViewScroll how) {
    switch (how) {
        case ViewScroll::kPageDown:
            view_->PageDown();
            break;
        case ViewScroll::kPageUp:
            view_->PageUp();
            break;
        case ViewScroll::kLineUp:
            view_->LineUp();
            break;
        case ViewScroll::kLineDown:
            view_->LineDown();
            break;
        case ViewScroll::kTop:
            view_->ScrollTop();
            break;
        case ViewScroll::kBottom:
            view_->ScrollBottom();
            break;
    }
}

void FrameWidget::wheelEvent(QWheelEvent* event) {
    // The delta is in eighths of a degree, 120 for one notch of a common mouse wheel, and positive
    // when the wheel turns away from the user.
    view_->Wheel(event->angleDelta().y());
    event->accept();
}

// ---- placement ---------------------------------------------------------------------

void FrameWidget::RestorePlacement() {
    ProfileStore* profile = desktop_.profile();
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const std::string section = std::string(frame_.sectionName());
    // The fallback is the size the window has now, at the corner of the work area.
    PlacementRect rect{0, 0, width(), height()};
    bool loaded = false;
    if (profile && chan_) {
        const std::optional<std::string> saved =
            profile->GetString(kWindowSection, "Chan-" + WindowPlacementKey(frame_.target()));
        if (saved) {
            if (const auto v = ParsePlacement8(*saved)) {
                // The first four values are left, top, right and bottom relative to the work area,
                // so 10, 20, 650, 500 gives a window of 640 by 480.
                rect = {(*v)[0] + work.left(), (*v)[1] + work.top(), (*v)[2] - (*v)[0],
                        (*v)[3] - (*v)[1]};
                loaded = true;
                // The last four values are the width and height of the view, then of the nick
                // list, in the order SavePlacement() writes them. Only the pair along the splitter
                // is used: with the panes side by side, 500, 400, 140, 400 gives 500 and 140. A
                // zero in any of the four leaves the default shares alone.
                if (splitter_ && (*v)[4] && (*v)[5] && (*v)[6] && (*v)[7]) {
                    const bool across = splitter_->orientation() == Qt::Horizontal;
                    const int viewSize = across ? (*v)[4] : (*v)[5];
                    const int nickSize = across ? (*v)[6] : (*v)[7];
                    splitter_->setSizes(nickPane_ == 0 ? QList<int>{nickSize, viewSize}
                                                       : QList<int>{viewSize, nickSize});
                }
            }
        }
    }
    const PlacementRect area{work.left(), work.top(), work.width(), work.height()};
    // Reached by every window but a channel with a readable entry of its own. loaded stays false
    // here, so unless this is the main window only the size is used and the position is left to
    // the window manager.
    if (!loaded)
        rect = PlacementFromSaved(
            profile ? profile->GetString(kWindowSection, section) : std::optional<std::string>{},
            main_ != nullptr, area, rect);
    if (main_ && !profile) rect = DefaultPlacement(area);
    rect = ClampToDesktop(rect, work.width(), work.height());
    resize(rect.width, rect.height);
    // A window other than the main one without a kept place is placed by
    // the window manager.
    if (loaded || main_) move(rect.x, rect.y);
}

void FrameWidget::SavePlacement() {
    ProfileStore* profile = desktop_.profile();
    if (!profile) return;
    // Without a screen the empty rectangle has its corner at 0, 0, so the place is saved without
    // an offset.
    const QRect work = screen() ? screen()->availableGeometry() : QRect();
    // The place is the frame's top left corner, which is what move() takes
    // back at the next start; the size is the window's own, which is what
    // resize() takes. Saving the inside's corner moved the window down by
    // its title bar at every start.
    const QPoint border = geometry().topLeft() - frameGeometry().topLeft();
    // A maximised or minimised window saves the rectangle it would return to, not the one it has
    // at present.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    // Steps back from the inside's corner to the frame's. With the inside at 104, 130 and the
    // frame at 100, 100 the border is 4, 30. If the work area starts at 0, 25, the saved place is
    // 100, 75.
    const QPoint corner = normal.topLeft() - border;
    const PlacementRect rect{corner.x() - work.left(), corner.y() - work.top(), normal.width(),
                             normal.height()};
    profile->SetString(kWindowSection, frame_.sectionName(), FormatPlacement(rect));
    // A channel is saved twice: under the section name above, and here under its own key together
    // with its pane sizes. RestorePlacement() tries this second entry first.
    if (chan_ && splitter_) {
        const QSize v = view_->size();
        const QSize n = nickList_ ? nickList_->size() : QSize();
        profile->SetString(kWindowSection, "Chan-" + WindowPlacementKey(frame_.target()),
                           FormatPlacement(rect, {v.width(), v.height(), n.width(), n.height()}));
    }
}

// ---- closing -----------------------------------------------------------------------

void FrameWidget::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Where the user left off: what comes after this shows below a mark.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        view_->SetUnreadMark(frame_.text().size());
    if (event->type() != QEvent::WindowStateChange || !main_) return;
    // With the tray icon, a minimised main window lives in the tray only.
    if (isMinimized() && main_->HideWhenMinimised())
        QTimer::singleShot(0, this, [this] {
            // The state is tested again because the user may have restored the window before the
            // timer fired.
            if (isMinimized()) hide();
        });
}

void FrameWidget::closeEvent(QCloseEvent* event) {
    // Once closing has been agreed, a further close event passes straight through, so the frame is
    // not asked or told twice.
    if (closing_) {
        event->accept();
        return;
    }
    if (main_) {
        // While connected the main frame quits first; the session closes
        // the window again once the connection has gone.
        if (!main_->OnCloseRequest()) {
            event->ignore();
            return;
        }
        // Set before quitting is scheduled, so a close event that arrives in the meantime is
        // accepted.
        closing_ = true;
        event->accept();
        QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
        return;
    }
    // Unlike the main frame, a channel frame cannot hold its window open: it is told of the
    // closing, and the closing goes ahead.
    if (chan_) chan_->OnCloseRequest();
    closing_ = true;
    event->accept();
    // The frame owns this window: it goes once this event is over, and takes
    // the window with it first.
    QPointer<FrameWidget> self(this);
    // The plain pointer is used only while self is still set. The frame destroys its window before
    // itself, so a living window means a living frame. The timer's context is qApp rather than
    // this window, which makes the check on self the one guard here.
    CFrame* frame = &frame_;
    QTimer::singleShot(0, qApp, [self, frame, frames = &desktop_.frames()] {
        if (self) frames->DestroyFrame(*frame);
    });
}

// ---- dropped files -----------------------------------------------------------------

namespace {

// The local files among what is dragged; empty when there is anything else.
QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        // One address that is not a local file rejects the whole drag, so a file together with a
        // web link gives an empty list and no part of it is sent.
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}

}  // namespace

void FrameWidget::SendFiles(const std::string& nick, const QStringList& files) {
    // The sends start from the event loop: each may open a window, and the
    // drag source waits for the drop to return.
    QPointer<FrameWidget> self(this);
    QTimer::singleShot(0, this, [self, nick, files] {
        // The service is looked up when the timer fires, not at the drop, and without one the
        // files are not sent.
        DccService* dcc = self ? self->desktop_.dcc() : nullptr;
        if (!dcc) return;
        for (const QString& file : files) dcc->StartDccSend(nick, UnicodeToSjis(file));
    });
}

void FrameWidget::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends the later move and drop events only to a widget that has accepted the enter event.
    if (TakesFileDrops() && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FrameWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (TakesFileDrops() && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

bool FrameWidget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // The cast holds for all three types, because QDragEnterEvent derives from
            // QDragMoveEvent, and that from QDropEvent.
            auto* drop = static_cast<QDropEvent*>(event);
            // A drag without local files, such as plain text, goes on to the child widget, which
            // handles it in its own way.
            if (LocalFiles(drop->mimeData()).isEmpty()) break;
            if (event->type() == QEvent::Drop)
                dropEvent(drop);
            else
                drop->acceptProposedAction();
            // Returning true keeps the event from the child, which would otherwise handle it as
            // well.
            return true;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrameWidget::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    // The check is repeated here because this method is reached both from Qt and from
    // eventFilter().
    if (!TakesFileDrops() || files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // In a talk or chat window the receiver is the frame's own target, whereas the nick list's
    // hook names the nick itself.
    SendFiles(frame_.target(), files);
}
