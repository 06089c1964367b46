// The kinds of line every view shows: each has its own font and colour, and
// the fonts are stored under these names.
#pragma once

namespace LineKind {
constexpr int kMessage = 0;
constexpr int kNotice = 1;
constexpr int kStatus = 2;
constexpr int kError = 3;
}  // namespace LineKind
