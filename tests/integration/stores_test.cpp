// The profile and the files on the real Qt implementations and real files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "full_disk.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_stores.h"

#include <unistd.h>

namespace {

// Reads with plain QFile, apart from the classes under test, so a fault in them cannot hide
// itself. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    // The size is passed along, so a zero byte does not cut the text short.
    return std::string(b.constData(), size_t(b.size()));
}

TEST(QtProfileStore, SectionsAreGroupsAndTextsAreShiftJisInside) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("seltr.ini");
    {
        QtProfileStore store(ini);
        // The part before the backslash becomes the ini section and the rest goes in front of the
        // key: Options\Log with LogChan is written as Log\LogChan=1 under [Options].
        store.SetInt("Options\\Log", "LogChan", 1);
        store.SetString("UserInfo", "RealName", "\x8e\x52\x93\x63\x91\xbe\x98\x59");  // 山田太郎
        store.SetString("Options\\Title", "Chan", "%@%T[%M]: %t");
        // QSettings can take commas for list separators, so this value has to come back as one
        // text, including the comma in the face name.
        store.SetString("Font", "Message",
                        "-16,0,0,0,400,0,0,0,128,4,0,1,2,000000,IPA Gothic, Bold");
        store.SetInt("Server", "Port", -5);
        ASSERT_TRUE(store.Flush());
    }
    const std::string text = ReadFile(ini);
    EXPECT_NE(text.find("[Options]"), std::string::npos);
    EXPECT_NE(text.find("Log\\LogChan=1"), std::string::npos);

    QtProfileStore again(ini);
    EXPECT_EQ(again.GetInt("Options\\Log", "LogChan"), 1);
    EXPECT_EQ(again.GetString("UserInfo", "RealName"), "\x8e\x52\x93\x63\x91\xbe\x98\x59");
    EXPECT_EQ(again.GetString("Options\\Title", "Chan"), "%@%T[%M]: %t");
    EXPECT_EQ(again.GetString("Font", "Message"),
              "-16,0,0,0,400,0,0,0,128,4,0,1,2,000000,IPA Gothic, Bold");
    EXPECT_EQ(again.GetInt("Server", "Port"), -5);
    // A missing key gives no value rather than 0, so a caller can tell it from a stored zero.
    EXPECT_EQ(again.GetInt("Server", "Missing"), std::nullopt);
    // A text where a number belongs is not a number.
    EXPECT_EQ(again.GetInt("UserInfo", "RealName"), std::nullopt);
    // The removal must be visible to the next read from the same store, with no Flush in between.
    again.Remove("Server", "Port");
    EXPECT_EQ(again.GetInt("Server", "Port"), std::nullopt);
}

TEST(QtProfileStore, HandEditedValuesReadAsWritten) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("seltr.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written by hand, without the quotes that QSettings puts around a text with commas. QSettings
    // reads such a value as a list, so the store has to join a and b again. Spaces around a number
    // are allowed, but abc must not turn into 0.
    f.write("[Options]\nIsOn\\Interval=abc\nIsOn\\Popup= 0 \nBrowser=a, b\n[Server]\nPort=6668\n");
    // Closing puts the buffered text on disk before the store opens the same path.
    f.close();
    QtProfileStore store(ini);
    EXPECT_EQ(store.GetInt("Options\\IsOn", "Interval"), std::nullopt);
    EXPECT_EQ(store.GetInt("Options\\IsOn", "Popup"), 0);
    EXPECT_EQ(store.GetString("Options", "Browser"), "a, b");
    EXPECT_EQ(store.GetInt("Server", "Port"), 6668);
}

TEST(QtProfileStore, AFailedWriteIsReportedAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("seltr.ini");
    {
        QtProfileStore store(ini);
        store.SetString("Settings", "QuitMsg", "old");
        ASSERT_TRUE(store.Flush());
    }
    const std::string before = ReadFile(ini);
    QtProfileStore store(ini);
    // Far longer than the old value, so a partly written file could not be taken for the old one.
    store.SetString("Settings", "QuitMsg", std::string(4096, 'x'));
    {
        // The disk is full just for this block and works again before the file is compared.
        FullDisk full(64);
        EXPECT_FALSE(store.Flush());
    }
    EXPECT_EQ(ReadFile(ini), before);
    // The location has to name the file, so that a message about the failure can say which one it
    // was.
    EXPECT_NE(store.Location().find("seltr.ini"), std::string::npos);
}

