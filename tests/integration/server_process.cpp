/*
 * Runs a server for the length of a test, from launch to reaping. Start takes a port, has the
 * caller's function write the configuration and give the command line, spawns that through Spawn
 * and polls until the server answers. Only then is pid_ set, and Stop goes by it. Short helper
 * commands take the same Spawn but are waited for. The folder must exist first: without dir_,
 * Start refuses.
 */
#include "server_process.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

// The port is free again once the probe socket closes, so another process can take it before the
// server binds; Start retries for that case.
uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, so bind lets the kernel pick the port and getsockname reads the choice
    // back.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

namespace {
bool CanConnect(uint16_t port, bool ipv6) {
    if (ipv6) {
        const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(port);
        sa.sin6_addr = in6addr_loopback;
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        return ok;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

// output: "" for nowhere, "-" for the test's own, else the file that takes
// stdout and stderr.
int Spawn(const std::vector<std::string>& argv, const std::string& output, const std::string& cwd,
          pid_t* pidOut) {
    // The pointers borrow from argv, which outlives the call; the list must end in a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != "-") {
        // Never into an unbounded file: only into the server's own folder,
        // which goes with the test.
        const std::string sink = output.empty() ? "/dev/null" : output;
        posix_spawn_file_actions_addopen(&actions, 1, sink.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        // File actions run in the order they were added: descriptor 1 is already the sink when it
        // is copied to 2, and the change of folder comes after the open.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return rc;
    // With pidOut the caller owns the child and has to reap it; without it the child is reaped
    // here.
    if (pidOut) {
        *pidOut = pid;
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The result is the C library's own storage, which a later lookup may overwrite: use it at once,
// never free it. Null when there is no such user.
const passwd* Nobody() {
    return getpwnam("nobody");
}
}  // namespace

int RunProgram(const std::vector<std::string>& argv, bool quiet) {
    return Spawn(argv, quiet ? "" : "-", "", nullptr);
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test makes a failed write count, not just a failed open.
    return bool(out.flush());
}

ServerProcess::ServerProcess(const std::string& name) : name_(name) {
    // mkdtemp replaces the X's in place, so it needs a writable buffer.
    std::string tmpl = "/tmp/seltr-" + name + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = tmpl;
}

ServerProcess::~ServerProcess() {
    // The server has to be gone before its folder is removed, or it could still write there.
    Stop();
    if (!dir_.empty()) RunProgram({"rm", "-rf", dir_}, true);
}

bool ServerProcess::Start(const Launch& launch,
                          const std::function<std::vector<std::string>(uint16_t)>& configure) {
    if (dir_.empty()) return false;
    const bool asNobody = launch.unprivileged && geteuid() == 0;
    if (asNobody && !Nobody()) {
        error_ = "the tests run as root and there is no user nobody to run the server as";
        return false;
    }
    // A timeout is retried as well as a death, so with the default 10000 ms a server that never
    // answers takes about 50 seconds to fail.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = launch.port ? launch.port : FreeLoopbackPort();
        std::vector<std::string> argv = configure(port_);
        if (argv.empty()) return false;
        if (asNobody) {
            // The chown follows configure, so the files it just wrote change owner too. setpriv
            // then execs the server, which keeps the pid.
            const passwd* nobody = Nobody();
            RunProgram(
                {"chown", "-R",
                 std::to_string(nobody->pw_uid) + ":" + std::to_string(nobody->pw_gid), dir_},
                true);
            argv.insert(argv.begin(),
                        {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                         "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
        }
        pid_t pid = -1;
        if (Spawn(argv, launch.keepOutput ? dir_ + "/server.out" : "", dir_, &pid) != 0) {
            error_ = name_ + " could not be started";
            return false;
        }
        QElapsedTimer t;
        t.start();
        bool died = false;
        while (t.elapsed() < launch.timeoutMs) {
            if (launch.ready ? launch.ready()
                             : (!launch.ipv4 || CanConnect(port_, false)) &&
                                   (!launch.ipv6 || CanConnect(port_, true))) {
                pid_ = pid;
                break;
            }
            int status = 0;
            // This reaps the child, so died must keep the code below from signalling a pid that
            // may belong to another process by then.
            if (waitpid(pid, &status, WNOHANG) == pid) {  // died: port taken?
                died = true;
                break;
            }
            usleep(20000);
        }
        if (pid_ < 0) {
            if (!died) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            error_ = name_ + " did not come up on port " + std::to_string(port_);
            if (const std::string last = LastOutputLine(); !last.empty())
                error_ += " (it said: " + last + ")";
            // A port just given up by an earlier server may take a moment.
            if (launch.port) usleep(200000);
        }
    }
    return pid_ > 0;
}

void ServerProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    bool gone = false;
    // 100 polls of 20 ms give the server about 2 seconds to end by itself before SIGKILL.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!gone) usleep(20000);
    }
    if (!gone) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    // Makes a second Stop, such as the destructor's, do nothing.
    pid_ = -1;
}

// Without a server.out the stream yields no lines and the result is empty.
std::string ServerProcess::LastOutputLine() const {
    std::ifstream in(dir_ + "/server.out");
    std::string line, last;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    return last;
}
