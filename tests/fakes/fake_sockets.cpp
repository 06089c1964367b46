/*
 * Plays listening sockets and the factory that makes them, with outcomes a test scripts. The
 * factory hands out the front prepared socket if one is queued, else a default one; the caller
 * owns it and the factory keeps a raw pointer. Listening sockets also point at the factory's taken
 * ports and bind log, so the factory must outlive their Bind calls.
 */
#include "fake_sockets.h"

#include "platform/socket_errors.h"

int ScriptedListenSocket::Bind(const NetAddress& at) {
    bound = Ipv4Address{at.Ipv4OrZero(), at.port};
    boundIpv6 = at.IsIpv6();
    if (bindLog) bindLog->push_back(at.port);
    // The attempt is logged and bound overwritten before this refusal, so failed ports show up in
    // the log too.
    if (takenPorts && takenPorts->count(at.port)) return lastError_ = bindError;
    // Port 0 is logged as 0, then LocalAddress reports systemPort, 50123 by default.
    if (bound.port == 0) bound.port = systemPort;
    open_ = true;
    return 0;
}

int ScriptedListenSocket::Listen(int backlogAsked) {
    backlog = backlogAsked;
    return lastError_ = listenError;
}

std::unique_ptr<StreamSocket> ScriptedListenSocket::Accept(int& error) {
    // The error repeats until the test clears it, and waiting connections stay queued meanwhile.
    if (acceptError) {
        error = lastError_ = acceptError;
        return nullptr;
    }
    if (waiting.empty()) {
        error = lastError_ = SockErr::kWouldBlock;
        return nullptr;
    }
    auto s = std::move(waiting.front());
    waiting.pop_front();
    error = 0;
    return s;
}

bool ScriptedListenSocket::LocalAddress(Ipv4Address& address) {
    if (!localAddressOk) {
        lastError_ = SockErr::kInvalid;
        return false;
    }
    address = bound;
    return true;
}

void ScriptedListenSocket::Close() {
    open_ = false;
    ++closes;
}

void ScriptedListenSocket::FireAccept(int error) {
    if (handler_) handler_->OnAccept(error);
}

std::unique_ptr<StreamSocket> FakeSocketFactory::NewStreamSocket() {
    std::unique_ptr<ScriptedSocket> s;
    if (!nextStreams.empty()) {
        s = std::move(nextStreams.front());
        nextStreams.pop_front();
    } else {
        s = std::make_unique<ScriptedSocket>();
    }
    streams.push_back(s.get());
    return s;
}

std::unique_ptr<ListenSocket> FakeSocketFactory::NewListenSocket() {
    std::unique_ptr<ScriptedListenSocket> s;
    if (!nextListens.empty()) {
        s = std::move(nextListens.front());
        nextListens.pop_front();
    } else {
        s = std::make_unique<ScriptedListenSocket>();
    }
    s->takenPorts = &takenPorts;
    s->bindLog = &bindAttempts;
    listens.push_back(s.get());
    return s;
}
