/*
 * Answers CTCP queries, evaluates replies to the user's own queries, and sends new ones.
 * OnCtcpQuery and OnCtcpReply both split the text into an upper-cased command and its argument.
 * Answers go through Reply, which caps the number waiting on the socket, while the user's queries
 * go through Query without that cap. A PING needs no stored state: its tick count travels in the
 * query and comes back in the reply, where PingResultText compares it with the current tick.
 */
#include "irc/ctcp.h"

#include <string>

#include "core/line_kind.h"
#include "core/text.h"
#include "frames/frame.h"
#include "frames/frame_registry.h"
#include "net/server_sock.h"
#include "platform/clock.h"
#include "settings/app_settings.h"
#include "settings/formatters.h"

std::tm SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct, unlike localtime, whose result lies in a shared
    // static buffer.
    localtime_r(&now, &local);
    return local;
}

namespace {

constexpr char kDelim = '\1';

std::string AsciiUpperCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return out;
}

struct CtcpParts {
    std::string command;  // upper-cased
    // A view into the text given to SplitCtcp, valid only as long as that text is; command is a
    // copy.
    std::string_view argument;
};

CtcpParts SplitCtcp(std::string_view ctcp) {
    size_t pos = 0;
    CtcpParts parts;
    parts.command = AsciiUpperCopy(NextWordView(ctcp, pos));
    parts.argument = ctcp.substr(pos);
    return parts;
}

std::string Framed(std::initializer_list<std::string_view> parts) {
    std::string out(1, kDelim);
    for (std::string_view p : parts) out += p;
    out += kDelim;
    return out;
}

// Like strtoul on the 32-bit original: an optional sign, then digits, taken
// modulo 2^32, so that a tick count above 2^31 printed as a negative number
// comes back as the same 32-bit value. No digits reads as 0.
uint32_t ReadTick(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + uint32_t(text[i] - '0');
    // Unsigned subtraction wraps modulo 2^32: "-6" gives 4294967290, the tick that CtcpPing sends
    // as -6.
    return negative ? 0u - value : value;
}

}  // namespace

std::string CtcpTimeText(const std::tm& time) {
    // Control characters at the end, such as a line feed, are stripped so that none gets into the
    // reply line.
    std::string text = FormatTime("%a %b %e %H:%M:%S %Y", time);
    while (!text.empty() && uint8_t(text.back()) < 32) text.pop_back();
    return text;
}

// An empty argument passes, so a bare PING is answered too.
bool IsEchoablePingArgument(std::string_view argument) {
    if (argument.size() > CtcpText::kMaxPingArgument) return false;
    for (char c : argument) {
        const auto byte = uint8_t(c);
        if (byte < 32 || byte > 127) return false;
    }
    return true;
}

std::string PingResultText(std::string_view argument, uint32_t now) {
    const uint32_t sent = ReadTick(argument);
    // ReadTick gives 0 when there are no digits, so 0 has to mean unknown; a genuine tick of 0 is
    // reported the same way.
    if (sent == 0) return "Ping: Unknown: " + std::string(argument);
    const uint32_t elapsed = TicksSince(sent, now);
    std::string millis = std::to_string(elapsed % 1000);
    // The remainder has at most three digits, so the padding count cannot go below zero. 1034 ms
    // gives "34", padded to "034", and the text reads 1.034.
    millis.insert(0, 3 - millis.size(), '0');
    return "Ping: " + std::to_string(elapsed / 1000) + "." + millis + " sec.";
}

CtcpHandler::CtcpHandler(CServerSock& sock, Clock& clock, FrameRegistry& frames,
                         const AppSettings& settings)
    : sock_(sock), clock_(clock), frames_(frames), settings_(settings) {}

std::tm CtcpHandler::LocalTime() const {
    return localTime_ ? localTime_() : SystemLocalTime();
}

void CtcpHandler::Reply(std::string_view nick, std::string_view reply) {
    // A line without a sender has nobody to answer.
    if (nick.empty()) return;
    // The flood guard is per host: queries from many hosts at once would
    // each queue a reply, every one of which holds back what the user types.
    if (sock_.WaitingReplies() >= kMaxWaitingReplies) {
        // The flag limits the notice to the first reply dropped. It stays set until a reply gets
        // through below, after which a new burst is announced again.
        if (!droppingReplies_) {
            droppingReplies_ = true;
            if (CFrame* main = frames_.mainFrame())
                main->PrintLine({}, "Too many CTCP queries: replies dropped.", LineKind::kStatus,
                                true);
        }
        return;
    }
    droppingReplies_ = false;
    sock_.AddWord("NOTICE");
    sock_.AddWord(nick);
    sock_.AddTrailing(reply);
    // Replies leave through SendReplyLine and the user's queries through SendLine. WaitingReplies,
    // tested above, is what limits the former.
    sock_.SendReplyLine();
}

