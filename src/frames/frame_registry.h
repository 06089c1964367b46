// The map from a conversation target to its frame, the main frame that
// stands in for every target without one, and the operations that reach
// many frames at once.
//
// Ownership: the registry owns the frames given to Adopt (made by the
// FrameFactory) until DestroyFrame or DestroyAllFrames; the map itself only
// points. The main frame is never in the map and not owned here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frames/deferred_requests.h"
#include "frames/nick_list_model.h"

struct AppSettings;
class CFrame;

// Makes the windows of new conversations; the program makes Qt windows,
// the tests recording ones. The frame comes back unregistered and not yet
// created: Adopt takes it from there.
class FrameFactory {
  public:
    virtual ~FrameFactory() = default;
    virtual std::unique_ptr<CFrame> CreateChannelFrame(std::string_view channel) = 0;
    virtual std::unique_ptr<CFrame> CreateTalkFrame(std::string_view nick) = 0;
};

class FrameRegistry {
  public:
    // timers: the main window's (DeferredRequests runs on timer 6, and Post
    // goes through them); settings: the options in force. Both outlive the
    // registry.
    FrameRegistry(TimerSet& timers, const AppSettings& settings);
    ~FrameRegistry();
    FrameRegistry(const FrameRegistry&) = delete;
    FrameRegistry& operator=(const FrameRegistry&) = delete;

    void SetMainFrame(CFrame* main) { main_ = main; }
    CFrame* mainFrame() const { return main_; }
    void SetFactory(FrameFactory* factory) { factory_ = factory; }
    FrameFactory* factory() const { return factory_; }
    DeferredRequests& deferred() { return deferred_; }
    // Runs task from the event loop once the current handler has returned
    // (on the main window's timers). What it reaches may be gone by then:
    // the task checks.
    void Post(std::function<void()> task) { timers_.Post(std::move(task)); }

    // The Avoid popup command's state (Cmd::kAvoidPopup), shared by all frames.
    bool avoidPopup = false;

    // The frame of a channel or nick, ASCII case ignored; the main frame
    // for an empty name or one without a frame (null only while there is
    // no main frame).
    CFrame* FindFrame(std::string_view name) const;
    // The registered frame, or null: no main-frame fallback.
    CFrame* FindRegistered(std::string_view name) const;
    bool IsRegistered(const CFrame& frame) const;
    size_t size() const { return map_.size(); }
    // Every registered frame, in no particular order.
    std::vector<CFrame*> Frames() const;

    // The key: channel and talk targets lower-cased; a DCC chat "target-N"
    // with the first free N from 0.
    void RegisterFrame(CFrame& frame);
    // Also drops the frame's deferred request; the last frame gone restores
    // a minimised main window.
    void UnregisterFrame(CFrame& frame);
    void RekeyFrame(CFrame& frame);

    // Takes ownership, runs the frame's creation (which registers it) and
    // returns it.
    CFrame& Adopt(std::unique_ptr<CFrame> frame);
    // The window of an adopted frame has gone: the frame is unregistered
    // and deleted.
    void DestroyFrame(CFrame& frame);
    // At exit: every registered frame goes, then the map is emptied.
    void DestroyAllFrames();

    // Opens a talk frame for nick (the /talk command, prompts, nick list):
    // an empty nick does nothing; an existing frame is activated; otherwise
    // the factory makes one. The frame, or null.
    CFrame* OpenTalk(std::string_view nick);
    // The frame of a channel, made by the factory when there is none yet
    // (the own JOIN). Null for an empty name or without a factory.
    CFrame* OpenChannel(std::string_view channel);

    // ---- fan-outs -------------------------------------------------------
    // The nick list's settings have changed: every channel frame applies them.
    void ApplyNickListSettingsAll();
    // The open windows of the kinds that are logged now start their logs.
    void OpenLogsAll();
    void NickChanged(std::string_view oldNick, std::string_view newNick);
    void QuitSeen(std::string_view nick, std::string_view reason);
    void DisconnectAll();
    // CTCP replies.
    void ShowFromNick(std::string_view nick, std::string_view text);
    void Broadcast(std::string_view text);
    void BroadcastMe(std::string_view text);
    void WhoReply(std::string_view channel, const NickEntry& entry);
    void RejoinAll();
    void RetitleAll();
    void ApplySettingsAll();
    void ReloadSendCodesAll();
    void ShowConnectedAll(bool connected);
    void MinimizeAll();
    void CloseAll();

  private:
    std::string KeyFor(const CFrame& frame) const;

    TimerSet& timers_;
    const AppSettings& settings_;
    CFrame* main_ = nullptr;
    FrameFactory* factory_ = nullptr;
    std::unordered_map<std::string, CFrame*> map_;
    std::vector<std::unique_ptr<CFrame>> owned_;
    DeferredRequests deferred_;
};

// ASCII letters lower-cased, double-byte Shift-JIS characters left whole
// (a trail byte may look like a letter).
std::string FrameKeyLower(std::string_view name);
