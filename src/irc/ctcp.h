// CTCP, the client-to-client layer inside PRIVMSG (queries) and NOTICE
// (replies): the queries this client answers, actions, DCC offers handed on,
// the evaluation of the replies to the user's own PING and TIME, and the
// queries the user sends.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "core/irc_msg.h"
#include "irc/dispatch_services.h"

struct AppSettings;
class CFrame;
class CServerSock;
class Clock;
class FrameRegistry;

namespace CtcpText {
constexpr std::string_view kVersion = "1.2.16 p22";
// The longest PING argument that is echoed back.
constexpr size_t kMaxPingArgument = 21;
}  // namespace CtcpText

// The 24-character local time of a TIME reply: "Www Mmm dd hh:mm:ss yyyy",
// the day right-aligned in two places.
std::string CtcpTimeText(const std::tm& time);
// A PING argument short and plain enough to be sent back: at most 21
// characters, each in 32..127.
bool IsEchoablePingArgument(std::string_view argument);
// The round trip of a PING reply that carries the tick count of our query:
// "Ping: 1.234 sec.", or "Ping: Unknown: <argument>" without a number.
std::string PingResultText(std::string_view argument, uint32_t now);

class CtcpHandler {
  public:
    // The window a message belongs to, with its sounds (the dispatcher's
    // FrameForMessage). Null: the message has been taken by the flood guard.
    using FrameFinder = std::function<CFrame*(const CIrcMsg& msg, std::string_view target)>;

    CtcpHandler(CServerSock& sock, Clock& clock, FrameRegistry& frames,
                const AppSettings& settings);

    void SetFrameFinder(FrameFinder finder) { frameFor_ = std::move(finder); }
    void SetDccOffers(DccOffers* dcc) { dcc_ = dcc; }
    void SetLocalTime(LocalTimeSource localTime) { localTime_ = std::move(localTime); }

    // A query that has passed the flood guard.
    void OnCtcpQuery(const CIrcMsg& msg, std::string_view ctcp);
    // true when the reply has been shown (PING and TIME); otherwise the
    // caller shows it as it is.
    bool OnCtcpReply(const CIrcMsg& msg, std::string_view ctcp);

    // The user's queries, to a nick or a channel, on the normal queue.
    void CtcpPing(std::string_view target);
    void CtcpTime(std::string_view target);
    void CtcpUserInfo(std::string_view target);
    void CtcpFinger(std::string_view target);
    void CtcpVersion(std::string_view target);
    void CtcpClientInfo(std::string_view target);

    // Replies that may wait in the send queue at once. Each one holds the
    // user's next line back by a second at the paced rate: three keep that
    // delay to three seconds, and still answer the queries one person sends
    // together (a VERSION, a TIME and a PING) or a few people at once.
    static constexpr size_t kMaxWaitingReplies = 3;

  private:
    void Reply(std::string_view nick, std::string_view reply);
    void Query(std::string_view target, std::string_view query);
    void ShowAction(const CIrcMsg& msg, std::string_view text);
    std::tm LocalTime() const;

    CServerSock& sock_;
    Clock& clock_;
    FrameRegistry& frames_;
    const AppSettings& settings_;
    FrameFinder frameFor_;
    DccOffers* dcc_ = nullptr;
    LocalTimeSource localTime_;
    // Replies are being dropped: one status line says so per burst.
    bool droppingReplies_ = false;
};
