// The mode of a channel as the client keeps it: the kept mode of
// channels.txt, the channel window's current mode and the mode dialog.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/server_features.h"

// The switches of a channel that take no parameter and that the user may
// set: what the channel's mode dialog shows as boxes.
struct ChannelSwitches {
    bool privateChannel = false;     // p
    bool secret = false;             // s
    bool inviteOnly = false;         // i
    bool topicByOpOnly = false;      // t
    bool noOutsideMessages = false;  // n
    bool moderated = false;          // m
    bool anonymous = false;          // a
    bool reop = false;               // r

    bool operator==(const ChannelSwitches&) const = default;
};

struct ChannelMode : ChannelSwitches {
    bool quiet = false;  // q
    int limit = 0;       // l, 0 = none
    std::string key;     // k, empty = none

    bool operator==(const ChannelMode&) const = default;
};

// "+" and the letters of what is set (p s i t n m a q r, then l, then k),
// then the limit and the key as words of their own; empty when nothing is
// set. Flags t and n with limit 20 give "+tnl 20".
std::string ChannelModeText(const ChannelMode& mode);
// True when no flag, limit or key is set: the text is empty.
bool SetsNothing(const ChannelMode& mode);

// What a MODE message does to the lists the client does not keep in a
// ChannelMode: plus tells "+" from "-", arg is the mask or nick.
using ChannelModeListHandler = std::function<void(bool plus, const std::string& arg)>;
// A member's rank (o, h, v, ... by the server's PREFIX) given or taken.
using ChannelRankHandler = std::function<void(bool plus, char letter, const std::string& nick)>;
struct ChannelModeHandlers {
    ChannelModeListHandler ban;         // b
    ChannelModeListHandler exception;   // e
    ChannelModeListHandler invitation;  // I
    ChannelRankHandler rank;
};

// Applies mode text (a kept mode, or the parameters of a MODE message or
// mode reply) to mode. The words starting with "+" or "-" are the letters,
// all other words the arguments, taken in order by the letters that take
// one by the server's features: list modes, rank letters and the
// always-parameter modes either way, the set-parameter modes (l) when set.
// Letters without a meaning here are passed over.
void ParseChannelMode(std::string_view text, ChannelMode& mode,
                      const ChannelModeHandlers& handlers = {},
                      const ServerFeatures& features = {});
