// The whole core on a scripted server connection: settings in force, one
// manual clock for time and timers, a CServerSock on a scripted socket, and
// windows that record what they are told. Header-only: the fakes library
// does not link the core.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/client_core.h"
#include "core/paths.h"
#include "fake_platform.h"
#include "fake_stores.h"
#include "frame_fakes.h"
#include "net/server_sock.h"
#include "recording_port.h"
#include "settings/app_settings.h"

struct CoreRigOptions {
    // Where the core finds ignore.txt, keyword.txt, ...; empty: left as it is.
    std::string programFolder = "/seltra";
    // The server the session is set to; off for a core that never connects.
    bool serverAddress = true;
};

// Built in two steps, so that a test fills in the files and settings the
// core reads as it starts before Start() makes it. What a test hands the
// core through ClientPlatform must outlive the rig: a fixture keeps those
// in a base listed before CoreRig.
class CoreRig {
  public:
    CoreRig() : CoreRig(CoreRigOptions{}) {}
    explicit CoreRig(CoreRigOptions options) : ownsFolder_(!options.programFolder.empty()) {
        if (ownsFolder_) SetProgramFolder(options.programFolder);
        settings.currentNick = settings.UserInfo.Nick = "taro";
        if (options.serverAddress) {
            settings.CurrentServer.Hostname = "127.0.0.1";
            settings.CurrentServer.Port = 6667;
        }
        auto s = std::make_unique<ScriptedSocket>();
        socket = s.get();
        socket->poster = &clock;
        sock = std::make_unique<CServerSock>(clock, clock, resolver, std::move(s));
    }
    ~CoreRig() {
        core.reset();
        if (ownsFolder_) SetProgramFolder("");
    }
    CoreRig(const CoreRig&) = delete;
    CoreRig& operator=(const CoreRig&) = delete;

    // The core on the recording port.
    void Start(ClientPlatform platform = {}) { Make(windows, std::move(platform)); }
    // The core on a port of the test's own, kept until the core is gone.
    template <typename Port>
    Port& Start(std::unique_ptr<Port> port, ClientPlatform platform = {}) {
        Port& given = *port;
        givenPort = std::move(port);
        Make(given, std::move(platform));
        return given;
    }
    // The core on a desktop make makes from it (the Qt desktop), which the
    // core owns; the desktop it made.
    template <typename MakeDesktop>
    auto& StartDesktop(MakeDesktop make, ClientPlatform platform = {}) {
        using Port = typename std::invoke_result_t<MakeDesktop&, ClientCore&>::element_type;
        Port* made = nullptr;
        const ClientCore::DesktopMaker maker = [&](ClientCore& c) -> std::unique_ptr<DesktopPort> {
            auto port = make(c);
            made = port.get();
            return port;
        };
        core = std::make_unique<ClientCore>(*sock, clock, clock, settings, store, channelStore,
                                            servers, maker, std::move(platform));
        return *made;
    }

    // Bytes from the server, read as they arrive.
    void Receive(const std::string& bytes) {
        socket->PushReceived(bytes);
        while (socket->Unread() > 0) socket->FireReceive();
    }
    // The connection the core asked for is made and the server welcomes taro.
    void Welcome() {
        socket->FireConnect(0);
        Receive(":irc.test 001 taro :Welcome\r\n:irc.test 376 taro :End of MOTD\r\n");
    }
    void ConnectAndRegister() {
        core->Connect();
        Welcome();
    }
    // Every line sent so far, once the pacing has let them all out.
    std::vector<std::string> Sent() { return SentOncePaced(clock, *sock, *socket); }

    AppSettings settings;
    MemoryProfile profile;
    SettingsStore store{profile, nullptr, [](const std::string&) {}};
    MemoryFiles files;
    ManualClock clock;
    FakeResolver resolver;
    ScriptedSocket* socket = nullptr;
    std::unique_ptr<CServerSock> sock;
    RecordingPort windows;
    std::unique_ptr<DesktopPort> givenPort;
    std::unique_ptr<ClientCore> core;
    // The lists the core is made with, set before Start(); none: no
    // channels.txt, no server list. The test keeps them alive longer than
    // the core.
    ChannelStore* channelStore = nullptr;
    ServerList* servers = nullptr;

  private:
    void Make(DesktopPort& port, ClientPlatform platform) {
        core = std::make_unique<ClientCore>(*sock, clock, clock, settings, store, channelStore,
                                            servers, port, std::move(platform));
    }

    bool ownsFolder_;
};
