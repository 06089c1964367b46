/*
 * Loads and saves the font settings through an in-memory profile. Each font kind is stored as one
 * text of fifteen comma-separated fields: thirteen numbers, a hexadecimal colour and the face
 * name. A value that cannot be read, or from which no font can be made, gives way to the defaults
 * of its kind as a whole. Four variants, normal, bold, underlined and both, are derived from the
 * Message font and must be rebuilt when it changes. Saving writes the entries and the background,
 * then flushes.
 */
#include "settings/font_set.h"

#include <vector>

#include <gtest/gtest.h>

#include "fake_stores.h"

namespace {

// Differs from the fixed default colours below, so a match proves that the colour passed to
// LoadFonts was used.
constexpr Colour kWindowText = 0x101010;
constexpr Colour kWindow = 0xF0F0F0;

FontSet LoadFrom(MemoryProfile& profile) {
    return LoadFonts(profile, kWindowText, kWindow);
}

TEST(FontSet, FreshProfileGivesTheDefaults) {
    struct Expected {
        FontKind kind;
        std::string_view name;
        int32_t height;
        int32_t weight;
        uint8_t charSet;
        Colour colour;
        int buttonId;
    };
    const Expected kinds[] = {
        {FontKind::kMessage, "Message", -16, 400, 128, kWindowText, 1168},
        {FontKind::kNotice, "Notice", -14, 700, 128, 0x008000, 1169},
        {FontKind::kStatus, "Status", -14, 700, 128, 0x800000, 1170},
        {FontKind::kError, "Error", -14, 700, 128, 0x0000FF, 1171},
        {FontKind::kNickList, "NickList", -12, 400, 0, 0x000000, 1172},
        {FontKind::kKeyword, "Keyword", -16, 700, 128, 0xFF0000, 1176},
        {FontKind::kTime, "Time", -12, 400, 0, 0x000000, 1177},
        {FontKind::kNick, "Nick", -15, 400, 0, 0x202020, 1185},
    };
    MemoryProfile profile;
    const FontSet fonts = LoadFrom(profile);
    EXPECT_EQ(fonts.back, kWindow);
    for (const Expected& e : kinds) {
        SCOPED_TRACE(e.name);
        const FontEntry& entry = fonts[e.kind];
        EXPECT_EQ(entry.name, e.name);
        EXPECT_EQ(entry.buttonId, e.buttonId);
        EXPECT_EQ(entry.colour, e.colour);
        // ASSERT, because the optional font is dereferenced further down.
        ASSERT_TRUE(entry.font);
        // Attributes not set here are compared at their FontAttributes defaults.
        FontAttributes expected;
        expected.height = e.height;
        expected.weight = e.weight;
        expected.charSet = e.charSet;
        expected.outPrecision = 4;
        expected.quality = 1;
        expected.pitchAndFamily = 2;
        EXPECT_EQ(*entry.font, expected);
    }
}

// The variants take height and face from Message but set their own weight, underline and italic.
// Message is stored with weight 900, italic and underlined so that any of these leaking through
// would show.
TEST(FontSet, VariantsComeFromMessage) {
    MemoryProfile profile;
    // Message stored italic, underlined, weight 900, face "Gothic".
    profile.SetString("Font", "Message", "-20,0,0,0,900,1,1,0,128,4,0,1,2,000000,Gothic");
    const FontSet fonts = LoadFrom(profile);
    struct Case {
        // Refers into fonts, which therefore has to outlive the table.
        const FontAttributes& variant;
        int32_t weight;
        uint8_t underline;
    };
    const Case cases[] = {{fonts.normal, 400, 0},
                          {fonts.bold, 700, 0},
                          {fonts.underline, 400, 1},
                          {fonts.boldUnderline, 700, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.variant.height, -20);
        EXPECT_EQ(c.variant.faceName, "Gothic");
        EXPECT_EQ(c.variant.italic, 0);
        EXPECT_EQ(c.variant.weight, c.weight);
        EXPECT_EQ(c.variant.underline, c.underline);
    }

    FontSet noMessage = fonts;
    noMessage[FontKind::kMessage].font.reset();
    // Changing an entry does not touch the variants by itself. Without a Message font they are
    // built from the stock system font, here made bold with weight 700.
    RebuildVariants(noMessage);
    FontAttributes stockBold = StockSystemFontAttributes();
    stockBold.weight = 700;
    EXPECT_EQ(noMessage.bold, stockBold);
}

TEST(FontSet, ReadsStoredValues) {
    struct Case {
        std::string_view value;
        // When false, font and colour both fall back to the Notice defaults, even if just one
        // field is bad.
        bool used;
        Colour colour = 0;
        std::string_view face = "";
    };
    // Spaces before a number, hex digits in either case and extra leading zeros are accepted. The
    // face name is the rest of the text, commas and spaces included, so "a, b,,c " stays as it is.
    // In the last case 31 bytes precede a two-byte character; the limit of 32 keeps just its first
    // half, and the entry is refused.
    const Case cases[] = {
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,00FF00,MS Gothic", true, 0x00FF00, "MS Gothic"},
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,FF,a, b,,c ", true, 0xFF, "a, b,,c "},
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,ff,x", true, 0xFF, "x"},
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,00000000000000FF,x", true, 0xFF, "x"},
        {" -13, 0, 0, 0, 700, 0, 0, 0, 128, 4, 0, 1, 2, FF,x", true, 0xFF, "x"},
        // An empty face name field (the comma is there): the system font in
        // the stored colour.
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,123456,", true, 0x123456, ""},
        // At most 32 bytes of face name are taken.
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,1,0123456789abcdef0123456789ABCDEFtail", true, 1,
         "0123456789abcdef0123456789ABCDEF"},
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,FF", false},  // fourteen fields
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,,x", false},
        {"-13,0,0,0,700,0,0,0,128,4,0,1,x,FF,x", false},
        {"-13,0,0,0,700,0,0,0,256,4,0,1,2,FF,x", false},  // no byte
        {"-13,0,0,0,700,0,0,0,-1,4,0,1,2,FF,x", false},
        {"-13,0,0,0,99999999999,0,0,0,128,4,0,1,2,FF,x", false},  // beyond 32 bits
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,1FFFFFFFF,x", false},
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2 FF,x", false},
        {"", false},
        {"garbage", false},
        // Read, but no font can be made from it.
        {"-13,0,0,0,5000,0,0,0,128,4,0,1,2,FF,x", false},
        {"-99999,0,0,0,400,0,0,0,128,4,0,1,2,FF,x", false},
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,FF,a\tb", false},
        {"-13,0,0,0,700,0,0,0,128,4,0,1,2,FF,0123456789abcdef0123456789ABCDE\x83\x53",
         false},  // cut in two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MemoryProfile profile;
        // Notice has defaults (-14, 0x008000) that differ from the values of every accepted case,
        // so the two outcomes cannot be confused.
        profile.SetString("Font", "Notice", c.value);
        const FontSet fonts = LoadFrom(profile);
        const FontEntry& notice = fonts[FontKind::kNotice];
        ASSERT_TRUE(notice.font);
        if (c.used) {
            EXPECT_EQ(notice.colour, c.colour);
            EXPECT_EQ(notice.font->faceName, c.face);
            EXPECT_EQ(notice.font->height, -13);
        } else {
            EXPECT_EQ(notice.colour, 0x008000u);
            EXPECT_EQ(*notice.font, DefaultFontAttributes(FontKind::kNotice));
        }
    }
}

