// The whole core as the program builds it, on the real platform: a real
// server socket, Qt's clock, timers and resolver, and windows that record
// what they are told. What a test hands the core through ClientPlatform must
// outlive it: keep those in a base listed before LiveCore.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "client/client_core.h"
#include "core_rig.h"
#include "fake_stores.h"
#include "net/server_sock.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/tls_stream_socket.h"
#include "settings/app_settings.h"

struct LiveCore {
    // Settings for nick on the server at 127.0.0.1:port; the core comes
    // with Start(). tls: the socket can speak TLS (Server\Tls says whether).
    LiveCore(uint16_t port, const std::string& nick, bool tls = false)
        : sock{clock, timers, resolver, Socket(tls)} {
        settings.CurrentServer = {"127.0.0.1", port, "", 0, ""};
        settings.UserInfo.Nick = nick;
        settings.UserInfo.LoginName = nick;
        settings.UserInfo.Hostname = "localhost";
        settings.UserInfo.RealName = "Seltra test";
        settings.Options.Identd = 0;
        settings.currentNick = nick;
    }
    ~LiveCore() { core.reset(); }
    LiveCore(const LiveCore&) = delete;
    LiveCore& operator=(const LiveCore&) = delete;

    static std::unique_ptr<StreamSocket> Socket(bool tls) {
        auto plain = std::make_unique<PosixStreamSocket>();
        if (!tls) return plain;
        return std::make_unique<TlsStreamSocket>(std::move(plain));
    }

    void Start(ClientPlatform platform = {}) {
        core = std::make_unique<ClientCore>(sock, clock, timers, settings, store, nullptr, nullptr,
                                            windows, std::move(platform));
    }

    QtClock clock;
    QtTimers timers;
    QtResolver resolver;
    CServerSock sock{clock, timers, resolver, std::make_unique<PosixStreamSocket>()};
    AppSettings settings;
    MemoryProfile profile;
    SettingsStore store{profile, nullptr, [](const std::string&) {}};
    // Frames are only closed by the core's destructor in these tests, so
    // the recorded pointers stay good; the first is the main window.
    RecordingPort windows;
    std::unique_ptr<ClientCore> core;
};
