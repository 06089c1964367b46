/*
 * Gives the client core its Qt desktop: frame windows, prompts, tool windows, clipboard, tray
 * icon, invitations and notices. The core calls in through QtDesktop, which creates the tray, the
 * notifier and the tool windows when they are first wanted; the widgets reach the core back
 * through its accessors. Core text is Shift-JIS and is converted at this border. Windows the user
 * can close are remembered by guarded pointers that turn null when Qt deletes them, so the code
 * tests such a pointer before using it and makes a new window when it is null.
 */
#include "ui/qt_desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <algorithm>

#include "client/client_core.h"
#include "client/command_table.h"
#include "core/text.h"
#include "frames/frame_chan.h"
#include "frames/frame_chat.h"
#include "frames/frame_main.h"
#include "frames/frame_registry.h"
#include "frames/frame_talk.h"
#include "platform/qt/sjis_codec.h"
#include "ui/channel_dialogs.h"
#include "ui/core_setup_effects.h"
#include "ui/desktop_notifier.h"
#include "ui/frame_widget.h"
#include "ui/nick_list_view.h"
#include "ui/prompts.h"
#include "ui/windows_list.h"

// ---- clipboard -----------------------------------------------------------------------

std::optional<std::string> QtClipboard::Text() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return std::nullopt;
    const QString text = clipboard->text();
    // An empty text is what Qt gives when the clipboard holds no text, a picture for example, so
    // it counts as nothing to paste.
    if (text.isEmpty()) return std::nullopt;
    // Shift-JIS cannot hold every character; a caller that needs them all uses Utf8Text().
    return UnicodeToSjis(text);
}

// The same rules as Text(), but no character is lost to Shift-JIS.
std::optional<std::string> QtClipboard::Utf8Text() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return std::nullopt;
    const QString text = clipboard->text();
    if (text.isEmpty()) return std::nullopt;
    return text.toUtf8().toStdString();
}

// ---- tray ------------------------------------------------------------------------------

namespace {

// The two tray pictures, drawn rather than loaded: a speech balloon, grey
// while not connected (image 0) and green while connected (image 1).
QIcon TrayImage(int image) {
    QIcon icon;
    // One picture for each usual tray size, so that the desktop need not scale a single one and
    // blur it.
    for (int size : {16, 22, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = image == 1 ? QColor(0x2e, 0x9d, 0x4f) : QColor(0x80, 0x80, 0x80);
        p.setBrush(fill);
        // The outline grows with the picture: 1 pixel wide at size 16, 4 at size 64.
        p.setPen(QPen(fill.darker(140), size / 16.0));
        // The measures are fractions of the size. At 32 the margin is 3.2, the body reaches from
        // 3.2 down to 24, and the tail from 19.2 to 28.8, so it starts inside the body and leaves
        // no gap.
        const qreal m = size / 10.0;
        p.drawRoundedRect(QRectF(m, m, size - 2 * m, size * 0.65), size / 5.0, size / 5.0);
        QPolygonF tail;
        tail << QPointF(size * 0.3, size * 0.6) << QPointF(size * 0.25, size - m)
             << QPointF(size * 0.5, size * 0.6);
        p.drawPolygon(tail);
        // The painter has to let go of the pixmap before the icon takes a copy of it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QtTrayIcon::QtTrayIcon(QtDesktop& desktop) : desktop_(desktop) {}

QtTrayIcon::~QtTrayIcon() = default;

// False when the desktop has no tray, and then nothing is created. Otherwise builds the icon and
// its menu afresh from the command table's tray menu.
bool QtTrayIcon::Add(int image, std::string_view tip) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    icon_ = std::make_unique<QSystemTrayIcon>(TrayImage(image));
    icon_->setToolTip(SjisToUnicode(tip));
    menu_ = std::make_unique<QMenu>();
    for (const MenuItem& item : PopupMenuOf(PopupMenu::kTray)) {
        // An id of 0 marks a separator.
        if (item.id == 0) {
            menu_->addSeparator();
            continue;
        }
        QAction* action =
            menu_->addAction(QString::fromLatin1(item.text.data(), qsizetype(item.text.size())));
        // Kept with the action so that the aboutToShow handler below can look up the state of its
        // command.
        action->setData(item.id);
        if (item.id == Cmd::kOpenMain) menu_->setDefaultAction(action);
        const int id = item.id;
        // The context is made at the click, not when the menu is built, so the command works on
        // the state of that moment.
        QObject::connect(action, &QAction::triggered, [this, id] {
            CommandContext context = desktop_.CommandsOn(desktop_.mainFrame());
            RunFrameCommand(id, context);
        });
    }
    // Nothing updates the items while the menu is closed; their state is read again each time it
    // is about to open.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] {
        const CommandContext context = desktop_.CommandsOn(desktop_.mainFrame());
        for (QAction* action : menu_->actions()) {
            if (action->isSeparator()) continue;
            const int id = action->data().toInt();
            action->setEnabled(CommandEnabled(id, context));
            // An item is checkable only while it is checked, so an item that is off shows no empty
            // box. This comes before setChecked() because only a checkable action can carry a
            // tick.
            action->setCheckable(CommandChecked(id, context));
            action->setChecked(CommandChecked(id, context));
        }
    });
    // The tray icon does not take ownership of the menu, which is why menu_ holds it for as long
    // as the icon lives.
    icon_->setContextMenu(menu_.get());
    QObject::connect(
        icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a click or double click brings the main window forward. A right click is also
            // reported here, but it belongs to the menu.
            if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
                return;
            desktop_.mainFrame().window().Activate();
        });
    icon_->show();
    return true;
}

