/*
 * Builds the client's parts in member order, then links them in the constructor body and undoes
 * the links in the destructor. A server line travels from the socket through the line guard and
 * the session's capability handler to the dispatcher, which passes numeric replies on to the
 * numerics. Frames work through one shared environment of pointers, handed out by address early
 * and filled later, so no frame may be made before the wiring is done. Many callbacks capture the
 * core and look up its parts only when they run, which lets them be set before those parts exist.
 */
#include "client/client_core.h"

#include <algorithm>

#include "core/paths.h"
#include "frames/log_file.h"
#include "net/dcc_offer.h"
#include "plugins/plugin_loader.h"
#include "settings/app_settings.h"
#include "settings/channel_store.h"
#include "settings/server_list.h"

// The address of makeDesktop is used only while the members are built, so a temporary maker is
// fine here.
ClientCore::ClientCore(CServerSock& sock, Clock& clock, Timers& timers, AppSettings& settings,
                       SettingsStore& store, ChannelStore* channels, ServerList* servers,
                       const DesktopMaker& makeDesktop, ClientPlatform platform)
    : ClientCore(sock, clock, timers, settings, store, channels, servers, &makeDesktop, nullptr,
                 std::move(platform)) {}

ClientCore::ClientCore(CServerSock& sock, Clock& clock, Timers& timers, AppSettings& settings,
                       SettingsStore& store, ChannelStore* channels, ServerList* servers,
                       DesktopPort& port, ClientPlatform platform)
    : ClientCore(sock, clock, timers, settings, store, channels, servers, nullptr, &port,
                 std::move(platform)) {}

// Exactly one of makeDesktop and port is non-null, and a maker must return a desktop, because
// port_ has nothing else to bind to. Members are built in the order the class declares them, not
// the order written here: host_ takes references to session_ and numerics_ before either is built,
// and NumericServices() may run for numerics_ because nickWatch_ and dcc_ come earlier.
ClientCore::ClientCore(CServerSock& sock, Clock& clock, Timers& timers, AppSettings& settings,
                       SettingsStore& store, ChannelStore* channels, ServerList* servers,
                       const DesktopMaker* makeDesktop, DesktopPort* port, ClientPlatform platform)
    : desktop_(makeDesktop ? (*makeDesktop)(*this) : nullptr),
      port_(desktop_ ? *desktop_ : *port),
      sock_(sock),
      platform_(std::move(platform)),
      settings_(settings),
      store_(store),
      soundEvents_(settings, platform_.sound),
      channels_(channels),
      servers_(servers),
      mainTimers_(timers),
      scrollback_([this] { return uint64_t(std::max(settings_.Options.ScrollbackMB, 1)) << 20; }),
      registry_(mainTimers_, settings_, features_),
      ignore_(platform_.files
                  ? std::make_unique<IgnoreStore>(*platform_.files, ProgramFilePath("ignore.txt"),
                                                  platform_.report)
                  : nullptr),
      keywords_(platform_.files
                    ? std::make_unique<KeywordList>(
                          *platform_.files, ProgramFilePath("keyword.txt"), platform_.report)
                    : nullptr),
      nickWatch_(MakeNickWatch(clock, timers)),
      identity_(settings_, sock_),
      ident_(MakeIdent(timers)),
      host_(registry_, port_, soundEvents_, platform_.sound, channels_, ident_.get(),
            nickWatch_.get(), session_, numerics_),
      session_(sock, timers, settings, store, host_, platform_.sendCodes, &features_),
      control_(session_),
      dispatchSession_(session_),
      facts_(settings_, sock_, session_),
      joins_(session_),
      logs_(timers),
      frameFactory_(env_, chanServices_, port_),
      dcc_(MakeDcc(timers)),
      numerics_(registry_, control_, settings_, NumericServices()) {
    // The factory holds references to env_ and chanServices_, which are still unfilled here; they
    // are complete by the time MakeMainFrame runs.
    registry_.SetFactory(&frameFactory_);
    if (ignore_) ignore_->LoadIgnoreList();
    if (keywords_) keywords_->LoadKeywordList();
    if (nickWatch_) nickWatch_->LoadWatchList();
    IrcServices services = NumericServices();
    // Set on this set of services only: the one numerics_ got in the member list has no such
    // callback.
    services.commandTyped = [this](const CFrame& frame) { numerics_.SetCommandOrigin(frame); };
    commands_ = std::make_unique<CommandRunner>(control_, services);
    // Comes before actions_, which takes the dispatcher's CTCP part.
    WireDispatcher(clock);
    actions_ = std::make_unique<UserActions>(settings_, store_, registry_, env_, port_.Questions(),
                                             dispatcher_->ctcp(), platform_.shell,
                                             platform_.resolver, channels_);
    // Needs commands_, and the channel services below need actions_, so both steps wait until
    // those are made.
    WireFrameEnv();
    WireChannelServices();
    MakeMainFrame();
}

