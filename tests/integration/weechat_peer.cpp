/*
 * Runs weechat-headless as a child process in a throwaway home directory and lets a test drive it
 * as a second IRC user. Control goes one way, as text lines written to weechat's FIFO; results
 * come back only through the log files under that home, which the query methods read afresh on
 * each call. A command that returns true has therefore only been handed over, and a test polls the
 * logs to learn its effect. The constructor starts the child, WaitReady() must succeed before
 * commands are sent, and the destructor stops the child before deleting the home.
 */
#include "weechat_peer.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "ngircd_fixture.h"

extern char** environ;

namespace {

// Part of every buffer name, and so of the channel and chat log file names as well; the commands
// and the log lookups must agree on it.
constexpr char kServer[] = "local";
constexpr char kReadyMarker[] = "seltr-peer-ready";

// A file that does not exist yet reads as an empty string, so callers can poll a log before
// weechat has created it.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The message column of each log line ("date time<TAB>prefix<TAB>message")
// whose prefix is exactly prefix.
std::vector<std::string> MessagesWithPrefix(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find('\t');
        if (a == std::string::npos) continue;
        const size_t b = line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        // For "d t\tal\thi" the tabs are at a = 3 and b = 6: the two characters from 4 are the
        // prefix and the message starts at 7. Only the first two tabs split the line, so a tab
        // within the message is kept.
        if (line.compare(a + 1, b - a - 1, prefix) == 0) out.push_back(line.substr(b + 1));
    }
    return out;
}

// A log line's prefix column without the nick's channel mode.
std::string_view WithoutMode(std::string_view prefix) {
    // "@wee" gives "wee", and a prefix made only of mode signs gives an empty view. The result
    // points into the caller's string and must not outlive it.
    const size_t at = prefix.find_first_not_of("~&@%+");
    return at == std::string_view::npos ? std::string_view() : prefix.substr(at);
}

}  // namespace

bool WeechatPeer::Installed() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/weechat-headless").c_str(), X_OK) == 0) return true;
    return false;
}

// On failure this returns early with error_ set and pid_ still -1, so running() is false and
// Stop() does nothing.
WeechatPeer::WeechatPeer(uint16_t ircPort, Options options) : options_(std::move(options)) {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/seltr-weechat-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    home_ = tmpl;
    downloads_ = home_ + "/downloads";
    fifo_ = home_ + "/fifo";
    std::filesystem::create_directories(downloads_);

    const auto onOff = [](bool on) { return on ? std::string("on") : std::string("off"); };
    const std::string server = kServer;
    // Each -r is one command: weechat splits a -r text at ';'.
    std::vector<std::string> commands{
        "/set logger.file.flush_delay 0",
        "/set fifo.file.path " + fifo_,
        "/set xfer.network.own_ip 127.0.0.1",
        "/set xfer.file.download_path " + downloads_,
        "/set xfer.file.use_nick_in_filename off",
        "/set xfer.file.auto_resume off",
        "/set xfer.file.convert_spaces " + onOff(options_.convertSpaces),
        "/set xfer.file.auto_accept_files " + onOff(options_.autoAcceptFiles),
        "/set xfer.file.auto_accept_chats " + onOff(options_.autoAcceptChats),
        "/set irc.server_default.anti_flood_prio_high 0",
        "/set irc.server_default.anti_flood_prio_low 0",
        "/server add " + server + " 127.0.0.1/" + std::to_string(ircPort) + " -notls",
        "/set irc.server." + server + ".nicks " + options_.nick,
        "/set irc.server." + server + ".command \"/print -core " + kReadyMarker + "\"",
    };
    if (!options_.charset.empty()) {
        commands.push_back("/set charset.default.decode " + options_.charset);
        commands.push_back("/set charset.default.encode " + options_.charset);
    }
    // Connecting comes last, so that the nick, the charset and the command that prints the ready
    // marker are all set before registration.
    commands.push_back("/connect " + server);

    std::vector<std::string> argv{"weechat-headless", "--dir", home_, "-P",
                                  "irc,fifo,logger,xfer,charset"};
    for (const std::string& c : commands) {
        argv.push_back("-r");
        argv.push_back(c);
    }
    // These pointers lead into argv's strings, so argv must not change from here on. Both pointer
    // arrays are built before the fork, which leaves the child nothing to allocate.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    // Its own locale and home, whatever the test runner has.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view var(*e);
        // An inherited LC_ALL or other LC_ variable would override the LANG set below, and a
        // second HOME entry would make it unclear which one counts.
        if (var.starts_with("LANG=") || var.starts_with("LC_") || var.starts_with("HOME=") ||
            var.starts_with("WEECHAT_"))
            continue;
        env.emplace_back(var);
    }
    env.push_back("LANG=C.UTF-8");
    env.push_back("HOME=" + home_);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out = home_ + "/stdout.txt";
    // Taken before the fork so the child can compare it with getppid(). If the test process died
    // before prctl took effect, the death signal would never come, and the child exits by itself
    // instead.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in >= 0) dup2(in, 0);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid);  // either side may get there first
    pid_ = pid;
    int status = 0;
    // A missing program shows at once.
    usleep(50000);
    // An exec failure ends the child with 127, normally within the short sleep. waitpid has then
    // reaped it, so pid_ is cleared to keep Stop() from signalling a process id that may be
    // reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = "weechat-headless did not start (is it installed?): " + ReadWhole(out);
    }
}

