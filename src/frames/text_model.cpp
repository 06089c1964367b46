#include "frames/text_model.h"

#include <utility>

#include "frames/frame.h"
#include "settings/formatters.h"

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
}

std::optional<std::string_view> CText::TimeStamp() {
    const AppSettings::MessagesSection& messages = sources_.settings().Messages;
    if (messages.Time == 0) return std::nullopt;
    const std::tm now = sources_.localTime();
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
    const std::optional<std::string_view> stamp = TimeStamp();
    if (size_ % kChunkLines == 0) chunks_.push_back(std::make_unique<TextLine[]>(kChunkLines));
    TextLine& slot = chunks_.back()[size_ % kChunkLines];
    slot = BuildTextLine(kind, stamp, prefix, text, sources_.findKeyword);
    ++size_;
    return slot;
}
