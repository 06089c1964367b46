/*
 * Shows the program's windows as icons and activates the one the user picks. The constructor takes
 * a snapshot of the frames in which the index is the row, and keys, buttons and double clicks work
 * on the list's current row. Every way out goes through accept or reject into Finish, which runs
 * once, checks that the chosen frame is still registered, hides the list and only then activates
 * the window. The list deletes itself, so its owner must not count on the pointer afterwards.
 */
#include "ui/windows_list.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "core/text.h"
#include "frames/frame.h"
#include "frames/frame_registry.h"
#include "platform/qt/sjis_codec.h"

namespace {

constexpr int kIconSize = 32;

// The icon of a frame kind, drawn: a rounded tile in the kind's colour with
// its sign ("IRC" the main window, "#" a channel, a balloon a talk, "DCC" a
// direct chat).
QIcon KindIcon(int kind) {
    // Each icon is drawn on first use and kept for the life of the program; a kind outside 0 to 3
    // is clamped to the nearest slot.
    static QIcon icons[4];
    QIcon& icon = icons[std::clamp(kind, 0, 3)];
    if (!icon.isNull()) return icon;
    // Drawn at 32 and 64 pixels, so that a high-density screen has a sharp version to use.
    for (int size : {kIconSize, kIconSize * 2}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colours[4] = {QColor(0x4a, 0x5a, 0x70), QColor(0x2f, 0x6f, 0xc0),
                                   QColor(0x2e, 0x9d, 0x4f), QColor(0xd0, 0x7a, 0x1c)};
        const QColor fill = colours[std::clamp(kind, 0, 3)];
        // The measures follow the size, so both versions look alike: this margin is 2 pixels at 32
        // and 4 at 64.
        const qreal m = size / 16.0;
        p.setPen(QPen(fill.darker(130), size / 32.0));
        p.setBrush(fill);
        if (kind == FrameKind::kTalk) {
            QPainterPath balloon;
            balloon.addRoundedRect(QRectF(m, m * 2, size - 2 * m, size * 0.62), size / 5.0,
                                   size / 5.0);
            QPolygonF tail;
            tail << QPointF(size * 0.28, size * 0.6) << QPointF(size * 0.22, size - m)
                 << QPointF(size * 0.52, size * 0.6);
            balloon.addPolygon(tail);
            // The tail starts inside the balloon; simplified() merges the two shapes, so the pen
            // draws one outline with no line across the join.
            p.drawPath(balloon.simplified());
        } else {
            p.drawRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), size / 6.0, size / 6.0);
            QFont font = QApplication::font();
            font.setBold(true);
            // One character has more room than three: at 32 pixels "#" is 20 pixels high and the
            // words are 10.
            font.setPixelSize(kind == FrameKind::kChan ? size * 5 / 8 : size * 5 / 16);
            p.setFont(font);
            p.setPen(Qt::white);
            const char* sign = kind == FrameKind::kChan   ? "#"
                               : kind == FrameKind::kChat ? "DCC"
                                                          : "IRC";
            p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString::fromLatin1(sign));
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The registered frames in a steady order: by kind, then by target.
std::vector<CFrame*> Listed(FrameRegistry& registry) {
    std::vector<CFrame*> frames = registry.Frames();
    std::sort(frames.begin(), frames.end(), [](const CFrame* a, const CFrame* b) {
        // Kinds are grouped first; within a kind the ASCII case of a target does not matter, so
        // "#Abc" sorts before "#abd".
        if (a->kind() != b->kind()) return a->kind() < b->kind();
        return AsciiLowerCopy(a->target()) < AsciiLowerCopy(b->target());
    });
    // The main frame goes in after the sort, so it is first whatever its target is.
    if (CFrame* main = registry.mainFrame()) frames.insert(frames.begin(), main);
    return frames;
}

}  // namespace

