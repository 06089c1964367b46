// Desktop notifications through the freedesktop notification service on the
// session bus: a title and a plain-text body, and choosing the notification
// brings its window to the front. Where no such service answers, the
// fallback (the tray icon's message, when there is a tray) is used.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

class QDBusPendingCallWatcher;

class DesktopNotifier : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);

    // window: what choosing the notification brings to the front.
    void Show(const QString& title, const QString& body, QWidget* window);

    // Shown instead when the service does not answer; false: not shown.
    std::function<bool(const QString& title, const QString& body)> fallback;
    // Notifications shown and not yet closed by the service.
    size_t openCount() const { return windows_.size(); }

  private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

  private:
    void OnSent(QDBusPendingCallWatcher* call, const QString& title, const QString& body,
                QPointer<QWidget> window);

    QDBusConnection bus_;
    std::map<uint, QPointer<QWidget>> windows_;
};
