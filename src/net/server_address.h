// The server address given on the command line:
// irc:[//]host[:port][/channel][,password], or ircs: for TLS (port 6697 by
// default), where host may be an IPv6 address in brackets:
// irc://[2001:db8::1]:6667
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ServerAddress {
    std::string host;  // empty: the address named no host
    uint16_t port = 6667;
    bool tls = false;
    std::string password;
    std::string rest;  // what followed the last "/"
};

ServerAddress ParseServerAddress(std::string_view text);

// The channel an address's rest names, as links write it: "#seltra",
// "%23seltra" or the bare "seltra" (a channel of type "#"); empty for none.
std::string AddressChannel(std::string_view rest);
