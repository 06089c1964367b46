/*
 * Ties the stored settings to the fields of AppSettings through one constant table: a row holds
 * the section, key, default, rule and a pair of accessors for the field. The constructor fills the
 * fields with the defaults, and SettingsStore walks the rows of one group to load or save it,
 * converting each value by the type of its field. Row order matters, because a password needs the
 * password key, host name and port loaded before it. LoadSettings reads the groups other than the
 * server and the quit message, then lets ApplyDerivedValues fill in what is still empty. Most
 * saves end in FlushSettings, which reports a failed write.
 */
#include "settings/app_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <type_traits>
#include <utility>

#include "core/kanji.h"
#include "core/paths.h"
#include "core/text.h"
#include "platform/stream_socket.h"
#include "settings/formatters.h"
#include "settings/scrambled_password.h"

// ---- text forms -----------------------------------------------------------

std::string UserModeText(const UserModeFlags& flags) {
    // No choice gives an empty text, and ParseUserMode leaves the flags untouched for an empty
    // text, so "not chosen" survives a save and a load.
    if (!flags.chosen) return {};
    // Both modes off by choice needs a text of its own: an empty one would be read back as no
    // choice made.
    if (!flags.invisible && !flags.wallops) return "-iw";
    std::string text = "+";
    if (flags.invisible) text += 'i';
    if (flags.wallops) text += 'w';
    return text;
}

// Unlike UserModeText this names both modes, so that a mode switched off is switched off
// explicitly. The second sign is written only where it differs from the first: both on gives
// "+iw", only invisible "+i-w", only wallops "-i+w", neither "-iw".
std::string UserModeLine(const UserModeFlags& flags) {
    if (!flags.chosen) return {};
    std::string text = flags.invisible ? "+i" : "-i";
    if (flags.wallops != flags.invisible) text += flags.wallops ? '+' : '-';
    text += 'w';
    return text;
}

// Changes the flags in place: a mode the text does not name keeps the value the caller passed in,
// and chosen is set once an i or w is met but never cleared here.
void ParseUserMode(std::string_view text, UserModeFlags& flags) {
    size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos) return;
    while (pos < text.size()) {
        // The loop has no step of its own; it relies on NextWordView moving pos past the word.
        const std::string_view word = NextWordView(text, pos);
        // Only words that begin with a sign are modes. Without this test the letters of a plain
        // word would switch flags: the i in "hi" would turn invisible on.
        if (word.empty() || (word.front() != '+' && word.front() != '-')) continue;
        bool on = true;
        // A sign holds until the next one in the same word, so "+i-w" turns i on and w off. Other
        // letters are passed over, which lets "+ixw" still set both.
        for (char c : word) {
            switch (c) {
                case '+':
                    on = true;
                    break;
                case '-':
                    on = false;
                    break;
                case 'i':
                    flags.invisible = on;
                    flags.chosen = true;
                    break;
                case 'w':
                    flags.wallops = on;
                    flags.chosen = true;
                    break;
                default:
                    break;
            }
        }
    }
}

// Each number is followed by a space, the last one too: {0, 2} becomes "0 2 ". ParseNickListItems
// takes any non-digit as a separator, so the trailing space does no harm there.
std::string NickListItemsText(const NickListItems& items) {
    std::string text;
    for (int32_t kind : items) {
        text += std::to_string(kind);
        text += ' ';
    }
    return text;
}

// An empty text means the single column 0, while a text with no usable number, such as "9", gives
// an empty list. The order of first appearance is kept: "3,1 1 12" gives {3, 1}, since the second
// 1 is a duplicate and 12 is too large.
NickListItems ParseNickListItems(std::string_view text) {
    if (text.empty()) return {0};
    NickListItems items;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        // Only whether the run is 0..3 matters, so a long run cannot overflow.
        int value = 0;
        // Stays false once the run has passed 3, whatever digits follow. Leading zeros are
        // harmless: "003" still counts as 3.
        bool small = true;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + (text[i] - '0');
            if (value > 3) {
                small = false;
                // Held at 4 after every digit too many, so the next step computes at most 4 * 10 +
                // 9 = 49. For "100" the value goes 1, then 10 cut to 4, then 40 cut to 4.
                value = 4;
            }
        }
        if (small && std::find(items.begin(), items.end(), value) == items.end())
            items.push_back(value);
    }
    return items;
}

// A kind outside the table gets the "?" column instead of an error. The negative test must come
// before the cast, as a negative number cast to size_t would turn into a huge index.
NickListColumn NickListColumnOf(int32_t kind) {
    constexpr std::array<NickListColumn, 4> kColumns = {
        {{"Nick", 40}, {"Address", 80}, {"Name", 80}, {"Server", 80}}};
    if (kind < 0 || kind >= static_cast<int32_t>(kColumns.size())) return {"?", 10};
    return kColumns[static_cast<size_t>(kind)];
}

// The setting holds one byte. The first byte of a two-byte Shift-JIS character would be half a
// character, so it is refused like an empty text and '!' is used. Anything after the first byte is
// ignored.
char ParseControlChar(std::string_view text) {
    if (text.empty() || IsSjisLead(static_cast<unsigned char>(text.front()))) return '!';
    return text.front();
}

// ---- the table ------------------------------------------------------------

int32_t IntRule::Apply(int32_t value) const {
    // A value in range is kept; one outside goes to the nearer bound when clamp is set and to
    // fallback otherwise. With kIntervalRule a stored 3 becomes 10; with kServerPortRule both 0
    // and 70000 become 6667.
    if (value >= min && value <= max) return value;
    if (clamp) return value < min ? min : max;
    return fallback;
}

// The program folder is known only at run time, so the table keeps the bare name, such as
// "logmain.txt", and the full path is built on each call.
std::string SettingEntry::DefaultText() const {
    if (textRule == TextRule::kInProgramFolder) return ProgramFilePath(textDefault);
    return std::string(textDefault);
}

