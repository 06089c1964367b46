// Finding text in a conversation's lines. Offsets are bytes of
// TextLine::text() (Shift-JIS); a hit starts and ends between characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "frames/text_view.h"

class CText;

struct TextHit {
    TextPoint start;
    size_t length = 0;
    bool operator==(const TextHit&) const = default;
};

// Every hit of needle in one line's text, left to right, not overlapping.
// Without matchCase ASCII letters match in either case; a two-byte
// character always as it is.
std::vector<std::pair<size_t, size_t>> FindInLine(std::string_view text, std::string_view needle,
                                                  bool matchCase);

// The hit after (before, with backward) the one at from, round past the end
// (the start); from empty: the search starts at the newest line (backward)
// or the oldest. Nothing when needle is empty or found nowhere.
std::optional<TextHit> FindHit(const CText& text, std::string_view needle, bool matchCase,
                               std::optional<TextPoint> from, bool backward);