TEST(FontSet, FourteenFieldMessageIsNotUsed) {
    MemoryProfile profile;
    profile.SetString("Font", "Message", "-20,0,0,0,700,0,0,0,128,4,0,1,2,0000FF");
    const FontSet fonts = LoadFrom(profile);
    EXPECT_EQ(*fonts[FontKind::kMessage].font, DefaultFontAttributes(FontKind::kMessage));
    EXPECT_EQ(fonts[FontKind::kMessage].colour, kWindowText);
    // The variants follow the default Message font too: -16, not the -20 of the refused value.
    EXPECT_EQ(fonts.bold.height, -16);
}

// The background is read as leading hex digits, so "123456x" gives 0x123456. A missing key, no
// digits at all, or a value beyond 32 bits such as "1FFFFFFFF" gives the window colour.
TEST(FontSet, Background) {
    struct Case {
        // nullopt leaves the key out of the profile, which is a different case from an empty
        // value.
        std::optional<std::string_view> stored;
        Colour back;
    };
    const Case cases[] = {
        {std::nullopt, kWindow}, {"", kWindow},         {"zz", kWindow},        {"FF", 0xFF},
        {"00ff00", 0x00FF00},    {"123456x", 0x123456}, {"1FFFFFFFF", kWindow},
    };
    for (const Case& c : cases) {
        MemoryProfile profile;
        if (c.stored) profile.SetString("Font", "Back", *c.stored);
        EXPECT_EQ(LoadFrom(profile).back, c.back) << c.stored.value_or("(missing)");
    }
}