WeechatPeer::~WeechatPeer() {
    Stop();
    if (!home_.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
}

void WeechatPeer::Stop() {
    if (pid_ <= 0) return;
    // The negative id addresses the whole process group, which setpgid gave the child's own id;
    // the test runner is not in it.
    kill(-pid_, SIGTERM);
    int status = 0;
    bool gone = false;
    // Polls for up to 150 * 20 ms = 3 seconds before force is used.
    for (int i = 0; i < 150 && !gone; ++i) {
        gone = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!gone) usleep(20000);
    }
    // Sent even when weechat itself has ended, to reach whatever remains in its group. The
    // blocking wait below is only for a child not yet reaped.
    kill(-pid_, SIGKILL);
    if (!gone) waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool WeechatPeer::WaitReady(int timeoutMs) {
    if (!running()) return false;
    const bool ready = WaitUntil(
        [&] {
            // The marker as printed, not the /set line that holds it.
            const std::vector<std::string> printed = MessagesWithPrefix(CoreLog(), "");
            // The marker must be the entire message of a line with an empty prefix. The FIFO must
            // exist too, since commands can only go through it.
            return std::find(printed.begin(), printed.end(), kReadyMarker) != printed.end() &&
                   access(fifo_.c_str(), F_OK) == 0;
        },
        timeoutMs);
    if (!ready) error_ = "weechat did not register; its core log:\n" + CoreLog();
    return ready;
}

bool WeechatPeer::WriteFifo(const std::string& line) {
    if (!running()) return false;
    // Without a reader the open fails at once (ENXIO) instead of blocking.
    int fd = -1;
    // The plugin reopens the pipe after each writer, so a command right after another may briefly
    // find no reader. Retrying lasts up to 100 * 20 ms = 2 seconds, and the Qt event loop does not
    // run meanwhile.
    for (int i = 0; i < 100 && fd < 0; ++i) {
        fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) usleep(20000);
    }
    if (fd < 0) return false;
    // The newline counts towards the limit, so a line may have at most PIPE_BUF - 2 bytes; a
    // longer one is not written at all and gives false.
    const std::string bytes = line + "\n";
    // One write below PIPE_BUF is atomic; the line is never split.
    const bool ok =
        bytes.size() < PIPE_BUF && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    return ok;
}

bool WeechatPeer::Run(const std::string& buffer, const std::string& text) {
    return WriteFifo(buffer + " *" + text);
}

bool WeechatPeer::ServerCommand(const std::string& text) {
    return Run(std::string("irc.server.") + kServer, text);
}

bool WeechatPeer::Join(const std::string& channel) {
    return ServerCommand("/join " + channel);
}

std::string WeechatPeer::ChannelBuffer(const std::string& channel) const {
    return std::string("irc.") + kServer + "." + channel;
}

