// WHO replies the way a large Japanese channel sends them, for the nick
// list benchmarks.
#pragma once

#include <string>
#include <vector>

#include "core/irc_msg.h"
#include "frames/nick_list_model.h"
#include "frames/nick_who.h"

namespace who_lines {

// Nicks the way a large Japanese channel has them: romanised names with
// numbers, underscores, away tags and brackets, some in upper case.
inline std::string MakeNick(size_t i) {
    static const char* const kNames[] = {"taro", "hanako", "kenji", "yuki",  "Sakura",
                                         "hiro", "MISAKI", "ryo",   "akane", "daisuke",
                                         "nao",  "Kazu",   "emi",   "shun",  "tomo"};
    static const char* const kTails[] = {"", "_", "^", "[away]", "|zzz", "_work", "`", "-"};
    std::string nick = kNames[i % 15];
    nick += std::to_string(i / 15);
    nick += kTails[(i / 7) % 8];
    return nick;
}

inline std::vector<std::string> MakeWhoLines(size_t count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string nick = MakeNick(i);
        std::string line =
            ":irc.example.ne.jp 352 me #seltra ~u" + std::to_string(i * 7919 % 100000);
        line += " p" + std::to_string(i) + "-ipbf.tokyo.ocn.ne.jp";
        line += i % 3 ? " irc.example.ne.jp " : " irc2.example.ne.jp ";
        line += nick;
        line += i % 20 == 0 ? " H@" : (i % 9 == 0 ? " G" : " H");
        line += " :" + std::to_string(i % 4) + " ";
        // Half the real names are Shift-JIS text.
        line += i % 2 ? "\x8e\x52\x93\x63\x91\xbe\x98\x59" : "Taro Yamada";
        lines.push_back(std::move(line));
    }
    return lines;
}

// The replies into the model as the channel frame takes them: one bulk
// load, WHO entries in, the list shown at the end.
inline void Intake(NickListModel& model, const std::vector<std::string>& lines) {
    CIrcMsg msg;
    model.BeginUpdate();
    model.ClearNicks();
    for (const std::string& line : lines) {
        SplitIrcLine(line, msg);
        if (auto reply = ParseWhoReply(msg)) model.UpdateEntry(std::move(reply->entry));
    }
    model.EndUpdate();
}

}  // namespace who_lines
