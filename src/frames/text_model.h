// CText's lines: the Qt-free model behind the message view of every frame.
// It keeps every line written into the frame since it opened, oldest
// first; layout, painting, scrolling and selection are the window's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/text_line.h"
#include "settings/app_settings.h"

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
};

class CText {
  public:
    explicit CText(CTextSources sources = {});

    // prefix: the nick prefix the frame made, empty for none. The window
    // lays the new line out, keeps the end in view if it was, and tells
    // the frame when the returned line hasKeyword.
    const TextLine& AppendLine(int kind, std::string_view prefix, std::string_view text);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const TextLine& line(size_t index) const {
        return chunks_[index / kChunkLines][index % kChunkLines];
    }

  private:
    // The time stamp for now, formatted again only when the second or the
    // format has changed: a flood brings many lines a second.
    std::optional<std::string_view> TimeStamp();

    CTextSources sources_;
    std::tm stampTime_{};
    std::string stampFormat_;
    std::optional<std::string> stamp_;
    bool stampValid_ = false;
    // Never trimmed while the window lives. In fixed chunks, so that a long
    // session never moves the lines it has, nor needs one block for all.
    static constexpr size_t kChunkLines = 256;
    std::vector<std::unique_ptr<TextLine[]>> chunks_;
    size_t size_ = 0;
};
