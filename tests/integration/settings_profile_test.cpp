// The whole memory of the program through the real profile and real files.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "core/paths.h"
#include "fake_stores.h"
#include "full_disk.h"
#include "platform/qt/qt_stores.h"
#include "settings/app_settings.h"
#include "settings/channel_store.h"
#include "settings/font_set.h"
#include "settings/server_list.h"

namespace {

// Every section saved with values far from the defaults, as a new run
// would find them.
AppSettings Unusual() {
    AppSettings s;
    // The space in the password gives a distinctive text to search the ini file for later.
    s.CurrentServer = {"irc.example.jp", 6697, "pass word", 0, ""};
    s.UserInfo.Nick = "\x91\xbe\x98\x59";  // 太郎: text in Shift-JIS
    s.UserInfo.Nick2 = "taro%d";
    s.UserInfo.NickAway = "taroAway";
    s.UserInfo.RealName = "\x8e\x52\x93\x63 \x91\xbe\x98\x59";
    s.UserInfo.UserInfo = "info, with a comma";
    s.UserInfo.LoginName = "taro";
    s.UserInfo.Hostname = "pc.example.jp";
    s.UserInfo.UserMode = {true, true, true};
    s.Log.LogMain = s.Log.LogChan = s.Log.LogTalk = 1;
    s.Log.FileMain = "/var/log/seltr main.txt";
    s.Log.Extension = ".log";
    s.Log.Append = 0;
    s.Log.DateFormat = "-%Y%m%d";
    s.Title.Main = "Seltra %N";
    s.Messages.Mode = 1;
    s.Messages.NickFormat = "<%s> ";
    s.Messages.TimeFormat = "%H:%M:%S";
    s.Event.Invite = 2;
    s.Event.Reconnect = 1;
    s.IsOn.Interval = 45;
    s.Beep.events[4] = {1, "/home/taro/\x89\xb9/\x8c\xc4\x82\xd1.wav", true};  // 音/呼び
    s.Beep.events[5].enabled = 0;
    s.NickList.Items = {2, 0, 3};
    s.NickList.Position = 1;
    s.Keyword.WholeLine = 1;
    s.Dcc.DccSendPackets = 20;
    s.Dcc.UseFakeAddr = 1;
    s.Dcc.FakeAddr = 0xC0000201;
    s.Dcc.Port = 5000;
    s.Options.ConnectOnStartup = 1;
    s.Options.Kana1ByteConv = 0;
    s.Options.Browser = "/usr/bin/firefox";
    s.Options.ControlChar = '#';
    s.Options.Debug = 1;
    return s;
}

// Two settings are the same when they store the same.
std::map<std::pair<std::string, std::string>, std::string> Stored(const AppSettings& s) {
    // Compares what SettingsStore writes, not the structs, so a member that no group stores cannot
    // make a difference here. The round trip test checks a few members directly for that reason.
    MemoryProfile profile;
    SettingsStore store(profile, nullptr, [](const std::string&) {});
    store.SaveServerEntry(s);
    // A group missing from this list is missing from the comparison. The round trip test saves by
    // a list of its own, so a new group belongs in both.
    for (auto group : {SettingGroup::kUserInfo, SettingGroup::kLog, SettingGroup::kTitle,
                       SettingGroup::kMessages, SettingGroup::kEvent, SettingGroup::kIsOn,
                       SettingGroup::kBeep, SettingGroup::kNickList, SettingGroup::kKeyword,
                       SettingGroup::kDcc, SettingGroup::kOther})
        store.SaveGroup(group, s);
    return profile.values;
}

// gtest builds a new fixture for each test, so each one starts with an empty folder, no ini file
// and no errors.
class RealProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_TRUE(home.isValid());
        ini = home.filePath("seltr.ini");
        // ProgramFilePath has to lead into the temporary folder before a test asks it for a data
        // file.
        SetProgramFolder(home.path().toStdString());
    }
    QTemporaryDir home;
    QString ini;
    std::vector<std::string> errors;
    // Captures this, so a store given the reporter must not outlive the fixture. Messages are
    // collected rather than shown, and the tests check that there were none, or exactly one.
    ErrorReporter report = [this](const std::string& t) { errors.push_back(t); };
};

TEST_F(RealProfile, EverySectionRoundTripsThroughTheIniFile) {
    const AppSettings saved = Unusual();
    {
        // The block ends the first profile and store before the file is read, so that what is
        // loaded later comes from the ini file and not from their memory.
        QtProfileStore profile(ini);
        FakeCredentialStore noKeyring;
        // With no keyring to take it, the password has to go into the ini file in some form, which
        // is what the search for its text below is about.
        noKeyring.available = false;
        SettingsStore store(profile, &noKeyring, report);
        ASSERT_TRUE(store.SaveServerEntry(saved));
        for (auto group : {SettingGroup::kUserInfo, SettingGroup::kLog, SettingGroup::kTitle,
                           SettingGroup::kMessages, SettingGroup::kEvent, SettingGroup::kIsOn,
                           SettingGroup::kBeep, SettingGroup::kNickList, SettingGroup::kKeyword,
                           SettingGroup::kDcc, SettingGroup::kOther})
            ASSERT_TRUE(store.SaveGroup(group, saved));
        ASSERT_TRUE(store.SaveQuitMessage("\x82\xb3\x82\xe6\x82\xa4\x82\xc8\x82\xe7"));
    }
    // The password is not in the file as text.
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("pass word"));
    // Shows that the settings did reach the file; the search for the password would also pass on
    // an empty one.
    EXPECT_TRUE(text.contains("[Options]"));

    QtProfileStore profile(ini);
    // There is no keyring at all this time, so the password checked below can only come from the
    // ini file.
    SettingsStore store(profile, nullptr, report);
    AppSettings loaded;
    store.LoadServerEntry(loaded);
    store.LoadSettings(loaded);
    EXPECT_EQ(Stored(loaded), Stored(saved));
    EXPECT_EQ(loaded.CurrentServer.Password, "pass word");
    // Unusual() never sets currentNick: loading has to fill it from the stored nick.
    EXPECT_EQ(loaded.currentNick, saved.UserInfo.Nick);
    EXPECT_TRUE(loaded.Beep.events[4].useFile);  // a stored file is in use again
    // Event 0 was given no file in Unusual(), unlike event 4.
    EXPECT_FALSE(loaded.Beep.events[0].useFile);
    EXPECT_EQ(store.LoadQuitMessage(), "\x82\xb3\x82\xe6\x82\xa4\x82\xc8\x82\xe7");
    EXPECT_TRUE(errors.empty());
}

