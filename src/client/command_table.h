// Every menu command of the conversation windows as data: its id, the
// frame kinds that route it, when it is enabled and checked, and what it
// does. Menus, tool bars, accelerators, context menus and posted commands
// all go through here, so the window only draws what this says.
//
// Menu texts keep their "&" mnemonic and their "\t" shortcut; the window
// turns the part after the tab into the action's key.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frames/frame.h"

class ClientCore;

namespace Cmd {
// Application and connection.
constexpr int kList = 32826;
constexpr int kConnect = 32827;
constexpr int kDisconnect = 32828;
constexpr int kSetup = 32830;
constexpr int kWindows = FrameCommand::kWindowsList;
constexpr int kAbout = 57664;
constexpr int kExit = 57665;
constexpr int kOpenMain = 32868;
// Common to every frame.
constexpr int kCloseTalk = 32838;
constexpr int kJoin = 32831;
constexpr int kTalkWith = 32832;
constexpr int kNick = 32833;
constexpr int kAway = 32855;
constexpr int kQuit = 32867;
constexpr int kMe = 32869;
constexpr int kIgnore = 32840;
constexpr int kChat = 32842;
constexpr int kSend = 32810;
constexpr int kPing = 32799;
constexpr int kTime = 32848;
constexpr int kUserInfo = 32843;
constexpr int kFinger = 32803;
constexpr int kVersion = 32844;
constexpr int kClientInfo = 32804;
constexpr int kRestoreByMessage = 32862;
constexpr int kAvoidPopup = 32870;
constexpr int kAlwaysOnTop = 32871;
constexpr int kLog = 32837;
constexpr int kViewLog = 32872;
constexpr int kPaste = 57637;
constexpr int kShowIson = 32877;
constexpr int kHomePage = 32864;
constexpr int kMessageBoard = 32865;
constexpr int kTutorial = 32866;
constexpr int kPageDown = 32779;
constexpr int kPageUp = 32774;
constexpr int kLineUp = 32851;
constexpr int kLineDown = 32852;
constexpr int kTop = 32853;
constexpr int kBottom = 32854;
constexpr int kWhoisPartner = 32839;
// Channel frames.
constexpr int kPart = 32847;
constexpr int kInvite = 32863;
constexpr int kChannelMode = 32823;
constexpr int kBanList = 32825;
constexpr int kExceptionList = 32875;
constexpr int kInviteList = 32876;
constexpr int kTopic = 32859;
constexpr int kOpList = 32860;
constexpr int kSplit = 57653;
// The nick list's menu, on the selected nicks.
constexpr int kNickWhois = 32786;
constexpr int kNickTalk = 32787;
constexpr int kNickIgnore = 32818;
constexpr int kNickPing = 32796;
constexpr int kNickTime = 32811;
constexpr int kNickUserInfo = 32800;
constexpr int kNickFinger = 32801;
constexpr int kNickVersion = 32798;
constexpr int kNickClientInfo = 32802;
constexpr int kNickChat = 32807;
constexpr int kNickSend = 32809;
constexpr int kGiveOp = 32816;
constexpr int kStripOp = 32790;
// Half-operator where the server has that rank, and voice.
constexpr int kGiveHalfOp = 32890;
constexpr int kStripHalfOp = 32891;
constexpr int kGiveVoice = 32892;
constexpr int kStripVoice = 32893;
constexpr int kKick = 32791;
constexpr int kBan = 32850;
constexpr int kAutoOp = 32861;
constexpr int kDnsLookup = 32879;
constexpr int kRefresh = 32819;
constexpr int kNickHelp = 32845;
// The sending code of a channel or talk window.
constexpr int kCodeJis = 32880;
constexpr int kCodeUtf8 = 32881;
constexpr int kCodeAuto = 32882;
// The input bar's menu.
constexpr int kInputNicks = 32841;
constexpr int kInputHelp = 32846;
}  // namespace Cmd

// Frame kinds as bits.
namespace CmdKinds {
constexpr uint8_t kMain = 1;
constexpr uint8_t kChan = 2;
constexpr uint8_t kTalk = 4;
constexpr uint8_t kChat = 8;
constexpr uint8_t kAll = kMain | kChan | kTalk | kChat;
}  // namespace CmdKinds

// The web pages of the help menu.
namespace HelpPage {
constexpr std::string_view kHome = "https://seltra.example.org/";
constexpr std::string_view kBoard = "https://seltra.example.org/board/";
constexpr std::string_view kTutorial = "https://seltra.example.org/guide/";
}  // namespace HelpPage

// What a command runs on: the program and the frame it was given in.
struct CommandContext {
    ClientCore& core;
    CFrame& frame;
};

struct Command {
    int id;
    uint8_t kinds;  // the frame kinds that route it (accelerators included)
    bool (*enabled)(const CommandContext&);  // null: always
    bool (*checked)(const CommandContext&);  // null: never checked
    void (*run)(CommandContext&);
};

// Null for an unknown id.
const Command* FindCommand(int id);
// False for an unknown id or one this frame's kind does not route.
bool CommandEnabled(int id, const CommandContext& context);
bool CommandChecked(int id, const CommandContext& context);
// Runs the command when its kind routes it and it is enabled; false when
// it did not run. A posted command goes through here too.
bool RunFrameCommand(int id, CommandContext& context);

// ---- menus -----------------------------------------------------------------

// One entry: id 0 is a separator.
struct MenuItem {
    int id;
    std::string_view text;
    // One of a run of choices: drawn as radio items, one checked.
    bool radio = false;
};
struct Menu {
    std::string_view title;
    std::span<const MenuItem> items;
};
// The menu bar of a frame kind's resource (the frame's resourceId).
std::span<const Menu> MenuBarOf(FrameResource resource);
// The popup menus, by their resource numbers.
enum class PopupMenu : uint32_t { kNickList = 143, kInputBar = 184, kTray = 196 };
std::span<const MenuItem> PopupMenuOf(PopupMenu menu);
// Keys with no menu entry of their own (the view's scrolling, the
// partner's WHOIS): the key text as in a menu text's "\t" part.
struct Accelerator {
    int id;
    std::string_view key;
};
std::span<const Accelerator> AcceleratorsOf(FrameResource resource);
// The tool bar's buttons of a frame kind: commands with their menu text.
std::span<const MenuItem> ToolBarOf(FrameResource resource);
