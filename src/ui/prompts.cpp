/*
 * Shows the small dialogs that ask for a channel, a nick, a topic or one line of text, and hands
 * back what was typed as Shift-JIS. MakePrompt picks the dialog for a request, and its constructor
 * lays out the fields and fills them from that request. OK goes through accept(), which checks the
 * characters and then asks the dialog's own Accepted(); Cancel goes through reject() and
 * Cancelled(). Both ways end in Finish(), which closes the dialog, runs the callback and only then
 * arranges the deletion. The finished_ flag makes a second OK or Cancel do nothing.
 */
#include "ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "core/text.h"
#include "platform/qt/sjis_codec.h"

// ---- the common part -------------------------------------------------------------

PromptDialog::PromptDialog(QWidget* parent, PromptDone done)
    : QDialog(parent), done_(std::move(done)) {
    // The help button of some styles means nothing here.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// The character check has to come before Accepted(): that converts the fields to Shift-JIS, after
// which a lost character could no longer be told from a typed one.
void PromptDialog::accept() {
    if (finished_ || RefusedOutsideSjis()) return;
    if (std::optional<PromptAnswer> answer = Accepted()) Finish(*answer);
}

bool PromptDialog::RefusedOutsideSjis() {
    // The search is recursive, so it also finds the line edit inside an editable combo box. A
    // field added to a prompt later is covered without being listed here.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        const QString lost = FirstCharOutsideSjis(field->text());
        if (lost.isEmpty()) continue;
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        OutsideSjisReason(lost) + QStringLiteral(" Write it another way."),
                        QMessageBox::Ok, this);
        // Plain text, or Qt might take characters in the reason for markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        field->setFocus(Qt::OtherFocusReason);
        // Stops at the first such field. With two bad fields the second is reported on the next
        // OK, after the first has been put right.
        return true;
    }
    return false;
}

// QDialog brings Esc and the close box here too, so they give the same answer as the Cancel
// button.
void PromptDialog::reject() {
    if (finished_) return;
    Finish(Cancelled());
}

void PromptDialog::Finish(const PromptAnswer& answer) {
    // Set before the dialog closes, because closing emits signals whose handlers could call
    // accept() or reject() again; the callback must not run a second time.
    finished_ = true;
    // Closed before the answer runs: what the answer opens or closes finds
    // the prompt gone. The answer may even take the parent window (and so
    // this dialog) with it; nothing here is touched after it unless the
    // dialog is still there.
    QDialog::done(answer.accepted ? QDialog::Accepted : QDialog::Rejected);
    // Becomes null if the callback destroys the dialog, which the last line of this method relies
    // on.
    QPointer<PromptDialog> self(this);
    // The callback is moved to the stack so that it outlives done_: if it destroys the dialog, it
    // would otherwise be destroying itself while it runs.
    PromptDone done = std::move(done_);
    if (done) done(answer);
    // Deleted later rather than now, since a button of this dialog is usually still in the middle
    // of its click further up the call stack.
    if (self) self->deleteLater();
}

// True means refused. Blanks alone count as empty: "  " is refused, while " #a " passes and is
// trimmed later by Sjis().
bool PromptDialog::Refused(QWidget* field, const QString& text) {
    if (!text.trimmed().isEmpty()) return false;
    field->setFocus(Qt::OtherFocusReason);
    return true;
}

// The row is appended at the end of the layout, so a prompt calls this after adding its fields.
// The dialog owns the button box.
void PromptDialog::AddButtons(QBoxLayout* layout, bool withCancel) {
    auto* buttons = new QDialogButtonBox(
        withCancel ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PromptDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PromptDialog::reject);
    layout->addWidget(buttons);
}

namespace {

// Widgets hold Unicode and requests and answers hold Shift-JIS; Text() converts on the way in and
// Sjis() on the way out.
QString Text(std::string_view sjis) {
    return SjisToUnicode(sjis);
}

// Blanks at both ends are cut before converting, so "  #chan " is answered as "#chan". Callers
// that accept an empty text thereby turn a line of spaces into one.
std::string Sjis(const QString& text) {
    return UnicodeToSjis(text.trimmed());
}

// A drop-down list with an editable field, sorted ignoring case. It does
// not complete what is typed: a name that begins a listed one is meant as
// typed.
QComboBox* ChoiceBox(QWidget* parent, const std::vector<std::string>& choices,
                     std::string_view preset) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Without this, Enter in the field would add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Has to follow setEditable(true), which creates the line edit together with a completer of
    // its own.
    combo->setCompleter(nullptr);
    combo->setMaxVisibleItems(12);
    QStringList items;
    for (const std::string& choice : choices) items << Text(choice);
    // This comparison minds case, unlike the sort after it: "#Abc" and "#abc" both stay and end up
    // next to each other.
    items.removeDuplicates();
    items.sort(Qt::CaseInsensitive);
    combo->addItems(items);
    // Comes after addItems(), because filling an empty combo box makes its first item current and
    // puts that in the field. Set last, the preset wins, and an empty preset leaves the field
    // empty.
    combo->setEditText(Text(preset));
    combo->setMinimumContentsLength(24);
    return combo;
}

