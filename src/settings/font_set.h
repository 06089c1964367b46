// The eight fonts and colours of the conversation windows, and the stored
// form of them in section "Font" of the profile. This side keeps plain font
// attributes; the window code turns them into real fonts (a negative height
// is a pixel size, the weight is on the 1-1000 scale, an empty face name is
// the system font with a Japanese family first).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/profile_store.h"
#include "settings/report.h"

// A colour in the 0x00BBGGRR form the stored values use.
using Colour = uint32_t;

struct FontAttributes {
    int32_t height = 0;  // negative: character height without internal leading
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;  // 400 normal, 700 bold, 0 any
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;  // Shift-JIS; empty: the platform picks a face

    bool operator==(const FontAttributes&) const = default;
};

inline constexpr size_t kMaxFaceName = 32;  // bytes
inline constexpr uint8_t kAnsiCharSet = 0;
inline constexpr uint8_t kShiftJisCharSet = 128;

// Attributes a font can be made from: weight 0..1000, height and width
// within +-1000, face name at most kMaxFaceName bytes of well-formed
// Shift-JIS without control characters.
bool IsUsableFont(const FontAttributes& font);

enum class FontKind { kMessage, kNotice, kStatus, kError, kNickList, kKeyword, kTime, kNick };
inline constexpr int kFontKindCount = 8;

struct FontEntry {
    std::optional<FontAttributes> font;
    Colour colour = 0;
    std::string name;  // value name in section "Font" and button caption
    int buttonId = 0;
};

struct FontSet {
    std::array<FontEntry, kFontKindCount> entries;
    // Derived from entry 0 (Message) by RebuildVariants.
    FontAttributes normal, bold, underline, boldUnderline;
    Colour back = 0;

    FontEntry& operator[](FontKind kind) { return entries[static_cast<size_t>(kind)]; }
    const FontEntry& operator[](FontKind kind) const { return entries[static_cast<size_t>(kind)]; }
};

std::string_view FontKindName(FontKind kind);
int FontButtonId(FontKind kind);
FontAttributes DefaultFontAttributes(FontKind kind);
// Message's default colour is the system's window text colour.
Colour DefaultFontColour(FontKind kind, Colour windowText);
// What stands in for the stock system font of the desktop: height 0 (the
// desktop's own size), weight 400, Shift-JIS, no face name.
FontAttributes StockSystemFontAttributes();

// Recreates normal, bold, underline and boldUnderline from entry 0.
void RebuildVariants(FontSet& fonts);

// Builds the whole set from section "Font"; anything missing or unusable
// takes the kind's default.
FontSet LoadFonts(ProfileStore& profile, Colour windowText, Colour window);
// Writes "Back" and the eight kind values, then flushes the profile. False,
// with an Error line through report, when the profile could not be written.
bool SaveFonts(const FontSet& fonts, ProfileStore& profile, const ErrorReporter& report);

// The stored value of one kind: height, width, escapement, orientation,
// weight, italic, underline, strike-out, character set, output precision,
// clipping precision, quality, pitch and family, the colour as hexadecimal
// (six upper-case digits written, any number read) and the face name, the
// rest of the value after the fourteenth comma (its first kMaxFaceName
// bytes, spaces and commas included; it may be empty). Nothing when the value
// does not hold all fifteen fields: a value that ends after the colour has
// no face name field and is not used.
std::string FontValueText(const FontAttributes& font, Colour colour);
std::optional<std::pair<FontAttributes, Colour>> ParseFontValue(std::string_view text);
// "Back": six upper-case hexadecimal digits written; leading hexadecimal
// digits read.
std::string ColourText(Colour colour);
std::optional<Colour> ParseColour(std::string_view text);
