// A DCC chat: a private conversation on a direct connection to the partner,
// offered from here or taken from the partner's offer. It needs the server
// only to send the offer and goes on without it.
//
// Ownership: the frame owns its sockets; they go with it, which closes the
// connection and drops the spool file. DccEnv outlives every chat. A chat
// that goes while one of its sockets is inside a notification (a nested
// event loop ran the window's close) leaves that socket closed, to be
// deleted by a task posted on DccEnv::timers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frames/dcc_env.h"
#include "frames/frame.h"
#include "net/dcc_socket.h"

namespace ChatText {
constexpr std::string_view kWaiting = "*Waiting connection with ";  // the partner
constexpr std::string_view kListenFailed = "*Listen failed";
constexpr std::string_view kConnectFailed = "*Connect failed";
constexpr std::string_view kEstablished = "*Connection established";
constexpr std::string_view kClosed = "*Connection closed";
constexpr std::string_view kNoConnection = "*no connection";
}  // namespace ChatText

// Options\DCC ChatCode: the code typed lines go out in.
namespace ChatCode {
constexpr int32_t kJis = 0;
constexpr int32_t kSjis = 1;
constexpr int32_t kUtf8 = 2;
constexpr int32_t kAuto = 3;  // as the partner last wrote
}  // namespace ChatCode

class FrameChat final : public CFrame, private DccSocketOwner {
  public:
    // The longest piece of a typed line that goes out as one chat line.
    static constexpr size_t kMaxChunk = 512;

    FrameChat(std::string nick, FrameEnv& env, DccEnv& dcc);
    ~FrameChat() override;

    // Listens on Options\DCC Port and sends the partner the offer. False
    // when listening failed; the window says why.
    bool OfferChat();
    // Connects to the partner's offer (host order). False when that failed
    // at once; the window says why. userHost: the user@host the server gave
    // the offer's sender, which is then the partner's address.
    bool AcceptChat(uint32_t address, uint16_t port, std::string_view userHost = {});

    bool connected() const { return connected_; }
    // ChatCode, or with Automatic the form of the partner's last line that
    // was not plain ASCII: UTF-8, JIS (escape sequences) or raw Shift-JIS;
    // JIS until there was one.
    int32_t OutgoingChatCode() const;
    bool listening() const { return listenSocket_ && listenSocket_->IsListening(); }
    // The partner's user@host from a WHO reply; empty until then.
    const std::string& partnerAddress() const { return partnerAddress_; }
    // The preset mask of the ignore window: "*!user@host", or empty.
    std::string IgnoreMask() const;

    // Opens the ignore window; preset empty: without one.
    std::function<void(std::string_view preset)> openIgnore;
    // The session's WHOIS; empty: sent through the line builder.
    std::function<void(std::string_view nick)> whois;
    // The chat window's Ignore and WHOIS commands (the command table's
    // kIgnore and kWhoisPartner).
    void Ignore();
    void Whois();

    bool SendText(std::string_view text) override;
    bool HasNick(std::string_view nick) const override;
    void OnNick(std::string_view oldNick, std::string_view newNick) override;
    void OnQuit(std::string_view nick, std::string_view reason) override;
    void OnWhoReply(std::string_view channel, const NickEntry& entry) override;

  private:
    // Whether a socket notification is running, and whether the frame went
    // during it; shared with the handler that runs it.
    struct NotifyState {
        int depth = 0;
        bool gone = false;
    };
    class NotifyScope;

    DccSocketOwner& owner() { return *this; }
    void OnDccStatus(DccStatus status, std::string_view text) override;
    void OnDccData(std::string_view bytes) override;
    void SendChunk(std::string_view chunk);
    // False when the frame went while the line was shown.
    bool ShowReceivedLine(std::string_view line, const NotifyState& state);
    bool CarriesWideText() override;
    bool SendWideLine(std::string_view shown, std::string_view written) override;
    void SendBytes(std::string_view bytes);
    void PlayMessageSound();
    uint32_t OfferAddress() const;

    DccEnv& dcc_;
    std::shared_ptr<NotifyState> notify_ = std::make_shared<NotifyState>();
    // The listening socket accepts into the chat socket: it is declared
    // after it, so that it goes first.
    std::unique_ptr<DccSocket> chatSocket_;
    std::unique_ptr<DccListenSocket> listenSocket_;
    std::string partnerAddress_;
    bool connected_ = false;
    int32_t heardCode_ = ChatCode::kJis;
};