TEST(FontSet, SaveWritesTheStoredFormAndReadsBack) {
    MemoryProfile profile;
    FontSet fonts = LoadFrom(profile);
    fonts.back = 0xABCDEF;
    // No attribute is left at zero, so one that is dropped on saving would change the stored text.
    FontAttributes face;
    face.height = -18;
    face.width = 7;
    face.escapement = -900;
    face.orientation = 900;
    face.weight = 600;
    face.italic = 1;
    face.underline = 1;
    face.strikeOut = 1;
    face.charSet = 128;
    face.outPrecision = 255;
    face.clipPrecision = 2;
    face.quality = 3;
    face.pitchAndFamily = 49;
    // The comma in the name is harmless because the face is the last field and takes the rest of
    // the line.
    face.faceName = "IPA P\x83\x53\x83\x56\x83\x62\x83\x4e, Bold";
    fonts[FontKind::kKeyword].font = face;
    fonts[FontKind::kKeyword].colour = 0xFF;
    fonts[FontKind::kTime].font.reset();  // keeps its colour with the default font
    fonts[FontKind::kTime].colour = 0x654321;

    std::vector<std::string> errors;
    ASSERT_TRUE(SaveFonts(fonts, profile, [&](const std::string& e) { errors.push_back(e); }));
    EXPECT_TRUE(errors.empty());
    // One flush covers the whole save, not one per key.
    EXPECT_EQ(profile.flushes, 1);
    EXPECT_EQ(profile.Raw("Font", "Back"), "ABCDEF");
    // The colour is padded to six digits: 0xFF is stored as "0000FF".
    EXPECT_EQ(profile.Raw("Font", "Keyword"),
              "-18,7,-900,900,600,1,1,1,128,255,2,3,49,0000FF,IPA "
              "P\x83\x53\x83\x56\x83\x62\x83\x4e, Bold");
    // An entry that was never changed is written as well. The comma at the end has to stay: it
    // marks the empty face name, and without it the value has fourteen fields and is refused on
    // loading.
    EXPECT_EQ(profile.Raw("Font", "Message"), "-16,0,0,0,400,0,0,0,128,4,0,1,2,101010,");

    const FontSet again = LoadFrom(profile);
    EXPECT_EQ(again.back, 0xABCDEFu);
    for (int k = 0; k < kFontKindCount; ++k) {
        const auto kind = static_cast<FontKind>(k);
        SCOPED_TRACE(FontKindName(kind));
        EXPECT_EQ(again[kind].colour, fonts[kind].colour);
        // The Time entry was saved without a font, so the default font of its kind is expected
        // back.
        EXPECT_EQ(*again[kind].font, fonts[kind].font.value_or(DefaultFontAttributes(kind)));
    }
}

TEST(FontSet, FailedSaveIsReported) {
    MemoryProfile profile;
    // Makes the final flush fail. SaveFonts must then return false and report one line, because
    // otherwise the settings would be lost silently.
    profile.flushOk = false;
    std::vector<std::string> errors;
    EXPECT_FALSE(
        SaveFonts(LoadFrom(profile), profile, [&](const std::string& e) { errors.push_back(e); }));
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot write settings: memory profile"});
}

}  // namespace
