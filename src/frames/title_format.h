// Expansion of the window title formats of Options\Title.
#pragma once

#include <string>
#include <string_view>

struct TitleValues {
    std::string_view server;  // %S
    int port = 0;             // %P
    std::string_view nick;    // %N
    std::string_view target;  // %T
    std::string_view topic;   // %t
    std::string_view modes;   // %M
    bool chanOp = false;      // %@
};

// "%" makes the next byte a code; an unknown code is copied as it is ("%%"
// gives "%"), and a "%" at the very end is dropped.
std::string ExpandTitle(std::string_view format, const TitleValues& values);
