/*
 * Turns one typed command line into protocol lines, a window or session action, or a usage message
 * in the window where it was typed. RunCommand takes the command word, upper-cases it and walks
 * one chain of comparisons, and each branch consumes further words from the remaining text. Lines
 * are built on the frame's LineSender, usually through SendWords, and the branches that carry text
 * or join a channel call PrepareLineTo first. Session-wide commands go to SessionControl, and DCC
 * offers to the DccCommands service.
 */
#include "irc/commands.h"

#include <initializer_list>
#include <optional>

#include "core/kanji.h"
#include "core/paths.h"
#include "core/text.h"
#include "frames/frame.h"
#include "frames/frame_registry.h"
#include "irc/numerics.h"
#include "net/line_sender.h"
#include "settings/app_settings.h"

namespace {

void Usage(CFrame& frame, std::string_view text) {
    frame.PrintLine({}, text, LineKind::kError, true);
}

// "Command \"%s\" is for channel window"
void ChannelOnly(CFrame& frame, std::string_view cmd) {
    Usage(frame, Concat({"Command \"", cmd, "\" is for channel window"}));
}

// Queues the words in order and sends them as one line. Only nullopt leaves out the trailing
// parameter; an empty string is still passed to AddTrailing.
void SendWords(CFrame& frame, std::initializer_list<std::string_view> words,
               std::optional<std::string_view> trailing = std::nullopt) {
    LineSender& out = frame.lines();
    for (std::string_view word : words) out.AddWord(word);
    if (trailing) out.AddTrailing(*trailing);
    out.SendLine();
}

// A word that names a channel: it starts as the server's channel names do.
bool IsChannelPrefix(std::string_view word) {
    return !word.empty() && (word[0] == '#' || word[0] == '&' || word[0] == '+' || word[0] == '!');
}

// PrepareLineTo gets the bare body, and the \1 delimiters are added only for the line that is
// sent.
void SendCtcp(CFrame& frame, std::string_view target, std::string_view body) {
    frame.PrepareLineTo(target, body);
    SendWords(frame, {"PRIVMSG", target}, Concat({"\1", body, "\1"}));
}

// Stands in when the services carry no DccCommands, so the CHAT and SEND branches can call dcc
// without a null test. The one static object is shared by all runners.
DccCommands& NoDcc() {
    static DccCommands none;
    return none;
}

}  // namespace

