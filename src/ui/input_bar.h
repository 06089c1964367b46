// The single-line input of a conversation window: history, addressee
// menu, formatting shorthands, and Japanese input through the input
// method. Text leaves and enters it as Shift-JIS.
#pragma once

#include <QKeySequence>
#include <QLineEdit>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frames/input_bar_state.h"
#include "frames/nick_completion.h"

struct AppSettings;
struct FontSet;
class QMenu;

class InputBar : public QLineEdit {
    Q_OBJECT
  public:
    // settings: the options in force; they outlive the bar.
    explicit InputBar(const AppSettings& settings, QWidget* parent = nullptr);

    // The frame's hooks; an empty one does nothing, except paste, where
    // the plain edit paste stands in.
    // Enter with the shorthands translated; false: the line was not
    // handled, the text stays and nothing goes into the history.
    std::function<bool(const std::string& sjisLine)> submit;
    // A line that cannot be sent as typed (a character Shift-JIS cannot
    // hold): why, in Shift-JIS. The text stays in the bar.
    std::function<void(const std::string& sjisReason)> refuse;
    // Enter on a line with such characters: sjis has geta marks in their
    // place, utf8 is the line as written (shorthands translated in both).
    // The frame sends it where its code can carry it.
    enum class Wide { kSent, kRefused, kKept };
    std::function<Wide(const std::string& sjis, const std::string& utf8)> submitWide;
    // Tab (Shift+Tab) with no nick to complete before the caret.
    std::function<void()> tabKey;
    // The nicks Tab completes, the most recent speakers first. Empty: Tab
    // completes nothing.
    std::function<std::vector<std::string>()> completionNicks;
    // The frame's paste command (Ctrl+V, the context menu): it decides
    // between InsertAtCaret for one line and sending several.
    std::function<void()> paste;
    std::function<void()> help;
    // Whether the window has an accelerator on this key; such a key is the
    // window's, except the bar's own keys above.
    std::function<bool(const QKeySequence& key)> isAccelerator;

    // Replaces the text, caret at the end.
    void SetText(const std::string& sjis);
    std::string Text() const;
    // At the caret, replacing the selection.
    void InsertAtCaret(const std::string& sjis);
    void InsertUnicodeAtCaret(const QString& text);
    // The plain Message font, the Message colour on "Back".
    void ApplyFonts(const FontSet* fonts);
    // Options ImeOn: there is no portable way to open or close an input
    // method, so the bar only keeps it enabled without hints that would
    // steer it.
    void ApplyImeSetting(bool imeOn);
    bool HasFocusFlag() const { return hasFocus_; }

    const InputBarState& state() const { return state_; }
    // A composition of the input method is in progress.
    bool InPreedit() const { return !preedit_.isEmpty(); }

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // The action of a key of the bar's own; nullptr: not one of them.
    using KeyAction = void (InputBar::*)();
    static KeyAction ActionFor(const QKeyEvent& key);

    void Submit();
    void SubmitWide(const QString& lost);
    std::string StateText();
    void HistoryBack();
    void HistoryForward();
    void InsertBold() { InsertShorthand('B'); }
    void InsertUnderline() { InsertShorthand('L'); }
    void InsertReverse() { InsertShorthand('R'); }
    void InsertShorthand(char letter);
    void ClearText();
    void DestinationMenu();
    void Paste();
    void Tab(bool backward);
    // Tab after a word that begins a nick; false: nothing to complete.
    bool CompleteNick(bool backward);
    void SaveSelection();
    void RestoreSelection();

    const AppSettings& settings_;
    InputBarState state_;
    std::map<std::string, QString> wide_;  // geta-marked form -> the text as written
    QString preedit_;
    bool hasFocus_ = false;
    NickCompleter completer_;
    // The text and caret the last completion left: a Tab on them cycles.
    QString completedText_;
    int completedCaret_ = -1;
    // Saved when the focus goes, restored when it comes back.
    bool selectionSaved_ = false;
    int selStart_ = 0, selEnd_ = 0, caret_ = 0;
};