namespace {

// Turns two member pointers, section and field, into two plain functions. Their addresses are
// constants and their types depend only on the type of the field, which is what lets fields of
// different sections sit in one constexpr table.
template <auto Section, auto Field>
struct Member {
    static auto& Get(AppSettings& s) { return (s.*Section).*Field; }
    static const auto& Read(const AppSettings& s) { return (s.*Section).*Field; }
};

// The field's own type picks the FieldRef, so a row cannot claim a type its field does not have. A
// field of a type SettingField does not list fails to compile.
template <auto Section, auto Field>
constexpr SettingField F() {
    using M = Member<Section, Field>;
    using T = std::remove_cvref_t<decltype(M::Get(std::declval<AppSettings&>()))>;
    return FieldRef<T>{&M::Get, &M::Read};
}

// The switch and the file of sound event N.
template <size_t N, auto Field>
struct BeepMember {
    // The same pair of accessors as Member, for an element of an array, which a member pointer
    // alone cannot name. N is fixed at compile time and must be a valid index of events.
    static auto& Get(AppSettings& s) { return s.Beep.events[N].*Field; }
    static const auto& Read(const AppSettings& s) { return s.Beep.events[N].*Field; }
};

template <size_t N, auto Field>
constexpr SettingField BeepField() {
    using M = BeepMember<N, Field>;
    using T = std::remove_cvref_t<decltype(M::Get(std::declval<AppSettings&>()))>;
    return FieldRef<T>{&M::Get, &M::Read};
}

// For int32_t fields only: Assign chooses its branch by the type of the field, and intDefault and
// the rule are read in the int32_t branch alone. The default goes through the rule as well, so
// keep it inside the range.
constexpr SettingEntry Int(SettingGroup group, std::string_view section, std::string_view key,
                           SettingField field, int32_t def, IntRule rule = {}) {
    return SettingEntry{group, section, key, field, def, {}, rule, TextRule::kNone};
}

// Serves all fields that are not int32_t: strings, mode flags, column lists, addresses and single
// characters. The default is written in stored form and parsed by the matching AssignText.
constexpr SettingEntry Text(SettingGroup group, std::string_view section, std::string_view key,
                            SettingField field, std::string_view def,
                            TextRule rule = TextRule::kNone) {
    return SettingEntry{group, section, key, field, 0, def, {}, rule};
}

// Section names as they stand in the profile, compared exactly by FindSetting. Renaming one makes
// the values already stored under the old name unreachable.
constexpr std::string_view kServer = "Server";
constexpr std::string_view kServerTls = "Server\\Tls";
constexpr std::string_view kServerSasl = "Server\\Sasl";
constexpr std::string_view kSettings = "Settings";
constexpr std::string_view kUserInfo = "UserInfo";
constexpr std::string_view kLog = "Options\\Log";
constexpr std::string_view kTitle = "Options\\Title";
constexpr std::string_view kMessages = "Options\\Messages";
constexpr std::string_view kEvent = "Options\\Event";
constexpr std::string_view kIsOn = "Options\\IsOn";
constexpr std::string_view kBeep = "Options\\Beep";
constexpr std::string_view kNickList = "Options\\NickList";
constexpr std::string_view kKeyword = "Options\\Keyword";
constexpr std::string_view kDcc = "Options\\DCC";
constexpr std::string_view kDccReceive = "DCC";
// A section is not a group: the rows stored here belong to three groups, PasswordKey to kServer,
// Debug to kLog and the others to kOther. Saving one group therefore writes only part of this
// section.
constexpr std::string_view kOptions = "Options";
constexpr std::string_view kCodes = "Codes";

using S = AppSettings;
using G = SettingGroup;

// A stored port of 0 or below is the usual IRC port.
// Not a port (0, negative, or too large for one) gives the usual port.
constexpr IntRule kServerPortRule{.min = 1, .max = 65535, .fallback = 6667};
// Below 10 seconds is raised to 10; a negative count is below 10 too.
constexpr IntRule kIntervalRule{.min = 10, .clamp = true};
// A stored number outside 0..3 gives 2, the same as the default of the row that uses this rule.
constexpr IntRule kPositionRule{.min = 0, .max = 3, .fallback = 2};
// Missing and bad values part ways here: with nothing stored the row's default of 2 applies, which
// is in range, while a stored 7 becomes the fallback 0.
constexpr IntRule kSendCodeRule{.min = 0, .max = 2, .fallback = 0};
// JIS, Shift-JIS, UTF-8, automatic.
constexpr IntRule kChatCodeRule{.min = 0, .max = 3, .fallback = 0};
// The fallback differs from the row's default: nothing stored gives 10, but a stored 0 or 40 gives
// 5.
constexpr IntRule kSendPacketsRule{.min = 1, .max = 32, .fallback = 5};
// Megabytes of scrollback for all windows together. Below 16 a busy channel
// would lose what was said a minute ago; above 16 GiB is more than a desktop
// has.
constexpr IntRule kScrollbackRule{.min = 16, .max = 16384, .clamp = true};

// Sound event N: its switch, then its file.
template <size_t N>
constexpr SettingEntry BeepOn() {
    // Key names and the default switch come from kBeepKeys, so N must exist both there and in
    // Beep.events. The table lists the numbers by hand, and a new event needs its BeepOn and
    // BeepFile rows added.
    return Int(G::kBeep, kBeep, kBeepKeys[N].key, BeepField<N, &S::BeepEvent::enabled>(),
               kBeepKeys[N].enabledByDefault);
}
template <size_t N>
constexpr SettingEntry BeepFile() {
    // The file has no stored "use it" switch; AfterGroupLoaded derives that from whether this text
    // is empty.
    return Text(G::kBeep, kBeep, kBeepKeys[N].fileKey, BeepField<N, &S::BeepEvent::file>(), "");
}

// Load order, and save order within each group. The password key comes
// before the password it unscrambles.
constexpr SettingEntry kTable[] = {
    Text(G::kServer, kOptions, "PasswordKey", F<&S::Options, &S::OptionsSection::PasswordKey>(),
         kDefaultPasswordKey),
    Text(G::kServer, kServer, "Hostname", F<&S::CurrentServer, &S::ServerSection::Hostname>(), ""),
    Int(G::kServer, kServer, "Port", F<&S::CurrentServer, &S::ServerSection::Port>(), 6667,
        kServerPortRule),
    Text(G::kServer, kServer, "Password", F<&S::CurrentServer, &S::ServerSection::Password>(), "",
         TextRule::kServerSecret),
    Int(G::kServer, kServerTls, "Enabled", F<&S::CurrentServer, &S::ServerSection::Tls>(), 0,
        IntRule{.min = 0, .max = 1, .fallback = 0}),
    Text(G::kServer, kServerTls, "TrustFile", F<&S::CurrentServer, &S::ServerSection::TrustFile>(),
         ""),
    Int(G::kServer, kServerSasl, "Mechanism",
        F<&S::CurrentServer, &S::ServerSection::SaslMechanism>(), 0,
        IntRule{.min = 0, .max = 2, .fallback = 0}),
    Text(G::kServer, kServerSasl, "Account", F<&S::CurrentServer, &S::ServerSection::SaslAccount>(),
         ""),
    Text(G::kServer, kServerSasl, "Password",
         F<&S::CurrentServer, &S::ServerSection::SaslPassword>(), "", TextRule::kSaslSecret),
    Int(G::kServer, kServerSasl, "PlainWithoutTls",
        F<&S::CurrentServer, &S::ServerSection::SaslPlainWithoutTls>(), 0,
        IntRule{.min = 0, .max = 1, .fallback = 0}),
    Text(G::kServer, kServerSasl, "ClientCert",
         F<&S::CurrentServer, &S::ServerSection::ClientCert>(), ""),
    Text(G::kServer, kServerSasl, "ClientKey", F<&S::CurrentServer, &S::ServerSection::ClientKey>(),
         ""),

    Text(G::kQuitMessage, kSettings, "QuitMsg", std::monostate{}, "Leaving.."),

    Text(G::kUserInfo, kUserInfo, "Nick", F<&S::UserInfo, &S::UserInfoSection::Nick>(), "MyNick"),
    Text(G::kUserInfo, kUserInfo, "Nick2", F<&S::UserInfo, &S::UserInfoSection::Nick2>(), ""),
    Text(G::kUserInfo, kUserInfo, "NickAway", F<&S::UserInfo, &S::UserInfoSection::NickAway>(), ""),
    Text(G::kUserInfo, kUserInfo, "RealName", F<&S::UserInfo, &S::UserInfoSection::RealName>(),
         "My Real Name"),
    Text(G::kUserInfo, kUserInfo, "UserInfo", F<&S::UserInfo, &S::UserInfoSection::UserInfo>(), ""),
    Text(G::kUserInfo, kUserInfo, "LoginName", F<&S::UserInfo, &S::UserInfoSection::LoginName>(),
         ""),
    Text(G::kUserInfo, kUserInfo, "Hostname", F<&S::UserInfo, &S::UserInfoSection::Hostname>(), ""),
    Text(G::kUserInfo, kUserInfo, "UserMode", F<&S::UserInfo, &S::UserInfoSection::UserMode>(), ""),

    Int(G::kLog, kLog, "LogMain", F<&S::Log, &S::LogSection::LogMain>(), 0),
    Int(G::kLog, kLog, "LogChan", F<&S::Log, &S::LogSection::LogChan>(), 0),
    Int(G::kLog, kLog, "LogTalk", F<&S::Log, &S::LogSection::LogTalk>(), 0),
    Text(G::kLog, kLog, "FileMain", F<&S::Log, &S::LogSection::FileMain>(), "logmain.txt",
         TextRule::kInProgramFolder),
    Text(G::kLog, kLog, "DirChan", F<&S::Log, &S::LogSection::DirChan>(), "log",
         TextRule::kInProgramFolder),
    Text(G::kLog, kLog, "DirTalk", F<&S::Log, &S::LogSection::DirTalk>(), "log",
         TextRule::kInProgramFolder),
    Text(G::kLog, kLog, "Extension", F<&S::Log, &S::LogSection::Extension>(), ".txt"),
    Int(G::kLog, kLog, "Append", F<&S::Log, &S::LogSection::Append>(), 1),
    Int(G::kLog, kLog, "Date", F<&S::Log, &S::LogSection::Date>(), 0),
    Text(G::kLog, kLog, "DateFormat", F<&S::Log, &S::LogSection::DateFormat>(), "-%y%m%d"),
    Text(G::kLog, kLog, "LogCode", F<&S::Log, &S::LogSection::LogCode>(), "utf8"),
    Int(G::kLog, kLog, "NewDate", F<&S::Log, &S::LogSection::NewDate>(), 0),
    Int(G::kLog, kOptions, "Debug", F<&S::Options, &S::OptionsSection::Debug>(), 0),

    Text(G::kTitle, kTitle, "Main", F<&S::Title, &S::TitleSection::Main>(), "IRC[%N] %S:%P"),
    Text(G::kTitle, kTitle, "Chan", F<&S::Title, &S::TitleSection::Chan>(), "%@%T[%M]: %t"),
    Text(G::kTitle, kTitle, "Talk", F<&S::Title, &S::TitleSection::Talk>(), "%T"),
    Text(G::kTitle, kTitle, "Chat", F<&S::Title, &S::TitleSection::Chat>(), "Chat: %T"),

    Int(G::kMessages, kMessages, "Join", F<&S::Messages, &S::MessagesSection::Join>(), 1),
    Int(G::kMessages, kMessages, "Kick", F<&S::Messages, &S::MessagesSection::Kick>(), 1),
    Int(G::kMessages, kMessages, "Mode", F<&S::Messages, &S::MessagesSection::Mode>(), 0),
    Int(G::kMessages, kMessages, "Nick", F<&S::Messages, &S::MessagesSection::Nick>(), 0),
    Int(G::kMessages, kMessages, "Part", F<&S::Messages, &S::MessagesSection::Part>(), 1),
    Int(G::kMessages, kMessages, "Quit", F<&S::Messages, &S::MessagesSection::Quit>(), 1),
    Int(G::kMessages, kMessages, "Query", F<&S::Messages, &S::MessagesSection::Query>(), 0),
    Int(G::kMessages, kMessages, "Topic", F<&S::Messages, &S::MessagesSection::Topic>(), 1),
    Int(G::kMessages, kMessages, "Time", F<&S::Messages, &S::MessagesSection::Time>(), 1),
    Text(G::kMessages, kMessages, "TimeFormat", F<&S::Messages, &S::MessagesSection::TimeFormat>(),
         "%H:%M"),
    Text(G::kMessages, kMessages, "NickFormat", F<&S::Messages, &S::MessagesSection::NickFormat>(),
         kDefaultNickFormat, TextRule::kNickFormat),
    Int(G::kMessages, kMessages, "ReplyToMain", F<&S::Messages, &S::MessagesSection::ReplyToMain>(),
        0),

    Int(G::kEvent, kEvent, "PrivMsgPopup", F<&S::Event, &S::EventSection::PrivMsgPopup>(), 1),
    Int(G::kEvent, kEvent, "PrivMsgWhois", F<&S::Event, &S::EventSection::PrivMsgWhois>(), 0),
    Int(G::kEvent, kEvent, "Invite", F<&S::Event, &S::EventSection::Invite>(), 0),
    // Asking is the default: a chat offer connects wherever its sender says,
    // which shows them the user's address and reaches hosts on the user's
    // network. A stored value is read as it is.
    Int(G::kEvent, kEvent, "DccChat", F<&S::Event, &S::EventSection::DccChat>(), 1),
    Int(G::kEvent, kEvent, "Reconnect", F<&S::Event, &S::EventSection::Reconnect>(), 0),
    Int(G::kEvent, kEvent, "Rejoin", F<&S::Event, &S::EventSection::Rejoin>(), 1),
    Int(G::kEvent, kEvent, "FlashInactive", F<&S::Event, &S::EventSection::FlashInactive>(), 0),
    Int(G::kEvent, kEvent, "FlashMinimized", F<&S::Event, &S::EventSection::FlashMinimized>(), 1),
    Int(G::kEvent, kEvent, "RestoreMinimized", F<&S::Event, &S::EventSection::RestoreMinimized>(),
        0),
    Int(G::kEvent, kEvent, "Notify", F<&S::Event, &S::EventSection::Notify>(), 1),

    Int(G::kIsOn, kIsOn, "Popup", F<&S::IsOn, &S::IsOnSection::Popup>(), 1),
    Int(G::kIsOn, kIsOn, "Interval", F<&S::IsOn, &S::IsOnSection::Interval>(), 30, kIntervalRule),

    BeepOn<0>(),
    BeepFile<0>(),
    BeepOn<1>(),
    BeepFile<1>(),
    BeepOn<2>(),
    BeepFile<2>(),
    BeepOn<3>(),
    BeepFile<3>(),
    BeepOn<4>(),
    BeepFile<4>(),
    BeepOn<5>(),
    BeepFile<5>(),
    BeepOn<6>(),
    BeepFile<6>(),
    BeepOn<7>(),
    BeepFile<7>(),
    BeepOn<8>(),
    BeepFile<8>(),
    BeepOn<9>(),
    BeepFile<9>(),
    BeepOn<10>(),
    BeepFile<10>(),
    BeepOn<11>(),
    BeepFile<11>(),
    BeepOn<12>(),
    BeepFile<12>(),
    BeepOn<13>(),
    BeepFile<13>(),
    BeepOn<14>(),
    BeepFile<14>(),
    BeepOn<15>(),
    BeepFile<15>(),

    Text(G::kNickList, kNickList, "Items", F<&S::NickList, &S::NickListSection::Items>(), ""),
    Int(G::kNickList, kNickList, "Position", F<&S::NickList, &S::NickListSection::Position>(), 2,
        kPositionRule),

    Int(G::kKeyword, kKeyword, "WholeLine", F<&S::Keyword, &S::KeywordSection::WholeLine>(), 0),
    Int(G::kKeyword, kKeyword, "Restore", F<&S::Keyword, &S::KeywordSection::Restore>(), 0),

    Int(G::kDcc, kDcc, "DccSendPackets", F<&S::Dcc, &S::DccSection::DccSendPackets>(), 10,
        kSendPacketsRule),
    Int(G::kDcc, kDcc, "ChatEOL", F<&S::Dcc, &S::DccSection::ChatEOL>(), 1),
    Int(G::kDcc, kDcc, "ChatCode", F<&S::Dcc, &S::DccSection::ChatCode>(), 0, kChatCodeRule),
    Int(G::kDcc, kDcc, "UseFakeAddr", F<&S::Dcc, &S::DccSection::UseFakeAddr>(), 0),
    Int(G::kDcc, kDcc, "UseFakeAuto", F<&S::Dcc, &S::DccSection::UseFakeAuto>(), 0),
    Text(G::kDcc, kDcc, "FakeAddr", F<&S::Dcc, &S::DccSection::FakeAddr>(), ""),
    Int(G::kDcc, kDcc, "Port", F<&S::Dcc, &S::DccSection::Port>(), 0),

    Text(G::kDccReceive, kDccReceive, "Directory",
         F<&S::DccReceive, &S::DccReceiveSection::Directory>(), ""),
    Int(G::kDccReceive, kDccReceive, "AutoReceive",
        F<&S::DccReceive, &S::DccReceiveSection::AutoReceive>(), 0),

    Int(G::kOther, kOptions, "DestNick", F<&S::Options, &S::OptionsSection::DestNick>(), 0),
    Int(G::kOther, kOptions, "MinimizeByReturnKey",
        F<&S::Options, &S::OptionsSection::MinimizeByReturnKey>(), 1),
    Int(G::kOther, kOptions, "Identd", F<&S::Options, &S::OptionsSection::Identd>(), 1),
    Int(G::kOther, kOptions, "ConnectOnStartup",
        F<&S::Options, &S::OptionsSection::ConnectOnStartup>(), 0),
    Int(G::kOther, kOptions, "Kana1ByteConv", F<&S::Options, &S::OptionsSection::Kana1ByteConv>(),
        1),
    Int(G::kOther, kOptions, "ServerCollection",
        F<&S::Options, &S::OptionsSection::ServerCollection>(), 0),
    Int(G::kOther, kOptions, "MinimizeMain", F<&S::Options, &S::OptionsSection::MinimizeMain>(), 1),
    Int(G::kOther, kOptions, "HideMain", F<&S::Options, &S::OptionsSection::HideMain>(), 1),
    Int(G::kOther, kOptions, "WhoisDetail", F<&S::Options, &S::OptionsSection::WhoisDetail>(), 1),
    Int(G::kOther, kOptions, "ConfirmPaste", F<&S::Options, &S::OptionsSection::ConfirmPaste>(), 1),
    Int(G::kOther, kOptions, "ImeOn", F<&S::Options, &S::OptionsSection::ImeOn>(), 0),
    Int(G::kOther, kOptions, "NickColours", F<&S::Options, &S::OptionsSection::NickColours>(), 1),
    Text(G::kOther, kOptions, "Browser", F<&S::Options, &S::OptionsSection::Browser>(), ""),
    Text(G::kOther, kOptions, "ControlChar", F<&S::Options, &S::OptionsSection::ControlChar>(), ""),
    // 512 MB holds several million lines of a busy session (a chat line
    // takes about a hundred bytes here) and is a fraction of a desktop's
    // memory, so a flood left running overnight cannot take the machine.
    Int(G::kOther, kOptions, "ScrollbackMB", F<&S::Options, &S::OptionsSection::ScrollbackMB>(),
        512, kScrollbackRule),
    // Automatic: as the others write, and before anyone did, what the
    // server announced (UTF-8 on most of today's networks, JIS otherwise).
    Int(G::kOther, kCodes, "SendCode", F<&S::Options, &S::OptionsSection::SendCode>(), 2,
        kSendCodeRule),
};

// Joins several lambdas into one visitor for std::visit. A lambda taking an exact type wins over
// the generic one, so int32_t fields and std::monostate never reach the auto branch; without the
// monostate case that branch would be compiled for a type with no accessors and fail.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// C++20 deduces this for an aggregate by itself, but Clang before 17 does
// not implement that yet.
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// ---- conversions between fields and stored texts

std::string TextOf(const std::string& value) {
    // The TextOf overloads are the save direction and the AssignText overloads the load direction;
    // a new field type needs one of each. This one is the identity, so that the generic branch can
    // treat strings like the rest.
    return value;
}
std::string TextOf(const UserModeFlags& value) {
    return UserModeText(value);
}
std::string TextOf(const NickListItems& value) {
    return NickListItemsText(value);
}
// An unsigned field is taken as an IPv4 address throughout this code. A plain unsigned number put
// in the table would be saved in dotted form.
std::string TextOf(uint32_t address) {
    return DottedIpv4(address);
}
std::string TextOf(char c) {
    // A zero character becomes an empty text instead of a string holding one NUL byte.
    return c == '\0' ? std::string() : std::string(1, c);
}

void AssignText(const SettingEntry& entry, std::string& field, std::string text) {
    // A bad nick format is replaced as a whole by the row's default. Other strings are taken as
    // they are, whatever their rule.
    if (entry.textRule == TextRule::kNickFormat && !IsValidNickFormat(text))
        text = entry.DefaultText();
    field = std::move(text);
}
void AssignText(const SettingEntry&, UserModeFlags& field, const std::string& text) {
    // Works on the flags already in the field, so modes the text leaves out keep their present
    // value instead of going back to a default.
    ParseUserMode(text, field);
}
void AssignText(const SettingEntry&, NickListItems& field, const std::string& text) {
    field = ParseNickListItems(text);
}
void AssignText(const SettingEntry&, uint32_t& field, const std::string& text) {
    uint32_t address = kNoAddress;
    // The parsed number is used only when the parser reports success, so nothing it may have left
    // in address after a failure gets into the field. kNoAddress then tells AfterGroupLoaded that
    // there is none.
    field = ParseDottedIpv4(text, address) ? address : kNoAddress;
}
void AssignText(const SettingEntry&, char& field, const std::string& text) {
    field = ParseControlChar(text);
}

// A stored value (or nothing: the default) into the entry's field.
void Assign(const SettingEntry& entry, AppSettings& settings, std::optional<int32_t> number,
            std::optional<std::string> text) {
    // The type of the field decides which argument counts: number for int32_t fields, text for the
    // others. The one that does not fit is ignored, and a row without a field does nothing.
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](FieldRef<int32_t> f) {
                       // The default passes through the rule like a stored number, so a default
                       // outside its range would be changed too.
                       f.get(settings) = entry.intRule.Apply(number.value_or(entry.intDefault));
                   },
                   [&](auto f) {
                       AssignText(entry, f.get(settings),
                                  text ? std::move(*text) : entry.DefaultText());
                   },
               },
               entry.field);
}