// "&Label:" with its field in a form row; the label's mnemonic focuses it.
void AddRow(QFormLayout* form, const char* label, QWidget* field) {
    auto* text = new QLabel(QString::fromLatin1(label), field->parentWidget());
    text->setBuddy(field);
    form->addRow(text, field);
}

}  // namespace

// ---- join and talk -------------------------------------------------------------------

JoinPrompt::JoinPrompt(QWidget* parent, const PromptRequest& request, PromptDone done)
    : PromptDialog(parent, std::move(done)) {
    setWindowTitle("Join Channel");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    channel_ = ChoiceBox(this, request.choices, request.preset);
    key_ = new QLineEdit(this);
    AddRow(form, "&Channel:", channel_);
    AddRow(form, "&Key:", key_);
    layout->addLayout(form);
    AddButtons(layout);
    channel_->setFocus();
    // The preset is selected whole: typing replaces it, and Enter takes it as it stands.
    channel_->lineEdit()->selectAll();
}

// Only the channel is required. A blank key is answered as an empty text.
std::optional<PromptAnswer> JoinPrompt::Accepted() {
    if (Refused(channel_, channel_->currentText())) return std::nullopt;
    return PromptAnswer{
        .accepted = true, .text = Sjis(channel_->currentText()), .key = Sjis(key_->text())};
}

TalkPrompt::TalkPrompt(QWidget* parent, const PromptRequest& request, PromptDone done)
    : PromptDialog(parent, std::move(done)) {
    setWindowTitle("Talk with");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    nick_ = ChoiceBox(this, request.choices, request.preset);
    AddRow(form, "&Nick:", nick_);
    layout->addLayout(form);
    AddButtons(layout);
    nick_->setFocus();
}

// Only a blank is refused here; the letters of the nick are not checked as NickPrompt does.
std::optional<PromptAnswer> TalkPrompt::Accepted() {
    if (Refused(nick_, nick_->currentText())) return std::nullopt;
    return PromptAnswer{.accepted = true, .text = Sjis(nick_->currentText())};
}

// ---- one line ------------------------------------------------------------------------

LinePrompt::LinePrompt(QWidget* parent, const PromptRequest& request, PromptDone done)
    : PromptDialog(parent, std::move(done)) {
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(Text(request.preset), this);
    edit_->setMinimumWidth(320);
    // Stays null for the away message, whose window title already says what to type; the edit then
    // fills the dialog without a form row.
    const char* label = nullptr;
    switch (request.prompt) {
        case TextPrompt::kInvite:
            setWindowTitle("Invite");
            label = "Nick:";
            break;
        case TextPrompt::kAway:
            setWindowTitle("Enter Away Message");
            break;
        default:  // the action: no caption
            label = "Me:";
            break;
    }
    if (label) {
        auto* form = new QFormLayout;
        form->addRow(QString::fromLatin1(label), edit_);
        layout->addLayout(form);
    } else {
        layout->addWidget(edit_);
    }
    // The action prompt has OK alone; Esc still leaves it.
    AddButtons(layout, request.prompt != TextPrompt::kAction);
    edit_->setFocus();
    edit_->selectAll();
}

std::optional<PromptAnswer> LinePrompt::Accepted() {
    return PromptAnswer{.accepted = true, .text = Sjis(edit_->text())};
}

// ---- topic ----------------------------------------------------------------------------

TopicPrompt::TopicPrompt(QWidget* parent, const QString& channel, const PromptRequest& request,
                         PromptDone done)
    : PromptDialog(parent, std::move(done)) {
    setWindowTitle(channel);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    topic_ = new QLineEdit(Text(request.preset), this);
    topic_->setMinimumWidth(420);
    auto* label = new QLabel("&Topic:", this);
    label->setBuddy(topic_);
    keep_ = new QCheckBox("&Keep", this);
    keep_->setChecked(request.keep);
    row->addWidget(label);
    // The stretch of 1 gives the edit the extra width when the dialog is widened; the label and
    // the box keep theirs.
    row->addWidget(topic_, 1);
    row->addWidget(keep_);
    layout->addLayout(row);
    AddButtons(layout);
    topic_->setFocus();
}

std::optional<PromptAnswer> TopicPrompt::Accepted() {
    // An empty topic is an answer too: it clears the channel's topic.
    return PromptAnswer{.accepted = true, .text = Sjis(topic_->text()), .keep = keep_->isChecked()};
}

// Unlike the common cancelled answer, this one carries the state of the Keep box, so the receiver
// learns of a changed tick even though no topic is sent.
PromptAnswer TopicPrompt::Cancelled() {
    return PromptAnswer{.accepted = false, .keep = keep_->isChecked()};
}

// ---- nick -----------------------------------------------------------------------------

