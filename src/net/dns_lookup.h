// The host lookup of a channel member: "Lookup nick (host)", then either
// "name = address" or an error line, reported into the member's window.
// One lookup per window at a time; a new one drops the one still waiting.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resolver.h"

class DnsLookup {
  public:
    // The kinds of the window's lines.
    enum Kind { kMessage = 0, kNotice = 1, kStatus = 2, kError = 3 };
    using Report = std::function<void(int kind, std::string text)>;

    DnsLookup(Resolver& resolver, Report report);
    ~DnsLookup();  // drops a lookup still waiting
    DnsLookup(const DnsLookup&) = delete;
    DnsLookup& operator=(const DnsLookup&) = delete;

    // Looks up the host part of a member's "user@host" address in both
    // families. A numeric address of either family is looked up the other
    // way round (address to name).
    void Start(std::string_view nick, std::string_view address);
    // Drops a waiting lookup: its answer is never reported.
    void Cancel();
    bool Pending() const { return request_ != 0; }

    // The text after the first "@", or the whole address without one.
    static std::string HostOf(std::string_view address);

  private:
    void NameAnswered(const std::string& name, int error, const std::vector<NetAddress>& addresses);
    void AddressAnswered(const NetAddress& address, int error, const std::string& hostName);
    void Failed(int error);

    Resolver& resolver_;
    Report report_;
    Resolver::Request request_ = 0;
};

// The lookups of every window, keyed by the window (never dereferenced), so
// the channel frame's cancelDnsLookup can drop the one of a window that goes.
class DnsLookups {
  public:
    explicit DnsLookups(Resolver& resolver) : resolver_(resolver) {}

    // Starts the window's lookup; report goes to that window. A lookup the
    // window still waits for is dropped first.
    void Start(const void* window, DnsLookup::Report report, std::string_view nick,
               std::string_view address);
    void Cancel(const void* window);
    bool Pending(const void* window) const;

  private:
    Resolver& resolver_;
    std::map<const void*, std::unique_ptr<DnsLookup>> lookups_;
};