TEST_F(RealProfile, FontsRoundTripWithCommasInTheFaceName) {
    {
        QtProfileStore profile(ini);
        // Nothing is stored yet, so this set is built without any saved fonts. The colours saved
        // below differ from both colour arguments, so the second load cannot pass by handing those
        // back.
        FontSet fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
        // The name must come back whole and not be cut at its comma to "IPA Gothic".
        fonts[FontKind::kNick].font->faceName = "IPA Gothic, Bold";
        fonts[FontKind::kNick].colour = 0x123456;
        fonts.back = 0xF0F0F0;
        ASSERT_TRUE(SaveFonts(fonts, profile, report));
    }
    QtProfileStore profile(ini);
    const FontSet fonts = LoadFonts(profile, 0x000000, 0xFFFFFF);
    // Fatal, because the next line dereferences the font.
    ASSERT_TRUE(fonts[FontKind::kNick].font);
    EXPECT_EQ(fonts[FontKind::kNick].font->faceName, "IPA Gothic, Bold");
    EXPECT_EQ(fonts[FontKind::kNick].colour, 0x123456u);
    EXPECT_EQ(fonts.back, 0xF0F0F0u);
}

TEST_F(RealProfile, DataFilesRoundTripByteForByte) {
    QtFiles files;
    const std::string servers = ProgramFilePath("servers.txt");
    const std::string channels = ProgramFilePath("channels.txt");
    // CRLF line ends and raw Shift-JIS bytes: the comparison further down fails if either is
    // converted on the way.
    const std::string channelText =
        "chan #tokyo\r\njoin auto\r\nmode +tnl 20\r\ntopic :\x82\xa0 welcome\r\nop+ taro!*@*\r\n"
        "chan #\x93\xfa\x96\x7b\r\n";
    std::string error;
    ASSERT_TRUE(files.WriteAtomically(channels, channelText, error));
    {
        ChannelStore store(files, channels, report);
        // One for each chan line: #tokyo and the Japanese name.
        EXPECT_EQ(store.LoadChannelStore(), 2);
        // #new is not in the file yet, so a block for it is added at the end, and the text before
        // it must stay the same to the byte.
        store.SetAutoJoin("#new", true);
        ASSERT_TRUE(store.SaveChannelStore());
    }
    std::string bytes;
    ASSERT_EQ(files.ReadAll(channels, bytes, error), ReadResult::kOk);
    EXPECT_EQ(bytes, channelText + "chan #new\r\njoin auto\r\n");

    FakeCredentialStore noKeyring;
    noKeyring.available = false;
    {
        ServerList list(files, servers, report, &noKeyring, "key text");
        // One entry with a password and one without, so that both forms pass through the file.
        list.RebuildServerList({{"irc.example.jp", 6667, "secret"}, {"irc2.example.jp", 7000, ""}});
        ASSERT_TRUE(list.SaveServerList());
    }
    ServerList list(files, servers, report, &noKeyring, "key text");
    list.LoadServerList();
    // Fatal, since the next line indexes the first entry.
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0].password, "secret");
    ASSERT_EQ(files.ReadAll(servers, bytes, error), ReadResult::kOk);
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    // 14 characters of host, a space and 4 digits make the 19 compared; what follows them on the
    // line is left open.
    EXPECT_EQ(bytes.substr(0, 19), "irc.example.jp 6667");
    EXPECT_TRUE(errors.empty());
}

TEST_F(RealProfile, UnwritableFolderGivesTheErrorLineAndKeepsTheOldFile) {
    QtFiles files;
    const std::string channels = ProgramFilePath("channels.txt");
    std::string error;
    ASSERT_TRUE(files.WriteAtomically(channels, "chan #old\r\n", error));
    ChannelStore store(files, channels, report);
    store.LoadChannelStore();
    store.SetAutoJoin("#new", true);
    if (geteuid() == 0) {
        // Permissions do not stop root: a full disk does.
        FullDisk full(4);
        EXPECT_FALSE(store.SaveChannelStore());
    } else {
        // Without write permission on the folder no file can be created or renamed in it. Execute
        // stays, so that the files inside can still be reached.
        QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(store.SaveChannelStore());
        // Given back before the checks, as the file is read again below and the temporary folder
        // has to be removable at the end.
        QFile::setPermissions(
            home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // One failed save gives exactly one message. Fatal, because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(channels), std::string::npos);
    std::string bytes;
    ASSERT_EQ(files.ReadAll(channels, bytes, error), ReadResult::kOk);
    // The failed save must leave the old text whole: neither emptied, nor cut short, nor with #new
    // in it.
    EXPECT_EQ(bytes, "chan #old\r\n");
}

}  // namespace
