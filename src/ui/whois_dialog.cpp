/*
 * Shows WHOIS replies in one window per nick. WhoisUser opens or reuses the window; the other
 * replies go through Update, which changes only a window already open. Each reply is written to
 * the dialog's record first, and Refresh then brings the controls in line with it, so the record
 * is the single source for both the fields and the buttons' actions. Closing a window takes it out
 * of the map at once and deletes it later from the event loop.
 */
#include "ui/whois_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "frames/frame_registry.h"
#include "net/session.h"
#include "platform/qt/sjis_codec.h"
#include "ui/qt_desktop.h"

// ---- the window -------------------------------------------------------------------------

WhoisDialog::WhoisDialog(QtDesktop& desktop) : QDialog(nullptr), desktop_(desktop) {
    // A top-level window of its own, not tied to any conversation window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle("WhoIs");
    setModal(false);
    // A server reply opens it: the keyboard stays where the user types.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* form = new QFormLayout;
    nick_ = AddField(form, "&Nick:", "nick");
    address_ = AddField(form, "&Address:", "address");
    realName_ = AddField(form, "&Real name:", "realName");
    channels_ = new QComboBox(this);
    channels_->setObjectName("channels");
    // The box does not grow with its contents, so a long channel name cannot widen the window.
    channels_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    form->addRow("C&hannels:", channels_);
    server_ = AddField(form, "&Server:", "server");
    serverInfo_ = AddField(form, "Server In&fo:", "serverInfo");
    away_ = AddField(form, "A&way:", "away");
    idle_ = AddField(form, "I&dle:", "idle");
    moreInfo_ = AddField(form, "&More Info:", "moreInfo");

    auto* column = new QVBoxLayout;
    close_ = new QPushButton("Close", this);
    close_->setObjectName("close");
    // Enter closes the window; AddButton turns autoDefault off so that no other button takes this
    // over when it has the focus.
    close_->setDefault(true);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    column->addWidget(close_);
    AddButton(column, "&Talk", "talk", &WhoisDialog::TalkToNick);
    AddButton(column, "&Ignore", "ignore", &WhoisDialog::IgnoreNick);
    AddButton(column, "&Copy", "copy", &WhoisDialog::CopyToClipboard);
    join_ = AddButton(column, "&Join", "join", &WhoisDialog::JoinSelected);
    use_ = AddButton(column, "&Use", "use", &WhoisDialog::UseServer);
    column->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(column);

    // Keeps the user's choice in the record, where JoinSelected finds it. The index is -1 when
    // nothing is selected, and then the earlier choice stays.
    connect(channels_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && size_t(index) < record_.channels.size())
            record_.selectedChannel = record_.channels[size_t(index)];
    });
    // Close, Enter and Esc all end here; the window goes once the event
    // that closed it has been handled.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    // With the record still empty, this sets the enabled state of Join and Use before the first
    // reply.
    Refresh();
    resize(480, sizeHint().height());
}

QLineEdit* WhoisDialog::AddField(QFormLayout* form, const char* caption, const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setMinimumWidth(260);
    form->addRow(caption, edit);  // the caption's mnemonic moves to the field
    return edit;
}

// Makes a button that runs one of the dialog's own methods, passed as a member pointer so that a
// click and a direct call take the same path.
QPushButton* WhoisDialog::AddButton(QVBoxLayout* column, const char* text, const char* name,
                                    void (WhoisDialog::*action)()) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, action] {
        // The focus goes to Close before the action runs, so the next Enter or Space closes the
        // window instead of repeating the action.
        close_->setFocus();
        (this->*action)();
    });
    column->addWidget(button);
    return button;
}

namespace {

// Server text shown as it is, from its start.
void Show(QLineEdit* edit, const std::string& text) {
    const QString shown = SjisToUnicode(text);
    // Unchanged text is left alone, so a later reply does not disturb what the user has selected
    // in the field for copying.
    if (edit->text() == shown) return;
    edit->setText(shown);
    // setText leaves the cursor at the end, which would scroll a long text to its tail.
    edit->setCursorPosition(0);
}

}  // namespace

// Writes the whole record to the controls. It can run after every reply, since the fields and the
// channel list are refilled only where they differ.
void WhoisDialog::Refresh() {
    Show(nick_, record_.nick);
    Show(address_, record_.address);
    Show(realName_, record_.realName);
    Show(server_, record_.server);
    Show(serverInfo_, record_.serverInfo);
    Show(away_, record_.away);
    Show(idle_, record_.idle);
    Show(moreInfo_, record_.moreInfo);

    QStringList items;
    for (const std::string& channel : record_.channels) items << SjisToUnicode(channel);
    QStringList current;
    for (int i = 0; i < channels_->count(); ++i) current << channels_->itemText(i);
    // Filling an empty combo box selects its first item. Unblocked, that signal would overwrite
    // selectedChannel: with "#a" and "#b" listed and "#b" chosen, the record would fall back to
    // "#a" before the selection is restored below.
    const QSignalBlocker block(channels_);
    if (items != current) {
        channels_->clear();
        channels_->addItems(items);
    }
    // The same channels in another order still move the selection to the
    // new list's first word: what Join takes is what the list shows.
    const auto at =
        std::find(record_.channels.begin(), record_.channels.end(), record_.selectedChannel);
    // A selected channel that is not in the list leaves the box with no selection.
    channels_->setCurrentIndex(at == record_.channels.end() ? -1
                                                            : int(at - record_.channels.begin()));
    join_->setEnabled(record_.canJoin());
    use_->setEnabled(record_.canUseServer());
}

