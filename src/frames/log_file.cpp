#include "frames/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#include "core/kanji.h"
#include "core/paths.h"
#include "frames/frame.h"
#include "frames/frame_registry.h"
#include "net/line_sender.h"
#include "platform/shell.h"
#include "settings/app_settings.h"
#include "settings/formatters.h"

namespace {

// Lines kept back are written at once when they reach this.
constexpr size_t kMaxPending = 256 * 1024;

constexpr size_t kMaxNameBytes = 128;
constexpr int kMaxAttempts = 10;

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool IsDroppedChar(unsigned char c) {
    switch (c) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '/':
        case '\\':
        case '|':
        case '.':
        case '*':
            return true;
        default:
            return false;
    }
}

// Length of the character at text[i]: 2 for a lead byte with a valid trail
// byte, 1 otherwise.
size_t CharLength(std::string_view text, size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsSjisLead(c) && i + 1 < text.size() &&
        IsSjisTrail(static_cast<unsigned char>(text[i + 1])))
        return 2;
    return 1;
}

// Settings text put into a file name (the date, the extension): separators,
// control bytes and lone lead bytes dropped.
void AppendWithoutSeparators(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = CharLength(text, i);
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 2)
            out.append(text.substr(i, 2));
        else if (c != '/' && c != '\\' && !IsControl(c) && !IsSjisLead(c))
            out.push_back(static_cast<char>(c));
        i += n;
    }
}

// Where the file name of path begins.
size_t FileNameStart(std::string_view path) {
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string_view::npos ? 0 : sep + 1;
}

std::string FormatMarker(std::string_view format, const std::tm& now) {
    std::string line = FormatTime(format, now);
    line += "\r\n";
    return line;
}

}  // namespace

std::string LogFileName(std::string_view name, const AppSettings& settings, const std::tm& now) {
    std::string out;
    size_t i = 0;
    while (i < name.size() && i < kMaxNameBytes) {
        const size_t n = CharLength(name, i);
        const auto c = static_cast<unsigned char>(name[i]);
        if (n == 2) {
            out.append(name.substr(i, 2));
        } else if (c == ':') {
            out.push_back('-');
            while (i + 1 < name.size() && i + 1 < kMaxNameBytes &&
                   IsDroppedChar(static_cast<unsigned char>(name[i + 1])))
                ++i;
        } else if (!IsDroppedChar(c) && !IsControl(c) && !IsSjisLead(c)) {
            out.push_back(static_cast<char>(c));
        }
        i += n;
    }
    if (settings.Log.Date) AppendWithoutSeparators(out, FormatTime(settings.Log.DateFormat, now));
    AppendWithoutSeparators(out, settings.Log.Extension);
    return out;
}

namespace {

// Control bytes a log keeps as they are: the formatting codes the view
// draws, and TAB, which only moves the text along.
bool KeptRaw(unsigned char c) {
    return c == 0x02 || c == 0x16 || c == 0x1F || c == '\t';
}

bool Escaped(unsigned char c) {
    return (c < 0x20 && !KeptRaw(c)) || c == 0x7F;
}

}  // namespace

bool NeedsLogEscape(std::string_view text) {
    // Neither a control byte nor DEL is ever part of a Shift-JIS or UTF-8
    // character, so bytes are looked at one by one.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return Escaped(static_cast<unsigned char>(c)); });
}

std::string LogSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!Escaped(c)) {
            out.push_back(ch);
            continue;
        }
        out.push_back('^');
        out.push_back(static_cast<char>(c ^ 0x40));
    }
    return out;
}

std::string LogFallbackPath(std::string_view path, int number) {
    const size_t nameStart = FileNameStart(path);
    const size_t dot = path.rfind('.');
    const size_t at = (dot == std::string_view::npos || dot < nameStart) ? path.size() : dot;
    std::string out(path.substr(0, at));
    out += '-';
    out += std::to_string(number);
    out.append(path.substr(at));
    return out;
}

