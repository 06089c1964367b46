// A server of the test's own: a process with a private folder, started on a
// free loopback port and waited for until that port answers, stopped and
// its folder removed at the end. The fixtures for each server build on it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A free TCP port on 127.0.0.1 (nothing listens there right now).
uint16_t FreeLoopbackPort();

// Runs argv (looked up on PATH) and waits for it; its exit status, or -1.
// Quiet: its output goes nowhere.
int RunProgram(const std::vector<std::string>& argv, bool quiet);

// Writes text into path; false when it could not.
bool WriteTextFile(const std::string& path, const std::string& text);

class ServerProcess {
  public:
    // Stops the server and removes the folder.
    virtual ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool running() const { return pid_ > 0; }
    uint16_t port() const { return port_; }
    const std::string& error() const { return error_; }
    // The private folder: configuration, data, output.
    const std::string& dir() const { return dir_; }

  protected:
    struct Launch {
        // Port 0: a free one, tried again on another when the server dies
        // (another test may have taken it meanwhile); another: that port.
        uint16_t port = 0;
        bool ipv4 = true;
        bool ipv6 = false;
        // Servers that refuse root run as nobody when the tests run as root;
        // the folder is theirs then.
        bool unprivileged = false;
        // Its output goes into server.out in the folder; else nowhere.
        bool keepOutput = true;
        int timeoutMs = 10000;
        // For a server that listens on no port of its own (services): up
        // once this says so, instead of once the port answers.
        std::function<bool()> ready;
    };
    // Makes the private folder /tmp/seltr-<name>-XXXXXX; error() on failure.
    explicit ServerProcess(const std::string& name);

    // configure(port) writes the configuration for that port and returns
    // the command line (empty: it failed, and set error_). The server runs
    // in dir(). true once the port answers.
    bool Start(const Launch& launch,
               const std::function<std::vector<std::string>(uint16_t port)>& configure);
    void Stop();
    // The last line the server wrote, for an error message.
    std::string LastOutputLine() const;

    std::string name_;
    std::string dir_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::string error_;
};
