// The "Setup" sheet: every setup page, in the order of setup_pages.h, with
// OK and Cancel. Fifteen pages do not fit in one row of tabs, so the page
// names stand in a list on the left and the chosen page beside it, as in
// desktop preference dialogs: every name stays visible, and the arrow keys
// walk the pages.
//
// A page is left only when it agrees (Leave); OK applies every page that
// was shown during this opening, Cancel applies none. The sheet is modal
// but does not block its caller: it reports its end through finished().
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "ui/setup_page.h"

class ChannelStore;
class FrameRegistry;
class KeywordList;
class NickWatch;
class PluginLoader;
class QtDesktop;
class SendCodes;
class ServerList;
class Sound;
class SetupEffects;
class QListWidget;
class QStackedWidget;
class QLabel;

// What the pages edit besides the settings, one service a page; each null
// when the program has none (its page says so).
struct SetupServices {
    ServerList* servers = nullptr;
    SendCodes* sendCodes = nullptr;
    ChannelStore* channels = nullptr;
    NickWatch* nickWatch = nullptr;
    Sound* sound = nullptr;
    KeywordList* keywords = nullptr;
    PluginLoader* plugins = nullptr;
};

class SetupSheet : public QDialog {
    Q_OBJECT

  public:
    // The sheet gives each page the settings, the one service it edits and
    // its effects on the running program; frames take the new sending codes
    // on OK. desktop (its fonts and profile) may be null in tests.
    SetupSheet(const SetupContext& context, const SetupServices& services,
               std::unique_ptr<SetupEffects> effects, FrameRegistry& frames, QtDesktop* desktop,
               int startPage, QWidget* parent = nullptr);
    ~SetupSheet() override;

    int pageCount() const { return int(pages_.size()); }
    SetupPage* page(int index) const;
    int currentIndex() const { return current_; }
    // Moves to the page at index. False when the page being left refused
    // (the user was told, and the sheet stays where it was).
    bool SetCurrentPage(int index);
    // A page asked for the windows' titles to be rebuilt.
    bool wantsRetitle() const;

    // OK: the current page is left first; a refusal keeps the sheet open.
    void accept() override;

  private:
    void ShowChosen(int row);
    void Step(int delta);

    FrameRegistry& frames_;
    std::unique_ptr<SetupEffects> effects_;
    std::vector<SetupPage*> pages_;  // owned by the stack
    QListWidget* list_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* heading_ = nullptr;
    int current_ = 0;
};
