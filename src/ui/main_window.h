// The main window of the first program: every line received, a line input
// that sends what is typed as a raw line, a status bar, Connect and
// Disconnect. The conversation frames take its place later.
#pragma once

#include <QMainWindow>

#include <QTextCharFormat>

#include <array>
#include <deque>
#include <utility>

#include "irc/basic_session.h"
#include "settings/font_set.h"

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

class MainWindow : public QMainWindow, public SessionView {
    Q_OBJECT
  public:
    explicit MainWindow(BasicSession& session, QWidget* parent = nullptr);

    // Draws the view and the input with the user's fonts and colours.
    void ApplyFonts(const FontSet& fonts);

    // SessionView
    void ShowLine(int kind, std::string_view text) override;
    void SetStatus(std::string_view text) override;
    void ConnectionChanged(bool connected) override;

    // Draws the lines shown since the last batch now.
    void FlushLines();

    // For tests: the view and the input.
    QPlainTextEdit* view() const { return view_; }
    QLineEdit* input() const { return input_; }
    QAction* connectAction() const { return connect_; }
    QAction* disconnectAction() const { return disconnect_; }

  private:
    void SubmitInput();
    void UpdateActions();

  public:
    void RefreshActions() { UpdateActions(); }

  private:
    BasicSession& session_;
    QPlainTextEdit* view_;
    QLineEdit* input_;
    QAction* connect_;
    QAction* disconnect_;
    bool connected_ = false;
    static constexpr int kMaxLines = 5000;  // a flood must not grow memory without bound
    std::array<QTextCharFormat, 4> formats_;
    std::deque<std::pair<int, QString>> pending_;
    QTimer* flushTimer_ = nullptr;
};

// The font the program's text is drawn with: a Japanese family first, so
// that every code page 932 character has a glyph.
QFont JapaneseFont();
