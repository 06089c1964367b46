// Test doubles of what a frame talks to: a window that records what it is
// told, a log, prompts, clipboard and tray, and a factory that makes frames
// with recording windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "frames/frame.h"
#include "frames/frame_main.h"
#include "frames/frame_registry.h"
#include "frames/frame_services.h"
#include "frames/frame_talk.h"
#include "frames/frame_window.h"
#include "frames/frame_windows.h"
#include "frames/text_model.h"
#include "net/server_sock.h"
#include "settings/app_settings.h"

struct RecordedLine {
    int kind;
    std::string prefix;
    std::string text;
    bool operator==(const RecordedLine&) const = default;
};

class RecordingWindow : public FrameWindow {
  public:
    void SetTitle(std::string_view title) override { this->title = title; }
    void LinesAppended(const CText& text, size_t count) override;
    void SetAlwaysOnTop(bool on) override { calls.push_back(on ? "OnTop" : "NotOnTop"); }
    void ScrollView(ViewScroll) override { calls.push_back("Scroll"); }
    void SetStatusText(std::string_view text) override { status = text; }
    bool IsMinimised() const override { return minimised; }
    bool IsActive() const override { return active; }
    void Restore(bool keepFocus) override;
    void Minimise() override;
    void Activate() override;
    void Flash() override { calls.push_back("Flash"); }
    void Notify(std::string_view title, std::string_view text) override {
        notifications.push_back(std::string(title) + ": " + std::string(text));
    }
    void Close() override { calls.push_back("Close"); }
    void FocusInput() override { calls.push_back("FocusInput"); }
    void InsertIntoInput(std::string_view text) override { inserted += text; }
    void InsertUtf8IntoInput(std::string_view utf8) override { insertedUtf8 += utf8; }
    void Beep() override { calls.push_back("Beep"); }
    bool IsCtrlKeyDown() const override { return ctrlDown; }
    void PostCommand(int commandId) override { commands.push_back(commandId); }
    void ApplySettings() override { calls.push_back("ApplySettings"); }

    // The texts of the view's lines.
    std::vector<std::string> texts() const;

    bool minimised = false;
    bool active = true;
    bool ctrlDown = false;
    std::string title;
    std::string status;
    std::string inserted;
    std::string insertedUtf8;
    std::vector<RecordedLine> lines;
    std::vector<TextLine> built;     // as the view model built each of lines
    std::vector<std::string> calls;  // Restore(keep) / Restore, Minimise, Flash, ...
    std::vector<int> commands;
    std::vector<std::string> notifications;  // "title: text"
};

class RecordingLog : public FrameLog {
  public:
    bool IsOpen() const override { return open; }
    using FrameLog::Write;
    void Write(std::string_view prefix, std::string_view text) override {
        lines.push_back(std::string(prefix) + std::string(text));
    }
    bool Open(bool) override { return open = true; }
    void Close() override { open = false; }
    bool open = false;
    std::vector<std::string> lines;
};

class ScriptedPrompts : public FramePrompts {
  public:
    bool AskYesNo(std::string_view question) override {
        questions.emplace_back(question);
        return answer;
    }
    // A peer's question is answered at once, unless the test holds the
    // answers back to give them later.
    void AskPeerLater(std::string_view question, std::function<void(bool)> done) override {
        if (!holdPeerAnswers) return FramePrompts::AskPeerLater(question, std::move(done));
        questions.emplace_back(question);
        heldPeerAnswers.push_back(std::move(done));
    }
    bool answer = true;
    std::vector<std::string> questions;
    bool holdPeerAnswers = false;
    std::vector<std::function<void(bool)>> heldPeerAnswers;
};

class FakeClipboard : public FrameClipboard {
  public:
    std::optional<std::string> Text() override { return text; }
    std::optional<std::string> Utf8Text() override { return utf8; }
    std::optional<std::string> text;
    std::optional<std::string> utf8;
};

class RecordingTray : public TrayIcon {
  public:
    bool Add(int image, std::string_view tip) override {
        this->image = image;
        this->tip = tip;
        return shown = addOk;
    }
    void Modify(int image, std::string_view tip) override {
        this->image = image;
        this->tip = tip;
    }
    void Remove() override { shown = false; }
    bool addOk = true;
    bool shown = false;
    int image = -1;
    std::string tip;
};

// The frames' view of the session, set by the test.
class FakeSessionInfo : public SessionInfo {
  public:
    std::string_view nick() const override { return nickName; }
    std::string_view serverHost() const override { return host; }
    int serverPort() const override { return port; }
    bool connected() const override { return isConnected; }
    bool connecting() const override { return isConnecting; }
    bool registered() const override { return isRegistered; }
    const ServerFeatures& features() const override { return serverFeatures; }
    std::string nickName = "me";
    std::string host = "irc.example.jp";
    int port = 6667;
    bool isConnected = true, isConnecting = false, isRegistered = true;
    ServerFeatures serverFeatures;
};

// A plain CFrame of any kind (no FrameChan or FrameChat behind it) that
// records what the registry and the deferred requests ask of it.
class RecordingFrame : public CFrame {
  public:
    RecordingFrame(int kind, std::string target, FrameEnv& env)
        : CFrame(kind, std::move(target), env) {}
    ~RecordingFrame() override { ReleaseWindow(); }
    void ApplyNickListSettings() override { ++nickListSettingsApplied; }
    void RunDeferred(DeferredRequest request) override { deferredRun.push_back(request); }

    int nickListSettingsApplied = 0;
    std::vector<DeferredRequest> deferredRun;  // in the order they ran
};

