// Test doubles of the platform layer: time that moves only when a test
// advances it, sockets whose traffic a test scripts, lookups a test answers,
// a desktop shell that records what it was asked to open or start.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/resolver.h"
#include "platform/shell.h"
#include "platform/stream_socket.h"
#include "platform/timers.h"

// A clock and timer service in one: Advance() moves the tick count and fires
// every timer that falls due on the way, in time order; posted tasks run
// when RunPosted() (or Advance) is called.
class ManualClock : public Clock, public Timers {
  public:
    explicit ManualClock(uint32_t start = 100000) : now_(start) {}
    uint32_t TickCount() override { return now_; }
    Handle StartTimer(uint32_t periodMs, std::function<void()> onTick) override;
    void KillTimer(Handle handle) override;
    void Post(std::function<void()> task) override { posted_.push_back(std::move(task)); }

    void Advance(uint32_t ms);
    void RunPosted();
    size_t RunningTimers() const { return timers_.size(); }

  private:
    struct Timer {
        uint32_t period;
        uint64_t due;  // on the unwrapped time line
        std::function<void()> onTick;
    };
    uint32_t now_;
    uint64_t elapsed_ = 0;  // unwrapped time since construction
    std::map<Handle, Timer> timers_;
    Handle next_ = 1;
    std::deque<std::function<void()>> posted_;
};

// A socket with scripted traffic. What the code sends is kept in sent();
// a test pushes received bytes and fires notifications by hand.
class ScriptedSocket : public StreamSocket {
  public:
    void SetHandler(StreamSocketHandler* handler) override { handler_ = handler; }
    bool Create() override;
    bool IsCreated() const override { return created_; }
    int Connect(const NetAddress& to) override;
    long Send(const void* bytes, size_t length) override;
    long Receive(void* buffer, size_t capacity) override;
    void Close() override;
    bool RequestNotifications() override;
    bool SetLinger(bool, int) override { return lingerOk; }
    bool SetReceiveBufferSize(int) override { return rcvbufOk; }
    bool LocalAddress(NetAddress& address) override;
    int LastError() const override { return lastError_; }
    bool UseTls(const TlsRequest* request) override {
        tlsRequests.push_back(request ? std::optional<TlsRequest>(*request) : std::nullopt);
        return !request || tlsSupported;
    }
    const TlsFailure& TlsFailed() const override { return tlsFailure; }

    // The script.
    bool tlsSupported = true;
    TlsFailure tlsFailure;  // what a FireConnect(SockErr::kTlsFailed) reports
    std::vector<std::optional<TlsRequest>> tlsRequests;  // one per connect
    bool createOk = true;
    int connectResult = 10035;       // would block: the test fires Connected()
    std::deque<int> connectResults;  // when set, the next connects' results
    bool lingerOk = true, rcvbufOk = true;
    long acceptAtMost = -1;  // bytes one Send takes (-1: all)
    int sendError = 0;       // Send fails with this when set
    bool localAddressOk = true;
    NetAddress local = Ipv4Address{0x7F000001, 40000};
    bool peerClosed = false;  // Receive returns 0 once the script is read
    bool notifyOk = true;
    // When set, a request for notifications is answered with a posted
    // ready-to-send notification, as a writable socket does.
    Timers* poster = nullptr;

    void PushReceived(const std::string& bytes) { incoming_ += bytes; }
    size_t Unread() const { return incoming_.size() - readPos_; }
    void FireConnect(int error = 0);
    void FireReceive();
    void FireSend();
    void FireClose(int error = 0);

    std::vector<std::string> sentLines() const;  // sent bytes cut at CR LF
    std::string sent;                            // every byte the code sent
    std::vector<NetAddress> connects;
    int closes = 0;
    int notifyRequests = 0;

  private:
    StreamSocketHandler* handler_ = nullptr;
    bool created_ = false;
    int lastError_ = 0;
    std::string incoming_;
    size_t readPos_ = 0;
};

// Lookups that the test answers with Answer*(); unanswered ones stay pending.
class FakeResolver : public Resolver {
  public:
    Request LookupHost(const std::string& name, HostCallback done) override;
    Request LookupAddress(uint32_t address, NameCallback done) override;
    void Cancel(Request request) override;
    Request LookupHostAddresses(const std::string& name, AddressesCallback done) override;
    Request LookupAddressName(const NetAddress& address, NameCallback done) override;

    bool startOk = true;
    std::vector<std::string> hostQueries;
    std::vector<uint32_t> addressQueries;  // the IPv4 ones of nameQueries
    std::vector<NetAddress> nameQueries;   // every address asked for its name
    size_t Pending() const { return hosts_.size() + names_.size(); }
    // Answers the oldest pending request of that kind.
    void AnswerHost(int error, std::vector<uint32_t> addresses);
    // Both families, for either kind of host lookup (an IPv4-only one
    // hears only the IPv4 addresses).
    void AnswerHostAddresses(int error, std::vector<NetAddress> addresses);
    void AnswerAddress(int error, const std::string& name);

  private:
    Request next_ = 1;
    std::map<Request, AddressesCallback> hosts_;
    std::map<Request, NameCallback> names_;
};

// Nothing is opened or started; every request answers result.
struct RecordingShell : Shell {
    bool OpenAddress(const std::string& address) override {
        opened.push_back(address);
        return result;
    }
    bool StartProgram(const std::string& program,
                      const std::vector<std::string>& arguments) override {
        started.emplace_back(program, arguments);
        return result;
    }

    bool result = true;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
};
