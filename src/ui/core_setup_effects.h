// The setup pages' effects on the running program, carried out by the core.
#pragma once

#include "ui/setup_effects.h"

class ClientCore;

class CoreSetupEffects : public SetupEffects {
  public:
    explicit CoreSetupEffects(ClientCore& core) : core_(core) {}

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
    ClientCore& core_;
};
