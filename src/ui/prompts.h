// The small prompts of the menu commands: join, invite, away, topic,
// action, nick, talk and quit. Each is its own dialog; what the answer does
// is the command table's (client/command_table.cpp): a prompt only checks
// its fields and hands the answer on.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "client/desktop_port.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The common part: OK runs Accepted(), which answers or keeps the prompt
// open; Cancel, Esc and the close box answer "cancelled". The prompt goes
// once it has answered; done runs at most once, never from the destructor.
class PromptDialog : public QDialog {
    Q_OBJECT
  public:
    PromptDialog(QWidget* parent, PromptDone done);

    void accept() override;
    void reject() override;

  protected:
    // What OK answers; nullopt keeps the prompt open (a refused field).
    virtual std::optional<PromptAnswer> Accepted() = 0;
    // What Cancel answers.
    virtual PromptAnswer Cancelled() { return {}; }
    // An empty required field: the prompt stays, the focus goes back there.
    static bool Refused(QWidget* field, const QString& text);
    // A field with a character Shift-JIS cannot hold (an emoji), which
    // would go out as "?": the user is told, the focus goes there, and the
    // prompt stays. False when every field can be taken as it is.
    bool RefusedOutsideSjis();
    // The OK and Cancel row; false: OK alone.
    void AddButtons(class QBoxLayout* layout, bool withCancel = true);

  private:
    void Finish(const PromptAnswer& answer);

    PromptDone done_;
    bool finished_ = false;
};

// "Join Channel": the remembered channels to pick from or any name typed,
// and the channel's key.
class JoinPrompt : public PromptDialog {
    Q_OBJECT
  public:
    JoinPrompt(QWidget* parent, const PromptRequest& request, PromptDone done);
    QComboBox* channel() const { return channel_; }
    QLineEdit* key() const { return key_; }

  protected:
    std::optional<PromptAnswer> Accepted() override;

  private:
    QComboBox* channel_;
    QLineEdit* key_;
};

// "Talk with": the nicks who talked to the user, or any nick typed.
class TalkPrompt : public PromptDialog {
    Q_OBJECT
  public:
    TalkPrompt(QWidget* parent, const PromptRequest& request, PromptDone done);
    QComboBox* nick() const { return nick_; }

  protected:
    std::optional<PromptAnswer> Accepted() override;

  private:
    QComboBox* nick_;
};

// One edit: invite ("Nick:"), away ("Enter Away Message") and action
// ("Me:", OK alone). An empty text is answered too; the command ignores it.
class LinePrompt : public PromptDialog {
    Q_OBJECT
  public:
    LinePrompt(QWidget* parent, const PromptRequest& request, PromptDone done);
    QLineEdit* edit() const { return edit_; }

  protected:
    std::optional<PromptAnswer> Accepted() override;

  private:
    QLineEdit* edit_;
};

// The topic of a channel (the caption), and whether the channel keeps it.
class TopicPrompt : public PromptDialog {
    Q_OBJECT
  public:
    TopicPrompt(QWidget* parent, const QString& channel, const PromptRequest& request,
                PromptDone done);
    QLineEdit* topic() const { return topic_; }
    QCheckBox* keep() const { return keep_; }

  protected:
    std::optional<PromptAnswer> Accepted() override;
    PromptAnswer Cancelled() override;

  private:
    QLineEdit* topic_;
    QCheckBox* keep_;
};

// "Nickname": the nick now and the new one, at most 9 characters; a nick
// with a letter a nick cannot hold is refused with a message.
class NickPrompt : public PromptDialog {
    Q_OBJECT
  public:
    static constexpr int kMaxNick = 9;
    static constexpr const char* kIllegalNick = "Specified nickname contains illegal letter.";

    NickPrompt(QWidget* parent, const PromptRequest& request, PromptDone done);
    QLineEdit* nick() const { return nick_; }

  protected:
    std::optional<PromptAnswer> Accepted() override;

  private:
    QLineEdit* nick_;
};

// The quit message; "&Save" stores it (an empty one removes it) and the
// prompt stays.
class QuitPrompt : public PromptDialog {
    Q_OBJECT
  public:
    QuitPrompt(QWidget* parent, const PromptRequest& request, PromptDone done);
    QLineEdit* message() const { return message_; }

  protected:
    std::optional<PromptAnswer> Accepted() override;

  private:
    QLineEdit* message_;
};

// The prompt of request, not shown yet. channel: the topic prompt's caption.
PromptDialog* MakePrompt(QWidget* parent, const PromptRequest& request, const QString& channel,
                         PromptDone done);
// Whether the prompt is modeless (several may be open; the user may type in
// the windows meanwhile).
bool IsModelessPrompt(TextPrompt prompt);

// The session's nick prompt when the server refused every nick: the same
// dialog, modeless, shown without taking the keyboard from the window the
// user types in. done gets the nick, or nothing when cancelled.
void AskNickWithoutFocus(QWidget* parent, std::string_view current,
                         std::function<void(std::optional<std::string>)> done);
