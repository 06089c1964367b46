// The whole conversation without a display: the session, the frames, the
// dispatcher, the numerics and the commands, wired together. The program
// gives it the platform's services and the desktop port (the Qt windows);
// the tests give it fakes and the recording port.
//
// The frames, the dispatcher and the numerics send on the socket and read the
// options passed here.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "client/desktop_port.h"
#include "frames/chan_services.h"
#include "frames/frame.h"
#include "frames/frame_main.h"
#include "frames/frame_registry.h"
#include "frames/scrollback_budget.h"
#include "frames/session_info.h"
#include "irc/commands.h"
#include "irc/dcc_service.h"
#include "irc/dispatch_services.h"
#include "irc/dispatcher.h"
#include "irc/irc_services.h"
#include "irc/nick_watch.h"
#include "irc/numerics.h"
#include "net/dns_lookup.h"
#include "net/ident.h"
#include "net/server_sock.h"
#include "net/session.h"
#include "net/session_host.h"
#include "notify/ignore_list.h"
#include "notify/keywords.h"
#include "notify/sound_events.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/timers.h"
#include "settings/report.h"

class ChannelStore;
class PluginLoader;
class SendCodes;
class ServerList;
class SocketFactory;
class TransferFiles;
struct AppSettings;
class SettingsStore;
class Shell;

// The platform pieces the core uses besides the server socket, the clock
// and the timers. Each may be missing (null), and so is what needs it.
struct ClientPlatform {
    // The program folder's ignore.txt, ison.txt and keyword.txt.
    Files* files = nullptr;
    // Error lines about those files.
    ErrorReporter report;
    // Sockets of its own: DCC and the ident responder.
    SocketFactory* sockets = nullptr;
    // The beeps and wave files of the sound events; null: silent.
    Sound* sound = nullptr;
    // DCC file transfers' local files; null: no transfer can run.
    TransferFiles* transferFiles = nullptr;
    // Loaded once the main frame exists and told about every message
    // shown; their lines go to the main frame. Null: no plug-ins.
    PluginLoader* plugins = nullptr;
    // Where the ident responder listens; tests move it off the privileged port.
    uint16_t identPort = IdentResponder::kPort;
    // Host lookups of channel members; null: the command does nothing.
    Resolver* resolver = nullptr;
    // Web addresses and the log viewer; null: neither opens (and says so).
    Shell* shell = nullptr;
    // The stored sending codes; null: the windows' choices last for the run.
    SendCodes* sendCodes = nullptr;
};

// It is the session's host, the frames' factory and their view of the
// session; those sides are for the parts it wires, not for its owner.
class ClientCore : public SessionHost, public FrameFactory, public SessionInfo {
  public:
    // Makes the desktop, first thing: the core it is given is not built
    // yet, so it may keep it but must not call into it.
    using DesktopMaker = std::function<std::unique_ptr<DesktopPort>(ClientCore&)>;

    // channels and servers may be null (no kept channels, no server list).
    // The core owns the desktop makeDesktop makes, so that it outlives
    // every frame and window.
    ClientCore(CServerSock& sock, Clock& clock, Timers& timers, AppSettings& settings,
               SettingsStore& store, ChannelStore* channels, ServerList* servers,
               const DesktopMaker& makeDesktop, ClientPlatform platform = {});
    // On a port its owner keeps longer than the core (the tests' ports).
    ClientCore(CServerSock& sock, Clock& clock, Timers& timers, AppSettings& settings,
               SettingsStore& store, ChannelStore* channels, ServerList* servers, DesktopPort& port,
               ClientPlatform platform = {});
    ~ClientCore() override;
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;

