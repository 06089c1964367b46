/*
 * Builds the window and moves text between the session and its widgets. Received lines are turned
 * from Shift-JIS into Unicode by ShowLine, wait in pending_, and reach the view in one edit when
 * the timer or a direct call runs FlushLines. Typed text goes the other way through SubmitInput,
 * which needs the connected_ flag that ConnectionChanged sets. The menu actions follow the
 * session's Busy state, so UpdateActions has to run after a change to it.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/sjis_codec.h"
#include "ui/font_map.h"

// Only the family list is changed: size and weight stay those of the system font, and its own
// families remain behind the Japanese ones as a fallback.
QFont JapaneseFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QStringList families = JapaneseFamilies();
    families.append(font.families());
    font.setFamilies(families);
    return font;
}

MainWindow::MainWindow(BasicSession& session, QWidget* parent)
    : QMainWindow(parent), session_(session) {
    setWindowTitle("Seltra");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    view_ = new QPlainTextEdit(central);
    view_->setReadOnly(true);
    view_->setFont(JapaneseFont());
    // A flood must not grow the window's memory without bound.
    view_->setMaximumBlockCount(kMaxLines);
    // The array is indexed by line kind. Until ApplyFonts replaces the formats, errors are red and
    // the other kinds take the view's own text colour.
    formats_[LineKind::kError].setForeground(QColor(0xFF, 0x00, 0x00));
    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(25);
    connect(flushTimer_, &QTimer::timeout, this, &MainWindow::FlushLines);
    view_->setObjectName("view");
    input_ = new QLineEdit(central);
    input_->setFont(JapaneseFont());
    input_->setObjectName("input");
    layout->addWidget(view_, 1);
    layout->addWidget(input_);
    setCentralWidget(central);
    connect(input_, &QLineEdit::returnPressed, this, &MainWindow::SubmitInput);

    QMenu* server = menuBar()->addMenu("&Server");
    connect_ = server->addAction("&Connect");
    disconnect_ = server->addAction("&Disconnect");
    server->addSeparator();
    QAction* exit = server->addAction("E&xit");
    connect(connect_, &QAction::triggered, this, [this] {
        session_.Connect();
        UpdateActions();
    });
    connect(disconnect_, &QAction::triggered, this, [this] {
        session_.Disconnect();
        UpdateActions();
    });
    connect(exit, &QAction::triggered, this, &QWidget::close);

    statusBar()->showMessage(session_.host().empty()
                                 ? "No server. Start with: seltr irc://host:port"
                                 : QString("Server %1:%2")
                                       .arg(QString::fromLatin1(session_.host().c_str()))
                                       .arg(session_.port()));
    resize(760, 480);
    input_->setFocus();
    UpdateActions();
}

void MainWindow::ApplyFonts(const FontSet& fonts) {
    for (size_t kind = 0; kind < formats_.size(); ++kind) {
        const FontEntry& entry = fonts.entries[kind];
        // Starting from an empty format drops a font left by an earlier set when this entry has
        // none; such text then follows the view's font.
        formats_[kind] = QTextCharFormat();
        formats_[kind].setForeground(ToQColor(entry.colour));
        if (entry.font) formats_[kind].setFont(ToQFont(*entry.font));
    }
    const FontEntry& message = fonts[FontKind::kMessage];
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, ToQColor(fonts.back));
    palette.setColor(QPalette::Text, ToQColor(message.colour));
    view_->setPalette(palette);
    view_->setFont(ToQFont(message.font.value_or(fonts.normal)));
    input_->setPalette(palette);
    input_->setFont(ToQFont(fonts.normal));
}

void MainWindow::ShowLine(int kind, std::string_view text) {
    // Lines are drawn in batches: a flood arrives a few lines per socket
    // read, and laying out the view for each would hold everything up.
    pending_.emplace_back(kind, SjisToUnicode(text));
    // The view keeps no more than kMaxLines blocks, so a line dropped here would have been pushed
    // out anyway: with 5000 waiting, the 5001st drops the oldest.
    if (pending_.size() > size_t(kMaxLines)) pending_.pop_front();
    // A running timer is not restarted, otherwise a steady flow of lines would put the drawing off
    // again and again.
    if (!flushTimer_->isActive()) flushTimer_->start();
}

void MainWindow::FlushLines() {
    flushTimer_->stop();
    if (pending_.empty()) return;
    QTextDocument* doc = view_->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const auto& [kind, text] : pending_) {
        // An empty document already has one block, and the first line goes there instead of
        // leaving a blank line on top.
        if (!doc->isEmpty()) cursor.insertBlock();
        // A kind out of range must not index past the array; it gets format 0.
        const bool known = kind >= LineKind::kMessage && kind <= LineKind::kError;
        cursor.insertText(text, known ? formats_[size_t(kind)] : formats_[0]);
    }
    cursor.endEditBlock();
    pending_.clear();
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

void MainWindow::SetStatus(std::string_view text) {
    statusBar()->showMessage(SjisToUnicode(text));
}

void MainWindow::ConnectionChanged(bool connected) {
    connected_ = connected;
    UpdateActions();
}

void MainWindow::UpdateActions() {
    // Without a host there is nothing to connect to, so the action stays off even when the session
    // is idle.
    connect_->setEnabled(!session_.Busy() && !session_.host().empty());
    disconnect_->setEnabled(session_.Busy());
}

void MainWindow::SubmitInput() {
    const QString text = input_->text();
    if (text.isEmpty()) return;
    if (!connected_) {
        // Nothing is sent while not connected: keep what was typed.
        statusBar()->showMessage("Not connected.");
        return;
    }
    session_.SendRaw(UnicodeToSjis(text));
    input_->clear();
}
