// A private conversation with one nick; it follows the partner's nick
// changes and survives disconnection.
#pragma once

#include "frames/frame.h"

class FrameTalk final : public CFrame {
  public:
    FrameTalk(std::string nick, FrameEnv& env);
    ~FrameTalk() override;

    // The partner's user@host from a WHO reply; empty until then.
    const std::string& partnerAddress() const { return partnerAddress_; }
    // The preset mask of the ignore window: "*!user@host", or empty.
    std::string IgnoreMask() const;

    bool SendText(std::string_view text) override;
    bool HasNick(std::string_view nick) const override;
    void OnNick(std::string_view oldNick, std::string_view newNick) override;
    void OnWhoReply(std::string_view channel, const NickEntry& entry) override;

  private:
    std::string partnerAddress_;
};
