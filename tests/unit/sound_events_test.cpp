// The sound events: the table, when an event sounds and with what, and the
// specific-then-general fall-backs as the core raises them.
#include "notify/sound_events.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core_rig.h"
#include "fake_sound.h"
#include "fake_stores.h"
#include "settings/app_settings.h"

namespace {

struct EventRow {
    int number;
    std::string_view displayName, key, fileKey;
    bool enabledByDefault;
    SystemBeep beep;
};
constexpr SystemBeep kHand = SystemBeep::kHand;
const EventRow kEvents[] = {
    {SoundEventNo::kConnect, "Connect", "Connect", "ConnectFile", true, kHand},
    {SoundEventNo::kDisconnect, "Disconnect", "Disconnect", "DisconnectFile", true, kHand},
    {SoundEventNo::kKicked, "Kicked by somebody", "Kicked", "KickedFile", true, kHand},
    {SoundEventNo::kInvited, "Invited", "Invited", "InvitedFile", true, kHand},
    {SoundEventNo::kPrivMsg, "Private message", "PrivMsg", "PrivMsgFile", false, kHand},
    {SoundEventNo::kPrivMsgNoTalk, "New private message", "PrivMsgNoTalk", "PrivMsgNoTalkFile",
     true, kHand},
    {SoundEventNo::kPrivMsgIcon, "Private message (icon)", "PrivMsgIcon", "PrivMsgIconFile", false,
     kHand},
    {SoundEventNo::kChanMsg, "Channel message", "ChanMsg", "ChanMsgFile", false, kHand},
    {SoundEventNo::kChanMsgIcon, "Channel message (icon)", "ChanMsgIcon", "ChanMsgIconFile", false,
     kHand},
    {SoundEventNo::kDcc, "DCC request receive", "DCC", "DCCFile", false, kHand},
    {SoundEventNo::kFoundNick, "Found Nick", "FoundNick", "FoundNickFile", true,
     SystemBeep::kAsterisk},
    {SoundEventNo::kJoin, "Join", "Join", "JoinFile", false, kHand},
    {SoundEventNo::kPart, "Part", "Part", "PartFile", false, kHand},
    {SoundEventNo::kQuit, "Quit", "Quit", "QuitFile", false, kHand},
    {SoundEventNo::kKeyword, "Keyword", "Keyword", "KeywordFile", true, kHand},
    {SoundEventNo::kNickChange, "Nick change", "NickChange", "NickChangeFile", false, kHand},
};

AppSettings Loaded(ProfileStore& profile) {
    AppSettings settings;
    SettingsStore store(profile, nullptr, [](const std::string&) {});
    store.LoadSettings(settings);
    return settings;
}

TEST(SoundEventTable, EventsInOrderWithTheirKeysDefaultsAndBeeps) {
    ASSERT_EQ(SoundEventTable().size(), std::size(kEvents));
    for (const EventRow& row : kEvents) {
        SCOPED_TRACE(row.number);
        const SoundEventInfo& info = SoundEventTable()[static_cast<size_t>(row.number)];
        EXPECT_EQ(info.displayName, row.displayName);
        EXPECT_EQ(info.key, row.key);
        EXPECT_EQ(info.fileKey, row.fileKey);
        EXPECT_EQ(info.enabledByDefault, row.enabledByDefault);
        EXPECT_EQ(info.beepType, row.beep);
        // The settings keep the switch and the file under the same names.
        const SettingEntry* on = FindSetting("Options\\Beep", row.key);
        const SettingEntry* file = FindSetting("Options\\Beep", row.fileKey);
        ASSERT_TRUE(on && file);
        EXPECT_TRUE(on->IsInt());
        EXPECT_EQ(on->intDefault, row.enabledByDefault ? 1 : 0);
    }
}

TEST(SoundEventTable, FreshProfileSoundsTheDefaultEventsWithTheSystemBeep) {
    MemoryProfile empty;
    const AppSettings settings = Loaded(empty);
    FakeSound sound;
    SoundEvents events(settings, &sound);
    std::vector<int> sounded;
    for (int n = 0; n < 16; ++n) {
        if (events.PlaySoundEvent(n)) sounded.push_back(n);
    }
    EXPECT_EQ(sounded, (std::vector<int>{0, 1, 2, 3, 5, 10, 14}));
    EXPECT_TRUE(sound.played.empty());
    EXPECT_EQ(sound.beeps, (std::vector<SystemBeep>{kHand, kHand, kHand, kHand, kHand,
                                                    SystemBeep::kAsterisk, kHand}));
}

TEST(SoundEvents, OutOfRangeAndSwitchedOffEventsAreSilent) {
    AppSettings settings;
    for (auto& event : settings.Beep.events) event.enabled = 1;
    settings.Beep.events[SoundEventNo::kJoin].enabled = 0;
    FakeSound sound;
    SoundEvents events(settings, &sound);
    for (int n : {-1, 16, 1000, SoundEventNo::kJoin}) EXPECT_FALSE(events.PlaySoundEvent(n)) << n;
    EXPECT_TRUE(sound.beeps.empty());
    EXPECT_TRUE(sound.played.empty());
    // Without a sound service an event that is on still counts as sounded,
    // so callers fall back exactly as they would with one.
    SoundEvents silent(settings, nullptr);
    EXPECT_TRUE(silent.PlaySoundEvent(SoundEventNo::kPart));
    EXPECT_FALSE(silent.PlaySoundEvent(SoundEventNo::kJoin));
}

TEST(SoundEvents, WaveFileWhileInUseTheBeepOtherwiseAndAgainAfterARestart) {
    MemoryProfile profile;
    profile.SetString("Options\\Beep", "ConnectFile", "/snd/\x90\xda\x91\xb1.wav");
    AppSettings settings = Loaded(profile);
    FakeSound sound;
    SoundEvents events(settings, &sound);
    EXPECT_TRUE(events.PlaySoundEvent(SoundEventNo::kConnect));
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0], std::make_pair(0, std::string("/snd/\x90\xda\x91\xb1.wav")));
    EXPECT_TRUE(sound.beeps.empty());

    // The file's check box cleared on the Beep page: the beep for this run,
    // the file once more after the next start, as its path stays stored.
    settings.Beep.events[0].useFile = false;
    sound.Finish(0);
    EXPECT_TRUE(events.PlaySoundEvent(SoundEventNo::kConnect));
    EXPECT_EQ(sound.beeps, std::vector<SystemBeep>{kHand});
    SettingsStore(profile, nullptr, [](const std::string&) {}).SaveBeepOptions(settings);
    EXPECT_EQ(profile.Raw("Options\\Beep", "ConnectFile"), "/snd/\x90\xda\x91\xb1.wav");
    const AppSettings restarted = Loaded(profile);
    EXPECT_TRUE(restarted.Beep.events[0].useFile);
}

