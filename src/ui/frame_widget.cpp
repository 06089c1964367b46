#include "ui/frame_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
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
    if (kind == FrameKind::kTalk || kind == FrameKind::kChat) {
        setAcceptDrops(true);
        // The line edits would take a file's URL as text.
        view_->installEventFilter(this);
        view_->viewport()->installEventFilter(this);
        input_->installEventFilter(this);
    }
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

namespace {

QFont Variant(QFont font, bool bold, bool underline) {
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

}  // namespace

void FrameWidget::ApplyFonts() {
    if (!fonts_) {
        formats_[LineKind::kError].setForeground(QColor(0xFF, 0x00, 0x00));
        QFont font = view_->font();
        QStringList families = JapaneseFamilies();
        families.append(font.families());
        font.setFamilies(families);
        view_->setFont(font);
        input_->setFont(font);
        keywordFormat_.setForeground(ToQColor(DefaultFontColour(FontKind::kKeyword, 0)));
        timeFormat_.setForeground(ToQColor(DefaultFontColour(FontKind::kTime, 0)));
        nickFormat_.setForeground(ToQColor(DefaultFontColour(FontKind::kNick, 0)));
        boldFont_ = Variant(font, true, false);
        underlineFont_ = Variant(font, false, true);
        boldUnderlineFont_ = Variant(font, true, true);
        return;
    }
    for (size_t kind = 0; kind < formats_.size(); ++kind) {
        const FontEntry& entry = fonts_->entries[kind];
        formats_[kind] = QTextCharFormat();
        formats_[kind].setForeground(ToQColor(entry.colour));
        if (entry.font) formats_[kind].setFont(ToQFont(*entry.font));
    }
    auto entryFormat = [this](FontKind kind) {
        const FontEntry& entry = (*fonts_)[kind];
        QTextCharFormat format;
        format.setForeground(ToQColor(entry.colour));
        if (entry.font) format.setFont(ToQFont(*entry.font));
        return format;
    };
    nickFormat_ = entryFormat(FontKind::kNick);
    timeFormat_ = entryFormat(FontKind::kTime);
    keywordFormat_ = entryFormat(FontKind::kKeyword);
    boldFont_ = ToQFont(fonts_->bold);
    underlineFont_ = ToQFont(fonts_->underline);
    boldUnderlineFont_ = ToQFont(fonts_->boldUnderline);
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

void FrameWidget::AppendLine(const TextLine& line, std::string_view, std::string_view) {
    // Lines are drawn in batches: a flood arrives a few lines per socket
    // read, and laying out the view for each would hold everything up.
    pending_.push_back(line);
    if (pending_.size() > size_t(kMaxLines)) pending_.pop_front();
    if (!flushTimer_->isActive()) flushTimer_->start();
}

const QTextCharFormat& FrameWidget::KindFormat(int kind) const {
    const bool known = kind >= LineKind::kMessage && kind <= LineKind::kError;
    return formats_[known ? size_t(kind) : 0];
}

QTextCharFormat FrameWidget::RunFormat(const TextLine& line, uint8_t attributes) const {
    QTextCharFormat format;
    const bool bold = attributes & TextAttr::kBold;
    const bool underline = attributes & TextAttr::kUnderline;
    if (attributes & TextAttr::kTime) {
        format = timeFormat_;
    } else if (attributes & TextAttr::kNick) {
        format = nickFormat_;
    } else if (attributes & TextAttr::kKeyword) {
        format = keywordFormat_;
    } else if (bold || underline) {
        format = KindFormat(line.kind);
        format.setFont(bold && underline ? boldUnderlineFont_ : bold ? boldFont_ : underlineFont_);
    } else if (line.hasKeyword && FrameSettings().Keyword.WholeLine) {
        format = keywordFormat_;
    } else {
        format = KindFormat(line.kind);
    }
    if (attributes & TextAttr::kReverse) {
        const QPalette& palette = view_->palette();
        const QColor text = format.hasProperty(QTextFormat::ForegroundBrush)
                                ? format.foreground().color()
                                : palette.color(QPalette::Text);
        format.setForeground(palette.color(QPalette::Base));
        format.setBackground(text);
    }
    return format;
}

void FrameWidget::InsertLine(QTextCursor& cursor, const TextLine& line) const {
    // Runs never split a double-byte character, so each converts on its own
    // and the Shift-JIS offsets of the model need no mapping of their own.
    const std::string_view text = line.text;
    for (const TextRun& run : TextRuns(line))
        cursor.insertText(SjisToUnicode(text.substr(run.start, run.length)),
                          RunFormat(line, run.attributes));
}

void FrameWidget::FlushLines() {
    flushTimer_->stop();
    if (pending_.empty()) return;
    QTextDocument* doc = view_->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const TextLine& line : pending_) {
        if (!doc->isEmpty()) cursor.insertBlock();
        InsertLine(cursor, line);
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

namespace {

// The local files among what is dragged; empty when there is anything else.
QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}

}  // namespace

bool FrameWidget::TakesFileDrops() const {
    return frame_ && core_ && core_->dcc() &&
           (kind_ == FrameKind::kTalk || kind_ == FrameKind::kChat);
}

void FrameWidget::dragEnterEvent(QDragEnterEvent* event) {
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

void FrameWidget::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (!TakesFileDrops() || files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The sends start from the event loop: each may open a window, and the
    // drag source waits for this event to return.
    const std::string nick = frame_->target();
    QPointer<FrameWidget> self(this);
    QTimer::singleShot(0, this, [self, nick, files] {
        if (!self || !self->core_ || !self->core_->dcc()) return;
        for (const QString& file : files)
            self->core_->dcc()->StartDccSend(nick, UnicodeToSjis(file));
    });
}

bool FrameWidget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!TakesFileDrops() || LocalFiles(drop->mimeData()).isEmpty()) break;
            if (event->type() == QEvent::Drop)
                dropEvent(drop);
            else
                drop->acceptProposedAction();
            return true;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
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
