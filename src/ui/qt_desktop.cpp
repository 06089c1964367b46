#include "ui/qt_desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "client/client_core.h"
#include "client/command_table.h"
#include "core/text.h"
#include "frames/frame_registry.h"
#include "frames/frame_chan.h"
#include "frames/frame_chat.h"
#include "frames/frame_main.h"
#include "frames/frame_talk.h"
#include "platform/qt/sjis_codec.h"
#include "ui/frame_widget.h"
#include "ui/nick_list_view.h"

// ---- clipboard -----------------------------------------------------------------------

std::optional<std::string> QtClipboard::Text() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return std::nullopt;
    const QString text = clipboard->text();
    if (text.isEmpty()) return std::nullopt;
    return UnicodeToSjis(text);
}

// ---- tray ------------------------------------------------------------------------------

namespace {

// The two tray pictures, drawn rather than loaded: a speech balloon, grey
// while not connected (image 0) and green while connected (image 1).
QIcon TrayImage(int image) {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = image == 1 ? QColor(0x2e, 0x9d, 0x4f) : QColor(0x80, 0x80, 0x80);
        p.setBrush(fill);
        p.setPen(QPen(fill.darker(140), size / 16.0));
        const qreal m = size / 10.0;
        p.drawRoundedRect(QRectF(m, m, size - 2 * m, size * 0.65), size / 5.0, size / 5.0);
        QPolygonF tail;
        tail << QPointF(size * 0.3, size * 0.6) << QPointF(size * 0.25, size - m)
             << QPointF(size * 0.5, size * 0.6);
        p.drawPolygon(tail);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QtTrayIcon::QtTrayIcon(QtDesktop& desktop) : desktop_(desktop) {}

QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::Add(int image, std::string_view tip) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    icon_ = std::make_unique<QSystemTrayIcon>(TrayImage(image));
    icon_->setToolTip(SjisToUnicode(tip));
    menu_ = std::make_unique<QMenu>();
    for (const MenuItem& item : PopupMenuOf(196)) {
        if (item.id == 0) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromLatin1(item.text.data(),
                                                               qsizetype(item.text.size())));
        action->setData(item.id);
        if (item.id == Cmd::kOpenMain) menu_->setDefaultAction(action);
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, [this, id] {
            if (ClientCore* core = desktop_.core()) {
                CommandContext context{*core, core->mainFrame()};
                RunFrameCommand(id, context);
            }
        });
    }
    QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] {
        ClientCore* core = desktop_.core();
        if (!core) return;
        const CommandContext context{*core, core->mainFrame()};
        for (QAction* action : menu_->actions()) {
            if (action->isSeparator()) continue;
            const int id = action->data().toInt();
            action->setEnabled(CommandEnabled(id, context));
            action->setCheckable(CommandChecked(id, context));
            action->setChecked(CommandChecked(id, context));
        }
    });
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason != QSystemTrayIcon::Trigger &&
                             reason != QSystemTrayIcon::DoubleClick)
                             return;
                         if (ClientCore* core = desktop_.core())
                             core->mainFrame().window().Activate();
                     });
    icon_->show();
    return true;
}

void QtTrayIcon::Modify(int image, std::string_view tip) {
    if (!icon_) return;
    icon_->setIcon(TrayImage(image));
    icon_->setToolTip(SjisToUnicode(tip));
}

void QtTrayIcon::Remove() {
    if (icon_) icon_->hide();
    icon_.reset();
    menu_.reset();
}

// ---- invitation and notice ------------------------------------------------------------

QtInvitations::~QtInvitations() {
    for (auto& [channel, dialog] : open_) delete dialog.data();
}

size_t QtInvitations::openCount() const {
    size_t n = 0;
    for (const auto& [channel, dialog] : open_) n += dialog ? 1 : 0;
    return n;
}