TEST(SoundEvents, AFileThatCannotPlayStillCountsAsSounded) {
    AppSettings settings;
    auto& event = settings.Beep.events[SoundEventNo::kPrivMsgNoTalk];
    event.enabled = 1;
    event.file = "/snd/talk.wav";
    event.useFile = true;
    FakeSound sound;
    SoundEvents events(settings, &sound);

    // Still playing: the second play is skipped, never cut short or beeped.
    EXPECT_TRUE(events.PlaySoundEvent(SoundEventNo::kPrivMsgNoTalk));
    EXPECT_TRUE(events.PlaySoundEvent(SoundEventNo::kPrivMsgNoTalk));
    EXPECT_EQ(sound.played.size(), 1u);
    sound.Finish(SoundEventNo::kPrivMsgNoTalk);
    EXPECT_TRUE(events.PlaySoundEvent(SoundEventNo::kPrivMsgNoTalk));
    EXPECT_EQ(sound.played.size(), 2u);

    // No device: silence, and no fall-back to a general event either.
    sound.Finish(SoundEventNo::kPrivMsgNoTalk);
    sound.deviceOk = false;
    EXPECT_TRUE(events.PlaySoundEvent(SoundEventNo::kPrivMsgNoTalk));
    EXPECT_EQ(sound.played.size(), 2u);
    EXPECT_TRUE(sound.beeps.empty());
}

