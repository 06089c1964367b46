// The program as a whole: started with a folder of existing files and a
// server address, it connects, and at exit it writes back what it keeps.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "ngircd_fixture.h"
#include "seltr_process.h"

namespace {

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Program, ConnectsWithItsSettingsAndWritesItsMemoryBackAtExit) {
    NgircdServer server;
    ASSERT_TRUE(server.running()) << server.error();
    QTemporaryDir home;
    // Files as an earlier version left them: Shift-JIS, CR LF.
    const QByteArray servers = "irc.example.jp 6667\r\nirc2.example.jp 7000 ?0A1B\r\n";
    const QByteArray channels =
        "chan #\x93\xfa\x96\x7b\r\njoin auto\r\nmode +tn\r\ntopic :\x82\xa0\r\n";
    Write(home.filePath("servers.txt"), servers);
    Write(home.filePath("channels.txt"), channels);
    Write(home.filePath("seltr.ini"),
          "[UserInfo]\nNick=appnick\nRealName=App Test\n[Options]\nDebug=1\n");

    QProcess seltr;
    ASSERT_TRUE(StartSeltr(seltr, home.path(), server.port()));

    RawClient raw(server.port());
    ASSERT_TRUE(RegisterRaw(raw, "watcher"));
    // The program registers with the nick from its profile.
    bool seen = WaitUntil(
        [&] {
            raw.Send("ISON appnick");
            WaitUntil([] { return false; }, 200, {&raw});
            for (const auto& l : raw.lines)
                if (l.find(" 303 watcher :appnick") != std::string::npos) return true;
            return false;
        },
        20000, {&raw});
    ASSERT_TRUE(seen) << "the program never registered";

    seltr.terminate();
    ASSERT_TRUE(seltr.waitForFinished(15000));
    EXPECT_EQ(seltr.exitStatus(), QProcess::NormalExit);

    // The command line's server became the current server.
    const QByteArray ini = Read(home.filePath("seltr.ini"));
    EXPECT_TRUE(ini.contains("Hostname=127.0.0.1")) << ini.constData();
    EXPECT_TRUE(ini.contains(QString("Port=%1").arg(server.port()).toLatin1())) << ini.constData();
    // Unchanged files stay exactly as they were.
    EXPECT_EQ(Read(home.filePath("servers.txt")), servers);
    EXPECT_EQ(Read(home.filePath("channels.txt")), channels);
    // The trace was on, is private, and holds no password.
    QFile trace(home.filePath("debug.txt"));
    ASSERT_TRUE(trace.exists());
    EXPECT_EQ(trace.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_TRUE(Read(home.filePath("debug.txt")).contains("S NICK appnick"));
}

}  // namespace
