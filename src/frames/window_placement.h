// Where a frame's window opens and what is kept of it: the "%d,%d,%d,%d"
// rectangle (left, top, right, bottom) under Window\<section>, and for a
// channel the eight numbers under Window\Chan-<channel key> that add the
// view's and the nick list's pane sizes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

struct PlacementRect {
    int x = 0, y = 0, width = 400, height = 250;
    bool operator==(const PlacementRect&) const = default;
};

// Four integers, or none when the text is not four.
std::optional<std::array<int, 4>> ParsePlacement4(std::string_view text);
std::optional<std::array<int, 8>> ParsePlacement8(std::string_view text);
std::string FormatPlacement(const PlacementRect& rect);
// With the pane sizes: view width, view height, nick list width, height.
std::string FormatPlacement(const PlacementRect& rect, const std::array<int, 4>& panes);

// Where a window opens that has no placement kept: 60% of the work area's
// width and height, centred in it.
PlacementRect DefaultPlacement(const PlacementRect& work);

// The rectangle a saved value gives, before clamping: none saved is the
// default placement in the work area; a value that is not four integers
// leaves the size as it was (current). The position is taken for the main
// window only (withPosition), offset by the work area's corner.
PlacementRect PlacementFromSaved(const std::optional<std::string>& saved, bool withPosition,
                                 const PlacementRect& work, const PlacementRect& current);

// Onto a desktop of this size: a width or height out of 10..the desktop's
// becomes the desktop's; a window past the right or bottom edge moves in;
// negative coordinates become 0.
PlacementRect ClampToDesktop(PlacementRect rect, int desktopWidth, int desktopHeight);

// The ISON window's rectangle on a desktop of this size from its saved
// "%d,%d,%d,%d" (left, top, right, bottom). None saved, or a value that is
// not four integers or whose size is under 10 or beyond the desktop: 140 x
// 140 in the bottom right corner. A window whose left edge lies at or past
// the desktop's right edge moves left until its right edge meets it, and
// one whose top lies at or below the bottom moves up likewise; one that
// still shows in part stays where it was put.
PlacementRect IsonPlacement(const std::optional<std::string>& saved, int desktopWidth,
                            int desktopHeight);
