// Every user option, read from the profile once at start-up and written back
// section by section when the user confirms a setup page. The other parts of
// the program read and assign the fields directly; each field bears the name
// of its profile key.
//
// One table (SettingsTable) names every key with its section, type,
// default, rule and field; loading, saving and the tests all go by it, so a
// new key is a new table entry. Missing values and values of the wrong type
// take the entry's default; strings are taken as they are (an empty stored
// text stays empty).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/credential_store.h"
#include "platform/profile_store.h"
#include "settings/report.h"
#include "settings/sasl_settings.h"

// The user modes asked for after registration (UserInfo UserMode). Until
// the user chooses them the server's own stand: nothing is sent.
struct UserModeFlags {
    bool invisible = false;
    bool wallops = false;
    bool chosen = false;
    bool operator==(const UserModeFlags&) const = default;
};
// As stored: "+" and the flags that are set, or "-iw" when neither is;
// empty when none were chosen.
std::string UserModeText(const UserModeFlags& flags);
// As sent: both flags with their signs ("+i-w", "-iw"); empty when none
// were chosen.
std::string UserModeLine(const UserModeFlags& flags);
// Words beginning with "+" or "-" are walked with a sign that starts on:
// "+" and "-" set the sign, "i" and "w" take it, anything else is passed
// over. Other words are ignored; flags not named keep their value. Naming
// a flag makes the modes chosen.
void ParseUserMode(std::string_view text, UserModeFlags& flags);

// The columns of the nick list, by kind (0 Nick, 1 Address, 2 Name,
// 3 Server).
using NickListItems = std::vector<int32_t>;
// Each kind in decimal followed by one space (the trailing one included).
std::string NickListItemsText(const NickListItems& items);
// Every run of digits is one number, kept when it is 0..3 and not yet in
// the list; anything else between is skipped. Empty text is the one column
// Nick; a text without an acceptable number gives no column.
NickListItems ParseNickListItems(std::string_view text);
struct NickListColumn {
    std::string_view caption;
    int width;
};
// The caption and default width of a kind; any other kind is "?", 10.
NickListColumn NickListColumnOf(int32_t kind);

// Options\DCC FakeAddr, in host byte order. The all-ones address stands for
// "none"; it is also what the text 255.255.255.255 reads as.
inline constexpr uint32_t kNoAddress = 0xFFFFFFFF;

// Options\Beep: the on/off switch and the wave file of each sound event, by
// event number. The names, beeps and the way an event sounds belong to the
// sound events themselves (notify/sound_events.h).
inline constexpr size_t kSoundEventCount = 16;
struct BeepKeys {
    std::string_view key;      // the switch, an integer
    std::string_view fileKey;  // the wave file path, empty for none
    int32_t enabledByDefault;
};
inline constexpr std::array<BeepKeys, kSoundEventCount> kBeepKeys = {{
    {"Connect", "ConnectFile", 1},
    {"Disconnect", "DisconnectFile", 1},
    {"Kicked", "KickedFile", 1},
    {"Invited", "InvitedFile", 1},
    {"PrivMsg", "PrivMsgFile", 0},
    {"PrivMsgNoTalk", "PrivMsgNoTalkFile", 1},
    {"PrivMsgIcon", "PrivMsgIconFile", 0},
    {"ChanMsg", "ChanMsgFile", 0},
    {"ChanMsgIcon", "ChanMsgIconFile", 0},
    {"DCC", "DCCFile", 0},
    {"FoundNick", "FoundNickFile", 1},
    {"Join", "JoinFile", 0},
    {"Part", "PartFile", 0},
    {"Quit", "QuitFile", 0},
    {"Keyword", "KeywordFile", 1},
    {"NickChange", "NickChangeFile", 0},
}};

// Options ControlChar: the first character of the text, "!" when it is empty
// or begins with a double-byte character (one byte cannot hold that).
char ParseControlChar(std::string_view text);

