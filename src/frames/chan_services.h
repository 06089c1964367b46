// What a channel frame reaches besides FrameEnv: the remembered channels,
// the session commands it borrows for the nick list's menu, and the pieces
// of its own window that the plain FrameWindow does not know (the nick list
// pane and the open mask-list windows). Missing pieces behave as "not
// there": nothing is remembered, the command does nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <string_view>

#include "frames/nick_list_model.h"

class CFrame;
class ChannelStore;

// Process-wide, like FrameEnv: the owner keeps it alive longer than every
// channel frame.
struct ChannelServices {
    // Kept topics, kept modes and operator lists of channels.txt.
    ChannelStore* store = nullptr;
    // The join prompt offers the channel closed last.
    std::function<void(std::string_view channel)> rememberClosedChannel;
    // The session's WHOIS (which knows the WhoisDetail option).
    std::function<void(std::string_view nick)> whois;
    // A CTCP query ("PING", "TIME", "USERINFO", "FINGER", "VERSION",
    // "CLIENTINFO") to a nick, as the CTCP code sends it.
    std::function<void(std::string_view nick, std::string_view query)> ctcpQuery;
    // Looks up the host of a member's "user@host" address; the lines go
    // into frame's view. A lookup the frame still waits for is dropped.
    std::function<void(CFrame& frame, std::string_view nick, std::string_view address)> dnsLookup;
    // Drops a host lookup this frame still waits for (its window goes).
    std::function<void(CFrame& frame)> cancelDnsLookup;
    // Pixel width of a text in the nick list's font, for the column widths.
    NickListModel::TextWidth measureNickText;
};

// The channel window's nick list pane as the frame drives it.
class ChanPanes {
  public:
    virtual ~ChanPanes() = default;
    virtual bool InputHasFocus() const = 0;
    virtual void FocusNickList() = 0;
    // The frame made a new model (new columns): the pane shows this one now.
    virtual void NickListReplaced(NickListModel& model) = 0;
};

// An open ban, exception or invite list window of the channel.
enum class MaskListKind { kBan, kException, kInvite };

class MaskListWindow {
  public:
    virtual ~MaskListWindow() = default;
    virtual void AddMask(std::string_view mask) = 0;
    virtual void RemoveMask(std::string_view mask) = 0;
};
