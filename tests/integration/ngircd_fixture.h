// A private ngIRCd on a free loopback port, and a raw client to talk to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server_process.h"

// Both loopback addresses: for a test that connects by the name
// "localhost", which may resolve to either family first.
inline constexpr const char* kBothLoopbacks = "127.0.0.1,::1";

class NgircdServer : public ServerProcess {
  public:
    // Extra lines go into the server's [Limits] section. Port 0: a free
    // one; another: that port (a server coming back where it was). listen:
    // the addresses it listens on, "127.0.0.1", "::1" or kBothLoopbacks.
    explicit NgircdServer(std::vector<std::string> extraLimits = {}, uint16_t port = 0,
                          std::string listen = "127.0.0.1");
};

// A plain non-blocking client: the test writes raw wire bytes and reads
// whole lines.
class RawClient {
  public:
    explicit RawClient(uint16_t port);
    ~RawClient();
    bool connected() const { return fd_ >= 0; }
    void Send(const std::string& wireLine);  // CR LF is added
    // Reads what has arrived; answers PING on its own.
    void Pump();
    std::vector<std::string> lines;
    // The first line received so far that contains text, or "".
    std::string Find(const std::string& text) const;
    bool closed = false;

  private:
    int fd_ = -1;
    std::string pending_;
};

// Runs the Qt event loop (and pumps the raw clients) until done() or the
// time runs out.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, std::vector<RawClient*> raws = {});
// A raw client that has registered as nick.
bool RegisterRaw(RawClient& raw, const std::string& nick);
