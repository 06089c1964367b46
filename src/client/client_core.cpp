#include "client/client_core.h"

#include <algorithm>

#include "core/paths.h"
#include "core/text.h"
#include "core/web_address.h"
#include "frames/frame_chan.h"
#include "frames/frame_talk.h"
#include "frames/log_file.h"
#include "net/dcc_offer.h"
#include "plugins/plugin_loader.h"
#include "settings/app_settings.h"
#include "settings/channel_store.h"
#include "settings/server_list.h"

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
      session_(
          std::make_unique<CIrcSession>(sock, timers, settings, store, *this, platform_.sendCodes)),
      registry_(mainTimers_, settings_, session_->features()) {
    env_.registry = &registry_;
    env_.session = this;
    env_.settings = &settings_;
    env_.lines = &sock_;
    env_.sendCodes = platform_.sendCodes;
    env_.scrollback = &scrollback_;
    registry_.SetFactory(this);

    Files* files = platform_.files;
    const ErrorReporter& report = platform_.report;
    if (files) {
        ignore_ = std::make_unique<IgnoreStore>(*files, ProgramFilePath("ignore.txt"), report);
        ignore_->LoadIgnoreList();
        keywords_ = std::make_unique<KeywordList>(*files, ProgramFilePath("keyword.txt"), report);
        keywords_->LoadKeywordList();
        env_.findKeyword = [this](std::string_view message,
                                  size_t from) -> std::optional<TextMark> {
            const std::optional<KeywordMatch> match = keywords_->FindKeyword(message, from);
            if (!match) return std::nullopt;
            return TextMark{match->position, match->length};
        };
        NickWatchEnv watch;
        watch.files = files;
        watch.path = ProgramFilePath("ison.txt");
        watch.report = report;
        watch.clock = &clock;
        watch.timers = &timers;
        watch.windowTimers = &mainTimers_;
        watch.playSound = [this](int event) { soundEvents_.PlaySoundEvent(event); };
        watch.onTick = [this] { session_->PollIson(); };
        watch.statusLine = [this](std::string_view text) {
            if (main_) main_->PrintLine({}, text, LineKind::kStatus, true);
        };
        watch.view = port_.IsonWindow();
        nickWatch_ = std::make_unique<NickWatch>(std::move(watch));
        nickWatch_->LoadWatchList();
    }
    // Each frame logs when its kind's logging option is on (or the user asks).
    // Lines are written together a moment after they arrive: a flood costs a
    // write for many lines, not one for every read from the server.
    env_.makeLog = [&timers](CFrame& frame) {
        return MakeFrameLog(frame, LocalTimeNow, {}, &timers);
    };
    env_.playSound = [this](int event) { return soundEvents_.PlaySoundEvent(event); };

    if (platform_.sockets) {
        IdentEnv ident;
        ident.port = platform_.identPort;
        // Only the connection to the IRC server is answered for.
        ident.serverPorts = [this](uint16_t& local, uint16_t& remote) {
            if (!sock_.IsConnected()) return false;
            local = sock_.localAddress().port;
            remote = sock_.serverAddress().port;
            return local != 0 && remote != 0;
        };
        ident.loginName = [this] { return settings_.UserInfo.LoginName; };
        ident.errorLine = [this](std::string_view text) {
            if (main_) PrintLine(SessionHost::kError, text);
        };
        ident_ = std::make_unique<IdentResponder>(*platform_.sockets, timers, std::move(ident));
    }

    control_ = std::make_unique<SessionControlFor<CIrcSession>>(*session_);
    dispatchSession_ = std::make_unique<DispatchSessionOf<CIrcSession>>(*session_);

    env_.prompts = &port_.Questions();
    env_.clipboard = &port_.Clipboard();
    if (platform_.sockets) {
        DccEnv dcc;
        dcc.sockets = platform_.sockets;
        dcc.timers = &timers;
        dcc.files = platform_.transferFiles;
        dcc.lines = &sock_;
        dcc.announcedAddress = [this] {
            return AnnouncedAddress(settings_.Dcc, sock_.localIpv4());
        };
        dcc.sendOffer = [this](std::string_view nick, std::string_view ctcp) {
            sock_.AddWord("PRIVMSG");
            sock_.AddWord(nick);
            sock_.AddTrailing(ctcp);
            sock_.SendLine();
        };
        dcc.playSound = [this](int event) { return soundEvents_.PlaySoundEvent(event); };
        DccService::Setup setup;
        setup.settings = &settings;
        setup.registry = &registry_;
        setup.frameEnv = &env_;
        setup.frameWindows = &port_;
        setup.dccWindows = &port_.DccWindows();
        setup.sounds = &dispatchSounds_;
        setup.saveReceiveOptions = [&store, &settings] { store.SaveDccReceiveOptions(settings); };
        dcc_ = std::make_unique<DccService>(std::move(dcc), std::move(setup));
    }

    IrcServices services;
    services.servers = servers;
    services.dcc = dcc_.get();
    services.nickWatch = nickWatch_.get();
    services.whois = &port_.Whois();
    services.channelList = port_.ChannelList();
    services.notice = &port_.Notice();
    numerics_ = std::make_unique<NumericHandler>(registry_, *control_, settings_, services);
    services.commandTyped = [this](const CFrame& frame) { numerics_->SetCommandOrigin(frame); };
    commands_ = std::make_unique<CommandRunner>(*control_, services);

    DispatchServices dispatch;
    dispatch.session = dispatchSession_.get();
    numericForward_.numerics = numerics_.get();
    dispatch.numerics = &numericForward_;
    dispatch.ignore = ignore_.get();
    dispatch.dcc = dcc_.get();
    dispatch.plugins = platform_.plugins;
    dispatch.invitation = &port_.Invitation();
    dispatchSounds_.events = &soundEvents_;
    dispatch.sounds = &dispatchSounds_;
    dispatcher_ = std::make_unique<MessageDispatcher>(sock, clock, registry_, settings_, dispatch);
    // Capability and SASL lines are the session's; the rest go on.
    session_->caps().SetNext(dispatcher_.get());
    serverLine_.dispatcher = &session_->caps();
    serverLine_.outOfMemory = [this] { ReceiveOutOfMemory(); };
    sock.SetOutOfMemory([this] { ReceiveOutOfMemory(); });
    sock.SetMessageHandler(&serverLine_);
    sock.SetKana1ByteConv([this] { return settings_.Options.Kana1ByteConv != 0; });

    env_.runCommand = [this](CFrame& frame, std::string_view command) {
        commands_->RunCommand(frame, command);
    };
    env_.joinChannel = [this](std::string_view channel, std::string_view key) {
        session_->Join(channel, key);
    };

    chanServices_.store = channels;
    chanServices_.measureNickText = port_.NickTextWidth();
    chanServices_.rememberClosedChannel = [this](std::string_view channel) {
        session_->SetLastClosedChannel(std::string(channel));
    };
    chanServices_.whois = [this](std::string_view nick) { session_->Whois(nick); };
    chanServices_.ctcpQuery = [this](std::string_view nick, std::string_view query) {
        CtcpQuery(nick, query);
    };
    if (platform_.resolver) {
        dnsLookups_ = std::make_unique<DnsLookups>(*platform_.resolver);
        chanServices_.dnsLookup = [this](CFrame& frame, std::string_view nick,
                                         std::string_view address) {
            dnsLookups_->Start(
                &frame,
                [&frame](int kind, std::string text) { frame.PrintLine({}, text, kind, true); },
                nick, address);
        };
        chanServices_.cancelDnsLookup = [this](CFrame& frame) { dnsLookups_->Cancel(&frame); };
    }

    main_ = std::make_unique<FrameMain>(env_, port_.Tray());
    main_->AttachWindow(port_.MakeMainWindow(*main_));
    // Closing the main window while connected quits first; the session
    // closes the window once the connection has gone. A second close
    // meanwhile waits for the same quit.
    main_->quitSession = [this] {
        if (session_->appClosing()) return;
        session_->SetAppClosing(true);
        session_->Quit(std::nullopt, false);
    };
    main_->abortConnect = [this] { sock_.CloseConnection(); };
    main_->localHost = [this](std::string_view host) { SetLocalHost(host); };
    main_->cancelLocalHostLookup = [this] {
        if (localHostLookup_ && platform_.resolver) platform_.resolver->Cancel(localHostLookup_);
        localHostLookup_ = 0;
    };
    registry_.SetMainFrame(main_.get());
    main_->OnCreated();
    main_->AddTrayIcon();
    if (platform_.plugins)
        platform_.plugins->LoadPlugIns(
            [this](std::string_view line) { main_->PrintLine({}, line, LineKind::kError, true); });
}

