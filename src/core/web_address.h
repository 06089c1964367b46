// Opening a web address from the view or the help menu.
#pragma once

#include <functional>
#include <string>

class Shell;

// With a browser program set, runs it with the address as its one
// argument; otherwise the desktop opens the address. On failure warn is
// called with "Could not open url, <program or address> <address or empty>"
// and true is returned (it failed).
bool OpenWebAddress(Shell& shell, const std::string& browser, const std::string& address,
                    const std::function<void(const std::string&)>& warn);
