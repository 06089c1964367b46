// A NetAddress as the POSIX socket calls take it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/net_address.h"

// Fills ss for the address's family; the length the calls take.
inline socklen_t ToSockaddr(const NetAddress& address, sockaddr_storage& ss) {
    ss = {};
    if (address.IsIpv6()) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(address.port);
        std::memcpy(&sa->sin6_addr, address.ipv6.data(), address.ipv6.size());
        sa->sin6_scope_id = address.scopeId;
        return sizeof *sa;
    }
    auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(address.port);
    sa->sin_addr.s_addr = htonl(address.ipv4);
    return sizeof *sa;
}
