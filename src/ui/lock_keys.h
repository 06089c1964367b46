// The Caps Lock and Num Lock states for the status bar's indicators, read
// from the X server; where there is none (Wayland, offscreen) nothing is
// known and the indicators stay blank.
#pragma once

#include <QObject>

#include <optional>

struct LockKeys {
    bool caps = false;
    bool num = false;
    bool operator==(const LockKeys&) const = default;
};

std::optional<LockKeys> ReadLockKeys();

// Watches the keyboard of the whole application and says when a lock key
// may have changed; one for all windows.
class LockKeyWatcher : public QObject {
    Q_OBJECT
  public:
    explicit LockKeyWatcher(QObject* parent = nullptr);
    const std::optional<LockKeys>& state() const { return state_; }

  signals:
    void changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Refresh();
    std::optional<LockKeys> state_;
};
