// One line from the IRC server, taken apart once.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One message tag: its key as sent (a client tag keeps its "+", a vendor
// tag its "vendor/") and its value with the escapes undone; a tag without
// "=" has an empty value.
struct MsgTag {
    std::string key;
    std::string value;
};

// The tags a line began with ("@key=value;key2 "). The record is reused
// line after line: its slots keep their room, so a flood of tagged lines
// costs no allocation once warm, and a line without tags costs nothing.
class MsgTags {
  public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    const MsgTag* begin() const { return slots_.data(); }
    const MsgTag* end() const { return slots_.data() + count_; }
    // The value of the last tag with this key (a repeated key: the last one
    // counts); nothing when the line has none.
    std::optional<std::string_view> Find(std::string_view key) const;

    void Clear() { count_ = 0; }
    // Replaces the tags with those of text, the part of a line between its
    // "@" and the first space. Tags without a key are dropped.
    void Parse(std::string_view text);

  private:
    std::vector<MsgTag> slots_;
    size_t count_ = 0;
};

// The seven fields, in this order, are also what plug-ins see; the tags
// come after them.
struct CIrcMsg {
    std::string prefix;    // without its ":" (nick!user@host, or a server)
    std::string nick;      // prefix up to its first "!", all of it without one
    std::string userHost;  // prefix after its first "!"
    std::string host;      // userHost after its first "@" (all of it without one)
    std::string command;   // as received
    std::string params;    // the middle parameters, spaces as received
    std::string trailing;  // after " :", or after a ":" opening the parameters
    MsgTags tags;          // from a leading "@...", empty without one
};

// A tag value with the message-tags escapes undone: "\:" is ";", "\s" a
// space, "\\" a backslash, "\r" and "\n" CR and LF, any other escaped
// character stands for itself and a lone backslash at the end is dropped.
void UnescapeTagValue(std::string_view escaped, std::string& out);

// The moment a "time" tag names ("2024-05-01T12:34:56.789Z": UTC, the
// fraction optional), in seconds since the epoch; nothing for anything else.
std::optional<std::time_t> ParseServerTime(std::string_view text);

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

// Hands msg, as SplitIrcLine filled it and returned code, to exactly one of
// the handler's two operations.
void DeliverIrcMsg(int code, const CIrcMsg& msg, IrcMsgHandler& handler);

// Splits line and hands it to exactly one of the handler's two operations.
void ParseLine(std::string_view line, IrcMsgHandler& handler);
// The same into a record the caller keeps for the next line, so that a
// flood of lines costs no allocation. The record is valid only while the
// handler runs.
void ParseLine(std::string_view line, IrcMsgHandler& handler, CIrcMsg& scratch);