// Settles values that depend on several rows, so it must run after the whole group is loaded:
// UseFakeAddr stands before FakeAddr in the table and cannot be judged when its own row is read.
void AfterGroupLoaded(SettingGroup group, AppSettings& settings) {
    // Without an address there is nothing to announce in its place.
    if (group == SettingGroup::kDcc && settings.Dcc.FakeAddr == kNoAddress)
        settings.Dcc.UseFakeAddr = 0;
    // useFile has no row and is never stored; it is worked out again from the file names at each
    // load of the group.
    if (group == SettingGroup::kBeep) {
        for (AppSettings::BeepEvent& event : settings.Beep.events)
            event.useFile = !event.file.empty();
    }
}

// kServer is missing because LoadServerEntry loads it, and kQuitMessage because its row has no
// field to fill. A new group must be added here, or LoadSettings leaves its fields at their
// earlier values.
constexpr SettingGroup kLoadSettingsOrder[] = {
    SettingGroup::kUserInfo, SettingGroup::kLog,        SettingGroup::kTitle,
    SettingGroup::kMessages, SettingGroup::kEvent,      SettingGroup::kIsOn,
    SettingGroup::kBeep,     SettingGroup::kNickList,   SettingGroup::kKeyword,
    SettingGroup::kDcc,      SettingGroup::kDccReceive, SettingGroup::kOther,
};

}  // namespace