bool WeechatPeer::Say(const std::string& channel, const std::string& text) {
    return Run(ChannelBuffer(channel), text);
}

bool WeechatPeer::OfferFile(const std::string& nick, const std::string& absolutePath) {
    return ServerCommand("/dcc send " + nick + " " + absolutePath);
}

bool WeechatPeer::OfferChat(const std::string& nick) {
    return ServerCommand("/dcc chat " + nick);
}

bool WeechatPeer::AcceptOffer() {
    return Run("xfer.xfer.list", "a");
}

std::string WeechatPeer::ChatBuffer(const std::string& nick) const {
    return std::string("xfer.irc_dcc.") + kServer + "." + nick;
}

bool WeechatPeer::SayInChat(const std::string& nick, const std::string& text) {
    return Run(ChatBuffer(nick), text);
}

bool WeechatPeer::CloseChat(const std::string& nick) {
    return Run(ChatBuffer(nick), "/buffer close");
}

std::string WeechatPeer::CoreLog() const {
    return ReadWhole(home_ + "/logs/core.weechat.weechatlog");
}

std::string WeechatPeer::ChatLog(const std::string& nick) const {
    return ReadWhole(home_ + "/logs/" + ChatBuffer(nick) + ".weechatlog");
}

std::string WeechatPeer::ChannelLog(const std::string& channel) const {
    // The log's file name is lower-cased while the buffer name is not: "#Test" is read from
    // irc.local.#test.weechatlog. Only ASCII letters change, so the bytes of UTF-8 names stay as
    // they are.
    std::string name = ChannelBuffer(channel);
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return ReadWhole(home_ + "/logs/" + name + ".weechatlog");
}

std::vector<std::string> WeechatPeer::ChannelMessagesFrom(const std::string& channel,
                                                          const std::string& nick) const {
    // MessagesWithPrefix() would not do here, as it wants the exact prefix and the same nick may
    // be logged as "@wee" or "wee".
    std::vector<std::string> out;
    std::istringstream in(ChannelLog(channel));
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find('\t');
        if (a == std::string::npos) continue;
        const size_t b = line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        if (WithoutMode(std::string_view(line).substr(a + 1, b - a - 1)) == nick)
            out.push_back(line.substr(b + 1));
    }
    return out;
}

bool WeechatPeer::JoinedBy(const std::string& channel, const std::string& nick) const {
    const std::vector<std::string> notes = MessagesWithPrefix(ChannelLog(channel), "-->");
    return std::any_of(notes.begin(), notes.end(), [&](const std::string& note) {
        // The " (" after the nick keeps "wee" from matching a join by "wee2". The channel is
        // compared as logged, with case.
        return note.starts_with(nick + " (") && note.ends_with(" has joined " + channel);
    });
}

std::vector<std::string> WeechatPeer::ChatMessagesFrom(const std::string& nick) const {
    return MessagesWithPrefix(ChatLog(nick), nick);
}

bool WeechatPeer::Received(const std::string& name, const std::string& fromNick) const {
    const std::string log = CoreLog();
    // The trailing space ends the nick, so "bob" does not match "bobby".
    const std::string head = "xfer: file " + name + " received from " + fromNick + " ";
    const size_t at = log.find(head);
    // ": OK" has to come before the end of the same line. If it is absent, find gives npos, which
    // is less than nothing, so the result is false; if the last line has no newline yet, npos as
    // its end still lets a found ": OK" count.
    return at != std::string::npos && log.find(": OK", at) < log.find('\n', at);
}

bool WeechatPeer::Sent(const std::string& name, const std::string& toNick) const {
    const std::string log = CoreLog();
    const std::string head = "xfer: file " + name + " sent to " + toNick + " ";
    const size_t at = log.find(head);
    return at != std::string::npos && log.find(": OK", at) < log.find('\n', at);
}

bool WeechatPeer::ChatConnected(const std::string& nick) const {
    // A later chat with the same nick shares this log, so the note of an earlier connection also
    // gives true.
    return ChatLog(nick).find("xfer: connected to " + nick) != std::string::npos;
}
