// What the frames and the command handlers need of the server connection:
// the line builder, and a few facts about the line being handled and the
// local end. The connection (CServerSock) is the one in the program; a
// test may give another.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8_sjis.h"

class LineSender {
  public:
    virtual ~LineSender() = default;

    // The outgoing line: words, at most one trailing text, then SendLine.
    virtual void AddWord(std::string_view text) = 0;
    virtual void AddTrailing(std::string_view text) = 0;
    virtual void SendLine(bool priority = false) = 0;
    // For a message (PRIVMSG or NOTICE and its trailing text): a text too long
    // for one line goes out as as many lines as it needs, each cut at a
    // character in the code it goes out in, at a space near the end where
    // there is one (the line break then stands for it). The pieces of the trailing text
    // as sent, in Shift-JIS and without a CTCP ACTION's framing, to show one
    // line each; empty when nothing was sent.
    virtual std::vector<std::string> SendSplitLine() = 0;
    // For what the user did not type (WHO after a join, ISON polls): the line
    // waits until nothing else does and leaves the user's lines their burst.
    virtual void SendBackgroundLine() = 0;
    // The code the line being built goes out in; back to JIS after it is sent.
    virtual void SetLineCode(WireCode code) = 0;
    // The next trailing text as the user wrote it, in UTF-8 (see CServerSock).
    virtual void SetTrailingUtf8(std::string utf8) = 0;
    // The code a channel whose name is not plain ASCII was joined in.
    virtual void RememberNameCode(std::string_view name, WireCode code) = 0;
    virtual std::optional<WireCode> NameCode(std::string_view name) const = 0;

    // The line being handled now, in Shift-JIS; the code it came in, how many
    // of its characters Shift-JIS could not hold, the line as it came, and
    // the count of lines handled.
    virtual std::string_view currentLine() const = 0;
    virtual WireCode currentLineCode() const = 0;
    virtual long currentLineGeta() const = 0;
    virtual std::string_view receivedLine() const = 0;
    virtual uint64_t receivedCount() const = 0;
    // When the line being handled says it was sent (a server's "time" tag,
    // as a bouncer's playback carries it); nothing without one, and between
    // lines.
    virtual std::optional<std::time_t> currentLineTime() const { return std::nullopt; }
    // The local end as the IPv4 address DCC offers carry; 0 without one.
    virtual uint32_t localIpv4() const = 0;
};

// Sends the built message line, cut as it needs (SendSplitLine), and gives
// the text of each line to show as sent: text itself when it went whole.
inline std::vector<std::string> SendMessagePieces(LineSender& out, std::string_view text) {
    std::vector<std::string> pieces = out.SendSplitLine();
    if (pieces.size() <= 1) return {std::string(text)};
    return pieces;
}

// A connection that drops every line and has handled none: what a frame
// without a connection sends on, and a base for the tests' recorders.
class DroppedLines : public LineSender {
  public:
    void AddWord(std::string_view) override {}
    void AddTrailing(std::string_view) override {}
    void SendLine(bool) override {}
    std::vector<std::string> SendSplitLine() override { return {}; }
    void SendBackgroundLine() override {}
    void SetLineCode(WireCode) override {}
    void SetTrailingUtf8(std::string) override {}
    void RememberNameCode(std::string_view, WireCode) override {}
    std::optional<WireCode> NameCode(std::string_view) const override { return std::nullopt; }
    std::string_view currentLine() const override { return {}; }
    WireCode currentLineCode() const override { return WireCode::kJis; }
    long currentLineGeta() const override { return 0; }
    std::string_view receivedLine() const override { return {}; }
    uint64_t receivedCount() const override { return 0; }
    uint32_t localIpv4() const override { return 0; }
};
