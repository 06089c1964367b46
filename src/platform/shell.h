// Opening web addresses and starting programs. Programs are started with an
// argument list, never through a shell, so no text can add a command.
#pragma once

#include <string>
#include <vector>

class Shell {
  public:
    virtual ~Shell() = default;
    // Opens the address with the desktop's handler for it.
    virtual bool OpenAddress(const std::string& address) = 0;
    // Starts program with these arguments, detached from this process.
    virtual bool StartProgram(const std::string& program,
                              const std::vector<std::string>& arguments) = 0;
};
