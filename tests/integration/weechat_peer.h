// A second, independent IRC client for interoperability tests (DCC, and
// channels where UTF-8 and JIS speakers meet): weechat-headless (Debian's
// weechat-headless package) with a private home, connected to a test ngIRCd
// and driven through its FIFO.
//
// What the tests rely on, found by trying weechat 3.8 (Debian 12):
//
// - Start: `weechat-headless --dir HOME -P irc,fifo,logger,xfer,charset`
//   with one `-r` per command. The -r text is evaluated (`${...}` expands)
//   and split at ';', so every command gets its own -r and paths are given
//   literally. The fifo path is set with /set fifo.file.path before it is
//   used; its default carries the pid.
// - Logging: logger.file.flush_delay 0 before anything else, otherwise lines
//   reach HOME/logs/*.weechatlog up to two minutes late. Each log line is
//   "date time<TAB>prefix<TAB>message". The core buffer's log
//   (core.weechat.weechatlog) gets the xfer plugin's notes:
//     "xfer: incoming file from N (...), name: F, S bytes (protocol: dcc)"
//     "xfer: file F received from N (127.0.0.1): OK"
//     "xfer: file F sent to N (127.0.0.1): OK"
//     "xfer: sending chat request to N (local)"
//   A DCC chat gets the buffer xfer.irc_dcc.<server>.<nick> once it is
//   connected (not before), logged to xfer.irc_dcc.<server>.<nick>.weechatlog
//   with the partner's lines as "<nick><TAB><text>". The "received" note
//   can come before the ".part" file has its final name.
// - Ready: irc.server.<s>.command runs after registration; it prints a
//   marker into the core buffer ("/print -core ...").
// - FIFO lines: "<full buffer name> *<text>" runs the text in that buffer as
//   if typed there (a command, or a message to send). The fifo plugin
//   reopens the pipe after each writer closes it.
// - Offering: "/dcc send <nick> <absolute path>" and "/dcc chat <nick>" in
//   the server buffer (irc.server.<s>). weechat sends only the file's base
//   name (and turns spaces into '_' with xfer.file.convert_spaces), so it
//   cannot offer a hostile name: tests that need one send the CTCP raw.
// - Accepting: "a" typed into the xfer list buffer (xfer.xfer.list) accepts
//   the selected entry (the oldest pending one); or xfer.file.
//   auto_accept_files / auto_accept_chats on. Received files go to
//   xfer.file.download_path, written as "<name>.part" and renamed when done;
//   use_nick_in_filename (on by default: "nick.name") and auto_resume (a
//   DCC RESUME when the name exists) are turned off here.
// - Sending: weechat sends in xfer.network.blocksize blocks (64 KiB) without
//   waiting for acknowledgements (fast_send) and reads the receiver's
//   acknowledgements; xfer.network.own_ip makes it announce 127.0.0.1.
// - Text code: weechat sends chat text as UTF-8 with CR LF by default and
//   shows received JIS with its escapes mangled. With charset.default.decode
//   and charset.default.encode set to iso-2022-jp, chat lines go out as JIS
//   and incoming JIS is decoded (7-bit text is always run through the
//   decoder; valid UTF-8 with 8-bit bytes is left alone). The logs are
//   UTF-8 whatever the charset.
// - Channels: "/join #c" in the server buffer; the channel's buffer is
//   irc.<server>.<#c>, and "irc.<server>.<#c> *text" says text there. Its
//   log is HOME/logs/irc.<server>.<#c>.weechatlog (the name lower-cased,
//   logger.file.name_lower_case). Joins are logged as
//   "-->\t<nick> (<user>@<host>) has joined <#c>", ours first; messages as
//   "<prefix><nick>\t<text>", the prefix being the nick's mode ("@" for the
//   first one in, who is operator on ngIRCd), our own lines included.
// - Two weechats in one channel: with charset iso-2022-jp one reads the
//   other's UTF-8 right (valid UTF-8 is not decoded again); one at its
//   defaults logs the JIS one's lines with each ESC and the byte after it
//   turned into one '?' ("?B4A;z...?B"), as a new user would see them.
// - Closing a chat: "/buffer close" in its buffer ends the connection
//   too. "/close" is only an alias of the alias plugin, not loaded here. A
//   new chat with the same nick reuses the buffer name and its log.
// - Anti-flood: irc.server_default.anti_flood_prio_high/low 0, or every
//   message after the first waits two seconds.
// - Stop: SIGTERM to its process group, SIGKILL after a grace period. The
//   child also asks the kernel for SIGKILL when the test process dies, so a
//   crashed test leaves no weechat behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class WeechatPeer {
  public:
    struct Options {
        std::string nick = "wee";
        bool autoAcceptFiles = false;
        bool autoAcceptChats = false;
        // charset.default.decode/encode; empty: weechat's defaults.
        std::string charset = "iso-2022-jp";
        // xfer.file.convert_spaces (on by default: spaces become '_' in the
        // names it offers and receives); off, it sends a name with spaces
        // in double quotes and keeps the spaces of one it receives.
        bool convertSpaces = true;
    };

    // Starts weechat connecting to the ngIRCd on 127.0.0.1:ircPort. See
    // running() and error(); WaitReady() for registration.
    WeechatPeer(uint16_t ircPort, Options options);
    ~WeechatPeer();
    WeechatPeer(const WeechatPeer&) = delete;
    WeechatPeer& operator=(const WeechatPeer&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& error() const { return error_; }
    const std::string& nick() const { return options_.nick; }
    const std::string& home() const { return home_; }
    // weechat-headless can be found in PATH (tests skip without it).
    static bool Installed();

    // Where received files land.
    const std::string& downloadDir() const { return downloads_; }

    // Registered with the server. Runs the Qt event loop while it waits
    // (WaitUntil), so a client of ours in the same process keeps going.
    bool WaitReady(int timeoutMs = 15000);

    // Runs text in the named buffer (a command or a message).
    bool Run(const std::string& buffer, const std::string& text);
    // A command in the server buffer.
    bool ServerCommand(const std::string& text);

    // Joins channel; JoinedBy tells when the join is in the channel's log.
    bool Join(const std::string& channel);
    // Says text (UTF-8) in the channel, in the code the charset sets.
    bool Say(const std::string& channel, const std::string& text);
    std::string ChannelBuffer(const std::string& channel) const;

    bool OfferFile(const std::string& nick, const std::string& absolutePath);
    bool OfferChat(const std::string& nick);
    // Accepts the oldest pending offer.
    bool AcceptOffer();
    // Sends a line in the DCC chat with nick (its buffer must exist).
    bool SayInChat(const std::string& nick, const std::string& text);
    // Closes the chat's buffer, and with it the connection.
    bool CloseChat(const std::string& nick);
    std::string ChatBuffer(const std::string& nick) const;

    // The logs, UTF-8 as weechat writes them; empty while there is none.
    std::string CoreLog() const;
    std::string ChatLog(const std::string& nick) const;
    std::string ChannelLog(const std::string& channel) const;
    // The messages nick said in channel as weechat logged them (whatever
    // mode prefix it had), in order; its own lines too.
    std::vector<std::string> ChannelMessagesFrom(const std::string& channel,
                                                 const std::string& nick) const;
    // The channel's log holds nick's join (ours or another's).
    bool JoinedBy(const std::string& channel, const std::string& nick) const;
    // The messages nick said in the DCC chat, in order.
    std::vector<std::string> ChatMessagesFrom(const std::string& nick) const;
    // The core log holds "xfer: file <name> received from <nick> ...: OK".
    bool Received(const std::string& name, const std::string& fromNick) const;
    bool Sent(const std::string& name, const std::string& toNick) const;
    bool ChatConnected(const std::string& nick) const;

    // Stops weechat (also done by the destructor).
    void Stop();

  private:
    bool WriteFifo(const std::string& line);

    Options options_;
    std::string home_;
    std::string downloads_;
    std::string fifo_;
    pid_t pid_ = -1;
    std::string error_;
};