ClientCore::~ClientCore() {
    if (main_ && main_->cancelLocalHostLookup) main_->cancelLocalHostLookup();
    sock_.SetMessageHandler(nullptr);
    sock_.SetKana1ByteConv({});
    registry_.DestroyAllFrames();
    registry_.SetMainFrame(nullptr);
    main_.reset();
}

void ClientCore::PrintLine(int kind, std::string_view text) {
    main_->PrintLine({}, text, kind, true);
}

void ClientCore::SetStatusText(std::string_view text) {
    main_->SetStatusString(text);
}

void ClientCore::ShowConnected(bool connected) {
    registry_.ShowConnectedAll(connected);
}

void ClientCore::CloseMainWindow() {
    main_->window().Close();
}

void ClientCore::StartNickWatch(uint32_t seconds) {
    if (nickWatch_) nickWatch_->StartWatchTimer(seconds);
}

void ClientCore::StopNickWatch() {
    if (nickWatch_) nickWatch_->StopWatchTimer();
}

std::vector<std::string> ClientCore::WatchedNicks() {
    return nickWatch_ ? nickWatch_->WatchedNicks() : std::vector<std::string>{};
}

void ClientCore::ExpireWatchedNicks() {
    if (nickWatch_) nickWatch_->ExpireWatch();
}

