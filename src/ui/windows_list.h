// The windows list: one large icon per conversation window ("Main" first,
// then every registered window by its target), to switch between them with
// Ctrl+Tab and Ctrl+Shift+Tab as long as Ctrl is held, or to minimise or
// close them all. Modeless, one at a time (QtDesktop keeps it); it cancels
// itself when the focus goes to another window.
#pragma once

#include <QDialog>

#include <vector>

class CFrame;
class FrameRegistry;
class QListWidget;

class WindowsList : public QDialog {
    Q_OBJECT
  public:
    // current: the window it was opened from, whose item is selected.
    // switching: opened by Ctrl+Tab with Ctrl still held, which has moved
    // on to the next window already.
    WindowsList(FrameRegistry& frames, CFrame& current, bool switching);

    QListWidget* list() const { return list_; }
    // Asked for again while open: it takes the focus.
    void Focus();
    // The focus to the item by places on (back when negative), wrapping.
    void Step(int by);

    void accept() override;
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The list goes; then the chosen frame, when there is one and it is
    // still there, is activated.
    void Finish(CFrame* chosen);
    void MinimiseAll();
    void CloseAll();

    FrameRegistry& registry_;
    QListWidget* list_;
    std::vector<CFrame*> frames_;  // by row
    bool finished_ = false;
    bool hadFocus_ = false;
};