LogFile::LogFile(int kind, std::function<std::string()> name, Hooks hooks)
    : kind_(kind), name_(std::move(name)), hooks_(std::move(hooks)) {
    logDay_ = hooks_.now().tm_mday;
}

LogFile::~LogFile() {
    Close();
    StopFlushTimer();
}

void LogFile::StopFlushTimer() {
    if (!flushTimer_) return;
    hooks_.timers->KillTimer(flushTimer_);
    flushTimer_ = 0;
}

const AppSettings& LogFile::Settings() const {
    return hooks_.settings();
}

void LogFile::Show(int kind, std::string_view text) const {
    if (hooks_.show) hooks_.show(kind, text);
}

bool LogFile::WriteLines(std::string_view bytes) {
    // Only this run writes the file (it holds the lock), so its end is where
    // the bytes go, with or without O_APPEND.
    const off_t start = ::lseek(fd_, 0, SEEK_END);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            break;
        }
        if (n == 0) {
            error_ = ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (done == bytes.size()) return true;
    // A line cut short would run into the next one written after the disk
    // has room again.
    const size_t lastEnd = bytes.substr(0, done).rfind('\n');
    const size_t keep = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
    if (start >= 0 && keep < done) {
        const off_t end = start + static_cast<off_t>(keep);
        if (::ftruncate(fd_, end) == 0) ::lseek(fd_, end, SEEK_SET);
    }
    return false;
}

namespace {

// Every missing folder on the way to the file at path, mode 0700. One that
// cannot be made is left to the open that follows, which reports it.
void MakeParentFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

}  // namespace

bool LogFile::Open(bool force) {
    if (IsOpen()) return true;
    const AppSettings& settings = Settings();
    const auto& log = settings.Log;
    const std::tm now = hooks_.now();
    std::string first;
    if (kind_ == FrameKind::kMain) {
        if (!force && !log.LogMain) return false;
        first = log.FileMain;
        // No file name to open nor to number: nothing is tried.
        if (FileNameStart(first) == first.size()) {
            Show(LineKind::kError, std::string(LogText::kCannotOpen) + first);
            return false;
        }
    } else {
        const bool chan = kind_ == FrameKind::kChan;
        if (!force && !(chan ? log.LogChan : log.LogTalk)) return false;
        const std::string fileName = LogFileName(name_ ? name_() : std::string(), settings, now);
        first = chan ? log.DirChan : log.DirTalk;
        // A name that would step out of the folder is never opened.
        if (fileName.empty() || fileName == "." || fileName == "..") {
            JoinPath(first, fileName);
            Show(LineKind::kError, std::string(LogText::kCannotOpen) + first);
            return false;
        }
        JoinPath(first, fileName);
    }

    // Relative names are in the program folder, wherever the program was
    // started from; a folder that is not there yet is made, for this user
    // only.
    if (!first.empty() && first.front() != '/') first = ProgramFilePath(first);
    MakeParentFolders(NativePath(first));

    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (log.Append) flags |= O_APPEND;
    // Emptying waits until the lock is held: another writer's file is left
    // as it is.
    std::string path = first;
    for (int failures = 0;;) {
        int fd = ::open(NativePath(path).c_str(), flags, 0600);
        if (fd >= 0) {
            int rc;
            do rc = ::flock(fd, LOCK_EX | LOCK_NB);
            while (rc < 0 && errno == EINTR);
            // Emptied as O_TRUNC would: regular files only.
            struct stat st {};
            const bool empty = !log.Append && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
            if (rc < 0 || (empty && ::ftruncate(fd, 0) < 0)) {
                ::close(fd);
                fd = -1;
            }
        }
        if (fd >= 0) {
            fd_ = fd;
            path_ = path;
            break;
        }
        Show(LineKind::kError, std::string(LogText::kCannotOpen) + path);
        if (++failures >= kMaxAttempts) return false;
        path = LogFallbackPath(first, failures);
    }
    failing_ = false;
    Show(LineKind::kStatus, std::string(LogText::kOpened) + path_);
    if (!WriteLines(FormatMarker(LogText::kStart, now))) ReportWriteError();
    return true;
}

