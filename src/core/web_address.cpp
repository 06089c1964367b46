/*
 * Hands an address to the configured browser or, with none set, to the desktop, and reports a
 * failure through warn if one was given; true means failure.
 */
#include "core/web_address.h"

#include "platform/shell.h"

bool OpenWebAddress(Shell& shell, const std::string& browser, const std::string& address,
                    const std::function<void(const std::string&)>& warn) {
    const bool ok =
        browser.empty() ? shell.OpenAddress(address) : shell.StartProgram(browser, {address});
    if (ok) return false;
    const std::string& first = browser.empty() ? address : browser;
    const std::string second = browser.empty() ? std::string() : address;
    if (warn) warn("Could not open url, " + first + " " + second);
    return true;
}