// The span points at constant static data, so it and pointers to its rows stay valid for the whole
// run.
std::span<const SettingEntry> SettingsTable() {
    return kTable;
}

// Both names are needed, since keys repeat: "Password" is in the server and the SASL section,
// "Port" in the server and the DCC options. The match is exact, case included, and null means no
// such row.
const SettingEntry* FindSetting(std::string_view section, std::string_view key) {
    for (const SettingEntry& entry : kTable) {
        if (entry.section == section && entry.key == key) return &entry;
    }
    return nullptr;
}

// Gives each field with a row its default, so an object is usable before any profile is read.
// AfterGroupLoaded and ApplyDerivedValues are not run here; they belong to loading.
AppSettings::AppSettings() {
    for (const SettingEntry& entry : kTable) Assign(entry, *this, std::nullopt, std::nullopt);
}

// ---- loading and saving ---------------------------------------------------

std::optional<std::string> SystemUserName() {
    // sysconf answers -1 when the system states no size, hence the fixed size below.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves result null, so
    // both have to be tested. Any error, a buffer that is too small included, also gives no name.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
        !result->pw_name)
        return std::nullopt;
    // The name points into buffer, which ends with this function, so it is copied out.
    return std::string(result->pw_name);
}

// The reporter may be empty; the failure is then told by the return value alone.
bool FlushSettings(ProfileStore& profile, const ErrorReporter& report) {
    if (profile.Flush()) return true;
    if (report) report("Cannot write settings: " + profile.Location());
    return false;
}

