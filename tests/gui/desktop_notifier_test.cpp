// Notifications reach a notification service on a private session bus, as
// the desktop's would get them, and choosing one brings its window forward.
#include "ui/desktop_notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "core_rig.h"
#include "frames/frame_talk.h"
#include "ui/frame_widget.h"
#include "ui/qt_desktop.h"
#include "widget_fixtures.h"

namespace {

// The service: every Notify call is kept, and answered with its number.
class FakeNotifications : public QDBusVirtualObject {
  public:
    struct Call {
        QString title, body;
        QStringList actions;
    };
    std::vector<Call> calls;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false leaves the message unhandled, so Qt answers any other method with an
        // error.
        if (message.member() != "Notify") return false;
        const QList<QVariant> args = message.arguments();
        // Notify carries eight arguments; the title, body and action list sit at indexes 3, 4 and
        // 5.
        if (args.size() != 8) return false;
        calls.push_back({args[3].toString(), args[4].toString(), args[5].toStringList()});
        // The reply is the list's size after the push, so the first call gets 1, the id the test's
        // signals name later.
        connection.send(message.createReply(QVariant::fromValue(uint(calls.size()))));
        return true;
    }
};

class DesktopNotifierTest : public ::testing::Test {
  protected:
    // Starts a private bus, reads its address from the daemon's first output line, then claims the
    // service name and object path on it. This must be done before a notifier calls Show, or the
    // call finds no one to answer.
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
        // Without forking, the daemon stays this QProcess's own child, so TearDown can kill it;
        // its address goes to descriptor 1, the stdout that readLine reads.
        bus.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(bus.waitForStarted());
        ASSERT_TRUE(bus.waitForReadyRead(5000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, "notification-service"));
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(service->registerService(DesktopNotifier::kService));
        ASSERT_TRUE(service->registerVirtualObject(DesktopNotifier::kPath, &fake));
    }
    // Runs after a skip or a failed assertion in SetUp too, so service may still be null here.
    void TearDown() override {
        if (service) {
            service->unregisterObject(DesktopNotifier::kPath);
            QDBusConnection::disconnectFromBus("notification-service");
        }
        QDBusConnection::disconnectFromBus("notifier");
        bus.kill();
        bus.waitForFinished();
    }
    // The connection name differs from the service's, so calls and signals really cross the bus
    // between two connections.
    QDBusConnection Client() { return QDBusConnection::connectToBus(address, "notifier"); }
    // Waits until the service has count calls.
    bool WaitForCalls(size_t count) {
        // At most 200 waits of 10 ms, about 2 s; qWait runs the event loop meanwhile.
        for (int i = 0; i < 200 && fake.calls.size() < count; ++i) QTest::qWait(10);
        return fake.calls.size() >= count;
    }
    void Emit(const char* signal, const QList<QVariant>& args) {
        QDBusMessage message =
            QDBusMessage::createSignal(DesktopNotifier::kPath, DesktopNotifier::kService, signal);
        message.setArguments(args);
        service->send(message);
    }

    QProcess bus;
    QString address;
    std::unique_ptr<QDBusConnection> service;
    FakeNotifications fake;
};

TEST_F(DesktopNotifierTest, ShowsPlainTextAndChoosingItRaisesTheWindow) {
    DesktopNotifier notifier(Client());
    int fallbacks = 0;
    notifier.fallback = [&](const QString&, const QString&) { return ++fallbacks > 0; };
    QWidget window;
    window.show();
    // Minimised first, so that raising the window is a change the test can see.
    window.showMinimized();
    notifier.Show("bea", QString::fromUtf8("<b>寿司</b> \x02 ok"), &window);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(fake.calls[0].title, "bea");
    // The markup arrives escaped and the \x02 is dropped, which leaves the two spaces that stood
    // around it.
    EXPECT_EQ(fake.calls[0].body, QString::fromUtf8("&lt;b&gt;寿司&lt;/b&gt;  ok"));
    EXPECT_TRUE(fake.calls[0].actions.contains("default"));
    // The service records the call before its reply reaches the notifier, so the open count is
    // polled.
    for (int i = 0; i < 100 && notifier.openCount() == 0; ++i) QTest::qWait(10);
    ASSERT_EQ(notifier.openCount(), 1u);

    Emit("ActionInvoked", {uint(1), QStringLiteral("default")});
    for (int i = 0; i < 100 && window.isMinimized(); ++i) QTest::qWait(10);
    EXPECT_FALSE(window.isMinimized());
    Emit("NotificationClosed", {uint(1), uint(2)});
    for (int i = 0; i < 100 && notifier.openCount() != 0; ++i) QTest::qWait(10);
    EXPECT_EQ(notifier.openCount(), 0u);
    EXPECT_EQ(fallbacks, 0);

    // No service on the bus: the fall-back shows it.
    service->unregisterService(DesktopNotifier::kService);
    // The failure may arrive only through the event loop, hence the wait; the count was 0 just
    // before, so the 1 comes from this call.
    notifier.Show("bea", "again", &window);
    for (int i = 0; i < 200 && fallbacks == 0; ++i) QTest::qWait(10);
    EXPECT_EQ(fallbacks, 1);
}

}  // namespace
