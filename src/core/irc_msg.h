// One line from the IRC server, taken apart once.
#pragma once

#include <string>
#include <string_view>

// The seven fields, in this order, are also what plug-ins see.
struct CIrcMsg {
    std::string prefix;    // without its ":" (nick!user@host, or a server)
    std::string nick;      // prefix up to its first "!", all of it without one
    std::string userHost;  // prefix after its first "!"
    std::string host;      // userHost after its first "@" (all of it without one)
    std::string command;   // as received
    std::string params;    // the middle parameters, spaces as received
    std::string trailing;  // after " :", or after a ":" opening the parameters
};

// The two consumers of parsed lines: numeric replies and everything else.
class IrcMsgHandler {
  public:
    virtual ~IrcMsgHandler() = default;
    virtual void OnNumeric(int code, const CIrcMsg& msg) = 0;
    virtual void DispatchServerMessage(const CIrcMsg& msg) = 0;
};

// Fills msg from line and returns the numeric code (0 when the command is
// not a numeric reply). Nothing is rejected: a malformed line leaves fields
// empty.
int SplitIrcLine(std::string_view line, CIrcMsg& msg);

// Splits line and hands it to exactly one of the handler's two operations.
void ParseLine(std::string_view line, IrcMsgHandler& handler);
// The same into a record the caller keeps for the next line, so that a
// flood of lines costs no allocation. The record is valid only while the
// handler runs.
void ParseLine(std::string_view line, IrcMsgHandler& handler, CIrcMsg& scratch);