void LogFile::Close() {
    if (!IsOpen()) return;
    Flush();
    WriteLines(FormatMarker(LogText::kStop, hooks_.now()));
    // The descriptor (and with it the lock) goes only once no one uses it.
    if (sync_.valid()) sync_.wait();
    ::fsync(fd_);
    ::close(fd_);  // also releases the lock
    fd_ = -1;
    path_.clear();
}

void LogFile::Write(std::string_view prefix, std::string_view text) {
    if (!IsOpen()) return;
    const std::tm now = hooks_.now();
    const AppSettings& settings = Settings();
    if (settings.Log.NewDate && now.tm_mday != logDay_) {
        Close();
        logDay_ = now.tm_mday;
        Open(false);
        if (!IsOpen()) return;
    }
    std::string safePrefix, safeText;
    if (NeedsLogEscape(prefix) || NeedsLogEscape(text)) {
        safePrefix = LogSafeText(prefix);
        safeText = LogSafeText(text);
        prefix = safePrefix;
        text = safeText;
    }
    std::tm said = now;
    if (hooks_.lineTime)
        if (const std::optional<std::time_t> time = hooks_.lineTime()) localtime_r(&*time, &said);
    const std::string& stamp = LineStamp(said, settings.Messages.TimeFormat);
    const size_t size = stamp.size() + 1 + prefix.size() + text.size() + 2;
    if (!hooks_.timers) {
        std::string line;
        line.reserve(size);
        line.append(stamp).append(1, ' ').append(prefix).append(text).append("\r\n");
        if (!WriteLines(line)) {
            ReportWriteError();
        } else if (::fsync(fd_) < 0) {
            error_ = errno;
            ReportWriteError();
        } else {
            failing_ = false;
        }
        return;
    }
    char* out = PendingRoom(size);
    std::memcpy(out, stamp.data(), stamp.size());
    out += stamp.size();
    *out++ = ' ';
    if (!prefix.empty()) std::memcpy(out, prefix.data(), prefix.size());
    out += prefix.size();
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out += text.size();
    out[0] = '\r';
    out[1] = '\n';
    pendingSize_ += size;
    // A flood must not grow the buffer without bound.
    if (pendingSize_ >= kMaxPending) {
        Flush();
        return;
    }
    // The first line kept back starts the wait; the timer stops when the
    // lines are written.
    if (!flushTimer_) flushTimer_ = hooks_.timers->StartTimer(kWriteDelayMs, [this] { Flush(); });
}

char* LogFile::PendingRoom(size_t bytes) {
    if (pendingSize_ + bytes > pendingCapacity_) {
        const size_t capacity = std::max(kMaxPending + 4096, 2 * (pendingSize_ + bytes));
        auto grown = std::make_unique<char[]>(capacity);
        if (pendingSize_) std::memcpy(grown.get(), pending_.get(), pendingSize_);
        pending_ = std::move(grown);
        pendingCapacity_ = capacity;
    }
    return pending_.get() + pendingSize_;
}

bool LogFile::Flush() {
    StopFlushTimer();
    if (!IsOpen()) return false;
    if (!pendingSize_) return true;
    const bool written = WriteLines(std::string_view(pending_.get(), pendingSize_));
    pendingSize_ = 0;
    // Forcing every line to disk would cost a disk write per line in a
    // flood; what write() took survives a crash of the program, and the
    // disk is made to take it within the second, on a thread of its own:
    // the disk may take long, and the window must not wait for it.
    if (!written) {
        ReportWriteError();
        return false;
    }
    if (!LastSyncOk()) {
        error_ = EIO;
        ReportWriteError();
        return false;
    }
    failing_ = false;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ >= std::chrono::seconds(1) && !sync_.valid()) {
        lastSync_ = now;
        try {
            sync_ = std::async(std::launch::async, [fd = fd_] { return ::fdatasync(fd) == 0; });
        } catch (const std::system_error&) {
            // No thread to be had: the caller waits this once.
            if (::fdatasync(fd_) != 0) {
                error_ = errno;
                ReportWriteError();
                return false;
            }
        }
    }
    return true;
}

