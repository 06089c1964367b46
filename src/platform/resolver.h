// Asynchronous host name and address lookups. The answer always comes from
// the event loop after Lookup* has returned; a cancelled request never
// answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net_address.h"

class Resolver {
  public:
    using Request = uint64_t;  // 0: the lookup could not be started
    // error 0 with at least one IPv4 address, or a SockErr lookup code.
    using HostCallback = std::function<void(int error, const std::vector<uint32_t>& addresses)>;
    using NameCallback = std::function<void(int error, const std::string& hostName)>;
    // error 0 with at least one address of either family (ports 0), in the
    // order the system prefers them (RFC 6724), or a SockErr lookup code.
    using AddressesCallback =
        std::function<void(int error, const std::vector<NetAddress>& addresses)>;

    virtual ~Resolver() = default;
    virtual Request LookupHost(const std::string& name, HostCallback done) = 0;
    virtual Request LookupAddress(uint32_t address, NameCallback done) = 0;
    virtual void Cancel(Request request) = 0;

    // Both families. A resolver that knows only IPv4 answers with those.
    virtual Request LookupHostAddresses(const std::string& name, AddressesCallback done) {
        return LookupHost(name, [cb = std::move(done)](int error, const std::vector<uint32_t>& v4) {
            std::vector<NetAddress> all;
            for (uint32_t a : v4) all.push_back(Ipv4Address{a, 0});
            cb(error, all);
        });
    }
    // The name of an address of either family; 0 when it cannot be asked.
    virtual Request LookupAddressName(const NetAddress& address, NameCallback done) {
        if (address.IsIpv6()) return 0;
        return LookupAddress(address.ipv4, std::move(done));
    }
};
