/*
 * Turns fonts and colours into comma-separated text and back, and fills a FontSet from the profile
 * or from a table of defaults. A stored value counts only if it parses and then passes
 * IsUsableFont; otherwise font and colour both fall back to the defaults of their kind. The
 * normal, bold and underlined variants are copies derived from the Message font, so code that
 * changes that font later has to call RebuildVariants again. Saving writes the background colour
 * and each kind, then flushes the profile once.
 */
#include "settings/font_set.h"

#include <limits>

#include "core/kanji.h"
#include "settings/app_settings.h"

namespace {

constexpr std::string_view kFontSection = "Font";
constexpr std::string_view kBackKey = "Back";

// Lies above the magnitude of every 32-bit number, so stopping there refuses nothing acceptable,
// while one more digit on a smaller value still fits easily in 64 bits.
constexpr long long kBeyondInt32 = 1LL << 33;
constexpr uint8_t kOutTrueTypePrecision = 4;
constexpr uint8_t kDraftQuality = 1;
constexpr uint8_t kVariablePitch = 2;

struct KindDefault {
    std::string_view name;
    int32_t height;
    int32_t weight;
    bool systemCharSet;  // else ANSI
    Colour colour;       // Message: the window text colour instead
    int buttonId;
};

// The rows must stand in the order of FontKind, because DefaultOf uses the enum value as index.
// The names are also the profile keys, so renaming one means its stored value is no longer found.
constexpr std::array<KindDefault, kFontKindCount> kKinds = {{
    {"Message", -16, 400, true, 0x000000, 1168},
    {"Notice", -14, 700, true, 0x008000, 1169},
    {"Status", -14, 700, true, 0x800000, 1170},
    {"Error", -14, 700, true, 0x0000FF, 1171},
    {"NickList", -12, 400, false, 0x000000, 1172},
    {"Keyword", -16, 700, true, 0xFF0000, 1176},
    {"Time", -12, 400, false, 0x000000, 1177},
    {"Nick", -15, 400, false, 0x202020, 1185},
}};

const KindDefault& DefaultOf(FontKind kind) {
    return kKinds[static_cast<size_t>(kind)];
}

// A small cursor over a stored value; every reader leaves pos untouched
// when it fails.
struct Reader {
    std::string_view text;
    size_t pos = 0;

    void SkipSpace() {
        // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
        // return.
        while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
            ++pos;
    }
    // Decimal with optional sign, after optional white space (the way the
    // values have always been read). min and max lie within 32 bits.
    std::optional<long long> Decimal(long long min, long long max) {
        // Work is done on a copy that is assigned back only on success, which is how a failure
        // leaves pos untouched.
        Reader r = *this;
        r.SkipSpace();
        bool negative = false;
        if (r.pos < r.text.size() && (r.text[r.pos] == '+' || r.text[r.pos] == '-')) {
            negative = r.text[r.pos] == '-';
            ++r.pos;
        }
        const size_t first = r.pos;
        long long value = 0;
        while (r.pos < r.text.size() && r.text[r.pos] >= '0' && r.text[r.pos] <= '9') {
            value = value * 10 + (r.text[r.pos] - '0');
            // Checked within the loop, so that a long run of digits ends here before it can
            // overflow.
            if (value > kBeyondInt32) return std::nullopt;
            ++r.pos;
        }
        // A lone sign or an empty field is a failure, not a zero.
        if (r.pos == first) return std::nullopt;
        if (negative) value = -value;
        // The range is tested after the sign is applied, because the lowest 32-bit number,
        // -2147483648, has a magnitude one above the highest.
        if (value < min || value > max) return std::nullopt;
        *this = r;
        return value;
    }
    // Reads hex digits in either case up to the first other character, without a sign or prefix.
    // Leading zeros may be of any number, but a value over 32 bits fails.
    std::optional<uint32_t> Hex() {
        Reader r = *this;
        r.SkipSpace();
        const size_t first = r.pos;
        uint64_t value = 0;
        while (r.pos < r.text.size()) {
            const char c = r.text[r.pos];
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                break;
            }
            value = value * 16 + static_cast<uint64_t>(digit);
            if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
            ++r.pos;
        }
        if (r.pos == first) return std::nullopt;
        *this = r;
        return static_cast<uint32_t>(value);
    }
    bool Literal(char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    }
};

