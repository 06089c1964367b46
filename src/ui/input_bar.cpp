#include "ui/input_bar.h"

#include <algorithm>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPalette>
#include <QPointer>

#include "core/utf8_sjis.h"
#include "frames/frame.h"
#include "platform/qt/sjis_codec.h"
#include "settings/app_settings.h"
#include "settings/font_set.h"
#include "ui/font_map.h"

namespace {

bool IsTab(const QKeyEvent& key) {
    const bool tabKey = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    return tabKey && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// A menu entry shows a nick as it is: "&" is no mnemonic there.
QString MenuText(const std::string& sjis) {
    return SjisToUnicode(sjis).replace('&', QStringLiteral("&&"));
}

}  // namespace

InputBar::InputBar(const AppSettings& settings, QWidget* parent)
    : QLineEdit(parent), settings_(settings) {
    ApplyImeSetting(settings_.Options.ImeOn != 0);
}

InputBar::KeyAction InputBar::ActionFor(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool plain = !(mods & ~Qt::ShiftModifier);
    // Ctrl, with or without Shift: the control characters these keys type.
    const bool ctrl =
        (mods & Qt::ControlModifier) && !(mods & ~(Qt::ControlModifier | Qt::ShiftModifier));
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return plain ? &InputBar::Submit : nullptr;
        // Ctrl+Up and Ctrl+Down belong to the view.
        case Qt::Key_Up:
            return mods == Qt::NoModifier ? &InputBar::HistoryBack : nullptr;
        case Qt::Key_Down:
            return mods == Qt::NoModifier ? &InputBar::HistoryForward : nullptr;
        case Qt::Key_Escape:
            return mods == Qt::NoModifier ? &InputBar::ClearText : nullptr;
        default:
            break;
    }
    if (!ctrl) return nullptr;
    switch (key.key()) {
        case Qt::Key_B:
            return &InputBar::InsertBold;
        case Qt::Key_L:
            return &InputBar::InsertUnderline;
        case Qt::Key_R:
            return &InputBar::InsertReverse;
        case Qt::Key_K:
            return &InputBar::DestinationMenu;
        case Qt::Key_P:
            return &InputBar::HistoryBack;
        case Qt::Key_N:
            return &InputBar::HistoryForward;
        case Qt::Key_U:
            return &InputBar::ClearText;
        default:
            return nullptr;
    }
}

