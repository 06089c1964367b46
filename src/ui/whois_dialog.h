// The WhoIs windows: one modeless window per nick, filled in by the WHOIS
// and WHOWAS replies, with buttons to join one of the nick's channels, talk
// to it, ignore it, copy what is known and move to its server.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "client/whois_record.h"
#include "irc/irc_services.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QtDesktop;

class WhoisDialog : public QDialog {
    Q_OBJECT

  public:
    explicit WhoisDialog(QtDesktop& desktop);

    WhoisRecord& record() { return record_; }
    const WhoisRecord& record() const { return record_; }
    // The controls from the record.
    void Refresh();

    // The buttons' actions, as a click runs them.
    void JoinSelected();
    void TalkToNick();
    void IgnoreNick();
    void CopyToClipboard();
    void UseServer();

  private:
    QLineEdit* AddField(class QFormLayout* form, const char* caption, const char* name);
    QPushButton* AddButton(class QVBoxLayout* column, const char* text, const char* name,
                           void (WhoisDialog::*action)());

    QtDesktop& desktop_;
    WhoisRecord record_;
    QLineEdit* nick_;
    QLineEdit* address_;
    QLineEdit* realName_;
    QComboBox* channels_;
    QLineEdit* server_;
    QLineEdit* serverInfo_;
    QLineEdit* away_;
    QLineEdit* idle_;
    QLineEdit* moreInfo_;
    QPushButton* close_;
    QPushButton* join_;
    QPushButton* use_;
};

// The intake the numeric replies fill: the open windows by nick exactly as
// the replies give it, so "Taro" and "taro" are two windows.
class QtWhoisWindows : public WhoisIntake {
  public:
    // WHOIS windows open at once. Replies past that (a server, or someone
    // making it send them, by the thousand) are lines in the main window.
    static constexpr size_t kMaxOpen = 8;
    explicit QtWhoisWindows(QtDesktop& desktop) : desktop_(desktop) {}
    ~QtWhoisWindows() override;
    QtWhoisWindows(const QtWhoisWindows&) = delete;
    QtWhoisWindows& operator=(const QtWhoisWindows&) = delete;

    bool WhoisUser(std::string_view nick, std::string_view user, std::string_view host,
                   std::string_view realName) override;
    bool WhoisServer(std::string_view nick, std::string_view server,
                     std::string_view info) override;
    bool WhoisAway(std::string_view nick, std::string_view text) override;
    bool WhoisOperator(std::string_view nick, std::string_view text) override;
    bool WhoisIdle(std::string_view nick, std::string_view seconds, std::string_view text) override;
    bool WhoisChannels(std::string_view nick, std::string_view text) override;

    // Null: no window is open for the nick.
    WhoisDialog* Find(std::string_view nick) const;
    size_t openCount() const;

  private:
    // Applies change to the nick's open window; false when there is none.
    bool Update(std::string_view nick, const std::function<void(WhoisRecord&)>& change);

    QtDesktop& desktop_;
    std::map<std::string, QPointer<WhoisDialog>, std::less<>> open_;
};
