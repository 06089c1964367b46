// What a channel frame reaches besides FrameEnv: the remembered channels,
// the queries the nick list's menu sends about members, the host lookups of
// members, and the pieces of its own window that the plain FrameWindow does
// not know (the nick list pane and the open mask-list windows). Each role
// defaults to one that does nothing: nothing is remembered, no query goes
// out, no lookup starts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/nick_list_model.h"

class CFrame;
class ChannelStore;

// What the nick list's menu sends about a member, and what a closing
// channel leaves behind: the session's.
class MemberQueries {
  public:
    virtual ~MemberQueries() = default;
    // The session's WHOIS (which knows the WhoisDetail option).
    virtual void Whois(std::string_view) {}
    // A CTCP query ("PING", "TIME", "USERINFO", "FINGER", "VERSION",
    // "CLIENTINFO") to a nick, as the CTCP code sends it.
    virtual void CtcpQuery(std::string_view /*nick*/, std::string_view /*query*/) {}
    // The join prompt offers the channel closed last.
    virtual void RememberClosedChannel(std::string_view) {}
    static MemberQueries& None() {
        static MemberQueries none;
        return none;
    }
};

// Host lookups of members, for the DNS Lookup command.
class MemberHostLookups {
  public:
    virtual ~MemberHostLookups() = default;
    // Looks up the host of a member's "user@host" address; the lines go
    // into frame's view. A lookup the frame still waits for is dropped.
    virtual void Start(CFrame&, std::string_view /*nick*/, std::string_view /*address*/) {}
    // Drops a host lookup this frame still waits for (its window goes).
    virtual void Cancel(CFrame&) {}
    static MemberHostLookups& None() {
        static MemberHostLookups none;
        return none;
    }
};

// Process-wide, like FrameEnv: the owner keeps it alive longer than every
// channel frame.
struct ChannelServices {
    // Kept topics, kept modes and operator lists of channels.txt; null:
    // none are kept.
    ChannelStore* store = nullptr;
    MemberQueries* queries = &MemberQueries::None();
    MemberHostLookups* lookups = &MemberHostLookups::None();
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
