// Everything the session reaches outside itself: the main frame, the other
// frames, the prompts, sounds and the services that live while connected
// (ident, the nick watch, the channel listing). The program implements it on
// top of the frames; the tests record it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_kind.h"

class SessionHost {
  public:
    // Kinds of a line in the main view.
    static constexpr int kMessage = LineKind::kMessage;
    static constexpr int kNotice = LineKind::kNotice;
    static constexpr int kStatus = LineKind::kStatus;
    static constexpr int kError = LineKind::kError;

    virtual ~SessionHost() = default;

    // ---- the main frame
    // A line of that kind into the main view (and its log); text is Shift-JIS.
    virtual void PrintLine(int kind, std::string_view text) = 0;
    // The main frame's status bar text.
    virtual void SetStatusText(std::string_view text) = 0;
    virtual void ShowConnected(bool connected) = 0;
    // Closes the main window: the connection its close was waiting for has
    // ended. Called from the event loop, never from inside a socket event.
    virtual void CloseMainWindow() = 0;

    // ---- every frame
    // The connection is gone: each frame forgets what it knew of it.
    virtual void DisconnectAll() = 0;
    // The nick or the server changed.
    virtual void RetitleAll() = 0;
    // Joins every open channel window again (CIrcSession::Join, no key).
    virtual void RejoinAll() = 0;
    // Joins the channels the channel store marks for automatic joining.
    virtual void JoinAutoChannels() = 0;
    // Brings up the talk frame of nick, creating it when there is none.
    virtual void OpenTalk(const std::string& nick) = 0;

    // ---- prompts: nothing when cancelled or when the prompt cannot be shown
    // The channel list prompt; the text to send with LIST (may be empty).
    virtual std::optional<std::string> PromptChannelList() = 0;
    // The nickname prompt, pre-filled with current. It waits without
    // holding up the connection: done runs once with the answer (nothing
    // when cancelled), at once or later, never after the host is gone.
    using NickAnswer = std::function<void(std::optional<std::string>)>;
    virtual void PromptNick(std::string_view current, NickAnswer done) = 0;
    // Whether to accept the TLS certificate with this SHA-256 fingerprint
    // for server ("host:port") from now on; reason is why it was refused.
    virtual bool PromptAcceptCertificate(std::string_view /*server*/,
                                         std::string_view /*fingerprint*/,
                                         std::string_view /*reason*/) {
        return false;
    }
    // A yes/no question about the connection that must not hold it up:
    // answer runs once, later or at once; No when it cannot be shown.
    virtual void AskLater(std::string_view /*question*/, std::function<void(bool yes)> answer) {
        answer(false);
    }

    // ---- notification
    virtual void PlaySound(int event) = 0;
    virtual void ErrorBeep() = 0;

    // ---- services of a connection
    virtual bool IdentRunning() const = 0;
    virtual void StartIdent() = 0;
    virtual void StopIdent() = 0;
    // The nick watch's timer; each tick calls CIrcSession::PollIson.
    virtual void StartNickWatch(uint32_t intervalSeconds) = 0;
    virtual void StopNickWatch() = 0;
    // The watched nicks in list order, and the expiry of their entries
    // after each poll.
    virtual std::vector<std::string> WatchedNicks() = 0;
    virtual void ExpireWatchedNicks() = 0;
    // Ends a channel listing in progress and closes its file.
    virtual void EndChannelList() = 0;
};
