// The plug-ins' notification of a message shown in a window, as the
// message dispatcher gives it; the plug-in loader takes it.
#pragma once

#include <string_view>

#include "core/irc_msg.h"

class MessagePlugins {
  public:
    virtual ~MessagePlugins() = default;
    virtual void OnMessage(std::string_view ownNick, const CIrcMsg& msg, std::string_view target,
                           std::string_view text) = 0;
};