std::string UpperCommandWord(std::string_view word) {
    std::string out(word);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // In Shift_JIS a trail byte can have the value of an ASCII lower-case letter. Stepping
        // over it keeps the pair 0x83 0x61 intact, where changing 0x61 to 0x41 would make another
        // character. A lead byte at the very end just ends the loop.
        if (IsSjisLead(c)) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

CommandRunner::CommandRunner(SessionControl& session, IrcServices services)
    : session_(session), services_(services) {}

void CommandRunner::RunCommand(CFrame& frame, std::string_view text) {
    size_t pos = 0;
    const std::string cmd = UpperCommandWord(NextWordView(text, pos));
    std::string_view rest = text.substr(pos);
    // Takes the next word off rest, so the order of next() calls decides which argument is which,
    // and whatever remains in rest is the free text. Branches that may have to give the word back
    // peek with NextWordView and their own position instead.
    const auto next = [&rest]() {
        size_t p = 0;
        const std::string_view word = NextWordView(rest, p);
        rest = rest.substr(p);
        return word;
    };
    const auto is = [&cmd](std::initializer_list<std::string_view> names) {
        for (std::string_view name : names)
            if (cmd == name) return true;
        return false;
    };
    DccCommands& dcc = services_.dcc ? *services_.dcc : NoDcc();
    // Runs before the command is matched, so it is also called for commands that end in a usage
    // text or go to the server unchanged.
    if (services_.commandTyped) services_.commandTyped(frame);

    if (is({"CTCP"})) {
        const std::string_view target = next();
        if (target.empty())
            Usage(frame, CommandText::kCtcpUsage);
        else
            SendCtcp(frame, target, rest);
    } else if (is({"MSG", "PRIV", "NOTICE", "N"})) {
        const bool notice = cmd == "NOTICE" || cmd == "N";
        const std::string_view target = next();
        if (target.empty()) {
            Usage(frame, Concat({"$ ", cmd, " <target> <message..>"}));
            return;
        }
        frame.PrepareLineTo(target, rest);
        LineSender& out = frame.lines();
        out.AddWord(notice ? "NOTICE" : "PRIVMSG");
        out.AddWord(target);
        out.AddTrailing(rest);
        // A notice is never shown in the target's own window, so no lookup is made for it. For a
        // message, a registered frame that is neither a talk nor a channel window is discarded,
        // and the text is echoed in the issuing frame instead.
        CFrame* there = notice ? nullptr : frame.registry().FindRegistered(target);
        if (there && there->kind() != FrameKind::kTalk && there->kind() != FrameKind::kChan)
            there = nullptr;
        // The echo follows the pieces that SendMessagePieces returns, one line for each, rather
        // than the text as it was typed.
        for (const std::string& piece : SendMessagePieces(out, rest)) {
            if (notice)
                frame.EchoLine(session_.nick(), Concat({"notice to ", target, ": ", piece}), true);
            else if (there)
                // What was sent shows where the conversation is, as if typed there.
                there->ShowMessage(session_.nick(), piece);
            else
                frame.EchoLine(session_.nick(), Concat({"msg to ", target, ": ", piece}), true);
        }
    } else if (is({"SAY"})) {
        // The text as if typed without a command, even one starting with "/".
        if (frame.kind() != FrameKind::kChan && frame.kind() != FrameKind::kTalk) {
            Usage(frame, CommandText::kSayOutsideConversation);
            return;
        }
        if (!rest.empty()) frame.SendText(rest);
    } else if (is({"ME"})) {
        if (frame.target().empty()) {
            Usage(frame, CommandText::kMeOutsideConversation);
            return;
        }
        frame.SendAction(rest);
    } else if (is({"TOPIC"})) {
        // In a channel window the topic is the window's, unless the first
        // word names a channel, as everywhere else.
        size_t p = 0;
        // Peeked, not consumed, because the word may be the start of the topic itself. In the
        // window of #a, "hello all" is passed on whole, "#a hello" loses its channel name, and "#b
        // hello" goes whole to the base class's SetTopic, past the channel window's own version.
        const std::string_view first = NextWordView(rest, p);
        if (frame.kind() != FrameKind::kChan || !IsChannelPrefix(first))
            frame.SetTopic(rest);
        else if (EqualsNoCase(first, frame.target()))
            frame.SetTopic(rest.substr(p));
        else
            frame.CFrame::SetTopic(rest);
    } else if (is({"WHO"})) {
        // With arguments, or from the main window, the line goes out as typed. Elsewhere a bare
        // WHO asks about the window's target.
        if (!rest.empty() || frame.kind() == FrameKind::kMain)
            SendWords(frame, {text});
        else
            SendWords(frame, {"WHO", frame.target()});
    } else if (is({"CHAT", "C"})) {
        const std::string_view nick = next();
        if (nick.empty())
            Usage(frame, CommandText::kChatUsage);
        else
            dcc.OfferChat(nick);
    } else if (is({"TALK", "T", "QUERY"})) {
        const std::string_view nick = next();
        if (nick.empty())
            Usage(frame, CommandText::kTalkUsage);
        else
            frame.registry().OpenTalk(nick);
    } else if (is({"SEND", "S"})) {
        const std::string_view nick = next();
        // The file is optional: an empty name is handed to OfferSend as it is, and only a name
        // that was given is checked for existence.
        const std::string_view file = next();
        if (nick.empty())
            Usage(frame, CommandText::kSendUsage);
        else if (file.empty() || FileExists(file))
            dcc.OfferSend(nick, file);
        else
            Usage(frame, Concat({NumericText::kCannotOpenFile, file}));
    } else if (is({"KICK", "K"})) {
        std::string_view channel;
        // A leading channel name makes the command usable from any window; without one it needs a
        // channel window. In #a, "bob bye now" leaves channel #a, nick bob and the reason "bye
        // now".
        if (!rest.empty() && (rest.front() == '#' || rest.front() == '&')) {
            channel = next();
        } else if (frame.kind() != FrameKind::kChan) {
            ChannelOnly(frame, cmd);
            return;
        } else if (rest.empty()) {
            Usage(frame, CommandText::kKickUsage);
            return;
        } else {
            channel = frame.target();
        }
        const std::string_view nick = next();
        if (!rest.empty()) frame.PrepareLineTo(channel, rest);
        SendWords(frame, {"KICK", channel, nick}, rest);
    } else if (is({"INVITE", "I"})) {
        const std::string_view nick = next();
        const std::string_view channel = next();
        // A named channel works from any window. Without one the nick is required, and the channel
        // comes from the window, which must then be a channel window.
        if (!channel.empty())
            SendWords(frame, {"INVITE", nick, channel});
        else if (nick.empty())
            Usage(frame, CommandText::kInviteUsage);
        else if (frame.kind() == FrameKind::kChan)
            SendWords(frame, {"INVITE", nick, frame.target()});
        else
            ChannelOnly(frame, cmd);
    } else if (is({"AWAY", "A"})) {
        session_.SetAway(rest);
    } else if (is({"QUIT", "Q"})) {
        // An empty text becomes nullopt, which lets Quit tell a missing reason from a given one.
        session_.Quit(rest.empty() ? std::nullopt : std::optional<std::string_view>(rest));
    } else if (is({"BROADCAST", "BROAD", "B"})) {
        frame.registry().Broadcast(rest);
    } else if (is({"BM", "BROADCASTME"})) {
        frame.registry().BroadcastMe(rest);
    } else if (is({"JOIN", "J"})) {
        size_t p = 0;
        // Only the first word is the target to prepare for, while the JOIN line carries all of
        // rest, so anything typed after the channel is kept.
        frame.PrepareLineTo(NextWordView(rest, p), {});
        SendWords(frame, {"JOIN", rest});
    } else if (is({"PART", "LEAVE"})) {
        // The channel may be left out in its own window; what follows it is
        // the reason, one trailing parameter whatever its words.
        size_t p = 0;
        const std::string_view first = NextWordView(rest, p);
        std::string_view channel;
        // The word leaves rest only when it names a channel. In the window of #a, "see you" parts
        // #a with that whole reason, while "#b bye" parts #b with "bye". In other windows a
        // missing channel name leaves channel empty, which ends in the error below.
        if (IsChannelPrefix(first)) {
            channel = first;
            rest = rest.substr(p);
        } else if (frame.kind() == FrameKind::kChan) {
            channel = frame.target();
        }
        if (channel.empty())
            ChannelOnly(frame, cmd);
        else if (rest.empty())
            SendWords(frame, {"PART", channel});
        else {
            frame.PrepareLineTo(channel, rest);
            SendWords(frame, {"PART", channel}, rest);
        }
    } else {
        // Sends text rather than cmd, so the command word keeps the case it was typed in.
        SendWords(frame, {text});
    }
}