WindowsList::WindowsList(FrameRegistry& registry, CFrame& current, bool switching)
    : QDialog(nullptr),
      registry_(registry),
      list_(new QListWidget(this)),
      frames_(Listed(registry)) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout(this);

    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(kIconSize, kIconSize));
    // Items cannot be dragged about, which keeps each row matched to its place in frames_.
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setWrapping(true);
    list_->setWordWrap(true);
    list_->setGridSize(QSize(96, 72));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // On the button face, as the dialog around it.
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    list_->setPalette(palette);
    int row = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
        const CFrame* frame = frames_[i];
        // A target is outside text: an item shows it as plain text.
        const QString label = i == 0 ? QStringLiteral("Main") : SjisToUnicode(frame->target());
        list_->addItem(new QListWidgetItem(KindIcon(frame->kind()), label));
        if (frame == &current) row = int(i);
    }
    // The key press that opened the list counts as the first step: of three windows, opened from
    // row 2, row 0 is selected. A current window that is not listed counts as row 0.
    if (switching && !frames_.empty()) row = (row + 1) % int(frames_.size());
    list_->setCurrentRow(row);
    // Both filters are needed: the list sees the keys while it has the focus, and the dialog sees
    // those that a focused button passes on.
    list_->installEventFilter(this);
    installEventFilter(this);
    layout->addWidget(list_, 1);

    // A column in the order of the dialog: Select first, Cancel last.
    auto* buttons = new QVBoxLayout;
    auto* select = new QPushButton("Select", this);
    auto* minAll = new QPushButton("&Min all", this);
    auto* closeAll = new QPushButton("&Close all", this);
    auto* cancel = new QPushButton("Cancel", this);
    select->setDefault(true);
    for (QPushButton* button : {select, minAll, closeAll, cancel}) buttons->addWidget(button);
    buttons->addStretch(1);
    connect(select, &QPushButton::clicked, this, &WindowsList::accept);
    connect(cancel, &QPushButton::clicked, this, &WindowsList::reject);
    connect(minAll, &QPushButton::clicked, this, &WindowsList::MinimiseAll);
    connect(closeAll, &QPushButton::clicked, this, &WindowsList::CloseAll);
    connect(list_, &QListWidget::itemDoubleClicked, this, &WindowsList::accept);
    layout->addLayout(buttons);

    // Cancelled once the focus is in another window of the program.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // now is null when the focus leaves the program altogether, and the list then stays open.
        // Until the list has had the focus once, a change between other windows must not cancel
        // it.
        if (!now || finished_) return;
        if (now->window() == this)
            hadFocus_ = true;
        else if (hadFocus_)
            reject();
    });

    resize(480, 240);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    list_->setFocus();
}

void WindowsList::Focus() {
    show();
    raise();
    activateWindow();
    list_->setFocus();
}

void WindowsList::Step(int by) {
    const int n = list_->count();
    if (n == 0) return;
    // Adding n before the second remainder keeps the row positive: from row 0 of 4 back by one, -1
    // becomes 3.
    list_->setCurrentRow(((list_->currentRow() + by) % n + n) % n);
}

// Takes Ctrl+Tab before Qt can use it to move the focus, and treats the release of Ctrl as the
// choice. Returning true stops the event there.
bool WindowsList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            if (key->key() == Qt::Key_Tab) {
                Step(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
                return true;
            }
            // Shift with Tab can arrive as Backtab or as Tab with the Shift modifier, so both
            // forms step back.
            if (key->key() == Qt::Key_Backtab) {
                Step(-1);
                return true;
            }
        }
    } else if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key can send repeated releases; only the real one chooses. How the list was
        // opened is not considered here.
        if (key->key() == Qt::Key_Control && !key->isAutoRepeat()) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Neither this nor reject calls QDialog's version, so the end of the list shows in its
// destruction, not in accepted() or rejected(). The finished_ test makes a second call, such as a
// key release after a double click, do nothing.
void WindowsList::accept() {
    if (finished_) return;
    const int row = list_->currentRow();
    // With no valid row the choice is null, and the list closes as if cancelled.
    Finish(row >= 0 && size_t(row) < frames_.size() ? frames_[size_t(row)] : nullptr);
}

void WindowsList::reject() {
    if (finished_) return;
    Finish(nullptr);
}

void WindowsList::Finish(CFrame* chosen) {
    // Set before hide(), because hiding moves the focus, and the focus handler would otherwise
    // call reject in the middle of this.
    finished_ = true;
    // The frame may have gone while the list was open: only its address is
    // compared, never read through.
    if (chosen && chosen != registry_.mainFrame()) {
        const std::vector<CFrame*> now = registry_.Frames();
        // The main frame is left out of this search, as Listed adds it separately from Frames().
        if (std::find(now.begin(), now.end(), chosen) == now.end()) chosen = nullptr;
    }
    hide();
    // Deferred, because this runs inside signals and events of the dialog and its children, which
    // are still in use until they return.
    deleteLater();
    if (!chosen) return;
    FrameWindow& window = chosen->window();
    // A minimised window is restored before it is activated.
    if (window.IsMinimised()) window.Restore(false);
    window.Activate();
}

void WindowsList::MinimiseAll() {
    // The list closes first. Its deletion waits for the event loop, so registry_ can still be used
    // on the next line.
    reject();
    registry_.MinimizeAll();
}

void WindowsList::CloseAll() {
    // The list goes first: it holds pointers to the frames that close now.
    reject();
    registry_.CloseAll();
}