// ---- raised by the core ---------------------------------------------------

// The sound the core plays on; it outlives the core.
struct CoreSound {
    FakeSound sound;
};

class CoreSoundTest : public ::testing::Test, protected CoreSound, protected CoreRig {
  protected:
    CoreSoundTest() {
        // Every event plays a file of its own number, so each is told apart.
        for (size_t n = 0; n < kSoundEventCount; ++n) {
            settings.Beep.events[n].file = std::to_string(n) + ".wav";
            settings.Beep.events[n].useFile = true;
        }
        files.files["/seltra/keyword.txt"] = "seltra\r\n";
        ClientPlatform platform{&files, [](const std::string&) {}};
        platform.sound = &sound;
        Start(std::move(platform));
    }
    void Enable(std::initializer_list<int> on) {
        for (auto& event : settings.Beep.events) event.enabled = 0;
        for (int n : on) settings.Beep.events[static_cast<size_t>(n)].enabled = 1;
    }
    // The events sounded since the last call.
    std::vector<int> Sounded() {
        std::vector<int> numbers;
        for (const auto& [slot, path] : sound.played) numbers.push_back(slot);
        sound.played.clear();
        sound.playing.clear();
        return numbers;
    }
};

TEST_F(CoreSoundTest, ConnectionAndMessagesSoundTheirEventsWithFallBacks) {
    Enable({SoundEventNo::kConnect, SoundEventNo::kPrivMsg, SoundEventNo::kChanMsg,
            SoundEventNo::kChanMsgIcon});
    ConnectAndRegister();
    EXPECT_EQ(Sounded(), std::vector<int>{SoundEventNo::kConnect});

    // No talk window and "New private message" off: the general event.
    Receive(":hanako!h@host PRIVMSG taro :hello\r\n");
    EXPECT_EQ(Sounded(), std::vector<int>{SoundEventNo::kPrivMsg});
    // Both on: only the specific one.
    Enable({SoundEventNo::kPrivMsg, SoundEventNo::kPrivMsgNoTalk, SoundEventNo::kChanMsg,
            SoundEventNo::kChanMsgIcon});
    Receive(":jiro!j@host PRIVMSG taro :hi\r\n");
    EXPECT_EQ(Sounded(), std::vector<int>{SoundEventNo::kPrivMsgNoTalk});

    // A channel window that is not minimised never sounds the icon event.
    Receive(":taro!t@host JOIN #room\r\n");
    Sounded();
    Receive(":hanako!h@host PRIVMSG #room :all\r\n");
    EXPECT_EQ(Sounded(), std::vector<int>{SoundEventNo::kChanMsg});
}

TEST_F(CoreSoundTest, KeywordSoundsOnceTheLineIsShown) {
    Enable({SoundEventNo::kKeyword});
    ConnectAndRegister();
    Receive(":taro!t@host JOIN #room\r\n:hanako!h@host PRIVMSG #room :seltra is here\r\n");
    CFrame* chan = core->frames().FindRegistered("#room");
    ASSERT_NE(chan, nullptr);
    EXPECT_TRUE(Sounded().empty());  // posted: it waits for the line to be done
    clock.RunPosted();
    EXPECT_EQ(Sounded(), std::vector<int>{SoundEventNo::kKeyword});
    clock.RunPosted();
    EXPECT_TRUE(Sounded().empty());  // once
}

TEST_F(CoreSoundTest, FailedConnectionGivesTheWarningBeep) {
    core->Connect();
    socket->FireConnect(10061);
    EXPECT_EQ(sound.beeps, std::vector<SystemBeep>{SystemBeep::kExclamation});
    const auto& calls = windows.made.front().window->calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Beep"), 0);
}

}  // namespace
