// The top-level window of one conversation (main, channel, talk, DCC chat):
// the menu bar, tool bar and accelerators of its kind from the command
// table, the message view, the input bar, a status bar, and for a channel
// the splitter with the nick list. Made for its frame once the frame
// exists, and destroyed by the frame before the frame's own state goes.
#pragma once

#include <QMainWindow>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "client/command_table.h"
#include "frames/chan_services.h"
#include "frames/frame_window.h"

class CFrame;
class FrameChan;
class FrameChat;
class FrameMain;
class FrameTalk;
class QtDesktop;
class QLabel;
class QMenu;
class QSplitter;
class FindBar;
class InputBar;
class MessageView;
class NickListView;

class FrameWidget : public QMainWindow, public FrameWindow, public ChanPanes {
    Q_OBJECT
  public:
    // By the frame's type: the main window has the tray and the quit on
    // close, a channel window its nick list; a talk or chat window takes
    // dropped files.
    FrameWidget(FrameMain& frame, QtDesktop& desktop);
    FrameWidget(FrameChan& frame, QtDesktop& desktop);
    FrameWidget(FrameTalk& frame, QtDesktop& desktop);
    FrameWidget(FrameChat& frame, QtDesktop& desktop);
    ~FrameWidget() override;

    // FrameWindow
    void SetTitle(std::string_view title) override;
    void LinesAppended(const CText& text, size_t count) override;
    void LinesReleased(const CText& text) override;
    void SetStatusText(std::string_view text) override;
    bool IsMinimised() const override { return isMinimized() || !isVisible(); }
    bool IsActive() const override { return isActiveWindow(); }
    void Restore(bool keepFocus) override;
    void Minimise() override;
    void Activate() override;
    void Flash() override;
    void Notify(std::string_view title, std::string_view text) override;
    void Close() override;
    void FocusInput() override;
    void InsertIntoInput(std::string_view text) override;
    void InsertUtf8IntoInput(std::string_view utf8) override;
    void Beep() override;
    bool IsCtrlKeyDown() const override;
    void PostCommand(int commandId) override;
    void ApplySettings() override;
    void SetAlwaysOnTop(bool on) override;
    void ScrollView(ViewScroll how) override;
    void MoveSplitter() override;

    CFrame& frame() const { return frame_; }
    MessageView* view() const { return view_; }
    FindBar* findBar() const { return findBar_; }
    InputBar* input() const { return input_; }
    // Null outside channel windows.
    NickListView* nickList() const { return nickList_; }
    // Runs a command of the table on this window's frame, as its menu does.
    bool RunCommand(int id);
    // A popup menu of the table (the nick list's) at a global point,
    // enabled and checked for this frame.
    void ShowPopupMenu(PopupMenu menu, const QPoint& globalPos);
    // The window's normal rectangle (and a channel's pane sizes) into the
    // profile; done when the window goes, and at a logout.
    void SavePlacement();
    // Opened by another user's message while the user was in another of the
    // program's windows: shown without taking the keyboard.
    bool openedQuietly() const { return openedQuietly_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Files dragged over the view or the input bar are the window's.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ChanPanes: the nick list pane of a channel window.
    bool InputHasFocus() const override;
    void FocusNickList() override;
    void NickListReplaced(NickListModel& model) override;

  private:
    FrameWidget(CFrame& frame, QtDesktop& desktop, FrameMain* main, FrameChan* chan, bool drops);
    CommandContext Context() const;
    void BuildMenus();
    void BuildToolBar();
    void BuildShortcuts();
    void FillMenu(QMenu* menu, std::span<const MenuItem> items);
    QWidget* BuildChannelArea();
    void HookNickList();
    void RestorePlacement();
    bool TakesFileDrops() const { return drops_; }
    void SendFiles(const std::string& nick, const QStringList& files);

    CFrame& frame_;
    QtDesktop& desktop_;
    FrameMain* const main_;  // the main window's frame, else null
    FrameChan* const chan_;  // a channel window's frame, else null
    const bool drops_;
    MessageView* view_ = nullptr;
    FindBar* findBar_ = nullptr;
    InputBar* input_ = nullptr;
    NickListView* nickList_ = nullptr;
    QSplitter* splitter_ = nullptr;
    int nickPane_ = 1;  // the splitter index of the nick list
    QLabel* statusText_ = nullptr;
    bool closing_ = false;
    bool openedQuietly_ = false;
};
