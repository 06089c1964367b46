// A WHO reply (352) taken apart into the member it describes.
#pragma once

#include <optional>
#include <string>

#include "core/irc_msg.h"
#include "frames/nick_list_model.h"

struct WhoReply {
    std::string channel;
    NickEntry entry;
};

// params: target, channel, user, host, server, nick, flags; trailing: the
// hop count, then the real name. The flags carry "G" for a member who is
// away and the marks of the member's ranks ("@" for a channel operator,
// several with multi-prefix), read by the server's features; a hop count
// that is not a number reads as its leading digits (0 without any).
// Missing words are empty, but a reply without a nick names no member and
// gives nothing.
std::optional<WhoReply> ParseWhoReply(const CIrcMsg& msg, const ServerFeatures& features = {});
