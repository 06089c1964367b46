#include "frames/text_model.h"

#include <algorithm>
#include <utility>

#include "frames/frame.h"
#include "settings/formatters.h"

namespace {

std::tm SystemLocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

std::optional<std::string> LineTimeStamp(const AppSettings::MessagesSection& messages,
                                         const std::tm& now) {
    if (messages.Time == 0) return std::nullopt;
    return FormatTime(messages.TimeFormat, now);
}

CText::CText(CTextSources sources) : sources_(std::move(sources)) {
    if (!sources_.settings) sources_.settings = &FrameSettings;
    if (!sources_.localTime) sources_.localTime = &SystemLocalNow;
}

const TextLine& CText::AppendLine(int kind, std::string_view prefix, std::string_view text) {
    const std::optional<std::string> stamp =
        LineTimeStamp(sources_.settings().Messages, sources_.localTime());
    std::optional<std::string_view> stampView;
    if (stamp) stampView = *stamp;
    lines_.push_back(BuildTextLine(kind, stampView, prefix, text, sources_.findKeyword));
    return lines_.back();
}

void CText::SetLayout(size_t index, int32_t rows, int32_t height) {
    if (index >= lines_.size()) return;
    lines_[index].rows = std::max<int32_t>(rows, 1);
    lines_[index].height = height;
}
