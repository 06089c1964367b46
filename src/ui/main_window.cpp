#include "ui/main_window.h"

#include <QAction>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/qt/sjis_codec.h"
#include "ui/font_map.h"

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
    view_->setMaximumBlockCount(5000);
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
    fonts_ = fonts;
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
    QTextCharFormat format;
    if (fonts_ && kind >= LineKind::kMessage && kind <= LineKind::kError) {
        const FontEntry& entry = fonts_->entries[size_t(kind)];
        format.setForeground(ToQColor(entry.colour));
        if (entry.font) format.setFont(ToQFont(*entry.font));
    } else if (kind == LineKind::kError) {
        format.setForeground(QColor(0xFF, 0x00, 0x00));
    }
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    if (!view_->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(SjisToUnicode(text), format);
    view_->ensureCursorVisible();
}

void MainWindow::SetStatus(std::string_view text) {
    statusBar()->showMessage(SjisToUnicode(text));
}

void MainWindow::ConnectionChanged(bool connected) {
    connected_ = connected;
    UpdateActions();
}

void MainWindow::UpdateActions() {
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
