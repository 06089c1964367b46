/*
 * Turns stored font attributes into a QFont that tries the stored face first, then the Japanese
 * families, then the desktop's own, and converts colours both ways with red in the lowest byte.
 */
#include "ui/font_map.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>

#include "platform/qt/sjis_codec.h"

QStringList JapaneseFamilies() {
    return {"IPAGothic", "IPAPGothic", "VL Gothic", "Noto Sans CJK JP"};
}

QFont ToQFont(const FontAttributes& a) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QStringList families;
    if (!a.faceName.empty()) families << SjisToUnicode(a.faceName);
    families << JapaneseFamilies() << font.families();
    font.setFamilies(families);
    if (a.height < 0) {
        font.setPixelSize(-a.height);
    } else if (a.height > 0) {
        // The cell height includes the leading; take the character part.
        font.setPixelSize(a.height);
        const QFontMetrics m(font);
        // A cell of 20 whose font measures 24 is scaled to 20 * 20 / 24 = 16 pixels; the max keeps
        // a tiny cell from reaching 0.
        if (m.height() > a.height && m.ascent() > 0)
            font.setPixelSize(std::max(1, a.height * a.height / m.height()));
    }
    // A weight of 0 or less leaves the general font's weight.
    if (a.weight > 0) font.setWeight(QFont::Weight(std::clamp(a.weight, 1, 1000)));
    font.setItalic(a.italic != 0);
    font.setUnderline(a.underline != 0);
    font.setStrikeOut(a.strikeOut != 0);
    return font;
}

QColor ToQColor(Colour c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

Colour FromQColor(const QColor& c) {
    return Colour(c.red()) | (Colour(c.green()) << 8) | (Colour(c.blue()) << 16);
}
