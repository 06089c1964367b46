/*
 * Searches lines byte by byte while keeping to whole Shift-JIS characters. FindInLine walks one
 * line and asks MatchesAt at each character start. FindHit goes through the lines in a ring from
 * its starting point and returns the first hit its direction meets.
 */
#include "frames/text_find.h"

#include "core/kanji.h"
#include "frames/text_model.h"

namespace {

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool MatchesAt(std::string_view text, size_t at, std::string_view needle, bool matchCase) {
    if (needle.size() > text.size() - at) return false;
    for (size_t i = 0; i < needle.size(); ++i) {
        const char a = text[at + i], b = needle[i];
        if (a == b) continue;
        if (matchCase || Fold(a) != Fold(b)) return false;
        // A trail byte in the line is no letter even where it looks like one.
        if (i > 0 && IsSjisLead(static_cast<unsigned char>(text[at + i - 1]))) return false;
    }
    // The hit must not end inside a two-byte character.
    const size_t end = at + needle.size();
    // Walks whole characters from the hit's start. A needle of the single byte 0x83 on the
    // character 0x83 0x41 steps to at + 2, past end at at + 1, and is refused.
    size_t pos = at;
    while (pos < end) pos += IsSjisLead(static_cast<unsigned char>(text[pos])) ? 2 : 1;
    return pos == end;
}

size_t NextChar(std::string_view text, size_t pos) {
    return pos +
           (IsSjisLead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1);
}

}  // namespace

std::vector<std::pair<size_t, size_t>> FindInLine(std::string_view text, std::string_view needle,
                                                  bool matchCase) {
    std::vector<std::pair<size_t, size_t>> hits;
    if (needle.empty()) return hits;
    for (size_t pos = 0; pos < text.size();) {
        if (MatchesAt(text, pos, needle, matchCase)) {
            // Going on behind the hit keeps hits apart: "aa" in "aaa" gives only the one at 0.
            hits.emplace_back(pos, needle.size());
            pos += needle.size();
        } else {
            pos = NextChar(text, pos);
        }
    }
    return hits;
}

std::optional<TextHit> FindHit(const CText& text, std::string_view needle, bool matchCase,
                               std::optional<TextPoint> from, bool backward) {
    const size_t lines = text.size();
    if (needle.empty() || lines == 0) return std::nullopt;
    const size_t first = from ? std::min(from->line, lines - 1) : backward ? lines - 1 : 0;
    // The starting line is looked at twice: after the hit, and at the end
    // of the round before it.
    for (size_t step = 0; step <= lines; ++step) {
        // Adding lines before subtracting keeps the unsigned value from wrapping: with 5 lines and
        // first 1, step 2 gives (1 + 5 - 2) % 5 = 4, the newest line.
        const size_t index =
            backward ? (first + lines - step % lines) % lines : (first + step) % lines;
        const auto hits = FindInLine(text.line(index).text(), needle, matchCase);
        if (!backward) {
            // Only step 0 is bound by from. At step == lines the same line counts in full, so a
            // sole hit is found again.
            for (const auto& [offset, length] : hits)
                if (!from || step > 0 || offset > from->offset)
                    return TextHit{{index, offset}, length};
        } else {
            for (auto it = hits.rbegin(); it != hits.rend(); ++it)
                if (!from || step > 0 || it->first < from->offset)
                    return TextHit{{index, it->first}, it->second};
        }
    }
    return std::nullopt;
}
