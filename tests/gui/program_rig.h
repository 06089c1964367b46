// The whole program on a private ngIRCd, its files in a temporary folder:
// what the tests that start the real program share.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "app/seltr_app.h"
#include "client/client_core.h"
#include "ngircd_fixture.h"

// taro, with the main window left where it is.
inline constexpr char kTaroProfile[] =
    "[UserInfo]\nNick=taro\nRealName=Taro\n[Options]\nHideMain=0\nMinimizeMain=0\n";

struct ProgramRig {
    NgircdServer server;
    QTemporaryDir home;
    std::unique_ptr<SeltraApp> app;

    ~ProgramRig() {
        app.reset();
        qunsetenv("SELTR_HOME");
    }

    // A file of the program folder, written before the program starts.
    bool Write(const QString& name, const QByteArray& bytes) {
        QFile file(home.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // The program with that profile, connecting to the server; without the
    // address it starts as a user's first start does.
    ClientCore& Start(const QByteArray& profile = kTaroProfile, bool withAddress = true) {
        Write("seltr.ini", profile);
        qputenv("SELTR_HOME", home.path().toLocal8Bit());
        QStringList arguments{"seltr"};
        if (withAddress) arguments << QString("irc://127.0.0.1:%1").arg(server.port());
        app = std::make_unique<SeltraApp>(arguments);
        return app->core();
    }
    bool Registered(int ms = 15000) {
        return WaitUntil([&] { return app->core().session().registered(); }, ms);
    }
};