namespace {
// Where the credential store keeps the current server's password or SASL
// password.
std::string SecretKey(const SettingEntry& entry, const AppSettings::ServerSection& server) {
    // The key is made of host name and port, so both must be final before a secret is loaded or
    // saved. Changing either one leads to a different key. A row with any other rule would get the
    // server password's key, so callers test the rule first.
    return entry.textRule == TextRule::kSaslSecret
               ? SaslPasswordKey(server.Hostname, server.Port)
               : ServerPasswordKey(server.Hostname, server.Port);
}
}  // namespace

SaslSettings AppSettings::ServerSection::Sasl() const {
    SaslSettings sasl;
    // The field is a plain integer that code can set without passing the table's rule, so the
    // range is checked again before the cast; anything outside 0..2 becomes 0. The leading :: is
    // needed because the member of the same name hides the enum.
    sasl.mechanism =
        static_cast<::SaslMechanism>(SaslMechanism >= 0 && SaslMechanism <= 2 ? SaslMechanism : 0);
    sasl.account = SaslAccount;
    sasl.password = SaslPassword;
    sasl.plainWithoutTls = SaslPlainWithoutTls != 0;
    sasl.certFile = ClientCert;
    sasl.keyFile = ClientKey;
    return sasl;
}

// The reverse of Sasl: it fills the same six fields, with the switch stored as 1 or 0. Nothing is
// written to the profile until the server group is saved.
void AppSettings::ServerSection::SetSasl(const SaslSettings& sasl) {
    SaslMechanism = static_cast<int32_t>(sasl.mechanism);
    SaslAccount = sasl.account;
    SaslPassword = sasl.password;
    SaslPlainWithoutTls = sasl.plainWithoutTls ? 1 : 0;
    ClientCert = sasl.certFile;
    ClientKey = sasl.keyFile;
}

