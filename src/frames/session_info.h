// What the frames read of the server session: the own nick, the server,
// the connection state and the server's features.
#pragma once

#include <string_view>

#include "core/server_features.h"

class SessionInfo {
  public:
    virtual ~SessionInfo() = default;
    virtual std::string_view nick() const = 0;
    virtual std::string_view serverHost() const = 0;
    virtual int serverPort() const = 0;
    // The server connection is up (connected, not only connecting).
    virtual bool connected() const = 0;
    virtual bool connecting() const = 0;
    virtual bool registered() const = 0;
    // What the server announced of itself on this connection.
    virtual const ServerFeatures& features() const = 0;
};
