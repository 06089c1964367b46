// CText's lines: the Qt-free model behind the message view of every frame.
// It keeps the lines written into the frame since it opened, oldest first,
// within the memory budget it shares with the other windows; layout,
// painting, scrolling and selection are the window's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/text_line.h"
#include "settings/app_settings.h"

class ScrollbackBudget;

// The tests' way to make the model's allocations fail: while set and
// answering true, an append throws std::bad_alloc before it allocates, as
// an allocation that failed would. Exhausting real memory would take the
// test machine with it.
extern std::function<bool()> gTextAllocationFails;

// The time stamp a line appended at `now` starts with under these
// settings (Time, TimeFormat), without the space after it; none when Time
// is off. TimeFormat is the user's text and goes through FormatTime only.
std::optional<std::string> LineTimeStamp(const AppSettings::MessagesSection& messages,
                                         const std::tm& now);

struct CTextSources {
    // The settings in force, read at every append so that a changed
    // setting applies from the next line on. Empty: the defaults.
    std::function<const AppSettings&()> settings;
    // The local time now. Empty: the system clock.
    std::function<std::tm()> localTime;
    // The keyword list's search. Empty: no keywords.
    KeywordFinder findKeyword;
    // The budget shared with the other windows; null: no limit.
    ScrollbackBudget* budget = nullptr;
    // Where the frame's log is being written (Shift-JIS), empty when it is
    // not: the notice of released lines names it.
    std::function<std::string()> logPath;
    // The budget released some of the oldest lines (perhaps while another
    // window was appending): the view's indexes have moved.
    std::function<void()> released = {};
    // When the line being written says it was said (a server's time tag, as
    // a bouncer's playback has it): its stamp shows that moment in local
    // time. Empty, or nothing: now.
    std::function<std::optional<std::time_t>()> lineTime = {};
};

// Index 0 is the oldest line held. Once lines were released it is instead
// a notice saying how many and where they are (the log), and the oldest
// line held is index 1: a view keeps one index space, shifted by the lines
// released (releasedLines()).
class CText {
  public:
    static constexpr size_t kChunkLines = 256;

    explicit CText(CTextSources sources = {});
    ~CText();
    // The budget keeps the address.
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    // prefix: the nick prefix the frame made, empty for none. The window
    // lays the new line out, keeps the end in view if it was, and tells
    // the frame when the returned line hasKeyword. std::bad_alloc leaves
    // the model as it was, without the line.
    const TextLine& AppendLine(int kind, std::string_view prefix, std::string_view text);

    size_t size() const { return keptLines() + (released_ ? 1 : 0); }
    bool empty() const { return size() == 0; }
    const TextLine& line(size_t index) const {
        if (released_) {
            if (index == 0) return notice_;
            --index;
        }
        return chunks_[index / kChunkLines].lines[index % kChunkLines];
    }

    // Lines appended and not released.
    size_t keptLines() const { return appended_ - released_; }
    // Lines released so far, oldest first, in whole chunks.
    uint64_t releasedLines() const { return released_; }
    // What the lines take: their slots, chunk by chunk, and each line's
    // block of text and runs, as the allocator reports them.
    uint64_t heldBytes() const { return held_; }

    // For the budget: the oldest chunk can go when it is not the one being
    // filled.
    bool CanReleaseChunk() const { return chunks_.size() > 1; }
    void ReleaseOldestChunk();
    void DetachBudget() { sources_.budget = nullptr; }

    // The first line of a view whose oldest lines were released.
    static std::string ReleasedNotice(uint64_t lines, std::string_view logPath);

  private:
    struct Chunk {
        // Sized once and never grown, so no line moves.
        std::vector<TextLine> lines;
        uint64_t bytes = 0;  // the slots and every line's block
    };
    void Hold(Chunk& chunk, int64_t bytes);

    // The time stamp for now, formatted again only when the second or the
    // format has changed: a flood brings many lines a second.
    std::optional<std::string_view> TimeStamp();

    CTextSources sources_;
    std::tm stampTime_{};
    std::string stampFormat_;
    std::optional<std::string> stamp_;
    bool stampValid_ = false;
    // In fixed chunks, so that a long session never moves the lines it
    // has, nor needs one block for all, and releasing the oldest is cheap
    // and gives the memory back.
    std::deque<Chunk> chunks_;
    uint64_t appended_ = 0;
    uint64_t released_ = 0;
    uint64_t held_ = 0;
    TextLine notice_;
};
