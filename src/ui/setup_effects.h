// What a setup page's OK does to the running program beyond the settings and
// the service it edits: the windows, the session, the ident responder. The
// sheet's owner provides it from the core; a page sees only this.
#pragma once

#include <string>
#include <string_view>

class SetupEffects {
  public:
    virtual ~SetupEffects() = default;

    // Every window's title again, from the settings in force.
    virtual void RetitleAll() = 0;
    // Every window's look again (fonts, colours), from the settings in force.
    virtual void ApplyLookAll() = 0;
    // The nick lists of the open channels take the nick-list settings.
    virtual void ApplyNickListSettings() = 0;
    // The open windows of the kinds logging is on for start their logs.
    virtual void OpenLogsAll() = 0;
    // The nick the session uses and asks for.
    virtual void SetNick(const std::string& nick) = 0;
    // The user modes of the settings, to the server while connected.
    virtual void SendUserModes() = 0;
    // Drops the connection and connects to the server in the settings.
    virtual void ReconnectNow(std::string_view reason) = 0;
    // While connected, the ident responder follows wanted at once.
    virtual void FollowIdent(bool wanted) = 0;
    // A line the user must see (a file that could not be written).
    virtual void ReportError(const std::string& text) = 0;
};