NickPrompt::NickPrompt(QWidget* parent, const PromptRequest& request, PromptDone done)
    : PromptDialog(parent, std::move(done)) {
    setWindowTitle("Nickname");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* old = new QLabel(Text(request.current), this);
    old->setTextFormat(Qt::PlainText);  // the nick the server gave
    form->addRow("Old Nick:", old);
    nick_ = new QLineEdit(Text(request.preset), this);
    // The limit also cuts a preset that is already in the field: "abcdefghijkl" becomes
    // "abcdefghi". The old nick above is a label and keeps its full length.
    nick_->setMaxLength(kMaxNick);
    AddRow(form, "&New Nick:", nick_);
    layout->addLayout(form);
    AddButtons(layout);
    nick_->setFocus();
    nick_->selectAll();
}

std::optional<PromptAnswer> NickPrompt::Accepted() {
    if (Refused(nick_, nick_->text())) return std::nullopt;
    // Converted and trimmed before the check, so the text that is checked is exactly the text that
    // is answered.
    std::string nick = Sjis(nick_->text());
    if (!IsValidNick(nick)) {
        // A box of its own over the prompt, which stays for another try.
        auto* box = new QMessageBox(QMessageBox::Information, "Seltra", kIllegalNick,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The field is the context object, so the connection ends with it and the handler cannot
        // run on a destroyed prompt.
        connect(box, &QMessageBox::finished, nick_, [this] {
            nick_->setFocus();
            nick_->selectAll();
        });
        // open() returns at once, without an event loop of its own. The nullopt below keeps the
        // prompt open while the box is still showing, and the handler above brings the focus back
        // later.
        box->open();
        return std::nullopt;
    }
    return PromptAnswer{.accepted = true, .text = std::move(nick)};
}

// ---- quit -----------------------------------------------------------------------------

QuitPrompt::QuitPrompt(QWidget* parent, const PromptRequest& request, PromptDone done)
    : PromptDialog(parent, std::move(done)) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    message_ = new QLineEdit(Text(request.preset), this);
    message_->setMinimumWidth(320);
    form->addRow("Quit:", message_);
    layout->addLayout(form);
    // Built here rather than by AddButtons() because of the third button; the OK and Cancel
    // connections must match the ones made there.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The action role triggers neither accepted nor rejected, so a click on Save leaves the prompt
    // open.
    QPushButton* save = buttons->addButton("&Save", QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &PromptDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PromptDialog::reject);
    // The store function is copied into the handler: request is a reference that need not live
    // until the click.
    connect(save, &QPushButton::clicked, this, [this, store = request.save] {
        // Save bypasses accept(), so it has to make the character check itself.
        if (RefusedOutsideSjis()) return;
        if (store) store(Sjis(message_->text()));
        message_->setFocus();
    });
    layout->addWidget(buttons);
    message_->setFocus();
    message_->selectAll();
}

std::optional<PromptAnswer> QuitPrompt::Accepted() {
    return PromptAnswer{.accepted = true, .text = Sjis(message_->text())};
}

// ---- making them ----------------------------------------------------------------------

PromptDialog* MakePrompt(QWidget* parent, const PromptRequest& request, const QString& channel,
                         PromptDone done) {
    // There is no default label, so a compiler that checks switches can point out a kind added
    // later. The dialog belongs to parent but also deletes itself once it has answered, so the
    // caller must not keep a plain pointer to it.
    switch (request.prompt) {
        case TextPrompt::kJoin:
            return new JoinPrompt(parent, request, std::move(done));
        case TextPrompt::kTalk:
            return new TalkPrompt(parent, request, std::move(done));
        case TextPrompt::kNick:
            return new NickPrompt(parent, request, std::move(done));
        case TextPrompt::kTopic:
            return new TopicPrompt(parent, channel, request, std::move(done));
        case TextPrompt::kQuit:
            return new QuitPrompt(parent, request, std::move(done));
        case TextPrompt::kAway:
        case TextPrompt::kAction:
        case TextPrompt::kInvite:
            break;
    }
    return new LinePrompt(parent, request, std::move(done));
}

// OpenPrompt() in ui/qt_desktop.cpp makes the other kinds modal to their window.
bool IsModelessPrompt(TextPrompt prompt) {
    return prompt == TextPrompt::kJoin || prompt == TextPrompt::kInvite ||
           prompt == TextPrompt::kTopic;
}

// Returns at once; done runs later, when the user answers. If the parent window is destroyed
// first, done does not run at all, as the destructor gives no answer.
void AskNickWithoutFocus(QWidget* parent, std::string_view current,
                         std::function<void(std::optional<std::string>)> done) {
    PromptRequest request{.prompt = TextPrompt::kNick,
                          .preset = std::string(current),
                          .current = std::string(current)};
    // Modeless and without a loop of its own: the connection goes on being
    // read (a PING answered) while the user thinks of a nick.
    auto* dialog =
        new NickPrompt(parent, request, [done = std::move(done)](const PromptAnswer& answer) {
            if (answer.accepted && !answer.text.empty())
                done(answer.text);
            else
                done(std::nullopt);
        });
    // Must be set before show(), which is when Qt looks at it. The focus set in the constructor
    // only chooses the field within the dialog.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating, true);
    dialog->show();
}
