// The window of one joined channel: the channel as the client sees it
// (joined, topic, mode, operator status), its members, the kept topic and
// kept mode it defends, the automatic operator grants, and the operator
// actions on nicks selected in the nick list.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mask.h"
#include "frames/chan_services.h"
#include "frames/frame.h"
#include "frames/frame_windows.h"
#include "frames/nick_list_model.h"
#include "settings/channel_mode.h"

namespace ChanText {
constexpr std::string_view kKickedOut = "You are kicked out by ";  // then the kicker
}

// The server's own "&" channels (&NOTICES, &ERRORS, ...) never get a frame;
// their traffic stays in the main window. ASCII case ignored.
bool IsServerChannel(std::string_view channel);

// GetTopic's text: bytes below 0x20 and 0x7F removed, double-byte
// characters kept whole.
std::string StripControlChars(std::string_view text);

class FrameChan final : public CFrame {
  public:
    // Copies the channel's kept mode, kept topic and operator list from
    // services.store (exact name). services outlives the frame.
    FrameChan(std::string channel, FrameEnv& env, ChannelServices& services);
    ~FrameChan() override;

    // ---- state -------------------------------------------------------------
    bool joined() const { return joined_; }
    bool isOp() const { return isOp_; }
    // As received, control characters included.
    const std::string& topic() const { return topic_; }
    const ChannelMode& mode() const { return mode_; }
    const std::optional<ChannelMode>& keptMode() const { return keptMode_; }
    // Empty: none.
    const std::string& keptTopic() const { return keptTopic_; }
    const std::vector<UserMask>& opList() const { return opList_; }
    // The operator list dialog changed the channel's list.
    void SetOpList(std::vector<UserMask> list) { opList_ = std::move(list); }

    NickListModel& nickList() { return *nickList_; }
    const NickListModel& nickList() const { return *nickList_; }

    // Before OnCreated: the window and its nick list pane, which the frame
    // drives from now on (Tab goes to the input bar while there is none).
    void AttachWindow(ChanWindow window);
    ChanPanes* panes() const { return panes_; }
    // The nicks selected in the nick list, in row order. The selection is
    // the model's; the pane only shows it and tells it the user's choice.
    std::vector<std::string> SelectedNicks() const { return nickList_->SelectedNicks(); }
    // The window opened (non-null) or closed (null) a mask-list window. A
    // newly opened one asks the server for its list (MODE +b, +e or +I).
    void SetMaskList(MaskListKind kind, MaskListWindow* window);
    MaskListWindow* maskList(MaskListKind kind) const { return maskLists_[Index(kind)]; }

    // ---- the channel's protections --------------------------------------
    // Sets the kept topic again when the channel's topic differs from it.
    void KeepTopic();
    // Sends the MODE changes that turn the current mode into target.
    void RestoreMode(const ChannelMode& target);
    // Grants op to every member who is not operator and matches the
    // operator list; only while the user is operator.
    void AutoOpPass();
    // The mode dialog: changes towards newMode, and newMode kept or not.
    void ApplyModeDialog(const ChannelMode& newMode, bool keep);
    // The topic dialog.
    void ApplyTopicDialog(std::string_view text, bool keep, bool send);
    // The operator list dialog's OK: the window's list becomes list, the
    // channel's entry in the store gets a copy, and a pass grants op to
    // present members when masks were added.
    void ApplyOpListDialog(std::vector<UserMask> list, bool added);

    // ---- closing -------------------------------------------------------------
    // The window's close request (close box, or posted after the own PART):
    // the window closes afterwards.
    void OnCloseRequest();
    // The Close command: PART; the window closes when the server confirms.
    void CloseCommand();

    // ---- the nick list's commands, on the selected nicks in row order ----
    void GiveOp(const std::vector<std::string>& nicks);
    void StripOp(const std::vector<std::string>& nicks);
    void Kick(const std::vector<std::string>& nicks);
    // One ban per distinct host of the nicks, then the kicks.
    void Ban(const std::vector<std::string>& nicks);
    // Nicks dropped on the window of channel.
    void Invite(const std::vector<std::string>& nicks, std::string_view channel);
    void Refresh();
    void Whois(const std::vector<std::string>& nicks);
    void Talk(const std::vector<std::string>& nicks);
    void CtcpQuery(const std::vector<std::string>& nicks, std::string_view query);
    // The host lookup of the first selected member; nothing without one.
    void DnsLookup(const std::vector<std::string>& nicks);
    // The ignore window's preset for one nick: "*!user@host", or "nick!*"
    // while its address is unknown.
    std::string IgnorePreset(std::string_view nick) const;
    // The operator list dialog's preset: the member's nick!user@host, or
    // empty for a nick not listed.
    std::string AutoOpPreset(std::string_view nick) const;

    // ---- CFrame -------------------------------------------------------------
    std::string GetTopic() const override;
    bool IsChanOp() const override { return isOp_; }
    std::string GetModeString() const override;
    bool SendText(std::string_view text) override;
    std::string JoinKey() const override { return mode_.key; }
    void OnTabKey() override;
    std::vector<std::string> CompletionNicks() const override;
    void ApplySettings() override;
    void SetTopic(std::string_view text) override;
    bool HasNick(std::string_view nick) const override;
    void OnTopic(const CIrcMsg& msg) override;
    void OnJoin(const CIrcMsg& msg, std::string_view channel,
                std::optional<std::string_view> modeSuffix) override;
    void OnPart(const CIrcMsg& msg, std::string_view channel) override;
    void OnKick(std::string_view kicker, std::string_view channel, std::string_view params,
                std::string_view reason) override;
    void OnNick(std::string_view oldNick, std::string_view newNick) override;
    void OnQuit(std::string_view nick, std::string_view reason) override;
    void OnMode(const CIrcMsg& msg, std::string_view target, std::string_view params) override;
    void OnDisconnect() override;
    void AddBanEntry(std::string_view channel, std::string_view mask) override;
    void AddExceptionEntry(std::string_view channel, std::string_view mask) override;
    void AddInviteEntry(std::string_view channel, std::string_view mask) override;
    void OnWhoReply(std::string_view channel, const NickEntry& entry) override;
    void OnEndOfWho() override;
    void OnNoTopic(std::string_view channel) override;
    void OnTopicReply(std::string_view channel, std::string_view topic) override;
    void OnChannelMode(const CIrcMsg& msg, std::string_view channel,
                       std::string_view modes) override;
    void ApplyNickListSettings() override;
    void RunDeferred(DeferredRequest request) override;

  private:
    static size_t Index(MaskListKind kind) { return static_cast<size_t>(kind); }
    bool IsOwnNick(std::string_view nick) const;
    void SetOp(bool flag, std::string_view nick);
    bool QueueAutoOp();
    void StartRefresh();
    void RebuildNickList();
    void StoreKeptTopic();
    void SendOpModes(bool plus, const std::vector<std::string>& nicks);

    ChannelServices& services_;
    std::string topic_;
    bool isOp_ = false;
    bool joined_ = false;
    ChannelMode mode_;
    std::optional<ChannelMode> keptMode_;
    std::string keptTopic_;
    std::vector<UserMask> opList_;
    std::unique_ptr<NickListModel> nickList_;
    ChanPanes* panes_ = nullptr;
    std::array<MaskListWindow*, 3> maskLists_{};
};
