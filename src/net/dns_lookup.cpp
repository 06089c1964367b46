#include "net/dns_lookup.h"

#include "core/text.h"
#include "platform/socket_errors.h"
#include "platform/stream_socket.h"

DnsLookup::DnsLookup(Resolver& resolver, Report report)
    : resolver_(resolver), report_(std::move(report)) {}

DnsLookup::~DnsLookup() {
    Cancel();
}

std::string DnsLookup::HostOf(std::string_view address) {
    const size_t at = address.find('@');
    return std::string(at == std::string_view::npos ? address : address.substr(at + 1));
}

void DnsLookup::Start(std::string_view nick, std::string_view address) {
    const std::string host = HostOf(address);
    report_(kStatus, Concat({"Lookup ", nick, " (", host, ")"}));
    Cancel();
    Resolver::Request request = 0;
    uint32_t numeric = 0;
    if (ParseDottedIpv4(host, numeric)) {
        request =
            resolver_.LookupAddress(numeric, [this, numeric](int error, const std::string& name) {
                AddressAnswered(numeric, error, name);
            });
    } else {
        request = resolver_.LookupHost(
            host, [this, host](int error, const std::vector<uint32_t>& addresses) {
                NameAnswered(host, error, addresses);
            });
    }
    if (request == 0) {
        // The platform gives no reason of its own when a lookup cannot start.
        report_(kError,
                Concat({"Cannot lookup address: code=", std::to_string(SockErr::kNoRecovery)}));
        return;
    }
    request_ = request;
}

void DnsLookup::Cancel() {
    if (request_ != 0) resolver_.Cancel(request_);
    request_ = 0;
}

void DnsLookup::Failed(int error) {
    report_(kError, Concat({"Cannot resolve local host: code=", std::to_string(error)}));
}

void DnsLookup::NameAnswered(const std::string& name, int error,
                             const std::vector<uint32_t>& addresses) {
    if (request_ == 0) return;  // dropped: the answer is no longer wanted
    request_ = 0;
    if (error == 0 && addresses.empty()) error = SockErr::kNoData;
    if (error != 0) return Failed(error);
    report_(kStatus, Concat({name, " = ", DottedIpv4(addresses.front())}));
}

void DnsLookup::AddressAnswered(uint32_t address, int error, const std::string& hostName) {
    if (request_ == 0) return;
    request_ = 0;
    if (error == 0 && hostName.empty()) error = SockErr::kNoData;
    if (error != 0) return Failed(error);
    report_(kStatus, Concat({hostName, " = ", DottedIpv4(address)}));
}

void DnsLookups::Start(const void* window, DnsLookup::Report report, std::string_view nick,
                       std::string_view address) {
    auto& slot = lookups_[window];
    slot = std::make_unique<DnsLookup>(resolver_, std::move(report));  // drops the old one
    slot->Start(nick, address);
    if (!slot->Pending()) lookups_.erase(window);
}

void DnsLookups::Cancel(const void* window) {
    lookups_.erase(window);
}

bool DnsLookups::Pending(const void* window) const {
    auto it = lookups_.find(window);
    return it != lookups_.end() && it->second->Pending();
}