// The socket belongs to the caller and outlives the core, so its handler and callbacks are taken
// off before the parts they reach go away. The frames are destroyed next, while everything env_
// points to is still alive, and the registry forgets the main frame before it is freed.
ClientCore::~ClientCore() {
    actions_->CancelLocalHostLookup();
    sock_.SetMessageHandler(nullptr);
    sock_.SetKana1ByteConv({});
    sock_.SetOutOfMemory({});
    registry_.DestroyAllFrames();
    registry_.SetMainFrame(nullptr);
    main_.reset();
}

// Runs from the member list, when port_ is ready but session_ and main_ are not: the callbacks may
// be stored now but must not fire until construction is over. Without files the result is null,
// and so is the pointer handed to the host and the numerics.
std::unique_ptr<NickWatch> ClientCore::MakeNickWatch(Clock& clock, Timers& timers) {
    if (!platform_.files) return nullptr;
    NickWatchEnv watch;
    watch.files = platform_.files;
    watch.path = ProgramFilePath("ison.txt");
    watch.report = platform_.report;
    watch.clock = &clock;
    watch.timers = &timers;
    watch.windowTimers = &mainTimers_;
    watch.sounds = &soundEvents_;
    watch.onTick = [this] { session_.PollIson(); };
    // A status line that comes while there is no main frame is dropped.
    watch.statusLine = [this](std::string_view text) {
        if (main_) main_->PrintLine({}, text, LineKind::kStatus, true);
    };
    watch.view = port_.IsonWindow();
    return std::make_unique<NickWatch>(std::move(watch));
}

// identity_ is declared before ident_, so the responder can be given it here. Errors are printed
// only once the main frame exists.
std::unique_ptr<IdentResponder> ClientCore::MakeIdent(Timers& timers) {
    if (!platform_.sockets) return nullptr;
    auto errors = [this](const std::string& text) {
        if (main_) host_.PrintLine(SessionHost::kError, text);
    };
    return std::make_unique<IdentResponder>(*platform_.sockets, timers, identity_, errors,
                                            platform_.identPort);
}

std::unique_ptr<DccService> ClientCore::MakeDcc(Timers& timers) {
    if (!platform_.sockets) return nullptr;
    DccEnv dcc;
    dcc.sockets = platform_.sockets;
    dcc.timers = &timers;
    dcc.files = platform_.transferFiles;
    dcc.lines = &sock_;
    // Worked out at each call, so a changed DCC setting or a new connection's local address counts
    // for the next offer.
    dcc.announcedAddress = [this] { return AnnouncedAddress(settings_.Dcc, sock_.localIpv4()); };
    // The socket gathers one line from these calls, so the order matters: command, target, text,
    // then the send.
    dcc.sendOffer = [this](std::string_view nick, std::string_view ctcp) {
        sock_.AddWord("PRIVMSG");
        sock_.AddWord(nick);
        sock_.AddTrailing(ctcp);
        sock_.SendLine();
    };
    DccService::Setup setup;
    setup.settings = &settings_;
    setup.registry = &registry_;
    // Only the address is taken here; WireFrameEnv fills env_ later.
    setup.frameEnv = &env_;
    setup.frameWindows = &port_;
    setup.dccWindows = &port_.DccWindows();
    setup.sounds = &soundEvents_;
    setup.saveReceiveOptions = [this] { store_.SaveDccReceiveOptions(settings_); };
    return std::make_unique<DccService>(std::move(dcc), std::move(setup));
}

// Called twice, for numerics_ and for commands_. It copies the raw pointers held at that moment,
// so it must not run before nickWatch_ and dcc_ are built; either may be null.
IrcServices ClientCore::NumericServices() {
    IrcServices services;
    services.servers = servers_;
    services.dcc = dcc_.get();
    services.nickWatch = nickWatch_.get();
    services.whois = &port_.Whois();
    services.channelList = port_.ChannelList();
    services.notice = &port_.Notice();
    return services;
}

