/*
 * Splits one IRC line into the fields of a CIrcMsg and passes it to a handler. SplitIrcLine works
 * from left to right with one position: optional prefix, command, then parameters and trailing
 * text. Its return value picks the route in ParseLine: nonzero goes to OnNumeric, zero to
 * DispatchServerMessage. The shorter ParseLine merely supplies a temporary message.
 */
#include "core/irc_msg.h"

#include "core/text.h"

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal value of the leading digits; a run too long for an int
// saturates rather than overflowing.
int NumericCode(std::string_view command) {
    // At least three leading digits are needed: "001" gives 1 and "12" gives 0. "000" also gives 0
    // and so is dispatched as a named command.
    if (command.size() < 3 || !IsDigit(command[0]) || !IsDigit(command[1]) || !IsDigit(command[2]))
        return 0;
    long long value = 0;
    for (char c : command) {
        if (!IsDigit(c)) break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value is still within int range before the next
        // multiplication and long long cannot overflow.
        if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return int(value);
}
}  // namespace

int SplitIrcLine(std::string_view line, CIrcMsg& msg) {
    // The caller may reuse msg, and a line without a prefix or trailing text would otherwise keep
    // the previous line's.
    msg.prefix.clear();
    msg.nick.clear();
    msg.userHost.clear();
    msg.host.clear();
    msg.command.clear();
    msg.params.clear();
    msg.trailing.clear();
    size_t pos = 0;
    while (pos < line.size() && line[pos] == ' ') ++pos;

    if (pos < line.size() && line[pos] == ':') {
        ++pos;
        const std::string_view prefix = NextWordView(line, pos);
        msg.prefix.assign(prefix);
        const size_t bang = prefix.find('!');
        if (bang == std::string_view::npos) {
            msg.nick.assign(prefix);
        } else {
            msg.nick.assign(prefix.substr(0, bang));
            const std::string_view userHost = prefix.substr(bang + 1);
            msg.userHost.assign(userHost);
            const size_t at = userHost.find('@');
            // Without an "@", all that follows the "!" counts as the host.
            msg.host.assign(at == std::string_view::npos ? userHost : userHost.substr(at + 1));
        }
    }

    int code = 0;
    if (pos < line.size()) {
        const std::string_view command = NextWordView(line, pos);
        msg.command.assign(command);
        code = NumericCode(command);
    }

    // A leading colon is tested first, since a later " :" then belongs to the text: ":a :b" is all
    // trailing, "a :b" is split.
    const std::string_view rest = line.substr(pos);
    if (!rest.empty() && rest[0] == ':') {
        msg.trailing.assign(rest.substr(1));
    } else if (const size_t mark = rest.find(" :"); mark != std::string_view::npos) {
        msg.params.assign(rest.substr(0, mark));
        msg.trailing.assign(rest.substr(mark + 2));
    } else {
        msg.params.assign(rest);
    }
    return code;
}

void ParseLine(std::string_view line, IrcMsgHandler& handler) {
    CIrcMsg msg;
    ParseLine(line, handler, msg);
}

void ParseLine(std::string_view line, IrcMsgHandler& handler, CIrcMsg& msg) {
    const int code = SplitIrcLine(line, msg);
    if (code != 0)
        handler.OnNumeric(code, msg);
    else
        handler.DispatchServerMessage(msg);
}
