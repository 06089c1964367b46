// The server address given on the command line:
// irc:[//]host[:port][/channel][,password], or ircs: for TLS (port 6697 by
// default).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ServerAddress {
    std::string host;  // empty: the address named no host
    uint16_t port = 6667;
    bool tls = false;
    std::string password;
    std::string rest;  // what followed the last "/", not used
};

ServerAddress ParseServerAddress(std::string_view text);