bool LogFile::LastSyncOk() {
    if (!sync_.valid() || sync_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return true;
    return sync_.get();
}

void LogFile::ReportWriteError() {
    pendingSize_ = 0;
    // A full disk fails every line; saying so for each would bury the
    // window. The log stays open and goes on when the disk has room again.
    if (std::exchange(failing_, true)) return;
    std::string message = std::string(LogText::kWriteError) + path_;
    // The untranslated text: the system's translation would not be
    // Shift-JIS.
    if (const char* reason = ::strerrordesc_np(error_)) {
        std::string words(reason);
        if (!words.empty())
            words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
        message += ": " + words;
    }
    if (hooks_.warn)
        hooks_.warn(message);
    else
        Show(LineKind::kError, message);
}

const std::string& LogFile::LineStamp(const std::tm& now, const std::string& format) {
    if (!stampValid_ || now.tm_sec != stampTime_.tm_sec || now.tm_min != stampTime_.tm_min ||
        now.tm_hour != stampTime_.tm_hour || now.tm_mday != stampTime_.tm_mday ||
        now.tm_mon != stampTime_.tm_mon || now.tm_year != stampTime_.tm_year ||
        now.tm_wday != stampTime_.tm_wday || now.tm_isdst != stampTime_.tm_isdst ||
        format != stampFormat_) {
        stamp_ = FormatTime(format, now);
        stampTime_ = now;
        stampFormat_ = format;
        stampValid_ = true;
    }
    return stamp_;
}

std::tm LocalTimeNow() {
    // localtime_r takes a lock and reads the zone each time; within one
    // second its answer is the same.
    static std::time_t last = -1;
    static std::tm tm{};
    const std::time_t t = std::time(nullptr);
    if (t != last) {
        localtime_r(&t, &tm);
        last = t;
    }
    return tm;
}

std::unique_ptr<FrameLog> MakeFrameLog(CFrame& frame, std::function<std::tm()> now,
                                       std::function<void(std::string_view text)> warn,
                                       Timers* timers) {
    LogFile::Hooks hooks;
    hooks.now = now ? std::move(now) : std::function<std::tm()>(LocalTimeNow);
    hooks.show = [&frame](int kind, std::string_view text) { frame.AppendToView(kind, {}, text); };
    if (warn) {
        hooks.warn = std::move(warn);
    } else {
        // A window the user is not looking at may be the one whose log
        // fails: the main window says so too.
        hooks.warn = [&frame](std::string_view text) {
            frame.AppendToView(LineKind::kError, {}, text);
            CFrame* main = frame.registry().mainFrame();
            if (main && main != &frame) main->AppendToView(LineKind::kError, {}, text);
        };
    }
    hooks.timers = timers;
    hooks.settings = [&frame]() -> const AppSettings& { return frame.settings(); };
    hooks.lineTime = [&frame] { return frame.lines().currentLineTime(); };
    const int kind = frame.kind();
    auto name = [&frame, kind]() {
        return kind == FrameKind::kChan ? frame.target() : frame.registryKey();
    };
    return std::make_unique<LogFile>(kind, std::move(name), std::move(hooks));
}

bool ViewLogFile(Shell& shell, std::string_view path) {
    if (path.empty()) return false;
    // A path read as an option by the opener would not be a file.
    std::string file(path);
    if (file.front() == '-') file.insert(0, "./");
    return shell.StartProgram("xdg-open", {file});
}
