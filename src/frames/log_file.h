// A frame's log file: one plain Shift-JIS text file per frame with CR LF
// line ends, every line time-stamped and the whole bracketed by a start and
// a stop line. Where the file goes is decided by the frame's kind and the
// Options\Log settings at each opening; open logs keep their file until
// they are closed.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frames/frame_services.h"
#include "platform/timers.h"

struct AppSettings;
class CFrame;
class Shell;

namespace LogText {
constexpr std::string_view kStart = "== Log start: %Y-%m-%d %H:%M:%S ==";
constexpr std::string_view kStop = "== Log stop: %Y-%m-%d %H:%M:%S ==";
constexpr std::string_view kCannotOpen = "Cannot open log file: ";
constexpr std::string_view kWriteError = "Cannot write log file: ";
constexpr std::string_view kOpened = "log file: ";
constexpr std::string_view kNoViewer = "Could not execute file viewer, ";
}  // namespace LogText

// The file-name part of a channel or talk/chat log for name (a channel
// name or a registry key): at most 128 bytes of the name (a double-byte
// character begun within the limit is kept whole); the characters
// < > " / \ | . * and control bytes dropped, a ":" with the dropped
// characters right after it turned into one "-"; a lead byte without a
// valid trail byte dropped; then the date (when Date is on, formatted with
// DateFormat) and the Extension, both without separators or control bytes.
std::string LogFileName(std::string_view name, const AppSettings& settings, const std::tm& now);

// text as a log keeps it: the control bytes a terminal would act on
// (ESC, BEL, CR, LF, DEL, ...) in caret notation ("^[", "^G", "^?"), so that
// showing a log cannot run another user's escape sequences. The formatting
// codes the view draws (bold, underline, reverse) and TAB stay as they are,
// as logs have always had them.
std::string LogSafeText(std::string_view text);
// Whether LogSafeText would change text.
bool NeedsLogEscape(std::string_view text);

// path with "-number" inserted into its file name: before the name's last
// ".", or at its end when the name has none. The folder part is unchanged.
std::string LogFallbackPath(std::string_view path, int number);

class LogFile : public FrameLog {
  public:
    // How long a kept-back line waits at most before it is written.
    static constexpr uint32_t kWriteDelayMs = 20;

    struct Hooks {
        // The local time now. Required.
        std::function<std::tm()> now;
        // The settings in force; required.
        std::function<const AppSettings&()> settings;
        // Text for the frame's view, not logged (kind is a LineKind).
        std::function<void(int kind, std::string_view text)> show;
        // The write error, once each time writing starts to fail. Empty: it
        // goes to show as an error line.
        std::function<void(std::string_view text)> warn;
        // Set: lines are kept back and written together kWriteDelayMs after
        // the first of them (at once when 256 KB are kept), and forced to
        // disk at most once a second (away from the caller, which never
        // waits for the disk) and when the log closes. Null: every
        // line is written and forced to disk at once.
        Timers* timers = nullptr;
        // When the line being written says it was said (a server's time
        // tag): its stamp shows that moment in local time; the file and its
        // day still go by now. Empty, or nothing: now.
        std::function<std::optional<std::time_t>()> lineTime = {};
    };

    // kind: a FrameKind. name: the channel name (channel frames) or the
    // registry key (talk and chat frames), read at each opening; unused
    // for the main frame.
    LogFile(int kind, std::function<std::string()> name, Hooks hooks);
    ~LogFile() override;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool IsOpen() const override { return fd_ >= 0; }
    using FrameLog::Write;
    // Reopens first when NewDate is on and the day of the month changed.
    void Write(std::string_view prefix, std::string_view text) override;
    void WriteUtf8(std::string_view prefix, std::string_view utf8) override;
    // Writes what Write has kept back; false on a write error. The first
    // failing write is reported; the log stays open, drops the lines that
    // cannot be written (whole: no line is left cut short) and goes on as
    // soon as the disk takes lines again.
    bool Flush();
    bool Open(bool force) override;
    void Close() override;

    // The path of the open file; empty while closed.
    const std::string& path() const { return path_; }
    std::string_view OpenPath() const override { return path_; }
    int logDay() const { return logDay_; }

  private:
    void WriteLine(std::string_view prefix, std::string_view text, bool textIsUtf8);
    std::string_view Eol() const { return utf8_ ? "\n" : "\r\n"; }
    const AppSettings& Settings() const;
    void Show(int kind, std::string_view text) const;
    // Writes bytes, which end with a line end; on failure cuts what the
    // failure left of a line off again and leaves the reason in error_.
    bool WriteLines(std::string_view bytes);
    // Room for bytes more in pending_.
    char* PendingRoom(size_t bytes);
    void ReportWriteError();
    // The time stamp of a logged line, formatted once per second.
    const std::string& LineStamp(const std::tm& now, const std::string& format);

    int kind_;
    std::function<std::string()> name_;
    Hooks hooks_;
    int fd_ = -1;
    bool utf8_ = true;  // the open file's code (Options\Log LogCode at its opening)
    std::string path_;
    // Writing fails: reported once, until a write succeeds again.
    bool failing_ = false;
    int error_ = 0;
    int logDay_ = 0;
    void StopFlushTimer();
    // False when the last forcing to disk has finished and failed.
    bool LastSyncOk();

    // Lines not written yet (with Hooks::timers): a buffer of its own, so a
    // line goes in with one check for room.
    std::unique_ptr<char[]> pending_;
    size_t pendingSize_ = 0;
    size_t pendingCapacity_ = 0;
    Timers::Handle flushTimer_ = 0;
    std::future<bool> sync_;  // forcing to disk, running or done
    std::chrono::steady_clock::time_point lastSync_{};
    std::tm stampTime_{};
    std::string stampFormat_;
    std::string stamp_;
    bool stampValid_ = false;
};

// The log for a frame, as a FrameLogMaker makes it: its view gets the
// open messages, warn the write error (empty: it goes into the view and the
// main window's as an error line).
// timers: Hooks::timers.
std::unique_ptr<FrameLog> MakeFrameLog(CFrame& frame, std::function<std::tm()> now,
                                       std::function<void(std::string_view text)> warn = {},
                                       Timers* timers = nullptr);

// The local time now, for Hooks::now.
std::tm LocalTimeNow();

// The program's frame logs: stamped with the local time, each written
// together a moment after its lines arrive (on timers).
class TimedFrameLogs final : public FrameLogMaker {
  public:
    explicit TimedFrameLogs(Timers& timers) : timers_(timers) {}
    std::unique_ptr<FrameLog> MakeLog(CFrame& frame) override {
        return MakeFrameLog(frame, LocalTimeNow, {}, &timers_);
    }

  private:
    Timers& timers_;
};

// "View log file": opens path with the desktop's handler for files. False
// when that could not be started; the caller shows LogText::kNoViewer with
// the path.
bool ViewLogFile(Shell& shell, std::string_view path);