// The reporter and the user name source may both be empty, as they are tested before each call.
// The credentials pointer is not followed in these methods, just handed on to RecoverPassword and
// ProtectPassword.
SettingsStore::SettingsStore(ProfileStore& profile, CredentialStore* credentials,
                             ErrorReporter report, UserNameSource userName)
    : profile_(profile),
      credentials_(credentials),
      report_(std::move(report)),
      userName_(std::move(userName)) {}

// Returns whether the profile itself held a value, not whether the field was set: the field gets
// the default when nothing was stored. LoadGroup needs the difference to recognise an older
// profile.
bool SettingsStore::LoadEntry(const SettingEntry& entry, AppSettings& settings) {
    if (entry.IsInt()) {
        const std::optional<int32_t> value = profile_.GetInt(entry.section, entry.key);
        Assign(entry, settings, value, std::nullopt);
        return value.has_value();
    }
    std::optional<std::string> text = profile_.GetString(entry.section, entry.key);
    // Noted before the text is replaced below, as a recovered password says nothing about what the
    // profile held.
    const bool stored = text.has_value();
    if (entry.textRule == TextRule::kServerSecret || entry.textRule == TextRule::kSaslSecret) {
        // Relies on table order: PasswordKey, Hostname and Port come before both passwords and are
        // already in settings. RecoverPassword is called even when the profile has no value, with
        // an empty text in its place.
        const auto& server = settings.CurrentServer;
        text = RecoverPassword(credentials_, settings.Options.PasswordKey, SecretKey(entry, server),
                               text.value_or(std::string()));
    }
    Assign(entry, settings, std::nullopt, std::move(text));
    return stored;
}