void ClientCore::WireDispatcher(Clock& clock) {
    DispatchServices dispatch;
    dispatch.session = &dispatchSession_;
    // Set before the dispatcher gets the forwarder, which calls through this pointer without a
    // test.
    numericForward_.numerics = &numerics_;
    dispatch.numerics = &numericForward_;
    dispatch.ignore = ignore_.get();
    dispatch.dcc = dcc_.get();
    dispatch.plugins = platform_.plugins;
    dispatch.invitation = &port_.Invitation();
    dispatch.sounds = &soundEvents_;
    dispatcher_ = std::make_unique<MessageDispatcher>(sock_, clock, registry_, settings_, dispatch);
    // Capability and SASL lines are the session's; the rest go on.
    session_.caps().SetNext(dispatcher_.get());
    serverLine_ = std::make_unique<ServerLineGuard>(session_.caps(), registry_);
    sock_.SetOutOfMemory([this] { serverLine_->ReceiveOutOfMemory(); });
    // The guard goes on the socket only after the links behind it are joined, so the first line
    // finds a complete chain.
    sock_.SetMessageHandler(serverLine_.get());
    // Read at each call, so a change of the option needs no new wiring.
    sock_.SetKana1ByteConv([this] { return settings_.Options.Kana1ByteConv != 0; });
}

void ClientCore::WireFrameEnv() {
    env_.registry = &registry_;
    env_.session = &facts_;
    env_.settings = &settings_;
    env_.lines = &sock_;
    env_.sendCodes = platform_.sendCodes;
    // The function given to the budget turns the setting into bytes and treats anything below 1 as
    // 1: 0 gives 1048576, 64 gives 67108864.
    env_.scrollback = &scrollback_;
    env_.prompts = &port_.Questions();
    env_.clipboard = &port_.Clipboard();
    // Without a keyword list findKeyword stays empty.
    if (keywords_)
        env_.findKeyword = [this](std::string_view message,
                                  size_t from) -> std::optional<TextMark> {
            const std::optional<KeywordMatch> match = keywords_->FindKeyword(message, from);
            if (!match) return std::nullopt;
            return TextMark{match->position, match->length};
        };
    // Each frame logs when its kind's logging option is on (or the user asks).
    // Lines are written together a moment after they arrive: a flood costs a
    // write for many lines, not one for every read from the server.
    env_.logs = &logs_;
    env_.sounds = &soundEvents_;
    env_.commands = commands_.get();
    env_.joins = &joins_;
}

void ClientCore::WireChannelServices() {
    chanServices_.store = channels_;
    chanServices_.measureNickText = port_.NickTextWidth();
    memberQueries_ = std::make_unique<SessionMemberQueries>(session_, *actions_);
    chanServices_.queries = memberQueries_.get();
    // Without a resolver lookups keeps its default, while the member queries set above still work.
    if (!platform_.resolver) return;
    hostLookups_ = std::make_unique<ResolverHostLookups>(*platform_.resolver);
    chanServices_.lookups = hostLookups_.get();
}

void ClientCore::MakeMainFrame() {
    main_ = std::make_unique<FrameMain>(env_, port_.Tray());
    main_->AttachWindow(port_.MakeMainWindow(*main_));
    // Closing the main window while connected quits first; the session
    // closes the window once the connection has gone. A second close
    // meanwhile waits for the same quit.
    main_->quitSession = [this] {
        if (session_.appClosing()) return;
        // Set before Quit, so a close that arrives while Quit runs already stops at the test
        // above.
        session_.SetAppClosing(true);
        session_.Quit(std::nullopt, false);
    };
    // Drops the connection directly, without going through the session's Quit.
    main_->abortConnect = [this] { sock_.CloseConnection(); };
    main_->localHost = [this](std::string_view host) { actions_->SetLocalHost(host); };
    main_->cancelLocalHostLookup = [this] { actions_->CancelLocalHostLookup(); };
    // Registered before OnCreated, so whatever that call does through the registry can find the
    // main frame.
    registry_.SetMainFrame(main_.get());
    main_->OnCreated();
    main_->AddTrayIcon();
    // Last, because the callback prints to main_ without a null test and loading may already
    // report lines.
    if (platform_.plugins)
        platform_.plugins->LoadPlugIns(
            [this](std::string_view line) { main_->PrintLine({}, line, LineKind::kError, true); });
}
