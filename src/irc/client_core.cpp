/*
 * Builds the client's parts around one socket and one settings object, and joins the session, the
 * frames and the window maker. The constructor creates them in the order they depend on each
 * other: stores and nick watch, session, numeric and command handlers, dispatcher, and last the
 * main frame. Afterwards the short methods pass requests on to the main frame, the nick watch or
 * the registry, and the factory methods make channel and talk frames. The frames share env_, whose
 * callbacks lead back to this object.
 */
#include "irc/client_core.h"

#include "core/paths.h"
#include "frames/frame_chan.h"
#include "frames/frame_talk.h"
#include "frames/log_file.h"
#include "settings/app_settings.h"
#include "settings/channel_store.h"
#include "settings/server_list.h"

ClientCore::ClientCore(CServerSock& sock, Clock& clock, Timers& timers, AppSettings& settings,
                       SettingsStore& store, ChannelStore* channels, ServerList* servers,
                       WindowMaker& windows, ClientPlatform platform)
    : sock_(sock),
      platform_(std::move(platform)),
      settings_(settings),
      channels_(channels),
      windows_(windows),
      mainTimers_(timers),
      registry_(mainTimers_) {
    env_.registry = &registry_;
    env_.session = this;
    registry_.SetFactory(this);

    // Without files there is neither an ignore list nor a nick watch; both pointers stay null and
    // are handed on as null below.
    Files* files = platform_.files;
    const ErrorReporter& report = platform_.report;
    if (files) {
        ignore_ = std::make_unique<IgnoreStore>(*files, ProgramFilePath("ignore.txt"), report);
        ignore_->LoadIgnoreList();
        NickWatchEnv watch;
        watch.files = files;
        watch.path = ProgramFilePath("ison.txt");
        watch.report = report;
        watch.clock = &clock;
        watch.timers = &timers;
        watch.windowTimers = &mainTimers_;
        // The session is made further down, so the callback reads session_ when it runs. The timer
        // must not tick before then.
        watch.onTick = [this] { session_->PollIson(); };
        watch.statusLine = [this](std::string_view text) {
            // main_ is null until the main frame is built near the end of this constructor; a
            // status line before that is dropped.
            if (main_) main_->PrintLine({}, text, LineKind::kStatus, true);
        };
        nickWatch_ = std::make_unique<NickWatch>(std::move(watch));
        nickWatch_->LoadWatchList();
    }
    // Each frame logs when its kind's logging option is on (or the user asks).
    env_.makeLog = [](CFrame& frame) { return MakeFrameLog(frame, LocalTimeNow); };

    // The session receives this object while main_ is still null. PrintLine, SetStatusText and
    // ErrorBeep use main_ unchecked, so they may be called only once the main frame exists.
    session_ = std::make_unique<CIrcSession>(sock, timers, settings, store, *this);
    control_ = std::make_unique<SessionControlFor<CIrcSession>>(*session_);
    dispatchSession_ = std::make_unique<DispatchSessionOf<CIrcSession>>(*session_);

    IrcServices services;
    services.servers = servers;
    services.nickWatch = nickWatch_.get();
    numerics_ = std::make_unique<NumericHandler>(registry_, *control_, services);
    commands_ = std::make_unique<CommandRunner>(*control_, services);

    DispatchServices dispatch;
    dispatch.session = dispatchSession_.get();
    numericForward_.numerics = numerics_.get();
    dispatch.numerics = &numericForward_;
    dispatch.ignore = ignore_.get();
    dispatcher_ = std::make_unique<MessageDispatcher>(sock, clock, registry_, dispatch);
    // From here the socket can hand messages to the dispatcher, so everything the dispatcher was
    // given has been built above.
    sock.SetMessageHandler(dispatcher_.get());

    env_.runCommand = [this](CFrame& frame, std::string_view command) {
        commands_->RunCommand(frame, command);
    };
    env_.joinChannel = [this](std::string_view channel) { session_->Join(channel); };

    chanServices_.store = channels;
    chanServices_.rememberClosedChannel = [this](std::string_view channel) {
        session_->SetLastClosedChannel(std::string(channel));
    };
    chanServices_.whois = [this](std::string_view nick) { session_->Whois(nick); };

    std::unique_ptr<FrameWindow> mainWindow = windows_.MakeWindow(FrameKind::kMain, {});
    // The frame takes the window over in the next step, so a reference is kept for Attach, which
    // needs both the window and the finished frame.
    FrameWindow& w = *mainWindow;
    main_ = std::make_unique<FrameMain>(env_, std::move(mainWindow));
    windows_.Attach(w, *main_);
    // Closing the main window while connected quits first; the session
    // closes the window once the connection has gone. A second close
    // meanwhile waits for the same quit.
    main_->quitSession = [this] {
        if (session_->appClosing()) return;
        // Set before Quit, so that a close arriving while Quit is still running returns at the
        // check above.
        session_->SetAppClosing(true);
        session_->Quit(std::nullopt, false);
    };
    main_->abortConnect = [this] { sock_.CloseConnection(); };
    registry_.SetMainFrame(main_.get());
    main_->OnCreated();
}

ClientCore::~ClientCore() {
    // The order matters: the socket loses its handler first, so no message reaches the dispatcher
    // during teardown. The other frames go while the main frame still exists, and the registry
    // forgets the main frame before it is deleted.
    sock_.SetMessageHandler(nullptr);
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
    // Without a nick watch the caller gets an empty list, just as if no nick were watched.
    return nickWatch_ ? nickWatch_->WatchedNicks() : std::vector<std::string>{};
}

void ClientCore::ExpireWatchedNicks() {
    if (nickWatch_) nickWatch_->ExpireWatch();
}

void ClientCore::ErrorBeep() {
    main_->window().Beep();
}

void ClientCore::JoinAutoChannels() {
    if (!channels_) return;
    channels_->JoinAutoChannels([this](const std::string& channel) { session_->Join(channel); });
}

std::unique_ptr<CFrame> ClientCore::CreateChannelFrame(std::string_view channel) {
    std::unique_ptr<FrameWindow> window = windows_.MakeWindow(FrameKind::kChan, channel);
    FrameWindow& w = *window;
    // The registry's factory call receives ownership of the frame, which in turn owns its window.
    // Channel frames also get chanServices_, through which they reach the channel store, whois and
    // the last closed channel.
    auto frame =
        std::make_unique<FrameChan>(std::string(channel), env_, std::move(window), chanServices_);
    windows_.Attach(w, *frame);
    return frame;
}

std::unique_ptr<CFrame> ClientCore::CreateTalkFrame(std::string_view nick) {
    std::unique_ptr<FrameWindow> window = windows_.MakeWindow(FrameKind::kTalk, nick);
    FrameWindow& w = *window;
    auto frame = std::make_unique<FrameTalk>(std::string(nick), env_, std::move(window));
    windows_.Attach(w, *frame);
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
