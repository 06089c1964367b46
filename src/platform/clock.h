// The millisecond tick count the timing rules run on. It wraps at 2^32:
// every difference is taken as an unsigned 32-bit number.
#pragma once

#include <cstdint>

class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint32_t TickCount() = 0;
};

// Milliseconds from a to b on the wrapping tick count.
constexpr uint32_t TicksSince(uint32_t from, uint32_t now) {
    return now - from;
}
