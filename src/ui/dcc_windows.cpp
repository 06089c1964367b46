#include "ui/dcc_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "core/paths.h"
#include "platform/qt/sjis_codec.h"

namespace {

constexpr char kAllFiles[] = "All Files (*)";

// A yes/no box whose text is never taken for rich text: it names files and
// addresses that other users chose. quiet: it does not take the keyboard.
bool AskPlain(QWidget* parent, const QString& title, const QString& text,
              QMessageBox::StandardButton byDefault, bool quiet = false) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(byDefault);
    box.setEscapeButton(QMessageBox::No);
    box.setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    return box.exec() == QMessageBox::Yes;
}

// The peer's texts (names, paths) are shown as they are, never as markup.
QLabel* ValueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The widest a path is shown before its middle gives way to an ellipsis; the
// tool tip has it whole.
constexpr int kPathWidth = 520;

// Transfers and prompts are windows of their own, not dialogs over another
// one: each has its taskbar entry and can be minimised while it runs.
void MakeOrdinaryWindow(QWidget* window) {
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

bool IsDccWindow(const QWidget* widget) {
    return dynamic_cast<const DccTransferDialog*>(widget) ||
           dynamic_cast<const DccReceiveDialog*>(widget);
}

// A new DCC window opens about the middle of the screen, a step down and to
// the right of each one already open, so that none lies exactly on another.
void PlaceCascaded(QWidget* window) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    int open = 0;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && IsDccWindow(other)) ++open;
    window->adjustSize();
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    constexpr int kStep = 28;
    const int offset = kStep * (open % 8);
    QPoint at =
        area.center() - QPoint(size.width() / 2, size.height() / 2) + QPoint(offset, offset);
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    window->move(at);
}

// Shown without taking the keyboard from the window the user types in.
void ShowQuietly(QWidget* window) {
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

}  // namespace

// ---- the transfer window ----------------------------------------------------

DccTransferDialog::DccTransferDialog() {
    MakeOrdinaryWindow(this);
    setWindowTitle("DCC");
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel("File:", this));
    path_ = ValueLabel(this);
    path_->setObjectName("path");
    fileRow->addWidget(path_, 1);
    layout->addLayout(fileRow);
    state_ = new QLabel(this);
    state_->setTextFormat(Qt::PlainText);  // it may carry the path
    state_->setObjectName("state");
    state_->setAlignment(Qt::AlignCenter);
    layout->addWidget(state_);
    bytes_ = new QLabel(this);
    bytes_->setTextFormat(Qt::PlainText);
    bytes_->setObjectName("bytes");
    bytes_->setAlignment(Qt::AlignCenter);
    layout->addWidget(bytes_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setDefault(true);  // Enter closes too
    layout->addWidget(cancel_, 0, Qt::AlignCenter);
    connect(cancel_, &QPushButton::clicked, this, [this] { Gone(); });
    setMinimumWidth(360);
}

void DccTransferDialog::Show() {
    PlaceCascaded(this);
    // A send is the user's own doing, and so is a receive confirmed in its
    // prompt; one that the countdown accepted comes unasked and leaves the
    // keyboard where it is.
    const bool asked =
        !receiving_ || dynamic_cast<DccReceiveDialog*>(QApplication::activeWindow()) != nullptr;
    if (asked)
        show();
    else
        ShowQuietly(this);
}

void DccTransferDialog::SetCaption(std::string_view caption) {
    receiving_ = caption == "DCC Get";
    setWindowTitle(SjisToUnicode(caption));
}

void DccTransferDialog::SetPath(std::string_view path) {
    const QString text = SjisToUnicode(path);
    path_->setText(path_->fontMetrics().elidedText(text, Qt::ElideMiddle, kPathWidth));
    path_->setToolTip(text);
}

void DccTransferDialog::SetStateLine(std::string_view text) {
    state_->setText(SjisToUnicode(text));
}

void DccTransferDialog::SetByteCountLine(std::string_view text) {
    bytes_->setText(SjisToUnicode(text));
}

void DccTransferDialog::SetProgress(int percent) {
    progress_->setValue(percent);
}

void DccTransferDialog::SetCancelLabel(std::string_view label) {
    cancel_->setText(SjisToUnicode(label));
}

void DccTransferDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    Gone();
}

void DccTransferDialog::Gone() {
    hide();
    // The owner deletes this window later; nothing here may touch it after.
    if (closed_) closed_();
}

// ---- the receive prompt -----------------------------------------------------

