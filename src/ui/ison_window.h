// The ISON window: a small tool window with the watched nicks that are
// on-line now, opened when one comes on-line (or by "Show ISON") and closed
// when polling stops. Its menu reaches the WHOIS, a talk window and the
// editor of the watched nicks.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "irc/nick_watch.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class QTreeWidget;
class QtDesktop;

class IsonToolWindow : public QWidget {
    Q_OBJECT

  public:
    IsonToolWindow(QtDesktop& desktop, QWidget* parent, const std::vector<std::string>& online);
    ~IsonToolWindow() override;

    // Whether a line holds the nick (compared ignoring case).
    bool Holds(std::string_view nick) const;
    // Adds the nick in its sorted place; false when it is there already.
    bool Add(std::string_view nick);
    void Remove(std::string_view nick);
    // The nicks in list order, as shown.
    QStringList Nicks() const;
    QListWidget* list() const { return list_; }
    // Writes the window's normal rectangle to Window\IsOn.
    void SavePlacement();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void RestorePlacement();
    // The selected nick; empty when there is none.
    std::string SelectedNick() const;
    void Whois();
    void Talk();
    int RowOf(std::string_view nick) const;

    QtDesktop& desktop_;
    QListWidget* list_;
};

// The list of watched nicks with their on-line marks: add and remove, each
// change written to ison.txt at once.
class NickWatchEditor : public QDialog {
    Q_OBJECT

  public:
    NickWatchEditor(QtDesktop& desktop, QWidget* parent);

    QTreeWidget* list() const { return list_; }
    QLineEdit* edit() const { return edit_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QLabel* message() const { return message_; }
    // Shows the list as the watch holds it now.
    void Refresh();

  private:
    NickWatch* Watch() const;
    void AddTyped();
    void RemoveSelected();
    void Save();
    void UpdateButtons();

    QtDesktop& desktop_;
    QTreeWidget* list_;
    QLineEdit* edit_;
    QPushButton* add_;
    QPushButton* remove_;
    QLabel* message_;
    QTimer* refresh_;
    std::vector<std::pair<std::string, bool>> shown_;  // nick, on-line
};

// The port's view of the nick watch: the one ISON window and its editor.
class QtIsonView : public IsonView {
  public:
    explicit QtIsonView(QtDesktop& desktop) : desktop_(desktop) {}
    ~QtIsonView() override;

    Shown ShowOnline(std::string_view nick, const std::vector<std::string>& online) override;
    void ShowOffline(std::string_view nick) override;
    void Close() override;

    // The "Show ISON" command: closes an open window, opens a closed one.
    void Toggle();
    // Brings the open window up without taking the focus, or makes it;
    // false when there is no main window to make it for.
    bool Show();
    void OpenEditor();
    // The open window; null when there is none.
    IsonToolWindow* window() const;
    NickWatchEditor* editor() const { return editor_; }

  private:
    bool Open(const std::vector<std::string>& online);

    QtDesktop& desktop_;
    QPointer<IsonToolWindow> window_;
    QPointer<NickWatchEditor> editor_;
};
