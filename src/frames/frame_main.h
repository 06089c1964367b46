// The main (server) window: every typed line is a command, WHO replies no
// frame takes land here, the tray icon follows the connection, and closing
// it while connected quits the server first.
#pragma once

#include <functional>

#include "frames/frame.h"

// The tray icon as the main frame drives it; the program's is the system
// tray, none means no tray.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    // image 0 not connected, 1 connected; the tip at most 63 characters.
    virtual bool Add(int image, std::string_view tip) = 0;
    virtual void Modify(int image, std::string_view tip) = 0;
    virtual void Remove() = 0;
};

class FrameMain final : public CFrame {
  public:
    static constexpr size_t kTrayTipMax = 63;
    static constexpr std::string_view kProductName = "Seltra";

    // tray may be null (no tray).
    explicit FrameMain(FrameEnv& env, TrayIcon* tray = nullptr);
    ~FrameMain() override;

    // After OnCreated: the tray icon when Options HideMain is on.
    void AddTrayIcon();
    bool trayShown() const { return trayShown_; }

    // The window was minimised or restored: with HideMain and the tray
    // shown, minimised means hidden (the window asks; true: hide it).
    bool HideWhenMinimised() const;

    // A close request. While connected: quit and wait (false, the window
    // stays); the session closes the window again (window().Close()) once
    // the connection has gone. Otherwise: abort a connection attempt, drop the main-frame
    // reference and the tray icon, and true: the window closes.
    bool OnCloseRequest();
    bool closePending() const { return closePending_; }

    // The session's quit with the configured message, and the abort of a
    // connection attempt. Empty: QUIT through the line builder / nothing.
    std::function<void()> quitSession;
    std::function<void()> abortConnect;
    std::function<void()> cancelLocalHostLookup;
    // The local address for DCC offers; empty: nothing is done.
    std::function<void(std::string_view host)> localHost;

    void ShowConnected(bool connected) override;
    void SetLocalHost(std::string_view host) override;
    void OnWhoReply(std::string_view channel, const NickEntry& entry) override;

  private:
    TrayIcon* tray_;
    bool trayShown_ = false;
    bool closePending_ = false;
};
