#include "settings/app_settings.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/kanji.h"
#include "core/paths.h"
#include "fake_stores.h"
#include "settings/scrambled_password.h"

namespace {

// Notes every read, write and flush, in order.
class RecordingProfile : public MemoryProfile {
  public:
    // Entries are "section/key" or "flush". Reads and writes look alike here, so a test that does
    // both has to clear the log in between.
    std::vector<std::string> log;

    // The name is noted before the lookup, so asking for an absent key is logged too; LoadsInOrder
    // relies on that, as its profile is empty.
    std::optional<int32_t> GetInt(std::string_view s, std::string_view k) override {
        log.push_back(Name(s, k));
        return MemoryProfile::GetInt(s, k);
    }
    std::optional<std::string> GetString(std::string_view s, std::string_view k) override {
        log.push_back(Name(s, k));
        return MemoryProfile::GetString(s, k);
    }
    void SetInt(std::string_view s, std::string_view k, int32_t v) override {
        log.push_back(Name(s, k));
        MemoryProfile::SetInt(s, k, v);
    }
    void SetString(std::string_view s, std::string_view k, std::string_view v) override {
        log.push_back(Name(s, k));
        MemoryProfile::SetString(s, k, v);
    }
    // Logged among the key names, so a test can see whether the flush came after the last write.
    bool Flush() override {
        log.push_back("flush");
        return MemoryProfile::Flush();
    }

