/*
 * Runs timers, socket traffic and lookups without a real clock or network, on the test's own
 * thread and in a repeatable order. ManualClock keeps timers and posted tasks until Advance() or
 * RunPosted() runs them. ScriptedSocket takes results from its public fields and passes events to
 * its handler when a Fire method is called. FakeResolver stores callbacks until an Answer method
 * calls the oldest. The socket and the clock meet in RequestNotifications(), whose send event
 * waits in the clock's queue when a poster is set.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/socket_errors.h"

// ---- ManualClock ----------------------------------------------------------

Timers::Handle ManualClock::StartTimer(uint32_t periodMs, std::function<void()> onTick) {
    const Handle h = next_++;
    // A period of 0 counts as 1, since a timer whose due time never moved on would keep the loop
    // in Advance() from ending.
    timers_[h] = Timer{std::max<uint32_t>(periodMs, 1), elapsed_ + std::max<uint32_t>(periodMs, 1),
                       std::move(onTick)};
    return h;
}

void ManualClock::KillTimer(Handle handle) {
    timers_.erase(handle);
}

void ManualClock::RunPosted() {
    while (!posted_.empty()) {
        auto task = std::move(posted_.front());
        // The task leaves the queue before it runs, so it may post more; those run in this same
        // call.
        posted_.pop_front();
        task();
    }
}

// With one timer of period 100 started at 0, Advance(250) fires it at 100 and 200, leaves it due
// at 300 and ends with the clock 250 further on.
void ManualClock::Advance(uint32_t ms) {
    const uint64_t end = elapsed_ + ms;
    RunPosted();
    for (;;) {
        // The earliest due timer at or before the end.
        auto next = timers_.end();
        // The search starts afresh each round because callbacks can add or remove timers. The
        // strict comparison lets the lower handle go first when two are due together.
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= end &&
                (next == timers_.end() || it->second.due < next->second.due))
                next = it;
        if (next == timers_.end()) break;
        // The clock stands at the due time before the callback runs, so TickCount() read there
        // gives that moment and not the end of the advance.
        now_ += uint32_t(next->second.due - elapsed_);
        elapsed_ = next->second.due;
        // Moved on before the call, because next is no longer valid if the callback kills its
        // timer.
        next->second.due += next->second.period;
        auto cb = next->second.onTick;  // the callback may kill its own timer
        cb();
        RunPosted();
    }
    now_ += uint32_t(end - elapsed_);
    elapsed_ = end;
}

// ---- ScriptedSocket -------------------------------------------------------

bool ScriptedSocket::Create() {
    if (!createOk) {
        lastError_ = SockErr::kTooManyFiles;
        return false;
    }
    created_ = true;
    return true;
}

int ScriptedSocket::Connect(const NetAddress& to) {
    connects.push_back(to);
    lastError_ = connectResult;
    // Queued results are used up first, one per connect; after that connectResult applies again.
    if (!connectResults.empty()) {
        lastError_ = connectResults.front();
        connectResults.pop_front();
    }
    return lastError_;
}

long ScriptedSocket::Send(const void* bytes, size_t length) {
    if (sendError) {
        lastError_ = sendError;
        return -1;
    }
    size_t n = length;
    // With acceptAtMost 3, a send of 10 bytes keeps 3 and returns 3, leaving the rest to the
    // caller. A limit of 0 fails as would-block.
    if (acceptAtMost >= 0) n = std::min(length, size_t(acceptAtMost));
    if (n == 0 && length > 0) {
        lastError_ = SockErr::kWouldBlock;
        return -1;
    }
    sent.append(static_cast<const char*>(bytes), n);
    return long(n);
}

long ScriptedSocket::Receive(void* buffer, size_t capacity) {
    if (readPos_ >= incoming_.size()) {
        // The close shows only after the pushed bytes are read, as with a real stream.
        if (peerClosed) return 0;
        lastError_ = SockErr::kWouldBlock;
        return -1;
    }
    const size_t n = std::min(capacity, incoming_.size() - readPos_);
    std::memcpy(buffer, incoming_.data() + readPos_, n);
    readPos_ += n;
    if (readPos_ == incoming_.size()) {
        incoming_.clear();
        readPos_ = 0;
    }
    return long(n);
}

void ScriptedSocket::Close() {
    created_ = false;
    ++closes;
}

bool ScriptedSocket::RequestNotifications() {
    ++notifyRequests;
    // Posted, not called directly, so OnSend() does not run inside the caller's request. The task
    // holds this, so the socket must still exist when the clock runs it.
    if (poster) poster->Post([this] { FireSend(); });
    return notifyOk;
}

bool ScriptedSocket::LocalAddress(NetAddress& address) {
    if (!localAddressOk) {
        lastError_ = SockErr::kNotConnected;
        return false;
    }
    address = local;
    return true;
}

void ScriptedSocket::FireConnect(int error) {
    if (handler_) handler_->OnConnect(error);
}
void ScriptedSocket::FireReceive() {
    if (handler_) handler_->OnReceive(0);
}
void ScriptedSocket::FireSend() {
    if (handler_) handler_->OnSend(0);
}
void ScriptedSocket::FireClose(int error) {
    if (handler_) handler_->OnClose(error);
}

std::vector<std::string> ScriptedSocket::sentLines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t p; (p = sent.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(sent.substr(start, p - start));
    // Bytes after the last CR LF count as a line too: "A\r\nB" gives "A" and "B", while "A\r\n"
    // gives just "A".
    if (start < sent.size()) lines.push_back(sent.substr(start));
    return lines;
}

// ---- FakeResolver ---------------------------------------------------------

Resolver::Request FakeResolver::LookupHost(const std::string& name, HostCallback done) {
    // Both kinds of host lookup wait in one queue, so either Answer method for hosts can serve
    // this one.
    return LookupHostAddresses(
        name, [cb = std::move(done)](int error, const std::vector<NetAddress>& addresses) {
            std::vector<uint32_t> v4;
            for (const NetAddress& a : addresses)
                if (!a.IsIpv6()) v4.push_back(a.ipv4);
            // A successful answer holding only IPv6 addresses becomes kNoData here; other errors
            // pass through unchanged.
            cb(error == 0 && v4.empty() && !addresses.empty() ? SockErr::kNoData : error, v4);
        });
}

Resolver::Request FakeResolver::LookupHostAddresses(const std::string& name,
                                                    AddressesCallback done) {
    hostQueries.push_back(name);
    // The query is recorded even when the start fails. 0 is never a real request, as numbering
    // starts at 1, and the callback is dropped uncalled.
    if (!startOk) return 0;
    const Request r = next_++;
    hosts_[r] = std::move(done);
    return r;
}

Resolver::Request FakeResolver::LookupAddress(uint32_t address, NameCallback done) {
    return LookupAddressName(Ipv4Address{address, 0}, std::move(done));
}

Resolver::Request FakeResolver::LookupAddressName(const NetAddress& address, NameCallback done) {
    nameQueries.push_back(address);
    if (!address.IsIpv6()) addressQueries.push_back(address.ipv4);
    if (!startOk) return 0;
    const Request r = next_++;
    names_[r] = std::move(done);
    return r;
}

void FakeResolver::Cancel(Request request) {
    // Both maps draw their numbers from next_, so a request is in at most one of them and erasing
    // from both is harmless.
    hosts_.erase(request);
    names_.erase(request);
}

void FakeResolver::AnswerHost(int error, std::vector<uint32_t> addresses) {
    std::vector<NetAddress> all;
    for (uint32_t a : addresses) all.push_back(Ipv4Address{a, 0});
    AnswerHostAddresses(error, std::move(all));
}

void FakeResolver::AnswerHostAddresses(int error, std::vector<NetAddress> addresses) {
    if (hosts_.empty()) return;
    // The lowest number is the oldest request. It is taken out before the call, so the callback
    // may start or cancel lookups itself.
    auto cb = std::move(hosts_.begin()->second);
    hosts_.erase(hosts_.begin());
    cb(error, addresses);
}

void FakeResolver::AnswerAddress(int error, const std::string& name) {
    if (names_.empty()) return;
    auto cb = std::move(names_.begin()->second);
    names_.erase(names_.begin());
    cb(error, name);
}