DccReceiveDialog::DccReceiveDialog() {
    MakeOrdinaryWindow(this);
    setWindowTitle("DCC GET");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("File send request. Receive?", this));
    auto* form = new QFormLayout;
    from_ = ValueLabel(this);
    address_ = ValueLabel(this);
    fileName_ = ValueLabel(this);
    fileSize_ = ValueLabel(this);
    form->addRow("From:", from_);
    form->addRow("Address:", address_);
    form->addRow("File name:", fileName_);
    form->addRow("File size:", fileSize_);
    saveAs_ = new QLineEdit(this);
    saveAs_->setObjectName("saveAs");
    auto* saveAsLabel = new QLabel("Save &as:", this);
    saveAsLabel->setBuddy(saveAs_);
    form->addRow(saveAsLabel, saveAs_);
    layout->addLayout(form);

    auto* autoRow = new QHBoxLayout;
    autoReceive_ = new QCheckBox("Auto &receive", this);
    autoRow->addWidget(autoReceive_);
    countdown_ = new QLabel(this);
    countdown_->setObjectName("countdown");
    countdown_->hide();
    autoRow->addWidget(countdown_);
    autoRow->addStretch(1);
    layout->addLayout(autoRow);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    auto* browse = new QPushButton("&Browse", this);
    browse->setObjectName("browse");
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(browse);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(browse, &QPushButton::clicked, this, [this] {
        if (prompt_ && !gone_) prompt_->OnBrowse();
    });
    // Only the user's clicks: SetAutoReceive sets the box without a toggle.
    connect(autoReceive_, &QCheckBox::clicked, this, [this](bool on) {
        if (prompt_ && !gone_) prompt_->OnAutoReceiveToggled(on);
    });
    setMinimumWidth(420);
}

void DccReceiveDialog::Open(DccReceivePrompt& prompt, std::function<void()> closed) {
    prompt_ = &prompt;
    closed_ = std::move(closed);
}

void DccReceiveDialog::Show() {
    PlaceCascaded(this);
    // The offer came from the server: the user finds the prompt on the
    // taskbar, and a countdown answers it if the user has said so.
    ShowQuietly(this);
}

void DccReceiveDialog::SetFrom(std::string_view nick) {
    from_->setText(SjisToUnicode(nick));
}
void DccReceiveDialog::SetAddress(std::string_view text) {
    address_->setText(SjisToUnicode(text));
}
void DccReceiveDialog::SetFileName(std::string_view name) {
    fileName_->setText(SjisToUnicode(name));
}
void DccReceiveDialog::SetFileSize(std::string_view text) {
    fileSize_->setText(SjisToUnicode(text));
}
void DccReceiveDialog::SetSaveAs(std::string_view path) {
    saveAs_->setText(SjisToUnicode(path));
}
std::string DccReceiveDialog::SaveAs() {
    return UnicodeToSjis(saveAs_->text());
}
void DccReceiveDialog::SetAutoReceive(bool on) {
    autoReceive_->setChecked(on);
}
void DccReceiveDialog::SetCountdown(int seconds) {
    countdown_->setText(QString::number(seconds));
}
void DccReceiveDialog::ShowCountdown(bool visible) {
    countdown_->setVisible(visible);
}

std::optional<std::string> DccReceiveDialog::ChooseSaveAs(const std::string& start) {
    // The dialog asks before an existing file is chosen.
    const QString chosen =
        QFileDialog::getSaveFileName(this, "Save as", SjisToUnicode(start), kAllFiles);
    if (chosen.isEmpty()) return std::nullopt;
    return UnicodeToSjis(chosen);
}

bool DccReceiveDialog::AskReplace(const std::string& path) {
    const QString text = SjisToUnicode(path) + " already exists.\nDo you want to replace it?";
    return AskPlain(this, "DCC GET", text, QMessageBox::Yes);
}

void DccReceiveDialog::RequestDestroy() {
    if (gone_) return;
    gone_ = true;
    hide();
    if (closed_) closed_();
}

void DccReceiveDialog::accept() {
    if (prompt_ && !gone_) prompt_->OnOk();
}

void DccReceiveDialog::reject() {
    if (prompt_ && !gone_) prompt_->OnCancel();
}

void DccReceiveDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    reject();
}

// ---- the maker ----------------------------------------------------------------

std::unique_ptr<DccTransferWindow> QtDccWindowMaker::MakeTransferWindow() {
    return std::make_unique<DccTransferDialog>();
}

std::unique_ptr<DccPromptWindow> QtDccWindowMaker::MakePromptWindow() {
    return std::make_unique<DccReceiveDialog>();
}

std::optional<std::string> QtDccWindowMaker::ChooseFileToSend() {
    const QString chosen = QFileDialog::getOpenFileName(nullptr, "DCC Send", QString(), kAllFiles);
    if (chosen.isEmpty()) return std::nullopt;
    return UnicodeToSjis(chosen);
}

DccReceivePlaces QtDccWindowMaker::ReceivePlaces() {
    DccReceivePlaces places;
    const char* home = std::getenv("SELTR_HOME");
    places.seltrHomeSet = home && *home;
    places.programFolder = ProgramFolder();
    places.downloadFolder =
        UnicodeToSjis(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    return places;
}

// ---- questions ----------------------------------------------------------------

bool QtFramePrompts::AskYesNo(std::string_view question) {
    return AskPlain(nullptr, "Seltra", SjisToUnicode(question), QMessageBox::Yes);
}

void QtFramePrompts::AskPeerLater(std::string_view question, std::function<void(bool yes)> answer) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Seltra"),
                                SjisToUnicode(question), QMessageBox::Yes | QMessageBox::No);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_ShowWithoutActivating, true);
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)] {
        answer(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
    });
    box->show();
}
