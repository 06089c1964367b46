// The input line's commands: what the user typed after "/" (every line, in
// the main window) becomes protocol lines, a local action or a usage text.
// A command word the table does not know goes to the server as typed, so
// every server command stays reachable.
#pragma once

#include <string>
#include <string_view>

#include "frames/frame_services.h"
#include "irc/irc_services.h"

class CFrame;

namespace CommandText {
constexpr std::string_view kCtcpUsage = "$ /ctcp <target> <parameters..>";
constexpr std::string_view kMeOutsideConversation = "$ use /me on channel or talk window";
constexpr std::string_view kSayOutsideConversation = "$ use /say on channel or talk window";
constexpr std::string_view kChatUsage = "$ /chat <nick>";
constexpr std::string_view kTalkUsage = "$ /talk <nick>";
constexpr std::string_view kSendUsage = "$ /send <nick> [file]";
constexpr std::string_view kKickUsage = "usage: /kick <nick> [reason..]";
constexpr std::string_view kInviteUsage = "usage: /invite <nick> [channel]";
}  // namespace CommandText

// ASCII letters upper-cased; the trail byte of a double-byte character is
// never taken for a letter.
std::string UpperCommandWord(std::string_view word);

class CommandRunner final : public TypedCommands {
  public:
    // Lines go out on the frame's connection (CFrame::lines()); both
    // arguments outlive the runner.
    explicit CommandRunner(SessionControl& session, IrcServices services = {});

    // text: the typed line without its "/".
    void RunCommand(CFrame& frame, std::string_view text) override;

  private:
    SessionControl& session_;
    IrcServices services_;
};
