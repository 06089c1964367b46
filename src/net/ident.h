// The ident responder (RFC 1413): IRC servers ask the client machine on
// port 113 who owns their connection, and get the user's login name.
//
// It names the user for the server connection only. A query about any other
// port pair is answered with NO-USER, so that the login name of the user's
// other connections (or of other users on the machine) is not handed to
// whoever asks. One query, one answer per connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/listen_socket.h"
#include "platform/stream_socket.h"
#include "platform/timers.h"
#include "settings/report.h"

// What the responder answers for: the connection to the IRC server, and
// the name its replies give. The default knows of no connection, so every
// query is answered NO-USER.
class IdentSubject {
  public:
    virtual ~IdentSubject() = default;
    // The local and the remote port of the connection to the IRC server;
    // false while there is none.
    virtual bool ServerPorts(uint16_t& /*local*/, uint16_t& /*remote*/) const { return false; }
    // The name the reply gives (Shift-JIS bytes, sent as they are).
    virtual std::string LoginName() const { return {}; }
    static const IdentSubject& None() {
        static const IdentSubject none;
        return none;
    }
};

class IdentResponder : public ListenSocketHandler {
  public:
    static constexpr uint16_t kPort = 113;
    // The query text kept from a connection; RFC 1413 queries are far
    // shorter, and a peer that sends more without a line end is answered
    // with this much instead of being buffered without end.
    static constexpr size_t kMaxQuery = 127;
    static constexpr int kBacklog = 5;

    // errors: the Error lines of the main view (empty: not shown); port:
    // where it listens (the tests move it off the privileged port).
    IdentResponder(SocketFactory& sockets, Timers& timers, const IdentSubject& subject,
                   ErrorReporter errors = {}, uint16_t port = kPort);
    ~IdentResponder() override;
    IdentResponder(const IdentResponder&) = delete;
    IdentResponder& operator=(const IdentResponder&) = delete;

    // A failed start leaves it stopped; the next call tries again.
    void StartIdentResponder();
    void StopIdentResponder();
    bool running() const { return running_; }
    // Queries accepted and not yet answered.
    size_t openConnections() const;

    // ListenSocketHandler
    void OnAccept(int error) override;

  private:
    class Connection;

    void Report(std::string_view word, int code);
    // Once per run and cause: a port the user may not bind stays so at
    // every connection, and saying so each time would only repeat it.
    void ReportCannotListen(int code);
    std::string ReplyTo(std::string_view query) const;
    // Drops it from the event loop: a socket is never destroyed inside its
    // own notification.
    void Retire(Connection& connection);
    void RemoveRetired();

    SocketFactory& sockets_;
    Timers& timers_;
    const IdentSubject& subject_;
    ErrorReporter errors_;
    uint16_t port_;
    std::unique_ptr<ListenSocket> listener_;
    bool running_ = false;
    std::set<int> cannotListenShown_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};
