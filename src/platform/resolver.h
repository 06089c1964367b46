// Asynchronous host name and address lookups. The answer always comes from
// the event loop after Lookup* has returned; a cancelled request never
// answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Resolver {
  public:
    using Request = uint64_t;  // 0: the lookup could not be started
    // error 0 with at least one IPv4 address, or a SockErr lookup code.
    using HostCallback = std::function<void(int error, const std::vector<uint32_t>& addresses)>;
    using NameCallback = std::function<void(int error, const std::string& hostName)>;

    virtual ~Resolver() = default;
    virtual Request LookupHost(const std::string& name, HostCallback done) = 0;
    virtual Request LookupAddress(uint32_t address, NameCallback done) = 0;
    virtual void Cancel(Request request) = 0;
};
