// The sound events by their number in the sound event table (the order of
// the Beep settings). Every layer raises them by number; the table itself
// and what each sounds like live with the sound events.
#pragma once

namespace SoundEventNo {
constexpr int kConnect = 0;
constexpr int kDisconnect = 1;
constexpr int kKicked = 2;
constexpr int kInvited = 3;
constexpr int kPrivMsg = 4;
constexpr int kPrivMsgNoTalk = 5;
constexpr int kPrivMsgIcon = 6;
constexpr int kChanMsg = 7;
constexpr int kChanMsgIcon = 8;
constexpr int kDcc = 9;
constexpr int kFoundNick = 10;
constexpr int kJoin = 11;
constexpr int kPart = 12;
constexpr int kQuit = 13;
constexpr int kKeyword = 14;
constexpr int kNickChange = 15;
}  // namespace SoundEventNo