void ClientCore::ReceiveOutOfMemory() {
    if (serverLine_.toldOutOfMemory || !main_) return;
    serverLine_.toldOutOfMemory = true;
    // The main window's own line may fail as well; the frame then drops it.
    main_->PrintLine({}, "$ Out of memory: a line from the server was not handled whole.",
                     LineKind::kError, true);
}

void ClientCore::ErrorBeep() {
    if (platform_.sound)
        platform_.sound->Beep(SystemBeep::kExclamation);
    else
        main_->window().Beep();
}

void ClientCore::JoinAutoChannels() {
    if (!channels_) return;
    channels_->JoinAutoChannels([this](const std::string& channel, const std::string& key) {
        session_->Join(channel, key);
    });
}

std::unique_ptr<CFrame> ClientCore::CreateChannelFrame(std::string_view channel) {
    auto frame = std::make_unique<FrameChan>(std::string(channel), env_, chanServices_);
    frame->AttachWindow(port_.MakeChanWindow(*frame));
    return frame;
}

std::unique_ptr<CFrame> ClientCore::CreateTalkFrame(std::string_view nick) {
    auto frame = std::make_unique<FrameTalk>(std::string(nick), env_);
    frame->AttachWindow(port_.MakeTalkWindow(*frame));
    return frame;
}

std::string_view ClientCore::nick() const {
    return settings_.currentNick;
}
std::string_view ClientCore::serverHost() const {
    return settings_.CurrentServer.Hostname;
}
int ClientCore::serverPort() const {
    return settings_.CurrentServer.Port;
}