// Does nothing before Add() or after Remove().
void QtTrayIcon::Modify(int image, std::string_view tip) {
    if (!icon_) return;
    icon_->setIcon(TrayImage(image));
    icon_->setToolTip(SjisToUnicode(tip));
}

// False when there is no visible icon to show the message from, so the caller knows that nothing
// appeared.
bool QtTrayIcon::ShowMessage(const QString& title, const QString& body) {
    if (!icon_ || !icon_->isVisible()) return false;
    icon_->showMessage(title, body);
    return true;
}

void QtTrayIcon::Remove() {
    if (icon_) icon_->hide();
    // The icon goes before the menu, because it still refers to the menu. A second call finds both
    // null and does nothing.
    icon_.reset();
    menu_.reset();
}

// ---- invitation and notice ------------------------------------------------------------

QtInvitations::~QtInvitations() {
    // A dialog the user has closed left a null pointer behind, and deleting null does nothing.
    for (auto& [channel, dialog] : open_) delete dialog.data();
}

// Closed dialogs keep their entry with a null pointer, so the size of the map would count too
// many.
size_t QtInvitations::openCount() const {
    size_t n = 0;
    for (const auto& [channel, dialog] : open_) n += dialog ? 1 : 0;
    return n;
}

// One dialog for each channel key. A further invitation to the same channel only raises the open
// dialog, which goes on showing the first inviter. False means that kMaxOpen dialogs are already
// open and none was made.
bool QtInvitations::Open(std::string_view inviter, std::string_view channel) {
    const std::string key = FrameKeyLower(channel);
    // The lookup adds a null entry when the channel has none; the entry is filled below once the
    // dialog exists.
    if (QDialog* open = open_[key]) {
        open->raise();
        return true;
    }
    if (openCount() >= kMaxOpen) return false;
    auto* dialog = new QDialog(dynamic_cast<QWidget*>(&desktop_.mainFrame().window()));
    dialog->setWindowTitle("Join Channel");
    // Closing deletes the dialog, and that in turn makes its pointer in open_ null, which frees
    // its place.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // An invitation can arrive while the user is typing, so the dialog must not take the keyboard.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(dialog);
    // What the server sends is shown as it is: plain text, never markup.
    auto* text = new QLabel(
        SjisToUnicode(Concat({inviter, " invites you to channel ", channel, "."})), dialog);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto* keyRow = new QHBoxLayout;
    auto* keyLabel = new QLabel("&Key:", dialog);
    auto* keyEdit = new QLineEdit(dialog);
    keyLabel->setBuddy(keyEdit);
    keyRow->addWidget(keyLabel);
    keyRow->addWidget(keyEdit);
    layout->addLayout(keyRow);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* join = buttons->addButton("&Join", QDialogButtonBox::AcceptRole);
    buttons->addButton("&Ignore", QDialogButtonBox::RejectRole);
    // The action role leaves the dialog open, so the user can look at the inviter first and then
    // decide.
    QPushButton* whois = buttons->addButton("&Whois", QDialogButtonBox::ActionRole);
    join->setDefault(true);
    layout->addWidget(buttons);
    // Copies for the handlers: the views passed in need not live until a button is clicked.
    const std::string chan(channel), nick(inviter);
    QObject::connect(join, &QPushButton::clicked, dialog, [this, dialog, keyEdit, chan] {
        desktop_.session().Join(chan, UnicodeToSjis(keyEdit->text()));
        dialog->close();
    });
    // Ignore and Esc only close the dialog; nothing is sent to the server.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    QObject::connect(whois, &QPushButton::clicked, dialog,
                     [this, nick] { desktop_.session().Whois(nick); });
    open_[key] = dialog;
    dialog->show();
    return true;
}

