// The per-host flood guard: a host that sends too fast is switched to raw
// display in the main window until it has been quiet for a minute, so that
// a flooder can neither fill the views nor open a window per message.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/irc_msg.h"
#include "platform/clock.h"

struct FloodRecord {
    uint32_t lastTick = 0;  // tick of the last guarded message from the host
    int32_t count = 0;      // messages that followed each other closely
    bool blocked = false;
};

// Keyed by the host byte for byte: two nicks on one host share a record,
// while hosts that differ only in letter case do not. Entries live for the
// whole run.
using FloodTable = std::map<std::string, FloodRecord, std::less<>>;

// What CheckFlood decides for one message of a host it already knows.
enum FloodCheck : int {
    kFloodPass = 0,
    kFloodBlockStarts = 1,
    kFloodBlocked = 2,
    kFloodBlockEnds = 3,
};

inline constexpr uint32_t kFloodCloseMs = 2000;     // a gap up to this keeps a chain going
inline constexpr int32_t kFloodChain = 5;           // close followers that start a block
inline constexpr uint32_t kFloodSilenceMs = 60000;  // quiet time that ends a block

// Updates record for a message arriving at tick now (the wrapping
// millisecond tick count).
FloodCheck CheckFlood(FloodRecord& record, uint32_t now);

// What the handler of a guarded message must do.
struct FloodVerdict {
    FloodCheck check = kFloodPass;
    // For kFloodBlockStarts "Spam from <host> (<prefix>)", for
    // kFloodBlockEnds "Enable <host> (<prefix>)": printed as Status into
    // the main frame's view before anything else. Empty otherwise.
    std::string statusLine;

    // true: handle the message as usual. false: show it only as a raw line
    // in the main frame.
    bool Handle() const { return check == kFloodPass || check == kFloodBlockEnds; }
};

class FloodGuard {
  public:
    explicit FloodGuard(Clock& clock) : clock_(clock) {}

    // Messages from a server (no host) and the user's own messages (nick
    // equal to ownNick ignoring ASCII case) are never guarded and always
    // pass. The first message of a host only creates its record.
    FloodVerdict Guard(const CIrcMsg& msg, std::string_view ownNick);

    const FloodTable& table() const { return table_; }

  private:
    Clock& clock_;
    FloodTable table_;
};
