#include "frame_fakes.h"

void RecordingWindow::AppendLine(const TextLine& line, std::string_view prefix,
                                 std::string_view text) {
    lines.push_back({line.kind, std::string(prefix), std::string(text)});
    built.push_back(line);
}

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
