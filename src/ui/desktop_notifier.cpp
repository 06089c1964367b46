/*
 * Sends notifications over D-Bus without waiting, and remembers which window belongs to each id
 * the service hands back. Show posts the call, OnSent files the reply's id in windows_, and the
 * two signals look that id up: one raises the window, the other forgets it. With no bus, or on an
 * error reply, the fallback gets the title and the unescaped body.
 */
#include "ui/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";
// Old notifications of a busy session are let go; the service closes them
// long before.
constexpr size_t kMaxRemembered = 64;

// Plain text: no markup reaches the service, and no control characters.
QString PlainBody(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    // A newline is the only character below 0x20 that stays; a tab is dropped, not turned into a
    // space.
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == '\n') plain += c;
    return plain.toHtmlEscaped();
}

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, "NotificationClosed", this,
                 SLOT(OnClosed(uint, uint)));
}

void DesktopNotifier::Show(const QString& title, const QString& body, QWidget* window) {
    if (!bus_.isConnected()) {
        if (fallback) fallback(title, body);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    const QVariantMap hints{{"category", QStringLiteral("im.received")},
                            {"desktop-entry", QStringLiteral("seltr")}};
    // Id 0 asks for a new notification instead of replacing one, and -1 leaves the timeout to the
    // service.
    call << QStringLiteral("Seltra") << uint(0) << QStringLiteral("seltr") << title
         << PlainBody(body) << QStringList{QStringLiteral("default"), QStringLiteral("Open")}
         << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The window may be destroyed before the reply comes; the QPointer then reads null.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, title, body, window = QPointer<QWidget>(window)](QDBusPendingCallWatcher* w) {
                OnSent(w, title, body, window);
            });
}

void DesktopNotifier::OnSent(QDBusPendingCallWatcher* call, const QString& title,
                             const QString& body, QPointer<QWidget> window) {
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        if (fallback) fallback(title, body);
        return;
    }
    // The map is ordered by id, so the lowest one goes. This happens before the insert, which
    // keeps the size at 64 or less.
    if (windows_.size() >= kMaxRemembered) windows_.erase(windows_.begin());
    windows_[reply.value()] = window;
}

void DesktopNotifier::OnActionInvoked(uint id, const QString&) {
    const auto it = windows_.find(id);
    if (it == windows_.end()) return;
    if (QWidget* window = it->second) {
        if (window->isMinimized()) window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void DesktopNotifier::OnClosed(uint id, uint) {
    windows_.erase(id);
}