struct AppSettings {
    struct ServerSection {  // Server
        std::string Hostname;
        int32_t Port = 0;
        std::string Password;  // kept in the credential store or scrambled
        int32_t Tls = 0;       // Server\Tls: 1 for TLS, never plain then
        // Server\Tls: a PEM file of the certificates to trust; empty for
        // the system's store.
        std::string TrustFile;
        // Server\Sasl: how the server logs in (a SaslMechanism), the
        // account, its password (kept as Password is), whether PLAIN may go
        // without TLS, and the client certificate and key files.
        int32_t SaslMechanism = 0;
        std::string SaslAccount = {};
        std::string SaslPassword = {};
        int32_t SaslPlainWithoutTls = 0;
        std::string ClientCert = {};
        std::string ClientKey = {};

        SaslSettings Sasl() const;
        void SetSasl(const SaslSettings& sasl);
    };
    struct UserInfoSection {  // UserInfo
        std::string Nick, Nick2, NickAway, RealName, UserInfo, LoginName, Hostname;
        UserModeFlags UserMode;
    };
    struct LogSection {  // Options\Log
        int32_t LogMain = 0, LogChan = 0, LogTalk = 0;
        std::string FileMain, DirChan, DirTalk, Extension;
        int32_t Append = 0, Date = 0;
        std::string DateFormat;
        int32_t NewDate = 0;
    };
    struct TitleSection {  // Options\Title
        std::string Main, Chan, Talk, Chat;
    };
    struct MessagesSection {  // Options\Messages
        int32_t Join = 0, Kick = 0, Mode = 0, Nick = 0, Part = 0, Quit = 0, Query = 0, Topic = 0,
                Time = 0;
        std::string TimeFormat, NickFormat;
        int32_t ReplyToMain = 0;
    };
    struct EventSection {  // Options\Event
        int32_t PrivMsgPopup = 0, PrivMsgWhois = 0, Invite = 0, DccChat = 0, Reconnect = 0,
                Rejoin = 0, FlashInactive = 0, FlashMinimized = 0, RestoreMinimized = 0;
        // A desktop notification for a private message, a keyword or the
        // own nick in a window not in front.
        int32_t Notify = 1;
    };
    struct IsOnSection {  // Options\IsOn
        int32_t Popup = 0, Interval = 0;
    };
    struct NickListSection {  // Options\NickList
        NickListItems Items;
        int32_t Position = 0;
    };
    struct BeepEvent {
        int32_t enabled = 0;
        std::string file;
        // Not stored: play file instead of the system beep. On after loading
        // exactly when file is set; the Beep page may turn it off for the
        // run while the path stays stored.
        bool useFile = false;
    };
    struct BeepSection {  // Options\Beep
        std::array<BeepEvent, kSoundEventCount> events;
    };
    struct KeywordSection {  // Options\Keyword
        int32_t WholeLine = 0, Restore = 0;
    };
    struct DccSection {  // Options\DCC
        int32_t DccSendPackets = 0, ChatEOL = 0, ChatCode = 0, UseFakeAddr = 0, UseFakeAuto = 0;
        uint32_t FakeAddr = kNoAddress;
        int32_t Port = 0;
    };
    struct DccReceiveSection {  // DCC
        std::string Directory;  // where the last received file was saved
        int32_t AutoReceive = 0;
    };
    struct OptionsSection {  // Options
        int32_t DestNick = 0, MinimizeByReturnKey = 0, Identd = 0, ConnectOnStartup = 0,
                Kana1ByteConv = 0, ServerCollection = 0, MinimizeMain = 0, HideMain = 0,
                WhoisDetail = 0, ConfirmPaste = 0, ImeOn = 0;
        int32_t NickColours = 1;  // each nick in a colour of its own
        std::string Browser;
        char ControlChar = '!';
        int32_t Debug = 0;  // loaded and saved with Options\Log
        std::string PasswordKey;
        // Codes SendCode, saved with the others: what a window sends in when
        // neither it nor its server has a code of its own (0 JIS, 1 UTF-8,
        // 2 automatic; settings/send_codes.h).
        int32_t SendCode = 0;
        // The lines of all windows together, in megabytes; past it the
        // oldest lines of the largest windows go (frames/scrollback_budget.h).
        int32_t ScrollbackMB = 0;
    };

