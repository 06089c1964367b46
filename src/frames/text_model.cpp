/*
 * Stores a frame's lines in chunks of 256 slots and counts the bytes they take. An append works
 * out the stamp, builds the line, moves it into the next free slot, books its bytes and then lets
 * the shared budget enforce its limit. A release drops one whole chunk from the front and puts a
 * notice in its place. The next slot is worked out from the appended and released counters, so
 * these must move in step with the chunks.
 */
#include "frames/text_model.h"

#include <new>
#include <utility>

#include <malloc.h>

#include "core/line_kind.h"
#include "frames/frame.h"
#include "frames/scrollback_budget.h"
#include "settings/formatters.h"

std::function<bool()> gTextAllocationFails;

namespace {

const AppSettings& DefaultSettings() {
    static const AppSettings defaults;
    return defaults;
}

std::tm SystemLocalNow() {
    // localtime_r takes a lock and reads the zone each time; within one
    // second its answer is the same.
    static std::time_t last = -1;
    static std::tm local{};
    const std::time_t now = std::time(nullptr);
    if (now != last) {
        localtime_r(&now, &local);
        last = now;
    }
    return local;
}

// Field by field, as std::tm has no equality of its own. tm_isdst tells apart the two passes of
// the hour that repeats when summer time ends.
bool SameSecond(const std::tm& a, const std::tm& b) {
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
           a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year &&
           a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday && a.tm_isdst == b.tm_isdst;
}

}  // namespace

std::optional<std::string> LineTimeStamp(const AppSettings::MessagesSection& messages,
                                         const std::tm& now) {
    if (messages.Time == 0) return std::nullopt;
    return FormatTime(messages.TimeFormat, now);
}

CText::CText(CTextSources sources) : sources_(std::move(sources)) {
    if (!sources_.settings) sources_.settings = &DefaultSettings;
    if (!sources_.localTime) sources_.localTime = &SystemLocalNow;
    if (sources_.budget) sources_.budget->Join(*this);
}

CText::~CText() {
    if (sources_.budget) sources_.budget->Leave(*this);
}

std::string CText::ReleasedNotice(uint64_t lines, std::string_view logPath) {
    std::string count = std::to_string(lines);
    // Works from the right, so an inserted comma never shifts a place still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (size_t i = count.size(); i > 3; i -= 3) count.insert(i - 3, ",");
    std::string text = "*" + count + (lines == 1 ? " earlier line is" : " earlier lines are") +
                       " no longer held here";
    if (!logPath.empty()) {
        text += "; they are in the log file ";
        text += logPath;
    }
    text += ".";
    return text;
}

// Keeps three totals in step: the chunk's, the model's and the budget's. bytes is negative when
// memory is given back.
void CText::Hold(Chunk& chunk, int64_t bytes) {
    chunk.bytes = uint64_t(int64_t(chunk.bytes) + bytes);
    held_ = uint64_t(int64_t(held_) + bytes);
    if (sources_.budget) sources_.budget->Change(bytes);
}

void CText::ReleaseOldestChunk() {
    if (!CanReleaseChunk()) return;
    // The notice first: should it fail for want of memory, the old one
    // stays (its count short) and the lines still go.
    try {
        const std::string path = sources_.logPath ? sources_.logPath() : std::string();
        notice_ = BuildTextLine(LineKind::kStatus, std::nullopt, {},
                                ReleasedNotice(released_ + kChunkLines, path), nullptr);
    } catch (const std::bad_alloc&) {
    }
    Chunk& oldest = chunks_.front();
    // Must come before pop_front, which destroys the chunk that oldest refers to.
    Hold(oldest, -int64_t(oldest.bytes));
    chunks_.pop_front();
    released_ += kChunkLines;
    // Called last, when the counters, the chunks and the notice already agree, so the callback can
    // read the model.
    if (sources_.released) sources_.released();
}

// The view returned points into stamp_ and holds until the stamp is next formatted; AppendLine
// uses it up at once.
std::optional<std::string_view> CText::TimeStamp() {
    const AppSettings::MessagesSection& messages = sources_.settings().Messages;
    if (messages.Time == 0) return std::nullopt;
    std::tm now = sources_.localTime();
    if (sources_.lineTime)
        if (const std::optional<std::time_t> said = sources_.lineTime()) localtime_r(&*said, &now);
    if (!stampValid_ || !SameSecond(now, stampTime_) || messages.TimeFormat != stampFormat_) {
        stamp_ = LineTimeStamp(messages, now);
        stampTime_ = now;
        stampFormat_ = messages.TimeFormat;
        stampValid_ = true;
    }
    if (!stamp_) return std::nullopt;
    return *stamp_;
}

const TextLine& CText::AppendLine(int kind, std::string_view prefix, std::string_view text) {
    if (gTextAllocationFails && gTextAllocationFails()) throw std::bad_alloc();
    const std::optional<std::string_view> stamp = TimeStamp();
    // Built before anything changes, so that a failure leaves no trace; a
    // chunk made for a line that then failed waits for the next one.
    TextLine built = BuildTextLine(kind, stamp, prefix, text, sources_.findKeyword);
    const size_t kept = keptLines();
    // True when no slot is free, also at the very start (0 lines, 0 chunks). Releases take whole
    // chunks, so the remainder still finds the slot: 600 appended and 256 released leave 344, and
    // the next line goes to slot 88 of the second chunk.
    if (kept == chunks_.size() * kChunkLines) {
        Chunk chunk{std::vector<TextLine>(kChunkLines), 0};
        const int64_t slots = int64_t(malloc_usable_size(chunk.lines.data()) + sizeof(size_t));
        chunks_.push_back(std::move(chunk));
        Hold(chunks_.back(), slots);
    }
    Chunk& chunk = chunks_.back();
    TextLine& slot = chunk.lines[kept % kChunkLines];
    slot = std::move(built);
    ++appended_;
    Hold(chunk, int64_t(slot.HeldBytes()));
    // May release chunks of this model too, but never the last one, so slot stays valid for the
    // caller.
    if (sources_.budget) sources_.budget->Enforce();
    return slot;
}
