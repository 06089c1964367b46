/*
 * Looks up a member's host and reports the outcome as text lines: a name is resolved to its
 * addresses, a numeric address to its name. The request the resolver hands back is kept in
 * request_; the answer handlers act only while it is nonzero and clear it before they report. A
 * map keyed by window holds one lookup each, and replacing or erasing an entry cancels its request
 * through the destructor.
 */
#include "net/dns_lookup.h"

#include "core/text.h"
#include "net/socket_error_names.h"
#include "platform/net_address.h"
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
    // The old request has to go before request_ is overwritten below, or it could no longer be
    // cancelled and its answer would be taken for the new one's.
    Cancel();
    Resolver::Request request = 0;
    // Servers give a member's numeric host bare ("192.0.2.1", "2001:db8::1",
    // ngIRCd's "0::1"); brackets are taken too, as in a typed address.
    NetAddress numeric;
    if (ParseIpAddress(host, numeric)) {
        request = resolver_.LookupAddressName(numeric,
                                              [this, numeric](int error, const std::string& name) {
                                                  AddressAnswered(numeric, error, name);
                                              });
    } else {
        request = resolver_.LookupHostAddresses(
            host, [this, host](int error, const std::vector<NetAddress>& addresses) {
                NameAnswered(host, error, addresses);
            });
    }
    if (request == 0) {
        // The platform gives no reason of its own when a lookup cannot start.
        report_(kError, Concat({"Cannot lookup address: ", SocketErrorName(SockErr::kNoRecovery)}));
        return;
    }
    // Set only after the resolver has returned, so the handlers count on being called later than
    // this; an answer that finds request_ zero is ignored.
    request_ = request;
}

void DnsLookup::Cancel() {
    if (request_ != 0) resolver_.Cancel(request_);
    request_ = 0;
}

void DnsLookup::Failed(int error) {
    report_(kError, Concat({"Cannot resolve local host: ", SocketErrorName(error)}));
}

void DnsLookup::NameAnswered(const std::string& name, int error,
                             const std::vector<NetAddress>& addresses) {
    if (request_ == 0) return;  // dropped: the answer is no longer wanted
    request_ = 0;
    // Success with no addresses becomes an error here, which also keeps front() below from being
    // called on an empty vector.
    if (error == 0 && addresses.empty()) error = SockErr::kNoData;
    if (error != 0) return Failed(error);
    // The first address is the one a connection would try first.
    report_(kStatus, Concat({name, " = ", IpAddressText(addresses.front())}));
}

void DnsLookup::AddressAnswered(const NetAddress& address, int error, const std::string& hostName) {
    if (request_ == 0) return;
    request_ = 0;
    if (error == 0 && hostName.empty()) error = SockErr::kNoData;
    if (error != 0) return Failed(error);
    report_(kStatus, Concat({hostName, " = ", IpAddressText(address)}));
}

void DnsLookups::Start(const void* window, DnsLookup::Report report, std::string_view nick,
                       std::string_view address) {
    auto& slot = lookups_[window];
    slot = std::make_unique<DnsLookup>(resolver_, std::move(report));  // drops the old one
    slot->Start(nick, address);
    // A lookup that could not start has already reported its error and is dropped at once. One
    // answered later stays in the map until the window starts another or cancels, which is why
    // Pending asks the lookup as well.
    if (!slot->Pending()) lookups_.erase(window);
}

void DnsLookups::Cancel(const void* window) {
    lookups_.erase(window);
}

bool DnsLookups::Pending(const void* window) const {
    auto it = lookups_.find(window);
    return it != lookups_.end() && it->second->Pending();
}