void CtcpHandler::Query(std::string_view target, std::string_view query) {
    sock_.AddWord("PRIVMSG");
    sock_.AddWord(target);
    sock_.AddTrailing(query);
    sock_.SendLine();
}

void CtcpHandler::ShowAction(const CIrcMsg& msg, std::string_view text) {
    size_t pos = 0;
    const std::string_view target = NextWordView(msg.params, pos);
    // Without a finder the window is looked up by the message's first parameter. A null result
    // from either way means the action is not shown.
    CFrame* frame = frameFor_ ? frameFor_(msg, target) : frames_.FindFrame(target);
    if (!frame) return;
    frame->EchoLine(msg.nick, text, true);
    frame->AlertUser();
}

// ACTION and DCC return early because they are handled elsewhere. Every other command, including
// one that gets no answer, falls through to the report in the main window.
void CtcpHandler::OnCtcpQuery(const CIrcMsg& msg, std::string_view ctcp) {
    const AppSettings& settings = settings_;
    const CtcpParts parts = SplitCtcp(ctcp);
    const std::string& command = parts.command;
    CFrame* main = frames_.mainFrame();

    if (command == "CLIENTINFO") {
        Reply(msg.nick, Framed({"CLIENTINFO :not supported"}));
    } else if (command == "FINGER") {
        Reply(msg.nick,
              Framed({"FINGER :", settings.UserInfo.LoginName, "@", settings.UserInfo.Hostname}));
    } else if (command == "USERINFO") {
        Reply(msg.nick, Framed({"USERINFO :", settings.UserInfo.UserInfo}));
    } else if (command == "VERSION") {
        Reply(msg.nick, Framed({"VERSION Seltra ", CtcpText::kVersion, " for Win32"}));
    } else if (command == "PING") {
        // An argument that is too long or holds bytes outside the range is not sent back; the main
        // window shows the raw line instead, and the query is still reported below.
        if (IsEchoablePingArgument(parts.argument))
            Reply(msg.nick, Framed({"PING ", parts.argument}));
        else if (main)
            main->ShowRawLine();
    } else if (command == "TIME") {
        Reply(msg.nick, Framed({"TIME ", CtcpTimeText(LocalTime())}));
    } else if (command == "ACTION") {
        ShowAction(msg, parts.argument);
        return;
    } else if (command == "DCC") {
        if (dcc_) dcc_->OnDccOffer(msg, parts.argument);
        return;
    }

    // The report needs the main window, but the reply above has already been handed on without it.
    if (!main) return;
    std::string report = "query ";
    report.append(command).append(" ").append(parts.argument);
    main->EchoLine(msg.nick, report, settings.Messages.Query != 0);
}

bool CtcpHandler::OnCtcpReply(const CIrcMsg& msg, std::string_view ctcp) {
    const CtcpParts parts = SplitCtcp(ctcp);
    if (parts.command == "PING") {
        // The argument is the tick this client sent, echoed by the other side, so the difference
        // from the current tick is the round trip.
        frames_.ShowFromNick(msg.nick, PingResultText(parts.argument, clock_.TickCount()));
        return true;
    }
    if (parts.command == "TIME") {
        frames_.ShowFromNick(msg.nick, "Time: " + std::string(parts.argument));
        return true;
    }
    return false;
}

void CtcpHandler::CtcpPing(std::string_view target) {
    // The tick goes out as a signed number; ReadTick takes the echo back in
    // either form.
    const auto tick = int32_t(clock_.TickCount());
    Query(target, Framed({"PING ", std::to_string(tick)}));
}

void CtcpHandler::CtcpTime(std::string_view target) {
    Query(target, Framed({"TIME"}));
}

// The reply to this query, and to the three below, is not evaluated here: OnCtcpReply returns
// false for it and leaves the display to its caller.
void CtcpHandler::CtcpUserInfo(std::string_view target) {
    Query(target, Framed({"USERINFO"}));
}

void CtcpHandler::CtcpFinger(std::string_view target) {
    Query(target, Framed({"FINGER"}));
}

void CtcpHandler::CtcpVersion(std::string_view target) {
    Query(target, Framed({"VERSION"}));
}

void CtcpHandler::CtcpClientInfo(std::string_view target) {
    Query(target, Framed({"CLIENTINFO"}));
}