// Frames with recording windows; a channel or chat frame is a RecordingFrame
// of its kind, for the tests of what every frame does. Header-only: the
// fakes library does not link the frames.
class RecordingFrameFactory : public FrameFactory {
  public:
    explicit RecordingFrameFactory(FrameEnv& env) : env_(env) {}
    std::unique_ptr<CFrame> CreateChannelFrame(std::string_view channel) override {
        return WithWindow(
            std::make_unique<RecordingFrame>(FrameKind::kChan, std::string(channel), env_));
    }
    std::unique_ptr<CFrame> CreateTalkFrame(std::string_view nick) override {
        return WithWindow(std::make_unique<FrameTalk>(std::string(nick), env_));
    }
    std::unique_ptr<CFrame> CreateChatFrame(std::string_view nick) {
        return WithWindow(
            std::make_unique<RecordingFrame>(FrameKind::kChat, std::string(nick), env_));
    }
    // The window of the frame made last.
    RecordingWindow* last = nullptr;

  private:
    template <typename Frame>
    std::unique_ptr<CFrame> WithWindow(std::unique_ptr<Frame> frame) {
        auto window = std::make_unique<RecordingWindow>();
        last = window.get();
        frame->AttachWindow(std::move(window));
        return frame;
    }
    FrameEnv& env_;
};

// A frame with a recording window attached; window, when given, points at
// it. A channel frame's window has no nick list pane.
template <typename Frame, typename... Args>
std::unique_ptr<Frame> WithRecordingWindow(RecordingWindow** window, Args&&... args) {
    auto frame = std::make_unique<Frame>(std::forward<Args>(args)...);
    auto w = std::make_unique<RecordingWindow>();
    if (window) *window = w.get();
    if constexpr (requires { frame->AttachWindow(ChanWindow{}); })
        frame->AttachWindow(ChanWindow{std::move(w), nullptr});
    else
        frame->AttachWindow(std::move(w));
    return frame;
}

// Every line sent on socket so far, once the pacing of sock has let them
// all out: a second at a time, for twenty at most.
inline std::vector<std::string> SentOncePaced(ManualClock& clock, CServerSock& sock,
                                              ScriptedSocket& socket) {
    for (int i = 0; i < 20 && sock.QueuedLines() > 0; ++i) {
        clock.RunPosted();
        clock.Advance(1000);
    }
    clock.RunPosted();
    return socket.sentLines();
}

// The typed commands that reached the command parser, as typed.
struct RecordingCommands final : TypedCommands {
    void RunCommand(CFrame&, std::string_view command) override { typed.emplace_back(command); }
    std::vector<std::string> typed;
};

// Logs made by a function of the test's (its clock, its files).
struct FrameLogsBy final : FrameLogMaker {
    explicit FrameLogsBy(std::function<std::unique_ptr<FrameLog>(CFrame&)> make)
        : make(std::move(make)) {}
    std::unique_ptr<FrameLog> MakeLog(CFrame& frame) override { return make(frame); }
    std::function<std::unique_ptr<FrameLog>(CFrame&)> make;
};

// The frames of a running program on the fakes: settings in force, the
// registry on a manual clock, a main frame with a tray, the factory, and on
// request a connected server socket whose bytes the test reads.
struct FrameRig {
    FrameRig() {
        env.settings = &settings;
        env.registry = &registry;
        env.session = &session;
        env.prompts = &prompts;
        env.clipboard = &clipboard;
        env.commands = &typedCommands;
        auto window = std::make_unique<RecordingWindow>();
        mainWindow = window.get();
        main = std::make_unique<FrameMain>(env, &tray);
        main->AttachWindow(std::move(window));
        registry.SetMainFrame(main.get());
        registry.SetFactory(&factory);
    }
    ~FrameRig() {
        registry.DestroyAllFrames();
        main.reset();
    }

    RecordingFrame& Channel(std::string_view name) {
        return static_cast<RecordingFrame&>(registry.Adopt(factory.CreateChannelFrame(name)));
    }
    CFrame& Talk(std::string_view nick) { return registry.Adopt(factory.CreateTalkFrame(nick)); }
    RecordingFrame& Chat(std::string_view nick) {
        return static_cast<RecordingFrame&>(registry.Adopt(factory.CreateChatFrame(nick)));
    }
    static RecordingWindow& WindowOf(CFrame& frame) {
        return static_cast<RecordingWindow&>(frame.window());
    }

    // A real CServerSock on a scripted socket, connected, as the frames'
    // connection.
    void ConnectWire() {
        auto s = std::make_unique<ScriptedSocket>();
        socket = s.get();
        socket->poster = &clock;
        sock = std::make_unique<CServerSock>(clock, clock, resolver, std::move(s));
        env.lines = sock.get();
        sock->SetKana1ByteConv([this] { return settings.Options.Kana1ByteConv != 0; });
        sock->DoConnect("127.0.0.1", 6667);
        socket->FireConnect(0);
    }
    // Every line sent so far, once the pacing has let them all out.
    std::vector<std::string> Sent() {
        if (!socket) return {};
        return SentOncePaced(clock, *sock, *socket);
    }

    AppSettings settings;
    ManualClock clock;
    FakeResolver resolver;
    ScriptedSocket* socket = nullptr;
    std::unique_ptr<CServerSock> sock;
    FrameEnv env;  // before the registry: frames reach it while they go
    TimerSet timers{clock};
    FakeSessionInfo session;
    FrameRegistry registry{timers, settings, session.serverFeatures};
    ScriptedPrompts prompts;
    FakeClipboard clipboard;
    RecordingTray tray;
    RecordingFrameFactory factory{env};
    RecordingCommands typedCommands;
    // What reached the command parser.
    std::vector<std::string>& commands = typedCommands.typed;
    RecordingWindow* mainWindow = nullptr;
    std::unique_ptr<FrameMain> main;
};