void ClientCore::CtcpQuery(std::string_view nick, std::string_view query) {
    CtcpHandler& ctcp = dispatcher_->ctcp();
    if (query == "PING")
        ctcp.CtcpPing(nick);
    else if (query == "TIME")
        ctcp.CtcpTime(nick);
    else if (query == "USERINFO")
        ctcp.CtcpUserInfo(nick);
    else if (query == "FINGER")
        ctcp.CtcpFinger(nick);
    else if (query == "VERSION")
        ctcp.CtcpVersion(nick);
    else if (query == "CLIENTINFO")
        ctcp.CtcpClientInfo(nick);
}

namespace {

// The schemes that open without a question: what a user expects from a
// link in a chat line.
bool OpensAtOnce(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(address.substr(0, colon));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

}  // namespace

void ClientCore::OpenWebAddress(CFrame& frame, std::string_view address) {
    if (!platform_.shell) {
        frame.PrintLine({}, Concat({"Could not open url, ", address}), LineKind::kError, true);
        return;
    }
    if (!OpensAtOnce(address) &&
        !port_.Questions().AskYesNo(Concat({"Open this address?\r\n", address})))
        return;
    ::OpenWebAddress(
        *platform_.shell, settings_.Options.Browser, std::string(address),
        [&frame](const std::string& text) { frame.PrintLine({}, text, LineKind::kError, true); });
}

void ClientCore::ViewLog(CFrame& frame) {
    FrameLog* log = frame.log();
    if (!log || !log->IsOpen()) return;
    const std::string path(log->OpenPath());
    if (!platform_.shell || !ViewLogFile(*platform_.shell, path))
        frame.PrintLine({}, Concat({LogText::kNoViewer, path}), LineKind::kError, true);
}

void ClientCore::ToggleLog(CFrame& frame) {
    if (FrameLog* log = frame.log(); log && log->IsOpen()) {
        log->Close();
        return;
    }
    if (!frame.log() && env_.makeLog) frame.SetLog(env_.makeLog(frame));
    if (FrameLog* log = frame.log()) log->Open(true);
}

void ClientCore::SetLocalHost(std::string_view host) {
    auto learned = [this](uint32_t address) {
        settings_.Dcc.FakeAddr = address;
        store_.SaveDccOptions(settings_);
        main_->PrintLine({}, DccLocalAddressLine(address), LineKind::kStatus, true);
    };
    if (const std::optional<uint32_t> dotted = DottedLocalAddress(host)) {
        learned(*dotted);
        return;
    }
    // Seen over IPv6, the own host may be an address of that family: it
    // has no IPv4 address to look up, unless it is an IPv4 one in IPv6 form.
    if (NetAddress numeric; ParseIpAddress(host, numeric)) {
        if (const uint32_t v4 = numeric.Ipv4OrZero(); v4 != 0) {
            learned(v4);
            return;
        }
        main_->PrintLine({}, DccLocalAddressIpv6Line(host), LineKind::kError, true);
        return;
    }
    main_->PrintLine({}, LookingUpLocalHostLine(host), LineKind::kStatus, true);
    if (!platform_.resolver) {
        main_->PrintLine({}, CannotLookupLocalHostLine(0), LineKind::kError, true);
        return;
    }
    if (localHostLookup_) platform_.resolver->Cancel(localHostLookup_);
    localHostLookup_ = platform_.resolver->LookupHost(
        std::string(host), [this, learned](int error, const std::vector<uint32_t>& addresses) {
            localHostLookup_ = 0;
            if (error != 0 || addresses.empty()) {
                main_->PrintLine({}, CannotResolveLocalHostLine(error), LineKind::kError, true);
                return;
            }
            learned(addresses.front());
        });
    if (!localHostLookup_)
        main_->PrintLine({}, CannotLookupLocalHostLine(0), LineKind::kError, true);
}

std::vector<std::string> ClientCore::RememberedChannels() const {
    std::vector<std::string> names;
    if (channels_)
        for (const ChannelEntry& entry : channels_->Entries()) names.push_back(entry.name);
    return names;
}