// Writes the fields as they stand: the ranges of IntRule are applied on loading, not here. A row
// without a field is passed over, so saving the quit message's group this way would store nothing.
void SettingsStore::SaveEntry(const SettingEntry& entry, const AppSettings& settings) {
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](FieldRef<int32_t> f) {
                       profile_.SetInt(entry.section, entry.key, f.read(settings));
                   },
                   [&](auto f) {
                       std::string text = TextOf(f.read(settings));
                       if (entry.textRule == TextRule::kServerSecret ||
                           entry.textRule == TextRule::kSaslSecret) {
                           // Protected with the same password key, host and port that LoadEntry
                           // uses to recover it. The key is a row of the same group, so it is
                           // saved together with the passwords that depend on it.
                           const auto& server = settings.CurrentServer;
                           text = ProtectPassword(credentials_, settings.Options.PasswordKey,
                                                  SecretKey(entry, server), text);
                       }
                       profile_.SetString(entry.section, entry.key, text);
                   },
               },
               entry.field);
}

void SettingsStore::LoadGroup(SettingGroup group, AppSettings& settings) {
    // Together these tell an older profile from a new one. LogMain stored without LogCode means
    // the logs exist in the old code and "sjis" is set; with neither stored, as in a fresh
    // profile, the row's default "utf8" stays.
    bool logCodeStored = false, logMainStored = false;
    for (const SettingEntry& entry : kTable) {
        // Walking the whole table keeps the rows of a group in table order, which the passwords
        // need.
        if (entry.group != group) continue;
        const bool stored = LoadEntry(entry, settings);
        if (entry.key == "LogCode") logCodeStored = stored;
        if (entry.key == "LogMain") logMainStored = stored;
    }
    // A profile from before the choice has its logs in Shift-JIS: they go
    // on in the code they were begun in.
    if (group == SettingGroup::kLog && logMainStored && !logCodeStored)
        settings.Log.LogCode = "sjis";
    // Last, since it reads fields that the loop has just filled.
    AfterGroupLoaded(group, settings);
}

// Writes all rows of the group, changed or not, then flushes once. The result is that of the
// flush.
bool SettingsStore::SaveGroup(SettingGroup group, const AppSettings& settings) {
    for (const SettingEntry& entry : kTable) {
        if (entry.group == group) SaveEntry(entry, settings);
    }
    return FlushSettings(profile_, report_);
}

void SettingsStore::LoadPasswordKey(AppSettings& settings) {
    // The lookup is not tested for null because the row is in the table; renaming it there means
    // renaming it here. This loads the key without touching the server's other fields.
    LoadEntry(*FindSetting(kOptions, "PasswordKey"), settings);
}

// Needs its own call, as LoadSettings does not cover this group. It includes the password key, so
// LoadPasswordKey need not come first.
void SettingsStore::LoadServerEntry(AppSettings& settings) {
    LoadGroup(SettingGroup::kServer, settings);
}

bool SettingsStore::SaveServerEntry(const AppSettings& settings) {
    return SaveGroup(SettingGroup::kServer, settings);
}

namespace {
constexpr std::string_view kCertificates = "Server\\Certificates";

// The key of a server and port: host names are case-blind, and anything
// that is no part of a host name or address is escaped, so that a key
// never names a sub-section.
std::string CertificateKey(std::string_view host, int32_t port) {
    static const char kHex[] = "0123456789ABCDEF";
    // "MyHost" with port 6667 gives "myhost_6667", and a backslash, which would otherwise separate
    // sections, becomes "%5C". The percent sign is escaped too, so an escape cannot be confused
    // with a name that contains one.
    std::string key;
    for (const char ch : host) {
        // std::isalnum and std::tolower are undefined for negative values, which a plain char
        // above 127 can have.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '.' || c == '-' || c == ':') {
            key += char(std::tolower(c));
        } else {
            key += '%';
            // The high four bits, then the low four: 0x5C gives '5' and 'C'.
            key += kHex[c >> 4];
            key += kHex[c & 15];
        }
    }
    // An underscore in the host is escaped as "%5F", so the one before the port is the only one in
    // the key.
    return key + "_" + std::to_string(port);
}
}  // namespace

// An empty result means that no certificate is recorded for this host and port.
std::string SettingsStore::LoadAcceptedCertificate(std::string_view host, int32_t port) {
    return profile_.GetString(kCertificates, CertificateKey(host, port)).value_or("");
}

bool SettingsStore::SaveAcceptedCertificate(std::string_view host, int32_t port,
                                            std::string_view fingerprint) {
    // An empty fingerprint withdraws the acceptance: the value is removed, and
    // LoadAcceptedCertificate then returns an empty text.
    if (fingerprint.empty())
        profile_.Remove(kCertificates, CertificateKey(host, port));
    else
        profile_.SetString(kCertificates, CertificateKey(host, port), fingerprint);
    return FlushSettings(profile_, report_);
}

namespace {
constexpr std::string_view kTlsServers = "Server\\TlsServers";
}

// Uses the same key form as the certificates, so the case of the host name does not matter. A
// server without a value counts as not using TLS.
bool SettingsStore::LoadServerTls(std::string_view host, int32_t port) {
    return profile_.GetInt(kTlsServers, CertificateKey(host, port)).value_or(0) != 0;
}

