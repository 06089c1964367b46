/*
 * Records what a frame tells its window. Appended lines are split back into prefix and message by
 * their text attributes, and state changes set flags and join a call list in order.
 */
#include "frame_fakes.h"

void RecordingWindow::LinesAppended(const CText& text, size_t count) {
    // The new lines are the last count of the model: with 10 lines and a count of 3, indexes 7 to
    // 9. The count must not exceed the size, or the unsigned start wraps.
    for (size_t i = text.size() - count; i < text.size(); ++i) {
        const TextLine& line = text.line(i);
        const std::string_view shown = line.text();
        // The prefix and the message as the frame printed them, read back
        // from the marks: the time stamp and the space after it go.
        size_t start = 0;
        while (start < shown.size() && (line.AttributeAt(start) & TextAttr::kTime)) ++start;
        if (start > 0 && start < shown.size() && shown[start] == ' ') ++start;
        size_t end = start;
        while (end < shown.size() && (line.AttributeAt(end) & TextAttr::kNick)) ++end;
        lines.push_back({line.kind, std::string(shown.substr(start, end - start)),
                         std::string(shown.substr(end))});
        built.push_back(line);
    }
}

// Unlike Activate, this leaves active unchanged.
void RecordingWindow::Restore(bool keepFocus) {
    minimised = false;
    calls.push_back(keepFocus ? "Restore(keep)" : "Restore");
}

void RecordingWindow::Minimise() {
    minimised = true;
    active = false;
    calls.push_back("Minimise");
}

void RecordingWindow::Activate() {
    minimised = false;
    active = true;
    calls.push_back("Activate");
}

std::vector<std::string> RecordingWindow::texts() const {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.text);
    return out;
}