    // Sections may hold a backslash but no slash, so '/' separates the parts unambiguously:
    // "Server\Tls" and "Enabled" give "Server\Tls/Enabled". The expected lists are built with this
    // same function.
    static std::string Name(std::string_view s, std::string_view k) {
        return std::string(s) + "/" + std::string(k);
    }
};

// Every key in load order with what an empty profile gives, in its stored
// form, with the user name "taro" and the program folder "/prog/".
struct Key {
    SettingGroup group;
    std::string_view section;
    std::string_view key;
    // Text even for integers, to compare with Raw(): port 6667 is "6667". An empty text still
    // stands for a key that is written, since the first test also compares the number of keys.
    std::string_view stored;
};
const Key kKeys[] = {
    {SettingGroup::kServer, "Options", "PasswordKey", kDefaultPasswordKey},
    {SettingGroup::kServer, "Server", "Hostname", ""},
    {SettingGroup::kServer, "Server", "Port", "6667"},
    {SettingGroup::kServer, "Server", "Password", ""},
    {SettingGroup::kServer, "Server\\Tls", "Enabled", "0"},
    {SettingGroup::kServer, "Server\\Tls", "TrustFile", ""},
    {SettingGroup::kServer, "Server\\Sasl", "Mechanism", "0"},
    {SettingGroup::kServer, "Server\\Sasl", "Account", ""},
    {SettingGroup::kServer, "Server\\Sasl", "Password", ""},
    {SettingGroup::kServer, "Server\\Sasl", "PlainWithoutTls", "0"},
    {SettingGroup::kServer, "Server\\Sasl", "ClientCert", ""},
    {SettingGroup::kServer, "Server\\Sasl", "ClientKey", ""},

    {SettingGroup::kUserInfo, "UserInfo", "Nick", "MyNick"},
    {SettingGroup::kUserInfo, "UserInfo", "Nick2", ""},
    {SettingGroup::kUserInfo, "UserInfo", "NickAway", ""},
    {SettingGroup::kUserInfo, "UserInfo", "RealName", "My Real Name"},
    {SettingGroup::kUserInfo, "UserInfo", "UserInfo", ""},
    {SettingGroup::kUserInfo, "UserInfo", "LoginName", "taro"},
    {SettingGroup::kUserInfo, "UserInfo", "Hostname", "localhost"},
    {SettingGroup::kUserInfo, "UserInfo", "UserMode", ""},

    {SettingGroup::kLog, "Options\\Log", "LogMain", "0"},
    {SettingGroup::kLog, "Options\\Log", "LogChan", "0"},
    {SettingGroup::kLog, "Options\\Log", "LogTalk", "0"},
    {SettingGroup::kLog, "Options\\Log", "FileMain", "/prog/logmain.txt"},
    {SettingGroup::kLog, "Options\\Log", "DirChan", "/prog/log"},
    {SettingGroup::kLog, "Options\\Log", "DirTalk", "/prog/log"},
    {SettingGroup::kLog, "Options\\Log", "Extension", ".txt"},
    {SettingGroup::kLog, "Options\\Log", "Append", "1"},
    {SettingGroup::kLog, "Options\\Log", "Date", "0"},
    {SettingGroup::kLog, "Options\\Log", "DateFormat", "-%y%m%d"},
    {SettingGroup::kLog, "Options\\Log", "LogCode", "utf8"},
    {SettingGroup::kLog, "Options\\Log", "NewDate", "0"},
    {SettingGroup::kLog, "Options", "Debug", "0"},

    {SettingGroup::kTitle, "Options\\Title", "Main", "IRC[%N] %S:%P"},
    {SettingGroup::kTitle, "Options\\Title", "Chan", "%@%T[%M]: %t"},
    {SettingGroup::kTitle, "Options\\Title", "Talk", "%T"},
    {SettingGroup::kTitle, "Options\\Title", "Chat", "Chat: %T"},

    {SettingGroup::kMessages, "Options\\Messages", "Join", "1"},
    {SettingGroup::kMessages, "Options\\Messages", "Kick", "1"},
    {SettingGroup::kMessages, "Options\\Messages", "Mode", "0"},
    {SettingGroup::kMessages, "Options\\Messages", "Nick", "0"},
    {SettingGroup::kMessages, "Options\\Messages", "Part", "1"},
    {SettingGroup::kMessages, "Options\\Messages", "Quit", "1"},
    {SettingGroup::kMessages, "Options\\Messages", "Query", "0"},
    {SettingGroup::kMessages, "Options\\Messages", "Topic", "1"},
    {SettingGroup::kMessages, "Options\\Messages", "Time", "1"},
    {SettingGroup::kMessages, "Options\\Messages", "TimeFormat", "%H:%M"},
    {SettingGroup::kMessages, "Options\\Messages", "NickFormat", "[%s] "},
    {SettingGroup::kMessages, "Options\\Messages", "ReplyToMain", "0"},

    {SettingGroup::kEvent, "Options\\Event", "PrivMsgPopup", "1"},
    {SettingGroup::kEvent, "Options\\Event", "PrivMsgWhois", "0"},
    {SettingGroup::kEvent, "Options\\Event", "Invite", "0"},
    {SettingGroup::kEvent, "Options\\Event", "DccChat", "1"},
    {SettingGroup::kEvent, "Options\\Event", "Reconnect", "0"},
    {SettingGroup::kEvent, "Options\\Event", "Rejoin", "1"},
    {SettingGroup::kEvent, "Options\\Event", "FlashInactive", "0"},
    {SettingGroup::kEvent, "Options\\Event", "FlashMinimized", "1"},
    {SettingGroup::kEvent, "Options\\Event", "RestoreMinimized", "0"},
    {SettingGroup::kEvent, "Options\\Event", "Notify", "1"},

    {SettingGroup::kIsOn, "Options\\IsOn", "Popup", "1"},
    {SettingGroup::kIsOn, "Options\\IsOn", "Interval", "30"},

    {SettingGroup::kBeep, "Options\\Beep", "Connect", "1"},
    {SettingGroup::kBeep, "Options\\Beep", "ConnectFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "Disconnect", "1"},
    {SettingGroup::kBeep, "Options\\Beep", "DisconnectFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "Kicked", "1"},
    {SettingGroup::kBeep, "Options\\Beep", "KickedFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "Invited", "1"},
    {SettingGroup::kBeep, "Options\\Beep", "InvitedFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "PrivMsg", "0"},
    {SettingGroup::kBeep, "Options\\Beep", "PrivMsgFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "PrivMsgNoTalk", "1"},
    {SettingGroup::kBeep, "Options\\Beep", "PrivMsgNoTalkFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "PrivMsgIcon", "0"},
    {SettingGroup::kBeep, "Options\\Beep", "PrivMsgIconFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "ChanMsg", "0"},
    {SettingGroup::kBeep, "Options\\Beep", "ChanMsgFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "ChanMsgIcon", "0"},
    {SettingGroup::kBeep, "Options\\Beep", "ChanMsgIconFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "DCC", "0"},
    {SettingGroup::kBeep, "Options\\Beep", "DCCFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "FoundNick", "1"},
    {SettingGroup::kBeep, "Options\\Beep", "FoundNickFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "Join", "0"},
    {SettingGroup::kBeep, "Options\\Beep", "JoinFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "Part", "0"},
    {SettingGroup::kBeep, "Options\\Beep", "PartFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "Quit", "0"},
    {SettingGroup::kBeep, "Options\\Beep", "QuitFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "Keyword", "1"},
    {SettingGroup::kBeep, "Options\\Beep", "KeywordFile", ""},
    {SettingGroup::kBeep, "Options\\Beep", "NickChange", "0"},
    {SettingGroup::kBeep, "Options\\Beep", "NickChangeFile", ""},

    {SettingGroup::kNickList, "Options\\NickList", "Items", "0 "},
    {SettingGroup::kNickList, "Options\\NickList", "Position", "2"},

    {SettingGroup::kKeyword, "Options\\Keyword", "WholeLine", "0"},
    {SettingGroup::kKeyword, "Options\\Keyword", "Restore", "0"},

    {SettingGroup::kDcc, "Options\\DCC", "DccSendPackets", "10"},
    {SettingGroup::kDcc, "Options\\DCC", "ChatEOL", "1"},
    {SettingGroup::kDcc, "Options\\DCC", "ChatCode", "0"},
    {SettingGroup::kDcc, "Options\\DCC", "UseFakeAddr", "0"},
    {SettingGroup::kDcc, "Options\\DCC", "UseFakeAuto", "0"},
    {SettingGroup::kDcc, "Options\\DCC", "FakeAddr", "255.255.255.255"},
    {SettingGroup::kDcc, "Options\\DCC", "Port", "0"},

    {SettingGroup::kDccReceive, "DCC", "Directory", ""},
    {SettingGroup::kDccReceive, "DCC", "AutoReceive", "0"},

    {SettingGroup::kOther, "Options", "DestNick", "0"},
    {SettingGroup::kOther, "Options", "MinimizeByReturnKey", "1"},
    {SettingGroup::kOther, "Options", "Identd", "1"},
    {SettingGroup::kOther, "Options", "ConnectOnStartup", "0"},
    {SettingGroup::kOther, "Options", "Kana1ByteConv", "1"},
    {SettingGroup::kOther, "Options", "ServerCollection", "0"},
    {SettingGroup::kOther, "Options", "MinimizeMain", "1"},
    {SettingGroup::kOther, "Options", "HideMain", "1"},
    {SettingGroup::kOther, "Options", "WhoisDetail", "1"},
    {SettingGroup::kOther, "Options", "ConfirmPaste", "1"},
    {SettingGroup::kOther, "Options", "ImeOn", "0"},
    {SettingGroup::kOther, "Options", "NickColours", "1"},
    {SettingGroup::kOther, "Options", "Browser", ""},
    {SettingGroup::kOther, "Options", "ControlChar", "!"},
    {SettingGroup::kOther, "Options", "ScrollbackMB", "512"},
    {SettingGroup::kOther, "Codes", "SendCode", "2"},
};

using SaveOp = bool (SettingsStore::*)(const AppSettings&);
struct Save {
    SettingGroup group;
    // Pointer to the member function that saves this group, called as (store.*save.op)(s).
    SaveOp op;
};
// SaveAll writes just the groups listed here, so a group left out would be missing from the saved
// profile and fail the comparison with kKeys.
const Save kSaves[] = {
    {SettingGroup::kServer, &SettingsStore::SaveServerEntry},
    {SettingGroup::kUserInfo, &SettingsStore::SaveUserInfo},
    {SettingGroup::kLog, &SettingsStore::SaveLogOptions},
    {SettingGroup::kTitle, &SettingsStore::SaveTitleOptions},
    {SettingGroup::kMessages, &SettingsStore::SaveMessageOptions},
    {SettingGroup::kEvent, &SettingsStore::SaveEventOptions},
    {SettingGroup::kIsOn, &SettingsStore::SaveIsOnOptions},
    {SettingGroup::kBeep, &SettingsStore::SaveBeepOptions},
    {SettingGroup::kNickList, &SettingsStore::SaveNickListOptions},
    {SettingGroup::kKeyword, &SettingsStore::SaveKeywordOptions},
    {SettingGroup::kDcc, &SettingsStore::SaveDccOptions},
    {SettingGroup::kDccReceive, &SettingsStore::SaveDccReceiveOptions},
    {SettingGroup::kOther, &SettingsStore::SaveOtherOptions},
};

// Keeps the order of kKeys, so the result can be compared directly with a log.
std::vector<std::string> KeysOf(SettingGroup group) {
    std::vector<std::string> keys;
    for (const Key& k : kKeys) {
        if (k.group == group) keys.push_back(RecordingProfile::Name(k.section, k.key));
    }
    return keys;
}

class SettingsStoreTest : public testing::Test {
  protected:
    // The program folder is global state, so the old one is kept and put back in TearDown. The
    // default log paths are built from it: "/prog/" gives "/prog/logmain.txt".
    void SetUp() override {
        savedFolder_ = ProgramFolder();
        SetProgramFolder("/prog/");
    }
    void TearDown() override { SetProgramFolder(savedFolder_); }

    // Both callbacks capture the fixture: userName is looked up when the store asks, so a test may
    // change it between loads, and errors from several stores collect in one list. The store must
    // not outlive the fixture.
    SettingsStore Store(ProfileStore& p, CredentialStore* credentials = nullptr) {
        return SettingsStore(
            p, credentials, [this](const std::string& e) { errors.push_back(e); },
            [this] { return userName; });
    }
    // Uses a new store for each load, so nothing an earlier store remembers can stand in for what
    // the profile holds. The server entry comes first, as in kKeys; the quit message is not
    // loaded.
    AppSettings LoadAll(ProfileStore& p, CredentialStore* credentials = nullptr) {
        AppSettings s;
        SettingsStore store = Store(p, credentials);
        store.LoadServerEntry(s);
        store.LoadSettings(s);
        return s;
    }
    void SaveAll(ProfileStore& p, const AppSettings& s, CredentialStore* credentials = nullptr) {
        SettingsStore store = Store(p, credentials);
        // A failed ASSERT leaves this helper only, not the test that called it: the caller goes on
        // with a partly written profile. ASSERT also needs a void function, which is why the
        // profile is a parameter and not the result.
        for (const Save& save : kSaves) ASSERT_TRUE((store.*save.op)(s));
    }
    // Loads p, saves into a fresh profile and gives what that holds.
    MemoryProfile Reloaded(ProfileStore& p) {
        // A fresh profile shows just what the saves wrote; keys and odd values of p cannot show
        // through.
        MemoryProfile out;
        // Neither step gets a credential store, so a password would end up scrambled in the
        // profile.
        SaveAll(out, LoadAll(p));
        return out;
    }

    // nullopt plays a system that cannot give a user name.
    std::optional<std::string> userName = "taro";
    std::vector<std::string> errors;
    std::string savedFolder_;
};

TEST_F(SettingsStoreTest, EmptyProfileGivesTheDefaults) {
    MemoryProfile empty;
    const MemoryProfile saved = Reloaded(empty);
    for (const Key& k : kKeys)
        EXPECT_EQ(saved.Raw(k.section, k.key), k.stored) << k.section << "/" << k.key;
    EXPECT_EQ(saved.values.size(), std::size(kKeys));  // nothing else is written

    const AppSettings s = LoadAll(empty);
    EXPECT_EQ(s.currentNick, "MyNick");
    EXPECT_EQ(s.NickList.Items, (NickListItems{0}));
    EXPECT_EQ(s.Dcc.FakeAddr, kNoAddress);
    // Asked for separately, since LoadAll leaves the quit message out.
    EXPECT_EQ(Store(empty).LoadQuitMessage(), "Leaving..");
}

// A number that cannot be read must count as absent and not as 0: Port has to come back as 6667.
TEST_F(SettingsStoreTest, WrongTypedIntegersTakeTheirDefaults) {
    MemoryProfile profile;
    for (const SettingEntry& e : SettingsTable()) {
        // Text settings stay absent, so the same expected table applies as for an empty profile.
        if (e.IsInt()) profile.SetString(e.section, e.key, "abc");
    }
    const MemoryProfile saved = Reloaded(profile);
    for (const Key& k : kKeys)
        EXPECT_EQ(saved.Raw(k.section, k.key), k.stored) << k.section << "/" << k.key;
}

// A new profile logs in UTF-8; one from before the choice, with its logs
// begun in Shift-JIS, goes on in Shift-JIS; a stored choice holds.
TEST_F(SettingsStoreTest, TheLogCodeOfNewAndOlderProfiles) {
    struct Case {
        const char* what;
        std::optional<int32_t> logMain;
        std::optional<std::string> logCode;
        const char* loaded;
    };
    const Case cases[] = {
        {"new profile", std::nullopt, std::nullopt, "utf8"},
        {"older profile", 0, std::nullopt, "sjis"},
        {"chosen UTF-8", 1, "utf8", "utf8"},
        {"chosen Shift-JIS", std::nullopt, "sjis", "sjis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryProfile profile;
        if (c.logMain) profile.SetInt("Options\\Log", "LogMain", *c.logMain);
        if (c.logCode) profile.SetString("Options\\Log", "LogCode", *c.logCode);
        EXPECT_EQ(Reloaded(profile).Raw("Options\\Log", "LogCode"), c.loaded);
    }
}

// Compares names and order, so a setting added to, dropped from or moved in one table alone fails
// here. The stored defaults are checked by the first test.
TEST_F(SettingsStoreTest, TableMatchesTheKnownKeys) {
    std::vector<std::string> table, known;
    for (const SettingEntry& e : SettingsTable()) {
        if (e.group != SettingGroup::kQuitMessage)
            table.push_back(RecordingProfile::Name(e.section, e.key));
    }
    for (const Key& k : kKeys) known.push_back(RecordingProfile::Name(k.section, k.key));
    EXPECT_EQ(table, known);
}

TEST_F(SettingsStoreTest, LoadsInOrder) {
    RecordingProfile profile;
    AppSettings s;
    SettingsStore store = Store(profile);
    store.LoadServerEntry(s);
    // Equality of the whole log means each server key is read once, in order, and no key of
    // another group is touched.
    EXPECT_EQ(profile.log, KeysOf(SettingGroup::kServer));

    profile.log.clear();
    store.LoadSettings(s);
    std::vector<std::string> want;
    for (const Key& k : kKeys) {
        // LoadSettings must not read the server group again; LoadServerEntry is the one that does.
        if (k.group != SettingGroup::kServer)
            want.push_back(RecordingProfile::Name(k.section, k.key));
    }
    EXPECT_EQ(profile.log, want);

    profile.log.clear();
    store.LoadPasswordKey(s);
    EXPECT_EQ(profile.log, std::vector<std::string>{"Options/PasswordKey"});
}

// Comparing the whole log also rules out reads, second writes and keys of other groups, as each
// would add an entry.
TEST_F(SettingsStoreTest, EachSaveWritesItsWholeGroupThenFlushes) {
    const AppSettings s;
    for (const Save& save : kSaves) {
        SCOPED_TRACE(static_cast<int>(save.group));
        // A new profile for each group, so its log starts empty.
        RecordingProfile profile;
        SettingsStore store = Store(profile);
        EXPECT_TRUE((store.*save.op)(s));
        std::vector<std::string> want = KeysOf(save.group);
        // The flush has to come once and last; a value written after it would not be covered by
        // the result the save returns.
        want.push_back("flush");
        EXPECT_EQ(profile.log, want);
    }
}

TEST_F(SettingsStoreTest, FailedFlushIsReported) {
    MemoryProfile profile;
    // The writes still work and just the final flush fails, so this shows that its result reaches
    // the caller.
    profile.flushOk = false;
    SettingsStore store = Store(profile);
    const AppSettings s;
    for (const Save& save : kSaves) EXPECT_FALSE((store.*save.op)(s));
    EXPECT_FALSE(store.SaveQuitMessage("bye"));
    // One message for each failed call: 13 group saves and the quit message make 14.
    EXPECT_EQ(errors.size(), std::size(kSaves) + 1);
    for (const std::string& e : errors) EXPECT_EQ(e, "Cannot write settings: memory profile");
}

// A value for the field that is not its default and tells entries apart, so
// that two entries sharing a field or a key show up.
void SetDistinct(const SettingEntry& e, AppSettings& s, int index) {
    std::visit(
        [&](auto f) {
            using T = std::remove_cvref_t<decltype(f)>;
            if constexpr (std::is_same_v<T, FieldRef<int32_t>>) {
                int32_t v = 100 + index;
                if (e.intRule.Apply(v) != v)
                    v = e.intDefault == e.intRule.max ? e.intRule.min : e.intRule.max;
                f.get(s) = v;
            } else if constexpr (std::is_same_v<T, FieldRef<std::string>>) {
                f.get(s) = (e.textRule == TextRule::kNickFormat ? "<%s> \x83\x65" : "v\x83\x65 ") +
                           std::to_string(index);
            } else if constexpr (std::is_same_v<T, FieldRef<UserModeFlags>>) {
                f.get(s) = UserModeFlags{true, true, true};
            } else if constexpr (std::is_same_v<T, FieldRef<NickListItems>>) {
                f.get(s) = NickListItems{3, 1};
            } else if constexpr (std::is_same_v<T, FieldRef<uint32_t>>) {
                f.get(s) = 0x0A000001;
            } else if constexpr (std::is_same_v<T, FieldRef<char>>) {
                f.get(s) = '#';
            }
        },
        e.field);
}

// Gives one comparable text for a field of whatever type. It is meant for comparing two
// AppSettings, not for the stored form: an address comes out as a plain decimal number. An entry
// without a field gives "" and so compares equal.
std::string FieldText(const SettingEntry& e, const AppSettings& s) {
    return std::visit(
        [&](auto f) -> std::string {
            using T = std::remove_cvref_t<decltype(f)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "";
            } else if constexpr (std::is_same_v<T, FieldRef<int32_t>> ||
                                 std::is_same_v<T, FieldRef<uint32_t>>) {
                return std::to_string(f.read(s));
            } else if constexpr (std::is_same_v<T, FieldRef<std::string>>) {
                return f.read(s);
            } else if constexpr (std::is_same_v<T, FieldRef<UserModeFlags>>) {
                return UserModeText(f.read(s));
            } else if constexpr (std::is_same_v<T, FieldRef<NickListItems>>) {
                return NickListItemsText(f.read(s));
            } else {
                // What is left for this branch is a single character.
                return std::string(1, f.read(s));
            }
        },
        e.field);
}

TEST_F(SettingsStoreTest, EverySectionRoundTrips) {
    AppSettings s;
    int index = 0;
    for (const SettingEntry& e : SettingsTable()) SetDistinct(e, s, index++);
    for (const SettingEntry& e : SettingsTable()) {
        if (e.group == SettingGroup::kQuitMessage) continue;
        // Guards the test itself: a value equal to its default would seem to survive even if it
        // were never saved.
        ASSERT_NE(FieldText(e, s), FieldText(e, AppSettings())) << e.section << "/" << e.key;
    }

    FakeCredentialStore unavailable;
    unavailable.available = false;
    FakeCredentialStore available;
    // No credential store, one that is not available, and a working one. The first two must take
    // the same path, with the password scrambled in the profile.
    for (CredentialStore* credentials :
         std::initializer_list<CredentialStore*>{nullptr, &unavailable, &available}) {
        MemoryProfile profile;
        SaveAll(profile, s, credentials);
        for (const SettingEntry& e : SettingsTable()) {
            if (e.group == SettingGroup::kQuitMessage) continue;
            // Holds for the password too when the credential store has it: its key is written,
            // with an empty value.
            EXPECT_TRUE(profile.Has(e.section, e.key)) << e.key;
        }
        // Needs the same credentials as the save, since the password may be there and not in the
        // profile.
        const AppSettings back = LoadAll(profile, credentials);
        for (const SettingEntry& e : SettingsTable()) {
            EXPECT_EQ(FieldText(e, back), FieldText(e, s)) << e.section << "/" << e.key;
        }
    }
    // Falling back from an unavailable credential store is not reported as an error.
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(SettingsStoreTest, StoredValuesAndTheirRules) {
    struct Case {
        std::string_view key;  // "section/key"
        std::string_view stored;
        std::string_view read;  // as written back
        std::string_view otherKey = "";
        std::string_view otherStored = "";
        std::string_view otherRead = "";
    };
    const Case cases[] = {
        {"Server/Port", "0", "6667"},
        // Asking is only the default: a stored choice to connect at once stays.
        {"Options\\Event/DccChat", "0", "0"},
        {"Server/Port", "-1", "6667"},
        {"Server/Port", "6668", "6668"},
        {"Server/Port", "70000", "6667"},
        {"Options\\IsOn/Interval", "5", "10"},
        {"Options\\IsOn/Interval", "10", "10"},
        {"Options\\IsOn/Interval", "-5", "10"},
        {"Options\\IsOn/Interval", "300", "300"},
        {"Options\\NickList/Position", "7", "2"},
        {"Options\\NickList/Position", "-1", "2"},
        {"Options\\NickList/Position", "0", "0"},
        {"Options\\NickList/Position", "3", "3"},
        {"Options\\DCC/DccSendPackets", "0", "5"},
        {"Options\\DCC/DccSendPackets", "33", "5"},
        {"Options\\DCC/DccSendPackets", "-3", "5"},
        {"Options\\DCC/DccSendPackets", "1", "1"},
        {"Options\\DCC/DccSendPackets", "32", "32"},
        {"Options\\NickList/Items", "3 1 3 7 0", "3 1 0 "},
        {"Options\\NickList/Items", "", "0 "},
        {"Options\\NickList/Items", "a", ""},
        {"Options\\NickList/Items", "12,2;x03", "2 3 "},
        {"Options\\NickList/Items", "99999999999999999999 1", "1 "},
        {"Options\\NickList/Items", "0 2", "0 2 "},
        {"UserInfo/UserMode", "+i", "+i"},
        {"UserInfo/UserMode", "-i +w", "+w"},
        {"UserInfo/UserMode", "+iw -w", "+i"},
        {"UserInfo/UserMode", "+", ""},
        {"UserInfo/UserMode", "   +w", "+w"},
        {"UserInfo/UserMode", "iw x+i", ""},
        {"UserInfo/UserMode", "+ixw-i+", "+w"},
        {"Options/ScrollbackMB", "15", "16"},
        {"Options/ScrollbackMB", "-1", "16"},
        {"Options/ScrollbackMB", "16384", "16384"},
        {"Options/ScrollbackMB", "99999", "16384"},
        {"Options/ControlChar", "#$", "#"},
        {"Options/ControlChar", "", "!"},
        {"Options/ControlChar", "\x82\xa0", "!"},  // a double-byte character
        {"Options\\Messages/NickFormat", "<nick>", "[%s] "},
        {"Options\\Messages/NickFormat", "%s%s", "[%s] "},
        {"Options\\Messages/NickFormat", "<%s> ", "<%s> "},
        {"Options\\Messages/TimeFormat", "", ""},  // empty stays empty
        {"Options\\DCC/FakeAddr", "abc", "255.255.255.255", "Options\\DCC/UseFakeAddr", "1", "0"},
        {"Options\\DCC/FakeAddr", "", "255.255.255.255", "Options\\DCC/UseFakeAddr", "1", "0"},
        {"Options\\DCC/FakeAddr", "255.255.255.255", "255.255.255.255", "Options\\DCC/UseFakeAddr",
         "1", "0"},
        {"Options\\DCC/FakeAddr", "10.1.2.3", "10.1.2.3", "Options\\DCC/UseFakeAddr", "1", "1"},
        {"UserInfo/LoginName", "bob", "bob"},
        {"UserInfo/Hostname", "pc1", "pc1"},
    };
    auto split = [](std::string_view name) {
        const size_t slash = name.find('/');
        return std::pair{name.substr(0, slash), name.substr(slash + 1)};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " \"" << c.stored << '"');
        MemoryProfile profile;
        auto [section, key] = split(c.key);
        profile.SetString(section, key, c.stored);
        if (!c.otherKey.empty()) {
            auto [s2, k2] = split(c.otherKey);
            profile.SetString(s2, k2, c.otherStored);
        }
        const MemoryProfile saved = Reloaded(profile);
        EXPECT_EQ(saved.Raw(section, key), c.read);
        if (!c.otherKey.empty()) {
            auto [s2, k2] = split(c.otherKey);
            EXPECT_EQ(saved.Raw(s2, k2), c.otherRead);
        }
    }
}

// Applies when no LoginName is stored; a stored one wins, as the "bob" case above shows.
TEST_F(SettingsStoreTest, LoginNameFromTheUser) {
    struct Case {
        std::optional<std::string> user;
        std::string login;
    };
    // The name is cut at its first space. 49 characters are accepted; at 50 the name is not
    // shortened but given up for the nick, as it is when nothing is left or there is no user name.
    const Case cases[] = {
        {"taro yamada", "taro"},
        {"taro", "taro"},
        {std::nullopt, "nick1"},
        {std::string(49, 'x'), std::string(49, 'x')},
        {std::string(50, 'x'), "nick1"},
        {" taro", "nick1"},  // nothing before the space
        {"", "nick1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.value_or("(none)"));
        userName = c.user;
        MemoryProfile profile;
        profile.SetString("UserInfo", "Nick", "nick1");
        const AppSettings s = LoadAll(profile);
        EXPECT_EQ(s.UserInfo.LoginName, c.login);
        // The current nick comes from the stored Nick, whichever way the login name was found.
        EXPECT_EQ(s.currentNick, "nick1");
    }
}

TEST_F(SettingsStoreTest, ServerPasswordIsNeverStoredPlain) {
    const std::string secret = "s3cret";
    AppSettings s;
    s.CurrentServer.Hostname = "irc.example.jp";
    s.CurrentServer.Port = 6668;
    s.CurrentServer.Password = secret;

    // With the credential store the profile holds nothing of it.
    FakeCredentialStore store;
    MemoryProfile withStore;
    ASSERT_TRUE(Store(withStore, &store).SaveServerEntry(s));
    // The key is still written, but empty.
    EXPECT_EQ(withStore.Raw("Server", "Password"), "");
    // The secret is filed under host name and port together, so the same host with another port
    // has its own entry.
    EXPECT_EQ(store.secrets[ServerPasswordKey("irc.example.jp", 6668)], secret);
    // The loaded host name and port lead back to the secret, so they have to be known before the
    // password is looked up.
    EXPECT_EQ(LoadAll(withStore, &store).CurrentServer.Password, secret);

    // Without one it is scrambled with the key text of the profile.
    FakeCredentialStore down;
    down.available = false;
    for (CredentialStore* credentials : std::initializer_list<CredentialStore*>{nullptr, &down}) {
        MemoryProfile profile;
        // SaveServerEntry writes this key text along with the password, which lets the later
        // LoadAll, starting from default settings, unscramble it. It is also the first key of the
        // server group to be read.
        s.Options.PasswordKey = "my own key";
        ASSERT_TRUE(Store(profile, credentials).SaveServerEntry(s));
        const std::string field = profile.Raw("Server", "Password");
        // The leading '?' marks a scrambled value; the old profile below has a password without
        // it, which is taken as it stands.
        EXPECT_EQ(field.front(), '?');
        EXPECT_EQ(field.find(secret), std::string::npos);
        EXPECT_EQ(field, ScrambledPassword("my own key").Scramble(secret));
        EXPECT_EQ(LoadAll(profile, credentials).CurrentServer.Password, secret);
    }

    // A plain text password of an old profile is read, and protected when written.
    MemoryProfile old;
    old.SetString("Server", "Password", "plain");
    AppSettings loaded = LoadAll(old);
    EXPECT_EQ(loaded.CurrentServer.Password, "plain");
    // Saves into the same profile, so the plain value is replaced.
    ASSERT_TRUE(Store(old).SaveServerEntry(loaded));
    EXPECT_EQ(old.Raw("Server", "Password").front(), '?');
}

TEST_F(SettingsStoreTest, QuitMessageIsReadEachTime) {
    MemoryProfile profile;
    // One store serves the whole test, so a message remembered from the first load would show up
    // as a wrong answer later.
    SettingsStore store = Store(profile);
    EXPECT_EQ(store.LoadQuitMessage(), "Leaving..");
    ASSERT_TRUE(store.SaveQuitMessage("\x82\xb3\x82\xe6\x82\xa4\x82\xc8\x82\xe7"));
    EXPECT_EQ(store.LoadQuitMessage(), "\x82\xb3\x82\xe6\x82\xa4\x82\xc8\x82\xe7");
    // An empty message removes the stored one: the default applies again.
    ASSERT_TRUE(store.SaveQuitMessage(""));
    EXPECT_EQ(store.LoadQuitMessage(), "Leaving..");
    // Both saves flush, the one that removes the message as well.
    EXPECT_EQ(profile.flushes, 2);
}

TEST(AppSettingsTextForms, NickListColumns) {
    EXPECT_EQ(NickListColumnOf(0).caption, "Nick");
    EXPECT_EQ(NickListColumnOf(0).width, 40);
    EXPECT_EQ(NickListColumnOf(3).caption, "Server");
    EXPECT_EQ(NickListColumnOf(3).width, 80);
    // Columns run from 0 to 3. Numbers on either side still give a usable entry, so a caller need
    // not check the index first.
    EXPECT_EQ(NickListColumnOf(4).caption, "?");
    EXPECT_EQ(NickListColumnOf(-1).width, 10);
}

}  // namespace

// What a setup page's field puts back, over every entry of the table: an
// integer takes a number in its range and refuses anything else unchanged;
// a text shows and takes its stored form.
TEST(SettingAsPageField, EveryEntryTakesItsTextAndRefusesBadNumbers) {
    for (const SettingEntry& entry : SettingsTable()) {
        // Such an entry has no field in AppSettings to show or set.
        if (std::holds_alternative<std::monostate>(entry.field)) continue;
        SCOPED_TRACE(std::string(entry.section) + "\\" + std::string(entry.key));
        AppSettings settings;
        const std::string before = SettingText(entry, settings);
        // The text shown must be accepted as it is, so a page put back untouched changes nothing.
        EXPECT_EQ(SetSettingText(entry, settings, before), SettingRefusal::kNone);
        EXPECT_EQ(SettingText(entry, settings), before);
        if (!entry.IsInt()) continue;
        const IntRange range = RangeOf(entry);
        // Digits followed by anything else are refused as a whole; "12x" is not read as 12. An
        // empty text does not mean 0 or the default either.
        EXPECT_EQ(SetSettingText(entry, settings, "12x"), SettingRefusal::kNotANumber);
        EXPECT_EQ(SetSettingText(entry, settings, ""), SettingRefusal::kNotANumber);
        // Too large for 32 bits, yet it must be told apart from text that is no number.
        EXPECT_EQ(SetSettingText(entry, settings, "99999999999"), SettingRefusal::kOutOfRange);
        // Entries without a lower limit of their own have nothing to test here.
        if (range.min > std::numeric_limits<int32_t>::min()) {
            EXPECT_EQ(SetSettingText(entry, settings, std::to_string(int64_t(range.min) - 1)),
                      SettingRefusal::kOutOfRange);
            // The limit itself is allowed, and so are spaces around the number; the check after it
            // shows that they are not kept.
            EXPECT_EQ(SetSettingText(entry, settings, " " + std::to_string(range.min) + " "),
                      SettingRefusal::kNone);
            EXPECT_EQ(SettingText(entry, settings), std::to_string(range.min));
        }
        if (range.max < std::numeric_limits<int32_t>::max()) {
            EXPECT_EQ(SetSettingText(entry, settings, std::to_string(int64_t(range.max) + 1)),
                      SettingRefusal::kOutOfRange);
        }
        // A page's own narrower range wins.
        EXPECT_EQ(SetSettingText(entry, settings, "5", IntRange{10, 20}),
                  SettingRefusal::kOutOfRange);
    }
}
