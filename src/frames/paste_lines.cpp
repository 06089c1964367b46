/*
 * Finds one break at a time and copies out the text before it.
 */
#include "frames/paste_lines.h"

std::vector<std::string> SplitPasteLines(std::string_view text) {
    std::vector<std::string> lines;
    if (text.find_first_of("\r\n") == std::string_view::npos) return lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // In "a\r\nb" end is 1 and start 2; skipping to 3 keeps "\r\n" one break.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}
