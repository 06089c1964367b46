// The channel window's mode and list dialogs: "Channel Switch" (the
// channel's flags, limit and key), the ban, exception and invite lists, and
// the automatic operator list. The first two kinds are modeless, one of a
// kind per channel window, and children of that window: they go with it,
// before its frame.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>

#include "client/channel_dialog_edits.h"
#include "client/desktop_port.h"
#include "frames/chan_services.h"

class CFrame;
class CServerSock;
class FrameChan;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class ChannelSwitchDialog : public QDialog {
    Q_OBJECT
  public:
    ChannelSwitchDialog(FrameChan& chan, QWidget* parent);

    // The eight flag boxes by mode letter (p s i t n m a r); null for others.
    QCheckBox* flagBox(char letter) const;
    QCheckBox* limitBox() const { return limitBox_; }
    QLineEdit* limitEdit() const { return limitEdit_; }
    QCheckBox* keyBox() const { return keyBox_; }
    QLineEdit* keyEdit() const { return keyEdit_; }
    QCheckBox* keepBox() const { return keepBox_; }
    bool closing() const { return closing_; }

    void accept() override;
    void done(int result) override;

  private:
    SwitchBoxes Boxes() const;

    FrameChan& chan_;
    ChannelMode shown_;  // the mode the dialog was opened on
    QCheckBox* flags_[8] = {};
    QCheckBox* limitBox_ = nullptr;
    QLineEdit* limitEdit_ = nullptr;
    QCheckBox* keyBox_ = nullptr;
    QLineEdit* keyEdit_ = nullptr;
    QCheckBox* keepBox_ = nullptr;
    bool closing_ = false;
};

// One opening of a ban, exception or invite list. Registered with its frame
// while open, which passes it the list's replies and MODE changes.
class MaskListDialog : public QDialog, public MaskListWindow {
    Q_OBJECT
  public:
    MaskListDialog(FrameChan& chan, MaskListKind kind, CServerSock& sock, QWidget* parent);
    ~MaskListDialog() override;

    void AddMask(std::string_view mask) override;
    void RemoveMask(std::string_view mask) override;

    QLineEdit* edit() const { return edit_; }
    QListWidget* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* delButton() const { return del_; }
    // The masks listed, as Shift-JIS, in list order.
    std::vector<std::string> Masks() const;

    void accept() override;
    void done(int result) override;

  private:
    void Unregister();
    void AddClicked();
    void DelClicked();
    void EditChanged();

    FrameChan& chan_;
    MaskListKind kind_;
    CServerSock& sock_;
    MaskListEdit edits_;
    QLineEdit* edit_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* del_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// The automatic operator list of one channel window; modal.
class OpListDialog : public QDialog {
    Q_OBJECT
  public:
    OpListDialog(FrameChan& chan, std::string_view preset, QWidget* parent);

    QLineEdit* edit() const { return edit_; }
    QListWidget* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* delButton() const { return del_; }
    const OpListEdit& edits() const { return edits_; }

    void accept() override;

  private:
    void AddClicked();
    void DelClicked();

    FrameChan& chan_;
    OpListEdit edits_;
    QLineEdit* edit_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* del_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Opens the channel dialog a tool window command asks for on a channel
// window: an open one of the kind is brought forward. False for any other
// window or frame (the caller's fallback applies). sock: where the list
// dialogs send; without it they do not open.
bool OpenChannelDialog(CFrame& frame, ToolWindow window, std::string_view preset,
                       CServerSock* sock);

// The open dialog of that kind on the frame's window, or null.
ChannelSwitchDialog* OpenSwitchDialog(CFrame& frame);
MaskListDialog* OpenMaskListDialog(FrameChan& chan, MaskListKind kind);