// The digits are found lowest first, so they are buffered and then written backwards; eight places
// hold any 32-bit value. 0x8000 with minDigits 6 gives four digits and two zeros in front,
// "008000". A value needing more than minDigits is written in full.
void AppendHex(std::string& out, uint32_t value, int minDigits) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < minDigits; ++i) out += '0';
    while (n > 0) out += digits[--n];
}

// Refuses control characters and broken Shift-JIS pairs. A lead byte needs a valid trail byte
// after it, and the pair is stepped over as a whole because a trail byte may look like a
// single-byte character.
bool IsWellFormedFaceName(std::string_view face) {
    for (size_t i = 0; i < face.size(); ++i) {
        const auto c = static_cast<unsigned char>(face[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (IsSjisLead(c)) {
            if (i + 1 == face.size() || !IsSjisTrail(static_cast<unsigned char>(face[i + 1])))
                return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

// ParseFontValue accepts any 32-bit number for height, width and weight, so the narrower limits
// are applied here. They are inclusive, and escapement and orientation are not limited.
bool IsUsableFont(const FontAttributes& font) {
    return font.weight >= 0 && font.weight <= 1000 && font.height >= -1000 && font.height <= 1000 &&
           font.width >= -1000 && font.width <= 1000 && font.faceName.size() <= kMaxFaceName &&
           IsWellFormedFaceName(font.faceName);
}

std::string_view FontKindName(FontKind kind) {
    return DefaultOf(kind).name;
}

int FontButtonId(FontKind kind) {
    return DefaultOf(kind).buttonId;
}

FontAttributes DefaultFontAttributes(FontKind kind) {
    const KindDefault& d = DefaultOf(kind);
    FontAttributes font;
    font.height = d.height;
    font.weight = d.weight;
    font.charSet = d.systemCharSet ? kShiftJisCharSet : kAnsiCharSet;
    font.outPrecision = kOutTrueTypePrecision;
    font.quality = kDraftQuality;
    font.pitchAndFamily = kVariablePitch;
    return font;
}

// The table's colour for Message is passed over here in favour of the caller's windowText.
Colour DefaultFontColour(FontKind kind, Colour windowText) {
    return kind == FontKind::kMessage ? windowText : DefaultOf(kind).colour;
}

FontAttributes StockSystemFontAttributes() {
    FontAttributes font;  // height 0: the desktop's own size
    font.weight = 400;
    font.charSet = kShiftJisCharSet;
    return font;
}

void RebuildVariants(FontSet& fonts) {
    const FontEntry& message = fonts[FontKind::kMessage];
    // Without a Message font the variants come from the stock font. Italic is cleared for all
    // four, and weight and underline are set by each variant, while the other attributes, such as
    // size, face name and strike-out, carry over.
    FontAttributes base = message.font ? *message.font : StockSystemFontAttributes();
    base.italic = 0;
    auto variant = [&base](int32_t weight, uint8_t underline) {
        FontAttributes f = base;
        f.weight = weight;
        f.underline = underline;
        return f;
    };
    fonts.normal = variant(400, 0);
    fonts.bold = variant(700, 0);
    fonts.underline = variant(400, 1);
    fonts.boldUnderline = variant(700, 1);
}

// The order of the fields here and in ParseFontValue must stay the same, since the values carry no
// names. The face name goes last and unquoted, so it may contain commas itself.
std::string FontValueText(const FontAttributes& f, Colour colour) {
    std::string out;
    for (int32_t v : {f.height, f.width, f.escapement, f.orientation, f.weight}) {
        out += std::to_string(v);
        out += ',';
    }
    for (uint8_t v : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision,
                      f.clipPrecision, f.quality, f.pitchAndFamily}) {
        out += std::to_string(static_cast<unsigned>(v));
        out += ',';
    }
    AppendHex(out, colour, 6);
    out += ',';
    out += f.faceName;
    return out;
}

std::optional<std::pair<FontAttributes, Colour>> ParseFontValue(std::string_view text) {
    Reader r{text};
    FontAttributes f;
    // One bad or missing field rejects the whole value, so a caller never gets a half-filled font.
    for (int32_t* field : {&f.height, &f.width, &f.escapement, &f.orientation, &f.weight}) {
        auto v =
            r.Decimal(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        if (!v || !r.Literal(',')) return std::nullopt;
        *field = static_cast<int32_t>(*v);
    }
    for (uint8_t* field : {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision,
                           &f.clipPrecision, &f.quality, &f.pitchAndFamily}) {
        // A byte field outside 0..255 would be cut to another value.
        auto v = r.Decimal(0, 255);
        if (!v || !r.Literal(',')) return std::nullopt;
        *field = static_cast<uint8_t>(*v);
    }
    auto colour = r.Hex();
    // The comma after the colour starts the face name field; it is what
    // every written value has, also with an empty face name.
    if (!colour || !r.Literal(',')) return std::nullopt;
    // Everything after the comma belongs to the face name, further commas included, up to
    // kMaxFaceName bytes. If that cut splits a double-byte character, IsUsableFont refuses the
    // font afterwards.
    f.faceName = std::string(text.substr(r.pos, kMaxFaceName));
    return std::pair{std::move(f), *colour};
}

std::string ColourText(Colour colour) {
    std::string out;
    AppendHex(out, colour, 6);
    return out;
}

// Text after the hex digits is ignored: "00FF00 x" gives 0x00FF00. Only text without a leading hex
// number, or with one over 32 bits, gives nothing.
std::optional<Colour> ParseColour(std::string_view text) {
    Reader r{text};
    return r.Hex();
}

FontSet LoadFonts(ProfileStore& profile, Colour windowText, Colour window) {
    FontSet fonts;
    // The window colour stays in place when the stored background is missing or unreadable.
    fonts.back = window;
    if (auto stored = profile.GetString(kFontSection, kBackKey)) {
        if (auto colour = ParseColour(*stored)) fonts.back = *colour;
    }
    for (int k = 0; k < kFontKindCount; ++k) {
        const auto kind = static_cast<FontKind>(k);
        FontEntry& entry = fonts[kind];
        // Set before the lookup below, which uses the name as its key.
        entry.name = std::string(FontKindName(kind));
        entry.buttonId = FontButtonId(kind);
        std::optional<std::pair<FontAttributes, Colour>> value;
        if (auto stored = profile.GetString(kFontSection, entry.name))
            value = ParseFontValue(*stored);
        // Font and colour stand or fall together: a readable colour beside an unusable font is
        // dropped too.
        if (value && IsUsableFont(value->first)) {
            entry.font = std::move(value->first);
            entry.colour = value->second;
        } else {
            // The defaults are always usable: on this side the stock font
            // is only the stand-in of a Message entry without a font.
            entry.font = DefaultFontAttributes(kind);
            entry.colour = DefaultFontColour(kind, windowText);
        }
        // The variants depend on the Message entry alone, so they are built as soon as it has its
        // font.
        if (kind == FontKind::kMessage) RebuildVariants(fonts);
    }
    return fonts;
}

bool SaveFonts(const FontSet& fonts, ProfileStore& profile, const ErrorReporter& report) {
    profile.SetString(kFontSection, kBackKey, ColourText(fonts.back));
    for (int k = 0; k < kFontKindCount; ++k) {
        const auto kind = static_cast<FontKind>(k);
        const FontEntry& entry = fonts[kind];
        // An entry without a font keeps its colour with the kind's default.
        const FontAttributes font = entry.font ? *entry.font : DefaultFontAttributes(kind);
        // The key comes from the kind and not from entry.name, so it matches what LoadFonts looks
        // up whatever the entry holds. An entry saved without a font comes back with the default
        // one.
        profile.SetString(kFontSection, FontKindName(kind), FontValueText(font, entry.colour));
    }
    return FlushSettings(profile, report);
}
