// What the session asks of the program: lines and status in the main frame,
// the operations on every frame, the prompts of the desktop, the sound
// events, and the services that live while connected (ident, the nick
// watch, the channel listing).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/session_host.h"

class ChannelStore;
class CIrcSession;
class DesktopPort;
class FrameRegistry;
class IdentResponder;
class NickWatch;
class NumericHandler;
class Sound;
class SoundEvents;

class ProgramSessionHost final : public SessionHost {
  public:
    // The main frame is the registry's. channels, ident and nickWatch may
    // be null (no kept channels, no ident responder, no nick watch); beep
    // null: the error beep is the main window's. The session and the
    // numerics are made with this host and are not called before they are.
    ProgramSessionHost(FrameRegistry& frames, DesktopPort& port, SoundEvents& sounds, Sound* beep,
                       ChannelStore* channels, IdentResponder* ident, NickWatch* nickWatch,
                       CIrcSession& session, NumericHandler& numerics);

    void PrintLine(int kind, std::string_view text) override;
    void SetStatusText(std::string_view text) override;
    void ShowConnected(bool connected) override;
    void CloseMainWindow() override;
    void DisconnectAll() override;
    void RetitleAll() override;
    void RejoinAll() override;
    void JoinAutoChannels() override;
    void OpenTalk(const std::string& nick) override;
    std::optional<std::string> PromptChannelList() override;
    bool PromptAcceptCertificate(std::string_view server, std::string_view fingerprint,
                                 std::string_view reason) override;
    void PromptNick(std::string_view current, NickAnswer done) override;
    void AskLater(std::string_view question, std::function<void(bool)> answer) override;
    void PlaySound(int event) override;
    void ErrorBeep() override;
    bool IdentRunning() const override;
    void StartIdent() override;
    void StopIdent() override;
    void StartNickWatch(uint32_t seconds) override;
    void StopNickWatch() override;
    std::vector<std::string> WatchedNicks() override;
    void ExpireWatchedNicks() override;
    void EndChannelList() override;

  private:
    FrameRegistry& frames_;
    DesktopPort& port_;
    SoundEvents& sounds_;
    Sound* beep_;
    ChannelStore* channels_;
    IdentResponder* ident_;
    NickWatch* nickWatch_;
    CIrcSession& session_;
    NumericHandler& numerics_;
};
