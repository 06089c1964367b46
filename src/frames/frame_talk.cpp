/*
 * Keeps one private conversation tied to its partner by nick. The target serves as the send
 * address, the registry key and the test for incoming events, so a nick change has to update all
 * of these together.
 */
#include "frames/frame_talk.h"

#include "core/text.h"
#include "frames/frame_registry.h"
#include "frames/session_info.h"
#include "net/line_sender.h"

FrameTalk::FrameTalk(std::string nick, FrameEnv& env)
    : CFrame(FrameKind::kTalk, std::move(nick), env) {}

FrameTalk::~FrameTalk() {
    ReleaseWindow();
}

std::string FrameTalk::IgnoreMask() const {
    return partnerAddress_.empty() ? std::string() : "*!" + partnerAddress_;
}

bool FrameTalk::SendText(std::string_view text) {
    if (!session().connected()) return false;
    SayToTarget(text);
    return true;
}

bool FrameTalk::HasNick(std::string_view nick) const {
    return EqualsNoCase(nick, target());
}

void FrameTalk::OnNick(std::string_view oldNickView, std::string_view newNickView) {
    const std::string oldNick(oldNickView), newNick(newNickView);
    // The target changes first, because RekeyFrame builds the new key from it; the old entry is
    // found through the stored key.
    SetTarget(newNick);
    registry().RekeyFrame(*this);
    RetitleFrame();
    CFrame::OnNick(oldNick, newNick);
}

void FrameTalk::OnWhoReply(std::string_view, const NickEntry& entry) {
    if (EqualsNoCase(entry.nick, target())) partnerAddress_ = entry.address;
}
