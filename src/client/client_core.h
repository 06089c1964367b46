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
#include <string>
#include <string_view>

#include "client/desktop_port.h"
#include "client/program_frames.h"
#include "client/program_session_host.h"
#include "client/server_line_guard.h"
#include "client/user_actions.h"
#include "frames/chan_services.h"
#include "frames/frame.h"
#include "frames/frame_main.h"
#include "frames/frame_registry.h"
#include "frames/log_file.h"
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

// The composition root: it builds the parts and connects them, and does
// nothing of its own. Its owner reaches the parts through the accessors.
class ClientCore {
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
    ~ClientCore();
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;

    CIrcSession& session() { return session_; }
    FrameRegistry& frames() { return registry_; }
    FrameMain& mainFrame() { return *main_; }
    MessageDispatcher& dispatcher() { return *dispatcher_; }
    UserActions& actions() { return *actions_; }
    // What the session asks of the program (ident, nick watch, ...).
    SessionHost& sessionHost() { return host_; }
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

    // True while a line from the server is being handled: what it opens was
    // not asked for by the user at that moment.
    bool handlingServerLine() const { return serverLine_->handlingServerLine(); }

    // The user's Connect, as the menu command.
    void Connect() { session_.ConnectCommand(); }

  private:
    ClientCore(CServerSock& sock, Clock& clock, Timers& timers, AppSettings& settings,
               SettingsStore& store, ChannelStore* channels, ServerList* servers,
               const DesktopMaker* makeDesktop, DesktopPort* port, ClientPlatform platform);

    // The parts made in the member list, in order.
    std::unique_ptr<NickWatch> MakeNickWatch(Clock& clock, Timers& timers);
    std::unique_ptr<IdentResponder> MakeIdent(Timers& timers);
    std::unique_ptr<DccService> MakeDcc(Timers& timers);
    IrcServices NumericServices();
    // The rest, once the session and the numerics exist.
    void WireFrameEnv();
    void WireChannelServices();
    void WireDispatcher(Clock& clock);
    void MakeMainFrame();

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
    // Reply 005 of the connection, which the session fills and the frames read.
    ServerFeatures features_;
    FrameRegistry registry_;
    FrameEnv env_;
    ChannelServices chanServices_;
    std::unique_ptr<ResolverHostLookups> hostLookups_;
    std::unique_ptr<IgnoreStore> ignore_;
    std::unique_ptr<KeywordList> keywords_;
    std::unique_ptr<NickWatch> nickWatch_;
    ServerIdentity identity_;
    std::unique_ptr<IdentResponder> ident_;
    // Made with the session and the numerics, which follow.
    ProgramSessionHost host_;
    CIrcSession session_;
    SessionControlFor<CIrcSession> control_;
    DispatchSessionOf<CIrcSession> dispatchSession_;
    ConnectionFacts facts_;
    SessionJoins joins_;
    TimedFrameLogs logs_;
    ProgramFrameFactory frameFactory_;
    // After the frames' env and before the handlers that reach it.
    std::unique_ptr<DccService> dcc_;
    NumericHandler numerics_;
    // The dispatcher hands numeric replies on through this.
    struct NumericForward : IrcMsgHandler {
        NumericHandler* numerics = nullptr;
        void OnNumeric(int code, const CIrcMsg& msg) override { numerics->OnNumeric(code, msg); }
        void DispatchServerMessage(const CIrcMsg&) override {}
    } numericForward_;
    std::unique_ptr<CommandRunner> commands_;
    std::unique_ptr<MessageDispatcher> dispatcher_;
    std::unique_ptr<ServerLineGuard> serverLine_;
    std::unique_ptr<UserActions> actions_;
    std::unique_ptr<SessionMemberQueries> memberQueries_;
    std::unique_ptr<FrameMain> main_;
};