TEST(QtFiles, ReadsWholeFilesAndTellsMissingFromFailed) {
    QTemporaryDir dir;
    QtFiles files;
    std::string bytes, error;
    const std::string path = dir.filePath("servers.txt").toStdString();
    EXPECT_EQ(files.ReadAll(path, bytes, error), ReadResult::kMissing);
    // The length is given because the text has a zero byte inside: 16 characters, CR LF, the zero
    // and 0xFF make 20. Without it the string would end after 18 bytes.
    ASSERT_TRUE(files.WriteAtomically(path, std::string("irc.example 6667\r\n\0\xff", 20), error))
        << error;
    EXPECT_EQ(files.ReadAll(path, bytes, error), ReadResult::kOk);
    EXPECT_EQ(bytes, std::string("irc.example 6667\r\n\0\xff", 20));
    // A folder where the file should be cannot be read.
    const std::string folder = dir.filePath("sub").toStdString();
    // Something exists at this path but is not a file, so the answer must be kFailed with an error
    // text and not kMissing.
    QDir().mkpath(QString::fromStdString(folder));
    EXPECT_EQ(files.ReadAll(folder, bytes, error), ReadResult::kFailed);
    EXPECT_FALSE(error.empty());
}

TEST(QtFiles, FailedWriteLeavesTheOldFileIntact) {
    QTemporaryDir dir;
    QtFiles files;
    std::string error;
    const std::string path = dir.filePath("channels.txt").toStdString();
    ASSERT_TRUE(files.WriteAtomically(path, "chan #old\r\n", error));
    {
        FullDisk full(16);
        EXPECT_FALSE(files.WriteAtomically(path, std::string(1000, 'n'), error));
    }
    // The caller needs a reason as well as the false result.
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(QString::fromStdString(path)), "chan #old\r\n");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // A folder that does not exist cannot take a file.
    EXPECT_FALSE(
        files.WriteAtomically(dir.filePath("no/such/dir/f.txt").toStdString(), "x", error));
}

// Paths inside the program are Shift-JIS. The file is looked up by its Unicode name as well, since
// writing and reading with the same wrong conversion would agree with each other.
TEST(QtFiles, ShiftJisPathsAreFileSystemNames) {
    QTemporaryDir dir;
    QtFiles files;
    std::string error, bytes;
    // "ログ.txt" in Shift-JIS.
    const std::string path = dir.path().toStdString() + "/\x83\x8d\x83\x4f.txt";
    ASSERT_TRUE(files.WriteAtomically(path, "x", error)) << error;
    EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8("ログ.txt"))));
    EXPECT_EQ(files.ReadAll(path, bytes, error), ReadResult::kOk);
}

// Without a bus each call has to give a plain negative answer: false, false and no value.
TEST(SecretServiceStore, WithoutASessionBusItIsNotAvailable) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Must come before the store is made, so that it never sees the address of a running session.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    SecretServiceStore store;
    EXPECT_FALSE(store.Available());
    EXPECT_FALSE(store.Store("seltr/irc.example:6667", "secret"));
    EXPECT_EQ(store.Load("seltr/irc.example:6667"), std::nullopt);
    // Later tests in the same process share the environment. The checks above are EXPECTs, so this
    // line is reached even when they fail; a variable that was unset stays unset.
    if (!saved.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

}  // namespace

namespace {

TEST(QtShell, ProgramsGetTheirArgumentsWithoutAShell) {
    QTemporaryDir dir;
    QtShell shell;
    // Through a shell the name would be three words and a command.
    const std::string name = dir.path().toStdString() + "/a b;$(echo evil)";
    ASSERT_TRUE(shell.StartProgram("touch", {name}));
    // StartProgram does not wait for the program to finish, so the file may appear later: up to
    // 100 looks, 20 ms apart, about two seconds.
    for (int i = 0; i < 100 && !QFile::exists(QString::fromStdString(name)); ++i) usleep(20000);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(name)));
    // A name split at its space or semicolon would have left other files or more than one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // A program that cannot be started has to be reported by the call itself.
    EXPECT_FALSE(shell.StartProgram("/no/such/program", {}));
}

}  // namespace