    // Every field holds its table default.
    AppSettings();

    ServerSection CurrentServer;
    UserInfoSection UserInfo;
    LogSection Log;
    TitleSection Title;
    MessagesSection Messages;
    EventSection Event;
    IsOnSection IsOn;
    BeepSection Beep;
    NickListSection NickList;
    KeywordSection Keyword;
    DccSection Dcc;
    DccReceiveSection DccReceive;
    OptionsSection Options;

    // Not stored: the nick in use, set from UserInfo Nick after loading.
    std::string currentNick;
};

// ---- the table ----------------------------------------------------------

// Which load and save operation an entry belongs to. Usually its section;
// Options Debug goes with kLog and Options PasswordKey with kServer.
enum class SettingGroup {
    kServer,
    kQuitMessage,
    kUserInfo,
    kLog,
    kTitle,
    kMessages,
    kEvent,
    kIsOn,
    kBeep,
    kNickList,
    kKeyword,
    kDcc,
    kDccReceive,
    kOther,
};

// A field of AppSettings. The field's type decides the stored form:
// int32_t is a profile integer; everything else is a profile text, in the
// text form of that type (uint32_t is a dotted IPv4 address). monostate: the
// entry has no field (Settings QuitMsg is read each time it is needed).
template <typename T>
struct FieldRef {
    T& (*get)(AppSettings&);
    const T& (*read)(const AppSettings&);
};
using SettingField =
    std::variant<std::monostate, FieldRef<int32_t>, FieldRef<std::string>, FieldRef<UserModeFlags>,
                 FieldRef<NickListItems>, FieldRef<uint32_t>, FieldRef<char>>;

// What a stored integer outside min..max becomes: the nearer bound when
// clamp is set, otherwise fallback.
struct IntRule {
    int32_t min = std::numeric_limits<int32_t>::min();
    int32_t max = std::numeric_limits<int32_t>::max();
    bool clamp = false;
    int32_t fallback = 0;
    int32_t Apply(int32_t value) const;
};

enum class TextRule {
    kNone,
    kNickFormat,       // not exactly one "%s": the default
    kServerSecret,     // the CurrentServer password: credential store or "?" form
    kSaslSecret,       // its SASL password, the same way under its own key
    kInProgramFolder,  // the default is a name in the program folder
};

struct SettingEntry {
    SettingGroup group;
    std::string_view section;
    std::string_view key;
    SettingField field;
    int32_t intDefault = 0;
    std::string_view textDefault;
    IntRule intRule;
    TextRule textRule = TextRule::kNone;

    bool IsInt() const { return std::holds_alternative<FieldRef<int32_t>>(field); }
    // The default text with the program folder in front where it belongs.
    std::string DefaultText() const;
};

// In load order, which is also the save order within each group.
std::span<const SettingEntry> SettingsTable();
const SettingEntry* FindSetting(std::string_view section, std::string_view key);

// ---- a setting as a page edits it --------------------------------------

// The range a page field of an integer setting accepts: the entry's own
// rule where it has one, else any int32.
struct IntRange {
    int32_t min = std::numeric_limits<int32_t>::min();
    int32_t max = std::numeric_limits<int32_t>::max();
};
IntRange RangeOf(const SettingEntry& entry);

// The value in the text a page field shows: an integer in decimal, any
// other field in its stored text form (the server password included: the
// page masks it). Empty for an entry without a field.
std::string SettingText(const SettingEntry& entry, const AppSettings& settings);

