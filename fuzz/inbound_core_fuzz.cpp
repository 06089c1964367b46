// The whole inbound side on the test doubles: any bytes from the server,
// after registration, neither crash the core nor stop it answering the
// server: a PING that follows them still gets its PONG.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core_rig.h"
#include "fake_sockets.h"
#include "fuzz_check.h"

namespace {

// Larger inputs add nothing a run of smaller ones does not reach, and each
// line may queue a reply that has to be paced out before the PONG.
constexpr size_t kMaxInput = 8192;
constexpr char kToken[] = "seltra-alive-31337";
// Simulated seconds the paced queue gets to let the PONG out.
constexpr int kMaxWaitSeconds = 4 * 3600;

// Kept until the core is gone: the rig's core holds pointers to these.
struct Platform {
    FakeSocketFactory sockets;
};

struct Rig : Platform, CoreRig {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Rig rig;
    ClientPlatform platform;
    platform.files = &rig.files;
    platform.report = [](const std::string&) {};
    platform.sockets = &rig.sockets;
    platform.identPort = 0;
    rig.Start(std::move(platform));
    rig.ConnectAndRegister();
    rig.clock.RunPosted();

    rig.Receive(std::string(reinterpret_cast<const char*>(data), size));
    rig.clock.RunPosted();
    // Input that made the core close the connection leaves nobody to answer.
    if (!rig.sock->IsConnected()) return 0;

    // A line end first: the input may end inside a line.
    const std::string pong = std::string("PONG :") + kToken + "\r\n";
    const size_t before = rig.socket->sent.size();
    rig.Receive(std::string("\r\nPING :") + kToken + "\r\n");
    bool answered = false;
    for (int second = 0; second < kMaxWaitSeconds && !answered; ++second) {
        rig.clock.RunPosted();
        answered = rig.socket->sent.find(pong, before) != std::string::npos;
        if (!answered) rig.clock.Advance(1000);
    }
    FUZZ_CHECK(answered);
    return 0;
}
