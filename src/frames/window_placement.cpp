/*
 * Converts between the comma-separated numbers kept for a window and a PlacementRect. The text
 * holds two corners while the struct holds one corner and a size, so readers subtract and writers
 * add. Parsing yields a complete array or nothing, and the callers choose the fallback: the
 * current rectangle for ordinary windows, a corner square for the ISON window.
 */
#include "frames/window_placement.h"

#include <charconv>
#include <vector>

namespace {

// "%d,%d,..." as the C library reads it: optional spaces and sign before
// each number, text after the last number ignored.
template <size_t N>
std::optional<std::array<int, N>> ParseInts(std::string_view text) {
    std::array<int, N> out{};
    size_t pos = 0;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != ',') return std::nullopt;
            ++pos;
        }
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        // std::from_chars accepts a minus sign but neither a plus sign nor leading blanks, so both
        // are stepped over first.
        if (pos < text.size() && text[pos] == '+') ++pos;
        const char* begin = text.data() + pos;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(begin, end, out[i]);
        // Fails on a field without digits and on a number outside int's range, so "1,,3,4" gives
        // none at its second field.
        if (ec != std::errc()) return std::nullopt;
        pos = size_t(ptr - text.data());
    }
    return out;
}

}  // namespace

std::optional<std::array<int, 4>> ParsePlacement4(std::string_view text) {
    return ParseInts<4>(text);
}

std::optional<std::array<int, 8>> ParsePlacement8(std::string_view text) {
    return ParseInts<8>(text);
}

std::string FormatPlacement(const PlacementRect& r) {
    // Right and bottom are written, not the size: x 10, y 20, 400 wide and 250 high gives
    // "10,20,410,270".
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.x + r.width) +
           "," + std::to_string(r.y + r.height);
}

std::string FormatPlacement(const PlacementRect& rect, const std::array<int, 4>& panes) {
    std::string text = FormatPlacement(rect);
    for (int size : panes) text += "," + std::to_string(size);
    return text;
}

PlacementRect DefaultPlacement(const PlacementRect& work) {
    // Multiplying before dividing keeps the integer arithmetic from truncating the ratio to 0. A
    // 1000 x 800 area at 0,0 gives 600 x 480 at 200,160.
    const int width = work.width * 3 / 5;
    const int height = work.height * 3 / 5;
    return {work.x + (work.width - width) / 2, work.y + (work.height - height) / 2, width, height};
}

PlacementRect PlacementFromSaved(const std::optional<std::string>& saved, bool withPosition,
                                 const PlacementRect& work, const PlacementRect& current) {
    if (!saved) return DefaultPlacement(work);
    const std::optional<std::array<int, 4>> v = ParsePlacement4(*saved);
    if (!v) return current;
    // Starts from current so that x and y survive when withPosition is false.
    PlacementRect rect = current;
    rect.width = (*v)[2] - (*v)[0];
    rect.height = (*v)[3] - (*v)[1];
    if (withPosition) {
        rect.x = (*v)[0] + work.x;
        rect.y = (*v)[1] + work.y;
    }
    return rect;
}

PlacementRect ClampToDesktop(PlacementRect rect, int w, int h) {
    if (rect.width > w || rect.width < 10) rect.width = w;
    if (rect.height > h || rect.height < 10) rect.height = h;
    // The size has to be settled before this step, as the shift depends on it: on a width of 1024,
    // a 400 wide window at x 900 moves to 624.
    if (rect.x + rect.width > w) rect.x = w - rect.width;
    if (rect.y + rect.height > h) rect.y = h - rect.height;
    if (rect.x < 0) rect.x = 0;
    if (rect.y < 0) rect.y = 0;
    return rect;
}

PlacementRect IsonPlacement(const std::optional<std::string>& saved, int w, int h) {
    constexpr int kSide = 140;
    const PlacementRect corner{w - kSide, h - kSide, kSide, kSide};
    if (!saved) return corner;
    const std::optional<std::array<int, 4>> v = ParsePlacement4(*saved);
    if (!v) return corner;
    PlacementRect rect{(*v)[0], (*v)[1], (*v)[2] - (*v)[0], (*v)[3] - (*v)[1]};
    if (rect.width < 10 || rect.width > w || rect.height < 10 || rect.height > h) return corner;
    if (rect.x >= w) rect.x = w - rect.width;
    if (rect.y >= h) rect.y = h - rect.height;
    return rect;
}