void WhoisDialog::JoinSelected() {
    // The session's features take part in the choice of channel; an empty result means that
    // nothing is joined.
    const std::optional<std::string> channel = record_.JoinChannel(desktop_.session().features());
    if (channel) desktop_.session().Join(*channel);
}

void WhoisDialog::TalkToNick() {
    desktop_.frames().OpenTalk(record_.nick);
}

void WhoisDialog::IgnoreNick() {
    desktop_.OpenToolWindow(desktop_.mainFrame(), ToolWindow::kIgnore, record_.IgnorePreset());
}

void WhoisDialog::CopyToClipboard() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(SjisToUnicode(record_.CopyText()));
}

void WhoisDialog::UseServer() {
    // Checked again here because the method is public and can be called while the button is
    // disabled. 6667 is the customary IRC port.
    if (record_.canUseServer()) desktop_.session().ChangeServer(record_.server, 6667, "");
}

// ---- the intake -----------------------------------------------------------------------

QtWhoisWindows::~QtWhoisWindows() {
    // Their destruction must not reach back into the map being emptied.
    auto open = std::move(open_);
    // A moved-from map is valid but need not be empty, so it is cleared explicitly.
    open_.clear();
    // A dialog that is already gone has left a null QPointer, and deleting null does nothing.
    for (auto& [nick, dialog] : open) delete dialog.data();
}

// The map's std::less<> lets a string_view be looked up without building a string. The result is
// also null when the entry's dialog has been destroyed.
WhoisDialog* QtWhoisWindows::Find(std::string_view nick) const {
    const auto it = open_.find(nick);
    return it == open_.end() ? nullptr : it->second.data();
}

size_t QtWhoisWindows::openCount() const {
    size_t n = 0;
    // Counts living dialogs, not map entries, so a null pointer left behind takes no place under
    // kMaxOpen.
    for (const auto& [nick, dialog] : open_) n += dialog ? 1 : 0;
    return n;
}

bool QtWhoisWindows::WhoisUser(std::string_view nick, std::string_view user, std::string_view host,
                               std::string_view realName) {
    // A reply without a nick has no window to go to: it is shown as a line.
    if (nick.empty()) return false;
    WhoisDialog* dialog = Find(nick);
    if (!dialog) {
        // Only a new nick meets the limit: with eight windows open a ninth nick is refused, while
        // a reply for one of the eight still updates its window.
        if (openCount() >= kMaxOpen) return false;
        dialog = new WhoisDialog(desktop_);
        // The handler below runs long after this call, so it needs its own copy of the nick, not
        // the view.
        const std::string key(nick);
        open_[key] = dialog;
        // Gone from the map as soon as it is closed, so that the next WHOIS
        // of the nick opens a fresh window.
        QObject::connect(dialog, &QDialog::finished, dialog, [this, key, dialog] {
            const auto it = open_.find(key);
            // The entry is erased only if it still holds this dialog, so a newer window under the
            // same nick would stay.
            if (it != open_.end() && it->second == dialog) open_.erase(it);
        });
    }
    dialog->record().SetUser(nick, user, host, realName);
    dialog->Refresh();
    // A window that is already showing is updated in place and not brought forward.
    if (!dialog->isVisible()) dialog->show();
    return true;
}

// Runs change before it returns, which is why the callers' lambdas may capture their string_view
// parameters by reference. It never opens a window; false tells the caller that none took the
// reply.
bool QtWhoisWindows::Update(std::string_view nick,
                            const std::function<void(WhoisRecord&)>& change) {
    WhoisDialog* dialog = Find(nick);
    if (!dialog) return false;
    change(dialog->record());
    dialog->Refresh();
    return true;
}

bool QtWhoisWindows::WhoisServer(std::string_view nick, std::string_view server,
                                 std::string_view info) {
    return Update(nick, [&](WhoisRecord& r) { r.SetServer(server, info); });
}

bool QtWhoisWindows::WhoisAway(std::string_view nick, std::string_view text) {
    return Update(nick, [&](WhoisRecord& r) { r.SetAway(text); });
}

bool QtWhoisWindows::WhoisOperator(std::string_view nick, std::string_view text) {
    return Update(nick, [&](WhoisRecord& r) { r.SetOperator(text); });
}

bool QtWhoisWindows::WhoisIdle(std::string_view nick, std::string_view seconds,
                               std::string_view text) {
    return Update(nick, [&](WhoisRecord& r) { r.SetIdle(seconds, text); });
}

bool QtWhoisWindows::WhoisChannels(std::string_view nick, std::string_view text) {
    return Update(nick, [&](WhoisRecord& r) { r.SetChannels(text); });
}