bool QtInvitations::Open(std::string_view inviter, std::string_view channel) {
    const std::string key = FrameKeyLower(channel);
    if (QDialog* open = open_[key]) {
        open->raise();
        return true;
    }
    ClientCore* core = desktop_.core();
    if (!core) return false;
    auto* dialog = new QDialog(dynamic_cast<QWidget*>(&core->mainFrame().window()));
    dialog->setWindowTitle("Join Channel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(dialog);
    // What the server sends is shown as it is: plain text, never markup.
    auto* text = new QLabel(SjisToUnicode(Concat({inviter, " invites you to channel ", channel, "."})),
                            dialog);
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
    buttons->addButton("&Ingore", QDialogButtonBox::RejectRole);
    QPushButton* whois = buttons->addButton("&Whois", QDialogButtonBox::ActionRole);
    join->setDefault(true);
    layout->addWidget(buttons);
    const std::string chan(channel), nick(inviter);
    QObject::connect(join, &QPushButton::clicked, dialog, [this, dialog, keyEdit, chan] {
        if (ClientCore* c = desktop_.core()) c->session().Join(chan, UnicodeToSjis(keyEdit->text()));
        dialog->close();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    QObject::connect(whois, &QPushButton::clicked, dialog, [this, nick] {
        if (ClientCore* c = desktop_.core()) c->session().Whois(nick);
    });
    open_[key] = dialog;
    dialog->show();
    return true;
}

QtNotice::~QtNotice() {
    delete box_.data();
}

void QtNotice::ShowNotice(std::string_view text) {
    if (!box_) {
        box_ = new QMessageBox(QMessageBox::Information, "Seltra", {}, QMessageBox::Ok);
        box_->setAttribute(Qt::WA_DeleteOnClose);
        box_->setAttribute(Qt::WA_ShowWithoutActivating);
        box_->setTextFormat(Qt::PlainText);
        box_->setModal(false);
    }
    box_->setText(SjisToUnicode(text));
    box_->show();
}

// ---- the port -----------------------------------------------------------------------

QtDesktop::QtDesktop(FontSet* fonts) : fonts_(fonts) {}

QtDesktop::~QtDesktop() = default;

std::unique_ptr<FrameWindow> QtDesktop::MakeMainWindow(FrameMain& frame) {
    return std::make_unique<FrameWidget>(frame, *this);
}
ChanWindow QtDesktop::MakeChanWindow(FrameChan& frame) {
    auto widget = std::make_unique<FrameWidget>(frame, *this);
    ChanPanes* panes = widget.get();
    return {std::move(widget), panes};
}
std::unique_ptr<FrameWindow> QtDesktop::MakeTalkWindow(FrameTalk& frame) {
    return std::make_unique<FrameWidget>(frame, *this);
}
std::unique_ptr<FrameWindow> QtDesktop::MakeChatWindow(FrameChat& frame) {
    return std::make_unique<FrameWidget>(frame, *this);
}

LockKeyWatcher& QtDesktop::lockKeys() {
    if (!lockKeys_) lockKeys_ = std::make_unique<LockKeyWatcher>();
    return *lockKeys_;
}

TrayIcon* QtDesktop::Tray() {
    // Where the desktop has no tray the main window never hides.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
    if (!tray_) tray_ = std::make_unique<QtTrayIcon>(*this);
    return tray_.get();
}

namespace {

struct PromptInfo {
    const char* title;
    const char* label;
};

PromptInfo InfoOf(TextPrompt prompt) {
    switch (prompt) {
        case TextPrompt::kJoin:
            return {"Join Channel", "Channel:"};
        case TextPrompt::kTalk:
            return {"Talk", "Nick:"};
        case TextPrompt::kNick:
            return {"Nickname", "Nick:"};
        case TextPrompt::kAway:
            return {"Away", "Message:"};
        case TextPrompt::kQuit:
            return {"Quit", "Message:"};
        case TextPrompt::kAction:
            return {"Action", "Text:"};
        case TextPrompt::kTopic:
            return {"Topic", "Topic:"};
        case TextPrompt::kInvite:
            return {"Invite", "Nick:"};
    }
    return {"Seltra", ""};
}

QWidget* WindowOf(CFrame& frame) {
    return dynamic_cast<QWidget*>(&frame.window());
}

}  // namespace

std::optional<std::string> QtDesktop::PromptText(CFrame& frame, TextPrompt prompt,
                                                 std::string_view preset,
                                                 const std::vector<std::string>& choices) {
    const PromptInfo info = InfoOf(prompt);
    QInputDialog dialog(WindowOf(frame));
    dialog.setWindowTitle(info.title);
    dialog.setLabelText(info.label);
    if (!choices.empty()) {
        // An editable list: one of those, or any other name typed.
        QStringList items;
        for (const std::string& choice : choices) items << SjisToUnicode(choice);
        items.sort(Qt::CaseInsensitive);
        items.removeDuplicates();
        dialog.setComboBoxItems(items);
        dialog.setComboBoxEditable(true);
    }
    dialog.setTextValue(SjisToUnicode(preset));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return UnicodeToSjis(dialog.textValue().trimmed());
}

namespace {

// A one-line prompt the server's lines open: it does not take the keyboard
// from the window the user types in. Nullopt: cancelled.
std::optional<std::string> AskWithoutFocus(QWidget* parent, const QString& title,
                                           const QString& label, std::string_view preset) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(SjisToUnicode(preset));
    dialog.setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return UnicodeToSjis(dialog.textValue().trimmed());
}

}  // namespace

std::optional<std::string> QtDesktop::PromptNick(std::string_view current) {
    QWidget* parent = core_ ? WindowOf(core_->mainFrame()) : nullptr;
    std::optional<std::string> nick =
        AskWithoutFocus(parent, "Nickname", "The server refused the nick. New nick:", current);
    if (nick && nick->empty()) return std::nullopt;
    return nick;
}

std::optional<std::string> QtDesktop::PromptChannelList() {
    QWidget* parent = core_ ? WindowOf(core_->mainFrame()) : nullptr;
    bool ok = false;
    const QString mask =
        QInputDialog::getText(parent, "List Channels", "Mask:", QLineEdit::Normal, {}, &ok);
    if (!ok) return std::nullopt;
    return UnicodeToSjis(mask.trimmed());
}

void QtDesktop::OpenToolWindow(CFrame& frame, ToolWindow window, std::string_view preset) {
    if (window == ToolWindow::kWindowsList) {
        ShowWindowsList(frame);
        return;
    }
    PortFallbacks::OpenToolWindow(frame, window, preset);
}

void QtDesktop::ShowWindowsList(CFrame& frame) {
    if (!core_) return;
    std::vector<CFrame*> frames{&core_->mainFrame()};
    for (CFrame* f : core_->frames().Frames()) frames.push_back(f);
    QDialog dialog(WindowOf(frame));
    dialog.setWindowTitle("Windows");
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    for (CFrame* f : frames) list->addItem(SjisToUnicode(f->title()));
    list->setCurrentRow(frames.size() > 1 ? 1 : 0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) return;
    const int row = list->currentRow();
    if (row < 0 || size_t(row) >= frames.size()) return;
    // The frame may have gone while the list was open.
    CFrame* chosen = frames[size_t(row)];
    if (chosen != &core_->mainFrame() && !core_->frames().IsRegistered(*chosen)) return;
    chosen->window().Activate();
}

void QtDesktop::SavePlacements() {
    if (!core_) return;
    std::vector<CFrame*> frames{&core_->mainFrame()};
    for (CFrame* frame : core_->frames().Frames()) frames.push_back(frame);
    for (CFrame* frame : frames)
        if (auto* widget = dynamic_cast<FrameWidget*>(&frame->window())) widget->SavePlacement();
}

NickListModel::TextWidth QtDesktop::NickTextWidth() {
    return NickTextMeasure(fonts_);
}

void QtDesktop::ShowAbout() {
    QWidget* parent = core_ ? WindowOf(core_->mainFrame()) : nullptr;
    QMessageBox::about(parent, "About Seltra",
                       QStringLiteral("<b>Seltra</b> %1<br>An IRC client for Japanese users.<br>"
                                      "Japanese goes over the wire as ISO-2022-JP (JIS).")
                           .arg(QCoreApplication::applicationVersion()));
}
