#include "ui/frame_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "frames/frame.h"
#include "frames/frame_chan.h"
#include "frames/frame_main.h"
#include "platform/qt/sjis_codec.h"
#include "ui/font_map.h"

FrameWidget::FrameWidget(int kind, const FontSet* fonts) : kind_(kind), fonts_(fonts) {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    view_ = new QPlainTextEdit(central);
    view_->setReadOnly(true);
    view_->setMaximumBlockCount(kMaxLines);
    view_->setObjectName("view");
    input_ = new QLineEdit(central);
    input_->setObjectName("input");
    layout->addWidget(view_, 1);
    layout->addWidget(input_);
    setCentralWidget(central);
    connect(input_, &QLineEdit::returnPressed, this, &FrameWidget::SubmitInput);
    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(25);
    connect(flushTimer_, &QTimer::timeout, this, &FrameWidget::FlushLines);
    statusBar();
    ApplyFonts();
    resize(kind == FrameKind::kMain ? 760 : 600, kind == FrameKind::kMain ? 480 : 380);
}

FrameWidget::~FrameWidget() = default;

void FrameWidget::AttachFrame(CFrame& frame, ClientCore& core) {
    frame_ = &frame;
    core_ = &core;
    if (kind_ == FrameKind::kMain) BuildServerMenu();
}

void FrameWidget::BuildServerMenu() {
    QMenu* server = menuBar()->addMenu("&Server");
    QAction* connectAction = server->addAction("&Connect");
    QAction* disconnectAction = server->addAction("&Disconnect");
    server->addSeparator();
    QAction* exit = server->addAction("E&xit");
    connect(connectAction, &QAction::triggered, this,
            [this] { core_->session().ConnectCommand(); });
    connect(disconnectAction, &QAction::triggered, this,
            [this] { core_->session().DisconnectCommand(); });
    connect(exit, &QAction::triggered, this, &QWidget::close);
    // Enabled by the session's own rules each time the menu opens.
    connect(server, &QMenu::aboutToShow, this, [this, connectAction, disconnectAction] {
        connectAction->setEnabled(core_->session().CanConnect());
        disconnectAction->setEnabled(core_->session().CanDisconnect());
    });
}

void FrameWidget::ApplyFonts() {
    if (!fonts_) {
        formats_[LineKind::kError].setForeground(QColor(0xFF, 0x00, 0x00));
        QFont font = view_->font();
        QStringList families = JapaneseFamilies();
        families.append(font.families());
        font.setFamilies(families);
        view_->setFont(font);
        input_->setFont(font);
        return;
    }
    for (size_t kind = 0; kind < formats_.size(); ++kind) {
        const FontEntry& entry = fonts_->entries[kind];
        formats_[kind] = QTextCharFormat();
        formats_[kind].setForeground(ToQColor(entry.colour));
        if (entry.font) formats_[kind].setFont(ToQFont(*entry.font));
    }
    const FontEntry& nick = (*fonts_)[FontKind::kNick];
    nickFormat_.setForeground(ToQColor(nick.colour));
    if (nick.font) nickFormat_.setFont(ToQFont(*nick.font));
    const FontEntry& message = (*fonts_)[FontKind::kMessage];
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, ToQColor(fonts_->back));
    palette.setColor(QPalette::Text, ToQColor(message.colour));
    view_->setPalette(palette);
    view_->setFont(ToQFont(message.font.value_or(fonts_->normal)));
    input_->setPalette(palette);
    input_->setFont(ToQFont(fonts_->normal));
}

void FrameWidget::SetTitle(std::string_view title) {
    setWindowTitle(SjisToUnicode(title));
}

void FrameWidget::AppendLine(int kind, std::string_view prefix, std::string_view text) {
    // Lines are drawn in batches: a flood arrives a few lines per socket
    // read, and laying out the view for each would hold everything up.
    QString line = SjisToUnicode(prefix);
    line += SjisToUnicode(text);
    pending_.emplace_back(kind, std::move(line));
    if (pending_.size() > size_t(kMaxLines)) pending_.pop_front();
    if (!flushTimer_->isActive()) flushTimer_->start();
}

void FrameWidget::FlushLines() {
    flushTimer_->stop();
    if (pending_.empty()) return;
    QTextDocument* doc = view_->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const auto& [kind, text] : pending_) {
        if (!doc->isEmpty()) cursor.insertBlock();
        const bool known = kind >= LineKind::kMessage && kind <= LineKind::kError;
        cursor.insertText(text, known ? formats_[size_t(kind)] : formats_[0]);
    }
    cursor.endEditBlock();
    pending_.clear();
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

void FrameWidget::SetStatusText(std::string_view text) {
    statusBar()->showMessage(SjisToUnicode(text));
}

void FrameWidget::Restore(bool keepFocus) {
    QWidget* focus = QApplication::focusWidget();
    showNormal();
    if (keepFocus && focus) focus->setFocus();
}

void FrameWidget::Activate() {
    showNormal();
    raise();
    activateWindow();
}

void FrameWidget::Flash() {
    QApplication::alert(this);
}

void FrameWidget::FocusInput() {
    input_->setFocus();
}

void FrameWidget::InsertIntoInput(std::string_view text) {
    input_->insert(SjisToUnicode(text));
}

void FrameWidget::Beep() {
    QApplication::beep();
}

bool FrameWidget::IsCtrlKeyDown() const {
    return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
}

void FrameWidget::PostMessage(int message) {
    QTimer::singleShot(0, this, [this, message] {
        if (frame_) frame_->OnWindowMessage(message);
    });
}

void FrameWidget::ApplySettings() {
    ApplyFonts();
}

void FrameWidget::SubmitInput() {
    const QString text = input_->text();
    if (!frame_) return;
    // False: nothing was sent (for instance while not connected); the text
    // stays where it is.
    if (frame_->SubmitInput(UnicodeToSjis(text))) input_->clear();
}

void FrameWidget::closeEvent(QCloseEvent* event) {
    if (!frame_) {
        event->accept();
        return;
    }
    if (kind_ == FrameKind::kMain) {
        // While connected the main frame quits first; the session closes
        // the window again once the connection has gone.
        if (!static_cast<FrameMain*>(frame_)->OnCloseRequest()) {
            event->ignore();
            return;
        }
        event->accept();
        QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
        return;
    }
    if (kind_ == FrameKind::kChan) static_cast<FrameChan*>(frame_)->OnCloseRequest();
    event->accept();
    // The frame owns this window: it goes once this event is over.
    QPointer<FrameWidget> self(this);
    CFrame* frame = frame_;
    ClientCore* core = core_;
    QTimer::singleShot(0, qApp, [self, frame, core] {
        if (self) core->frames().DestroyFrame(*frame);
    });
}

std::unique_ptr<FrameWindow> QtWindowMaker::MakeWindow(int kind, std::string_view) {
    return std::make_unique<FrameWidget>(kind, fonts_);
}

void QtWindowMaker::Attach(FrameWindow& window, CFrame& frame) {
    auto& widget = static_cast<FrameWidget&>(window);
    if (!core_) {
        // The main frame is made while the core itself is being built.
        waiting_.emplace_back(&window, &frame);
        return;
    }
    widget.AttachFrame(frame, *core_);
    widget.show();
}

void QtWindowMaker::SetCore(ClientCore* core) {
    core_ = core;
    for (auto& [window, frame] : waiting_) Attach(*window, *frame);
    waiting_.clear();
}
