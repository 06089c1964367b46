// For tests of what waits for the pace: most of the connection's burst
// allowance spent, so that the order of waiting lines shows.
#pragma once

#include <cstddef>

#include "net/server_sock.h"

// Spends the allowance down to keep lines, with lines of its own that go
// out at once.
inline void SpendSendBurst(CServerSock& sock, size_t keep = 0) {
    for (size_t i = keep; i < CServerSock::kSendBurst; ++i) {
        sock.AddWord("PING");
        sock.AddWord("burst");
        sock.SendLine();
    }
}