// Stores a value only for servers with TLS; removing it reads back as false. Unlike
// SaveAcceptedCertificate this does not flush, so a later save that does has to follow.
void SettingsStore::SetServerTls(std::string_view host, int32_t port, bool tls) {
    if (tls)
        profile_.SetInt(kTlsServers, CertificateKey(host, port), 1);
    else
        profile_.Remove(kTlsServers, CertificateKey(host, port));
}

// The row has no field in AppSettings, so the text is read straight from the profile; the table
// supplies just the names and the default.
std::string SettingsStore::LoadQuitMessage() {
    const SettingEntry& entry = *FindSetting(kSettings, "QuitMsg");
    return profile_.GetString(entry.section, entry.key).value_or(entry.DefaultText());
}

bool SettingsStore::SaveQuitMessage(std::string_view text) {
    const SettingEntry& entry = *FindSetting(kSettings, "QuitMsg");
    // An empty text removes the value, so that the default applies again.
    if (text.empty())
        profile_.Remove(entry.section, entry.key);
    else
        profile_.SetString(entry.section, entry.key, text);
    return FlushSettings(profile_, report_);
}

void SettingsStore::LoadSettings(AppSettings& settings) {
    // The keyword file comes after NickList; its owner reads it.
    for (SettingGroup group : kLoadSettingsOrder) LoadGroup(group, settings);
    // Runs after the groups because it looks at the loaded user information and fills only what
    // that left empty.
    ApplyDerivedValues(settings, userName_);
}

// This and the savers below each write one group and flush it, returning false when the flush
// fails. Only the fields of that group reach the profile, whatever else has changed in the
// settings passed in.
bool SettingsStore::SaveUserInfo(const AppSettings& s) {
    return SaveGroup(SettingGroup::kUserInfo, s);
}
bool SettingsStore::SaveLogOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kLog, s);
}
bool SettingsStore::SaveTitleOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kTitle, s);
}
bool SettingsStore::SaveMessageOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kMessages, s);
}
bool SettingsStore::SaveEventOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kEvent, s);
}
bool SettingsStore::SaveIsOnOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kIsOn, s);
}
bool SettingsStore::SaveBeepOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kBeep, s);
}
bool SettingsStore::SaveNickListOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kNickList, s);
}
bool SettingsStore::SaveKeywordOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kKeyword, s);
}
bool SettingsStore::SaveDccOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kDcc, s);
}
bool SettingsStore::SaveDccReceiveOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kDccReceive, s);
}
// Besides most of the Options section this writes SendCode, which is stored under Codes.
bool SettingsStore::SaveOtherOptions(const AppSettings& s) {
    return SaveGroup(SettingGroup::kOther, s);
}

// The results go into the same fields that SaveUserInfo writes. Nick must be loaded before, as it
// is the last resort for the login name.
void ApplyDerivedValues(AppSettings& settings, const UserNameSource& userName) {
    auto& user = settings.UserInfo;
    // Set on each call, so a nick changed during a session is replaced by the configured one when
    // the settings are loaded again.
    settings.currentNick = user.Nick;
    if (user.LoginName.empty()) {
        // The name has always been read into 50 characters; a longer one
        // counts as one that cannot be had.
        constexpr size_t kMaxUserName = 50;
        std::optional<std::string> name = userName ? userName() : std::nullopt;
        // Cut at the first space: "irc user" becomes "irc", and a name without a space is kept
        // whole because find then returns npos. A name starting with a space leaves nothing, and
        // the nick is used. The longest name accepted has 49 bytes.
        if (name && name->size() < kMaxUserName) user.LoginName = name->substr(0, name->find(' '));
        // USER needs a user name: a name that leaves nothing is no name.
        if (user.LoginName.empty()) user.LoginName = user.Nick;
    }
    if (user.Hostname.empty()) user.Hostname = "localhost";
}

// Hands out only the bounds. SetSettingText refuses a number outside them, so clamp and fallback
// have no part there.
IntRange RangeOf(const SettingEntry& entry) {
    return IntRange{entry.intRule.min, entry.intRule.max};
}

// Reads the settings in memory, not the profile. A row without a field gives an empty text.
std::string SettingText(const SettingEntry& entry, const AppSettings& settings) {
    return std::visit(Overloaded{
                          [](std::monostate) { return std::string(); },
                          [&](FieldRef<int32_t> f) { return std::to_string(f.read(settings)); },
                          [&](auto f) { return TextOf(f.read(settings)); },
                      },
                      entry.field);
}

// Meant for input that can be answered: a bad number is refused and the field keeps its value,
// where loading would quietly repair it. The range comes from the caller and need not be the row's
// own.
SettingRefusal SetSettingText(const SettingEntry& entry, AppSettings& settings,
                              std::string_view text, IntRange range) {
    // With no field there is nothing to change, yet it is not counted as a refusal.
    if (std::holds_alternative<std::monostate>(entry.field)) return SettingRefusal::kNone;
    if (!entry.IsInt()) {
        // Texts are never refused: they get the treatment of a stored value, so an invalid nick
        // format turns into the default and still returns kNone.
        Assign(entry, settings, std::nullopt, std::string(text));
        return SettingRefusal::kNone;
    }
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Wider than the field, so that a number too large for int32_t is still read and reported as
    // out of range: 3000000000 gives kOutOfRange. One too large even for 64 bits makes from_chars
    // fail and gives kNotANumber.
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up, so "12a" is refused. from_chars takes a minus sign but no
    // plus sign, so "+5" is refused as well.
    if (text.empty() || ec != std::errc() || ptr != end) return SettingRefusal::kNotANumber;
    if (value < range.min || value > range.max) return SettingRefusal::kOutOfRange;
    // Written directly, without IntRule::Apply, since the range test above has already decided.
    // The cast relies on that test and on a range that fits int32_t.
    std::get<FieldRef<int32_t>>(entry.field).get(settings) = static_cast<int32_t>(value);
    return SettingRefusal::kNone;
}
