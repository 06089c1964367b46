// The setup pages' effects on the running program: on the frames, the
// session, and the services of the connection.
#pragma once

#include "ui/setup_effects.h"

class CIrcSession;
class CServerSock;
class FrameRegistry;
class SessionHost;

class CoreSetupEffects : public SetupEffects {
  public:
    CoreSetupEffects(FrameRegistry& frames, CIrcSession& session, const CServerSock& connection,
                     SessionHost& services)
        : frames_(frames), session_(session), connection_(connection), services_(services) {}

    void RetitleAll() override;
    void ApplyLookAll() override;
    void ApplyNickListSettings() override;
    void OpenLogsAll() override;
    void SetNick(const std::string& nick) override;
    void SendUserModes() override;
    void ReconnectNow(std::string_view reason) override;
    void FollowIdent(bool wanted) override;
    void ReportError(const std::string& text) override;

  private:
    FrameRegistry& frames_;
    CIrcSession& session_;
    const CServerSock& connection_;
    SessionHost& services_;
};
