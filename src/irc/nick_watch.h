// The nick watch: the watched nicks of "ison.txt", which of them the
// server's ISON replies name as on-line, and the poll timer (timer 1 of the
// main window) that sends the queries while registered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/event_sounds.h"
#include "irc/irc_services.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/timers.h"
#include "settings/data_file.h"
#include "settings/report.h"

struct WatchEntry {
    std::string nick;
    bool online = false;
    uint32_t expiresAt = 0;  // tick count (ms) after which an on-line entry counts as off-line
};

// Where nicks coming on-line are shown: the ISON window once it exists. The
// default has no window and shows each report as a Status line in the main
// window.
class IsonView {
  public:
    enum class Shown {
        kNone,    // not shown at all: the caller prints the line
        kAsLine,  // printed as a line in the main window
        kOpened,  // a window was opened and already holds the nick
        kAdded,   // added to the open window (the "Found Nick" sound)
        kListed,  // the open window holds the nick already
    };

    explicit IsonView(std::function<void(std::string_view text)> statusLine = {})
        : statusLine_(std::move(statusLine)) {}
    virtual ~IsonView() = default;

    // online is every on-line nick, this one included, for a window that
    // has to be opened.
    virtual Shown ShowOnline(std::string_view nick, const std::vector<std::string>& online);
    // Off-line again: the window drops the nick. Never a line.
    virtual void ShowOffline(std::string_view) {}
    virtual void Close() {}

  private:
    std::function<void(std::string_view text)> statusLine_;
};

// What the watch reaches outside itself.
struct NickWatchEnv {
    Files* files = nullptr;            // required
    std::string path;                  // ison.txt in the program folder
    ErrorReporter report;              // Error lines of the file
    Clock* clock = nullptr;            // required
    Timers* timers = nullptr;          // required: the first tick is posted
    TimerSet* windowTimers = nullptr;  // required: the main window's timers
    // Each tick: CIrcSession::PollIson, which ends with ExpireWatch.
    std::function<void()> onTick;
    EventSounds* sounds = &EventSounds::Silent();
    // The main window's Status lines, for the default view.
    std::function<void(std::string_view text)> statusLine;
    IsonView* view = nullptr;  // null: the default IsonView on statusLine
};

// Nicks compare ignoring ASCII case; the second byte of a Shift-JIS
// character is compared as it is.
bool SameNick(std::string_view a, std::string_view b);

class NickWatch : public NickWatchIntake {
  public:
    static constexpr int kTimerId = 1;
    static constexpr uint32_t kMinimumSeconds = 10;
    static constexpr uint32_t kGraceSeconds = 10;

    explicit NickWatch(NickWatchEnv env);
    ~NickWatch() override;
    NickWatch(const NickWatch&) = delete;
    NickWatch& operator=(const NickWatch&) = delete;

    // ---- the list and its file
    // Replaces the list with the file's nicks: each line's first word,
    // lines starting with a space skipped. A missing file gives an empty
    // list; a read error keeps what was read before it.
    void LoadWatchList();
    // Writes every nick and CR LF. A file read only in part (or never read)
    // is left alone unless the list changed since. False when the file could
    // not be written (an Error line has told the user).
    bool SaveWatchList();
    // Appends an off-line entry; an empty nick is ignored.
    void AddWatchedNick(std::string_view nick);
    // Removes the first entry of that nick; false when there is none.
    bool RemoveWatchedNick(std::string_view nick);

    const std::vector<WatchEntry>& Entries() const { return entries_; }
    std::vector<std::string> WatchedNicks() const;
    bool Changed() const { return changed_; }

    // ---- polling (SessionHost::StartNickWatch / StopNickWatch)
    // Restarts polling every max(seconds, 10) s, the first poll at once.
    void StartWatchTimer(uint32_t seconds);
    // Stops polling, closes the window and marks every nick off-line.
    void StopWatchTimer();
    bool Polling() const;
    uint32_t IntervalMs() const { return intervalMs_; }

    // ---- replies
    // NickWatchIntake: true when the nick is to be reported (it came on-line,
    // or it is not watched).
    bool MarkOnline(std::string_view nick) override;
    // NickWatchIntake: reports the nick; false when nothing showed it.
    bool ShowOnline(std::string_view nick) override;
    // SessionHost::ExpireWatchedNicks, after each poll: on-line entries
    // whose time is up go off-line, silently.
    void ExpireWatch();

  private:
    WatchEntry* Find(std::string_view nick);
    std::vector<std::string> OnlineNicks() const;
    IsonView& View() { return env_.view ? *env_.view : defaultView_; }

    NickWatchEnv env_;
    DataFile file_;
    IsonView defaultView_;
    std::vector<WatchEntry> entries_;
    uint32_t intervalMs_ = 30 * 1000;
    bool changed_ = false;
};