bool InputBar::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The bar's keys win over window accelerators while it has focus.
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (ActionFor(key) || IsTab(key)) {
            event->accept();
            return true;
        }
        // Any other key the window has an accelerator for is the window's,
        // even one the line edit would take itself (Ctrl+A, Ctrl+V).
        if (isAccelerator && isAccelerator(QKeySequence(key.keyCombination()))) {
            event->ignore();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Before the focus chain sees it: Tab is the frame's, never a
        // character and never Qt's focus move.
        if (const auto& key = static_cast<const QKeyEvent&>(*event); IsTab(key)) {
            Tab(key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QLineEdit::event(event);
}

void InputBar::keyPressEvent(QKeyEvent* event) {
    if (const KeyAction action = ActionFor(*event)) {
        // A key that reaches the bar during a composition must neither
        // submit nor replace the text: the composition would be lost.
        if (!InPreedit()) (this->*action)();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InputBar::inputMethodEvent(QInputMethodEvent* event) {
    // Every event carries the whole pre-edit; a commit comes with none.
    preedit_ = event->preeditString();
    QLineEdit::inputMethodEvent(event);
}

void InputBar::Submit() {
    if (!submit) return;
    const AppSettings& settings = settings_;
    const QString lost = FirstCharOutsideSjis(text());
    if (!lost.isEmpty()) {
        SubmitWide(lost);
        return;
    }
    const std::string typed = Text();
    // The frame may close its window, and this bar with it, on a command.
    const QPointer<InputBar> self(this);
    const bool handled = submit(TranslateShorthand(typed, settings.Options.ControlChar));
    if (!self || !handled) return;
    SetText(state_.Submitted(typed, settings_.Options.DestNick != 0));
}

// A window that sends UTF-8 carries such a line as written; elsewhere it
// would reach the others as "?", and the user decides what to do instead.
void InputBar::SubmitWide(const QString& lost) {
    MarkedSjis marked;
    if (!Utf8ToMarkedSjis(text().toUtf8().toStdString(), marked)) return;
    const char controlChar = settings_.Options.ControlChar;
    const std::string sjis = TranslateShorthand(marked.sjis, controlChar);
    const std::string utf8 = MarkedSjisToUtf8(sjis, marked.marks);
    const QPointer<InputBar> self(this);
    const Wide result = submitWide ? submitWide(sjis, utf8) : Wide::kRefused;
    if (!self) return;
    if (result == Wide::kSent) {
        SetText(state_.Submitted(StateText(), settings_.Options.DestNick != 0));
        return;
    }
    if (result == Wide::kRefused && refuse) {
        refuse(UnicodeToSjis(QStringLiteral("$ Not sent: ") + OutsideSjisReason(lost) +
                             QStringLiteral(" Write it another way, or choose UTF-8 in this "
                                            "window's Sending code menu.")));
    }
}

void InputBar::HistoryBack() {
    SetText(state_.Back(StateText()));
}

void InputBar::HistoryForward() {
    SetText(state_.Forward(StateText()));
}

void InputBar::InsertShorthand(char letter) {
    const QString shorthand = SjisToUnicode(ShorthandText(letter, settings_.Options.ControlChar));
    // insert() replaces the selection and leaves the caret after the text.
    if (hasSelectedText())
        insert(shorthand + selectedText() + shorthand);
    else
        insert(shorthand);
}

void InputBar::ClearText() {
    clear();
    state_.Clear();
}

void InputBar::DestinationMenu() {
    const std::vector<std::string>& destinations = state_.destinations();
    if (destinations.empty()) return;
    // No parent: the menu must outlive the bar should its window close
    // while the menu is open.
    QMenu menu;
    for (size_t i = 0; i < destinations.size(); ++i)
        menu.addAction(MenuText(destinations[i]))->setData(static_cast<qulonglong>(i));
    // Anchored at the bar's top-left corner and opening upwards, so that
    // it covers the conversation rather than the line being edited (Qt
    // moves it below should there be no room above).
    const QPointer<InputBar> self(this);
    const QAction* chosen = menu.exec(mapToGlobal(QPoint(0, -menu.sizeHint().height())));
    if (!self || !chosen) return;
    SetText(state_.ChooseDestination(chosen->data().toULongLong(), StateText()));
}

void InputBar::Paste() {
    if (paste)
        paste();
    else
        QLineEdit::paste();
}

void InputBar::Tab(bool backward) {
    if (CompleteNick(backward)) return;
    completer_.Reset();
    if (tabKey) tabKey();
}

bool InputBar::CompleteNick(bool backward) {
    if (!completionNicks || hasSelectedText() || InPreedit()) return false;
    const QString line = text();
    const int caret = cursorPosition();
    int wordStart = caret;
    std::optional<std::string> insert;
    if (completer_.active() && line == completedText_ && caret == completedCaret_) {
        wordStart = caret - int(SjisToUnicode(completer_.inserted()).size());
        insert = completer_.Cycle(backward);
    } else {
        while (wordStart > 0 && line[wordStart - 1] != ' ') --wordStart;
        const QString word = line.mid(wordStart, caret - wordStart);
        const bool opensLine = line.left(wordStart).trimmed().isEmpty();
        insert = completer_.Complete(UnicodeToSjis(word), opensLine, completionNicks());
    }
    if (!insert) return false;
    const QString shown = SjisToUnicode(*insert);
    QString next = line;
    next.replace(wordStart, caret - wordStart, shown);
    setText(next);
    setCursorPosition(wordStart + int(shown.size()));
    completedText_ = next;
    completedCaret_ = cursorPosition();
    return true;
}

void InputBar::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu;
    QAction* pasteAction = menu.addAction(QStringLiteral("&Paste\tCtrl+V"));
    pasteAction->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    QAction* nicksAction = menu.addAction(QStringLiteral("&Nicks\tCtrl+K"));
    nicksAction->setEnabled(!state_.destinations().empty());
    QAction* helpAction = menu.addAction(QStringLiteral("&Help"));
    helpAction->setEnabled(static_cast<bool>(help));
    const QPointer<InputBar> self(this);
    const QAction* chosen = menu.exec(event->globalPos());
    event->accept();
    if (!self || !chosen) return;
    if (chosen == pasteAction)
        Paste();
    else if (chosen == nicksAction)
        DestinationMenu();
    else if (chosen == helpAction && help)
        help();
}

void InputBar::SaveSelection() {
    selectionSaved_ = true;
    caret_ = cursorPosition();
    selStart_ = hasSelectedText() ? selectionStart() : caret_;
    selEnd_ = hasSelectedText() ? selectionEnd() : caret_;
}

void InputBar::RestoreSelection() {
    const auto length = static_cast<int>(text().size());
    const int start = std::min(selStart_, length), end = std::min(selEnd_, length);
    if (start == end)
        setCursorPosition(std::min(caret_, length));
    else if (caret_ == selStart_)
        setSelection(end, start - end);  // the caret stays at the start
    else
        setSelection(start, end - start);
}

void InputBar::focusOutEvent(QFocusEvent* event) {
    SaveSelection();
    hasFocus_ = false;
    QLineEdit::focusOutEvent(event);
}

void InputBar::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (selectionSaved_) RestoreSelection();
    hasFocus_ = true;
}

void InputBar::SetText(const std::string& sjis) {
    const auto wide = wide_.find(sjis);
    setText(wide != wide_.end() ? wide->second : SjisToUnicode(sjis));  // the caret goes to the end
    // Replacing the text ends any composition.
    preedit_.clear();
    if (!hasFocus_) SaveSelection();
}

std::string InputBar::Text() const {
    return UnicodeToSjis(text());
}

// The history and the destinations keep Shift-JIS: a line with characters
// it cannot hold is kept there with geta marks, and its text here, so that
// it comes back whole.
std::string InputBar::StateText() {
    const QString shown = text();
    if (FirstCharOutsideSjis(shown).isEmpty()) return UnicodeToSjis(shown);
    MarkedSjis marked;
    if (!Utf8ToMarkedSjis(shown.toUtf8().toStdString(), marked)) return UnicodeToSjis(shown);
    if (wide_.size() >= 4 * InputBarState::kMaxHistory) {
        // Only what the history can still give back is worth keeping.
        std::map<std::string, QString> kept;
        for (const std::string& line : state_.history())
            if (auto it = wide_.find(line); it != wide_.end()) kept.insert(*it);
        wide_ = std::move(kept);
    }
    wide_[marked.sjis] = shown;
    return marked.sjis;
}

void InputBar::InsertAtCaret(const std::string& sjis) {
    InsertUnicodeAtCaret(SjisToUnicode(sjis));
}

void InputBar::InsertUnicodeAtCaret(const QString& text) {
    insert(text);
    if (!hasFocus_) SaveSelection();
}

void InputBar::ApplyFonts(const FontSet* fonts) {
    if (!fonts) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ToQColor(fonts->back));
    palette.setColor(QPalette::Text, ToQColor((*fonts)[FontKind::kMessage].colour));
    setPalette(palette);
    setFont(ToQFont(fonts->normal));
}

void InputBar::ApplyImeSetting(bool imeOn) {
    // Qt cannot open or close the input method itself, so both states keep
    // it enabled (turning it off would leave no way to type Japanese) with
    // no hint that restricts the input; the user switches it as usual.
    Q_UNUSED(imeOn)
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setInputMethodHints(Qt::ImhNone);
}