enum class SettingRefusal { kNone, kNotANumber, kOutOfRange };
// Takes a field's text back into the settings: an integer must be a decimal
// number within range (else it is refused and nothing changes); a text is
// taken with the entry's own rules (a nick format without one "%s" becomes
// the default, as when it is read).
SettingRefusal SetSettingText(const SettingEntry& entry, AppSettings& settings,
                              std::string_view text, IntRange range);
inline SettingRefusal SetSettingText(const SettingEntry& entry, AppSettings& settings,
                                     std::string_view text) {
    return SetSettingText(entry, settings, text, RangeOf(entry));
}

// ---- loading and saving -------------------------------------------------

// The logged-on user's name, or nothing when it cannot be had.
using UserNameSource = std::function<std::optional<std::string>()>;
std::optional<std::string> SystemUserName();

// Flushes the profile; a failure becomes the Error line
// "Cannot write settings: <location>". False then.
bool FlushSettings(ProfileStore& profile, const ErrorReporter& report);

class SettingsStore {
  public:
    // credentials may be null: the server password is then kept scrambled.
    SettingsStore(ProfileStore& profile, CredentialStore* credentials, ErrorReporter report,
                  UserNameSource userName = SystemUserName);

    // Options PasswordKey alone, for what needs it before the server entry
    // (the server list file).
    void LoadPasswordKey(AppSettings& settings);
    // Options PasswordKey, then section Server.
    void LoadServerEntry(AppSettings& settings);
    bool SaveServerEntry(const AppSettings& settings);

    // Settings QuitMsg, read from the profile each time.
    std::string LoadQuitMessage();
    // An empty text removes the stored message: the default applies again.
    bool SaveQuitMessage(std::string_view text);

    // Every other group in table order, then the values derived from them:
    // the current nick, LoginName and Hostname when they are empty.
    void LoadSettings(AppSettings& settings);

    // Each writes every key of its group in table order, then flushes; false
    // when the profile could not be written (the user has been told).
    bool SaveUserInfo(const AppSettings& settings);
    bool SaveLogOptions(const AppSettings& settings);
    bool SaveTitleOptions(const AppSettings& settings);
    bool SaveMessageOptions(const AppSettings& settings);
    bool SaveEventOptions(const AppSettings& settings);
    bool SaveIsOnOptions(const AppSettings& settings);
    bool SaveBeepOptions(const AppSettings& settings);
    bool SaveNickListOptions(const AppSettings& settings);
    bool SaveKeywordOptions(const AppSettings& settings);
    bool SaveDccOptions(const AppSettings& settings);
    // Section DCC, written each time a receive prompt is accepted.
    bool SaveDccReceiveOptions(const AppSettings& settings);
    bool SaveOtherOptions(const AppSettings& settings);

    void LoadGroup(SettingGroup group, AppSettings& settings);
    bool SaveGroup(SettingGroup group, const AppSettings& settings);

    // The fingerprint of the one TLS certificate the user accepted for this
    // server and port (section Server\Certificates), or "".
    std::string LoadAcceptedCertificate(std::string_view host, int32_t port);
    // An empty fingerprint forgets the accepted certificate.
    bool SaveAcceptedCertificate(std::string_view host, int32_t port, std::string_view fingerprint);
    // Whether the server list's entry for this server and port asks for TLS
    // (section Server\TlsServers: servers.txt keeps its format).
    bool LoadServerTls(std::string_view host, int32_t port);
    void SetServerTls(std::string_view host, int32_t port, bool tls);  // not flushed

  private:
    void LoadEntry(const SettingEntry& entry, AppSettings& settings);
    void SaveEntry(const SettingEntry& entry, const AppSettings& settings);

    ProfileStore& profile_;
    CredentialStore* credentials_;
    ErrorReporter report_;
    UserNameSource userName_;
};

// The values set right after loading: the current nick from Nick; an empty
// LoginName from the user's name cut at its first space (the nick when the
// name cannot be had, is 50 characters or more, or leaves nothing); an
// empty Hostname as "localhost".
void ApplyDerivedValues(AppSettings& settings, const UserNameSource& userName);