    CIrcSession& session() { return *session_; }
    FrameRegistry& frames() { return registry_; }
    FrameMain& mainFrame() { return *main_; }
    MessageDispatcher& dispatcher() { return *dispatcher_; }
    // The loaded plug-ins for the setup page; null without plug-ins.
    PluginLoader* plugins() { return platform_.plugins; }
    // The ignore list and the watched nicks for their windows; null
    // without the program folder's files.
    IgnoreStore* ignoreList() { return ignore_.get(); }
    NickWatch* nickWatch() { return nickWatch_.get(); }
    // The lists the setup pages edit; each null when the core has none.
    ServerList* servers() { return servers_; }
    SendCodes* sendCodes() { return platform_.sendCodes; }
    ChannelStore* channels() { return channels_; }
    KeywordList* keywords() { return keywords_.get(); }
    // The beeps and wave files; null: silent.
    Sound* sound() { return platform_.sound; }
    // Null without sockets.
    DccService* dcc() { return dcc_.get(); }
    DesktopPort& port() { return port_; }
    AppSettings& settings() { return settings_; }
    SettingsStore& store() { return store_; }
    CServerSock& sock() { return sock_; }
    // The command parser on a line without its "/", as typed in frame.
    void RunCommand(CFrame& frame, std::string_view command) {
        commands_->RunCommand(frame, command);
    }
    // The channels of channels.txt, for the join prompt.
    std::vector<std::string> RememberedChannels() const;
    // What the /ping, /time, ... commands send: a CTCP query to nick.
    void CtcpQuery(std::string_view nick, std::string_view query);
    // A web address from the view or the help menu: http, https and ftp
    // open at once; any other scheme only after the user said yes to the
    // question that names it.
    void OpenWebAddress(CFrame& frame, std::string_view address);
    // The frame's open log with the desktop's viewer for it.
    void ViewLog(CFrame& frame);
    // The Log command: closes an open log, or opens one even when the
    // kind's logging option is off.
    void ToggleLog(CFrame& frame);
    // The address DCC offers announce, from a host name or a dotted
    // address (the WHOIS of oneself): kept as Options\DCC FakeAddr.
    void SetLocalHost(std::string_view host);

    // True while a line from the server is being handled: what it opens was
    // not asked for by the user at that moment.
    bool handlingServerLine() const { return serverLine_.depth > 0; }

    // The user's Connect, as the menu command.
    void Connect() { session_->ConnectCommand(); }

  private:
    ClientCore(CServerSock& sock, Clock& clock, Timers& timers, AppSettings& settings,
               SettingsStore& store, ChannelStore* channels, ServerList* servers,
               const DesktopMaker* makeDesktop, DesktopPort* port, ClientPlatform platform);

    // SessionHost
    void PrintLine(int kind, std::string_view text) override;
    void SetStatusText(std::string_view text) override;
    void ShowConnected(bool connected) override;
    void CloseMainWindow() override;
    void DisconnectAll() override { registry_.DisconnectAll(); }
    void RetitleAll() override { registry_.RetitleAll(); }
    void RejoinAll() override { registry_.RejoinAll(); }
    void JoinAutoChannels() override;
    void OpenTalk(const std::string& nick) override { registry_.OpenTalk(nick); }
    std::optional<std::string> PromptChannelList() override { return port_.PromptChannelList(); }
    bool PromptAcceptCertificate(std::string_view server, std::string_view fingerprint,
                                 std::string_view reason) override {
        return port_.PromptAcceptCertificate(server, fingerprint, reason);
    }
    void PromptNick(std::string_view current, NickAnswer done) override {
        port_.PromptNick(current, std::move(done));
    }
    void AskLater(std::string_view question, std::function<void(bool)> answer) override {
        port_.Questions().AskPeerLater(question, std::move(answer));
    }
    void PlaySound(int event) override { soundEvents_.PlaySoundEvent(event); }
    void ErrorBeep() override;
    bool IdentRunning() const override { return ident_ && ident_->running(); }
    void StartIdent() override {
        if (ident_) ident_->StartIdentResponder();
    }
    void StopIdent() override {
        if (ident_) ident_->StopIdentResponder();
    }
    void StartNickWatch(uint32_t seconds) override;
    void StopNickWatch() override;
    std::vector<std::string> WatchedNicks() override;
    void ExpireWatchedNicks() override;
    void EndChannelList() override { numerics_->EndChannelList(); }

