// The whole core on a scripted server connection: settings in force, one
// manual clock for time and timers, the CServerSock as ServerSock(), and
// windows that record what they are told. Header-only: the fakes library
// does not link the core.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "fake_platform.h"
#include "fake_stores.h"
#include "frame_fakes.h"
#include "irc/client_core.h"
#include "net/server_sock.h"
#include "settings/app_settings.h"

// Every window the core asked for, in order; the main frame's comes first.
struct RecordingWindowMaker : WindowMaker {
    struct Made {
        int kind;
        std::string target;
        RecordingWindow* window;
    };
    std::vector<Made> made;
    std::unique_ptr<FrameWindow> MakeWindow(int kind, std::string_view target) override {
        auto w = std::make_unique<RecordingWindow>();
        made.push_back({kind, std::string(target), w.get()});
        return w;
    }
};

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
        SetCurrentSettings(&settings);
        auto s = std::make_unique<ScriptedSocket>();
        socket = s.get();
        socket->poster = &clock;
        sock = std::make_unique<CServerSock>(clock, clock, resolver, std::move(s));
        SetServerSock(sock.get());
    }
    ~CoreRig() {
        core.reset();
        SetServerSock(nullptr);
        SetCurrentSettings(nullptr);
        if (ownsFolder_) SetProgramFolder("");
    }
    CoreRig(const CoreRig&) = delete;
    CoreRig& operator=(const CoreRig&) = delete;

    // The core on the recording windows.
    void Start(ClientPlatform platform = {}) { Make(windows, std::move(platform)); }
    // The core on windows of the test's own, kept until the core is gone.
    template <typename Maker>
    Maker& Start(std::unique_ptr<Maker> maker, ClientPlatform platform = {}) {
        Maker& given = *maker;
        givenWindows = std::move(maker);
        Make(given, std::move(platform));
        return given;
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
    RecordingWindowMaker windows;
    std::unique_ptr<WindowMaker> givenWindows;
    std::unique_ptr<ClientCore> core;

  private:
    void Make(WindowMaker& maker, ClientPlatform platform) {
        core = std::make_unique<ClientCore>(*sock, clock, clock, settings, store, nullptr, nullptr,
                                            maker, std::move(platform));
    }

    bool ownsFolder_;
};