QtNotice::~QtNotice() {
    for (const QPointer<QMessageBox>& box : boxes_) delete box.data();
}

// The newest notice still open, searched from the back; nullptr when all have been closed.
QMessageBox* QtNotice::box() const {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
        if (*it) return *it;
    return nullptr;
}

size_t QtNotice::openCount() const {
    return size_t(std::count_if(boxes_.begin(), boxes_.end(),
                                [](const QPointer<QMessageBox>& box) { return !box.isNull(); }));
}

void QtNotice::ShowNotice(std::string_view text) {
    // Closed boxes are dropped first. The size then counts open ones only, and no open box is
    // removed while a closed one still takes up a place.
    std::erase_if(boxes_, [](const QPointer<QMessageBox>& box) { return box.isNull(); });
    // Makes room for the new box, so there are never more than kMaxOpen: at the limit the oldest
    // notice goes and the new one takes its place.
    while (boxes_.size() >= kMaxOpen) {
        delete boxes_.front().data();
        boxes_.pop_front();
    }
    // The box has no parent, so the destructor of QtNotice has to delete the ones still open.
    auto* box = new QMessageBox(QMessageBox::Information, "Seltra", {}, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setTextFormat(Qt::PlainText);
    box->setModal(false);
    box->setText(SjisToUnicode(text));
    boxes_.emplace_back(box);
    box->show();
}

// ---- the port -----------------------------------------------------------------------

QtDesktop::QtDesktop(ClientCore& core, FontSet* fonts, ProfileStore* profile)
    : core_(core), fonts_(fonts), profile_(profile) {}

QtDesktop::~QtDesktop() {
    // Either window may already be gone, closed by the user or destroyed with its parent; its
    // pointer is then null. The ones left work on data of the core and go here.
    delete ignoreWindow_.data();
    delete windowsList_.data();
}

std::unique_ptr<FrameWindow> QtDesktop::MakeMainWindow(FrameMain& frame) {
    return std::make_unique<FrameWidget>(frame, *this);
}
ChanWindow QtDesktop::MakeChanWindow(FrameChan& frame) {
    auto widget = std::make_unique<FrameWidget>(frame, *this);
    // Taken before the move, which leaves widget null. Both results are the same object: the first
    // owns it, and the second is valid only as long as the first lives.
    ChanPanes* panes = widget.get();
    return {std::move(widget), panes};
}
std::unique_ptr<FrameWindow> QtDesktop::MakeTalkWindow(FrameTalk& frame) {
    return std::make_unique<FrameWidget>(frame, *this);
}
std::unique_ptr<FrameWindow> QtDesktop::MakeChatWindow(FrameChat& frame) {
    return std::make_unique<FrameWidget>(frame, *this);
}

// A plain DesktopNotifier is made on first use unless SetNotifier() has provided another one.
DesktopNotifier& QtDesktop::notifier() {
    if (!notifier_) SetNotifier(std::make_unique<DesktopNotifier>());
    return *notifier_;
}

void QtDesktop::SetNotifier(std::unique_ptr<DesktopNotifier> notifier) {
    notifier_ = std::move(notifier);
    // The handler must not be set on a null notifier, so callers pass a real one. It looks at
    // tray_ when it runs, so a tray made later is used too, and it returns true only when the tray
    // showed the message.
    notifier_->fallback = [this](const QString& title, const QString& body) {
        return tray_ && tray_->ShowMessage(title, body);
    };
}

LockKeyWatcher& QtDesktop::lockKeys() {
    if (!lockKeys_) lockKeys_ = std::make_unique<LockKeyWatcher>();
    return *lockKeys_;
}

TrayIcon* QtDesktop::Tray() {
    // Where the desktop has no tray the main window never hides.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
    // Making the object shows nothing yet; the icon appears with its Add().
    if (!tray_) tray_ = std::make_unique<QtTrayIcon>(*this);
    return tray_.get();
}

namespace {

// FrameWindow is cast across to QWidget. The result is null for a window that is no widget, and a
// dialog given that has no parent.
QWidget* WindowOf(CFrame& frame) {
    return dynamic_cast<QWidget*>(&frame.window());
}

}  // namespace

void QtDesktop::OpenPrompt(CFrame& frame, PromptRequest request, PromptDone done) {
    const bool topic = request.prompt == TextPrompt::kTopic;
    if (topic) {
        // Prompts closed since the last call have left null entries; they are dropped here so that
        // the map does not keep frames that are gone.
        std::erase_if(topicPrompts_, [](const auto& open) { return open.second.isNull(); });
        // At most one per channel window: an open one comes forward.
        if (QDialog* open = topicPrompts_[&frame]) {
            open->raise();
            open->activateWindow();
            // The new request is dropped here, and its done never runs: the prompt already open
            // keeps its own text and callback.
            return;
        }
    }
    // A child of the frame's window: it goes with the window, and so its
    // answer never runs for a frame that is gone.
    PromptDialog* dialog =
        MakePrompt(WindowOf(frame), request, SjisToUnicode(frame.target()), std::move(done));
    // Only topic prompts are recorded. Join and invite prompts may be open several times for one
    // window.
    if (topic) topicPrompts_[&frame] = dialog;
    // The modal ones block their window only, and answer once closed,
    // without a nested event loop.
    if (!IsModelessPrompt(request.prompt)) dialog->setWindowModality(Qt::WindowModal);
    // The modality has to be set by now, as it takes effect when the window is shown.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Returns before the user has answered; done runs later, from the event loop.
void QtDesktop::PromptNick(std::string_view current, SessionHost::NickAnswer done) {
    QWidget* parent = WindowOf(core_.mainFrame());
    AskNickWithoutFocus(parent, current, std::move(done));
}

// The caller needs the answer as the return value, so unlike PromptNick() this waits in exec(), an
// event loop of its own. Other events go on being handled meanwhile.
bool QtDesktop::PromptAcceptCertificate(std::string_view server, std::string_view fingerprint,
                                        std::string_view reason) {
    QWidget* parent = WindowOf(core_.mainFrame());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Seltra"),
                    QStringLiteral("The TLS certificate of %1 was refused.")
                        .arg(SjisToUnicode(std::string(server))),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setInformativeText(
        SjisToUnicode(std::string(reason)) +
        QStringLiteral("\n\nAccept this one certificate for this server and port from now on?"
                       "\nSHA-256 fingerprint:\n%1")
            .arg(SjisToUnicode(std::string(fingerprint))));
    // Only the captions change. The buttons remain Yes and No, which is what the result is
    // compared with.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Accept"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Refuse"));
    // Refusing is what Enter does: trust is never given by a stray key.
    box.setDefaultButton(QMessageBox::No);
    // Esc and the close box also count as refusing, so true comes from the Accept button alone.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtDesktop::PromptChannelList() {
    return PromptListChannels(WindowOf(core_.mainFrame()));
}

// The handlers are tried in turn and the first that takes the window ends the search; what none of
// them takes goes to PortFallbacks.
void QtDesktop::OpenToolWindow(CFrame& frame, ToolWindow window, std::string_view preset) {
    if (window == ToolWindow::kWindowsList) {
        ShowWindowsList(frame);
        return;
    }
    if (OpenChannelDialog(frame, window, preset, &core_.sock())) return;
    if (window == ToolWindow::kNickWatch) {
        isonView_.Toggle();
        return;
    }
    // Without an ignore list there is nothing for the window to edit, and the request falls
    // through to PortFallbacks.
    if (window == ToolWindow::kIgnore && core_.ignoreList()) {
        OpenIgnoreWindow(frame, preset);
        return;
    }
    if (window == ToolWindow::kSetup) {
        OpenSetup();
        return;
    }
    PortFallbacks::OpenToolWindow(frame, window, preset);
}

// Answers for the nick watch and the ignore window only. For other kinds, such as the setup sheet,
// it is false even while they are open.
bool QtDesktop::ToolWindowOpen(ToolWindow window) const {
    if (window == ToolWindow::kNickWatch) return isonView_.window() != nullptr;
    if (window == ToolWindow::kIgnore) return ignoreWindow() != nullptr;
    return false;
}

IgnoreWindow* QtDesktop::ignoreWindow() const {
    // A closed window lingers until the event loop deletes it.
    return ignoreWindow_ && !ignoreWindow_->isHidden() ? ignoreWindow_.data() : nullptr;
}

void QtDesktop::OpenIgnoreWindow(CFrame& frame, std::string_view preset) {
    // Null also for a window that is closed but not yet deleted. A new one then takes over the
    // pointer, and the old one is left to the event loop.
    IgnoreWindow* window = ignoreWindow();
    if (!window) {
        window = new IgnoreWindow(core_.ignoreList(), WindowOf(frame));
        ignoreWindow_ = window;
        window->show();
    }
    window->raise();
    window->activateWindow();
    // Done for a new window and an open one alike, so a preset also reaches a window the user
    // already had open.
    window->Preset(preset);
}

// This accessor and the ones after it, down to handlingServerLine(), only pass on what the core
// holds. The ones that return pointers do so unchecked.
FrameRegistry& QtDesktop::frames() const {
    return core_.frames();
}

CFrame& QtDesktop::mainFrame() const {
    return core_.mainFrame();
}

CIrcSession& QtDesktop::session() const {
    return core_.session();
}

UserActions& QtDesktop::actions() const {
    return core_.actions();
}

NickWatch* QtDesktop::nickWatch() const {
    return core_.nickWatch();
}

DccService* QtDesktop::dcc() const {
    return core_.dcc();
}

bool QtDesktop::handlingServerLine() const {
    return core_.handlingServerLine();
}

CommandContext QtDesktop::CommandsOn(CFrame& frame) const {
    return CommandContext{core_, frame};
}

// No key is passed along with the channel.
void QtDesktop::JoinListed(const std::string& channel) {
    core_.session().Join(channel);
}

// There is one setup sheet at a time. If it is open it comes forward on the page it shows, and
// page is ignored. For a new sheet, no page means the one that was showing when the last sheet was
// closed.
SetupSheet* QtDesktop::OpenSetup(std::optional<int> page) {
    if (setup_) {
        setup_->raise();
        setup_->activateWindow();
        return setup_;
    }
    // The parts of the core that the pages edit, handed over as a bundle.
    const SetupServices edited{.servers = core_.servers(),
                               .sendCodes = core_.sendCodes(),
                               .channels = core_.channels(),
                               .nickWatch = core_.nickWatch(),
                               .sound = core_.sound(),
                               .keywords = core_.keywords(),
                               .plugins = core_.plugins()};
    setup_ = new SetupSheet(SetupContext{core_.settings(), core_.store()}, edited,
                            std::make_unique<CoreSetupEffects>(core_.frames(), core_.session(),
                                                               core_.sock(), core_.sessionHost()),
                            core_.frames(), this, page.value_or(setupLastPage_),
                            WindowOf(core_.mainFrame()));
    setup_->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet is captured on its own because the handler clears setup_ halfway and still needs
    // the sheet after that. The sheet is still alive while finished is handled, so its page and
    // flags can be read.
    QObject::connect(setup_, &QDialog::finished, setup_, [this, sheet = setup_.data()] {
        setupLastPage_ = sheet->currentIndex();
        // Closed: the next Setup command makes a new one, even before this
        // one is gone.
        setup_.clear();
        if (sheet->wantsRetitle()) core_.frames().RetitleAll();
    });
    setup_->show();
    return setup_;
}

void QtDesktop::ShowWindowsList(CFrame& frame) {
    // Ctrl still held: asked for by Ctrl+Tab, which steps to the next
    // window too (also when it reached a frame before the list had the
    // keyboard).
    const bool switching = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    if (windowsList_) {
        windowsList_->Focus();
        // A list that is already open has to be stepped from here; a new one gets switching in its
        // constructor instead.
        if (switching) windowsList_->Step(1);
        return;
    }
    windowsList_ = new WindowsList(core_.frames(), frame, switching);
    windowsList_->Focus();
}

// Collects the main window and the registry's frames and lets each FrameWidget among them save
// where it is. The nick watch window is saved only if it exists at this moment.
void QtDesktop::SavePlacements() {
    std::vector<CFrame*> frames{&core_.mainFrame()};
    for (CFrame* frame : core_.frames().Frames()) frames.push_back(frame);
    for (CFrame* frame : frames)
        if (auto* widget = dynamic_cast<FrameWidget*>(&frame->window())) widget->SavePlacement();
    if (IsonToolWindow* ison = isonView_.window()) ison->SavePlacement();
}

NickListModel::TextWidth QtDesktop::NickTextWidth() {
    // fonts_ may be null; the measuring then uses the desktop font.
    return NickTextMeasure(fonts_);
}

void QtDesktop::ShowAbout() {
    QWidget* parent = WindowOf(core_.mainFrame());
    // The markup is fixed text; only the application's version is put into it.
    QMessageBox::about(parent, "About Seltra",
                       QStringLiteral("<b>Seltra</b> %1<br>An IRC client for Japanese users.<br>"
                                      "Japanese goes over the wire as ISO-2022-JP (JIS).")
                           .arg(QCoreApplication::applicationVersion()));
}