    // FrameFactory
    std::unique_ptr<CFrame> CreateChannelFrame(std::string_view channel) override;
    std::unique_ptr<CFrame> CreateTalkFrame(std::string_view nick) override;

    // SessionInfo
    std::string_view nick() const override;
    std::string_view serverHost() const override;
    int serverPort() const override;
    bool connected() const override { return sock_.IsConnected(); }
    bool connecting() const override { return (sock_.connState() & CServerSock::kConnecting) != 0; }
    bool registered() const override { return session_ && session_->registered(); }

    // Made first and gone last: every frame's window and every window the
    // logic opens comes from it. Null when the owner keeps the port.
    std::unique_ptr<DesktopPort> desktop_;
    DesktopPort& port_;
    CServerSock& sock_;
    ClientPlatform platform_;
    AppSettings& settings_;
    SettingsStore& store_;
    SoundEvents soundEvents_;
    ChannelStore* channels_;
    ServerList* servers_;
    TimerSet mainTimers_;
    // Before the frames, whose lines it counts, and after the settings.
    ScrollbackBudget scrollback_;
    FrameRegistry registry_;
    FrameEnv env_;
    ChannelServices chanServices_;
    std::unique_ptr<DnsLookups> dnsLookups_;
    std::unique_ptr<IgnoreStore> ignore_;
    std::unique_ptr<KeywordList> keywords_;
    std::unique_ptr<NickWatch> nickWatch_;
    std::unique_ptr<IdentResponder> ident_;
    std::unique_ptr<CIrcSession> session_;
    std::unique_ptr<SessionControlFor<CIrcSession>> control_;
    std::unique_ptr<DispatchSessionOf<CIrcSession>> dispatchSession_;
    std::unique_ptr<NumericHandler> numerics_;
    // The dispatcher hands numeric replies on through this.
    struct NumericForward : IrcMsgHandler {
        NumericHandler* numerics = nullptr;
        void OnNumeric(int code, const CIrcMsg& msg) override { numerics->OnNumeric(code, msg); }
        void DispatchServerMessage(const CIrcMsg&) override {}
    } numericForward_;
    // Every received line reaches the dispatcher through this, which counts
    // that a server line is being handled.
    // A line whose handling ran out of memory is left half done rather
    // than taking the program, the connection and every window with it.
    struct ServerLineScope : IrcMsgHandler {
        IrcMsgHandler* dispatcher = nullptr;
        std::function<void()> outOfMemory;
        bool toldOutOfMemory = false;  // until a line is handled whole again
        int depth = 0;
        template <typename Handle>
        void Guarded(Handle handle) {
            ++depth;
            try {
                handle();
            } catch (const std::bad_alloc&) {
                --depth;
                if (outOfMemory) outOfMemory();
                return;
            }
            --depth;
            toldOutOfMemory = false;
        }
        void OnNumeric(int code, const CIrcMsg& msg) override {
            Guarded([&] { dispatcher->OnNumeric(code, msg); });
        }
        void DispatchServerMessage(const CIrcMsg& msg) override {
            Guarded([&] { dispatcher->DispatchServerMessage(msg); });
        }
    } serverLine_;
    // Said once until a received line is handled whole again.
    void ReceiveOutOfMemory();
    // The dispatcher's sounds are the sound events.
    struct DispatchSoundForward : DispatchSounds {
        SoundEvents* events = nullptr;
        bool Play(int event) override { return events->PlaySoundEvent(event); }
        void QuestionBeep() override { events->Beep(SystemBeep::kQuestion); }
    } dispatchSounds_;
    // After the frames' env and before the handlers that reach it.
    std::unique_ptr<DccService> dcc_;
    std::unique_ptr<CommandRunner> commands_;
    std::unique_ptr<MessageDispatcher> dispatcher_;
    std::unique_ptr<FrameMain> main_;
    // The lookup of SetLocalHost still running; 0: none.
    uint64_t localHostLookup_ = 0;
};
