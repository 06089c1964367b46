// Whether a sender is ignored, as the message dispatcher asks it; the
// ignore list answers.
#pragma once

#include <string_view>

class IgnoreList {
  public:
    virtual ~IgnoreList() = default;
    virtual bool IsIgnored(std::string_view nick, std::string_view userHost) const = 0;
};
