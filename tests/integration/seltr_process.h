// The real program as the integration tests start it: its files in a home
// folder of the test's, no display, connected to a local IRC server.
#pragma once

#include <cstdint>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// False when the program could not be started within ten seconds.
inline bool StartSeltr(QProcess& seltr, const QString& home, uint16_t port) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SELTR_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    seltr.setProcessEnvironment(env);
    seltr.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    seltr.start(SELTR_BINARY, {QString("irc://127.0.0.1:%1").arg(port)});
    return seltr.waitForStarted(10000);
}
