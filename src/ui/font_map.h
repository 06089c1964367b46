// Stored font attributes and colours to Qt's fonts and colours, and back.
#pragma once

#include <QColor>
#include <QFont>

#include "settings/font_set.h"

// A negative height is the pixel size of the characters; a positive one
// the whole cell, leading included. The weight keeps its 1-1000 scale. An
// empty face name gives the desktop's general font with a Japanese family
// first, so that every code page 932 character has a glyph.
QFont ToQFont(const FontAttributes& font);
QColor ToQColor(Colour colour);
Colour FromQColor(const QColor& colour);
// The families tried, in order, for Japanese text.
QStringList JapaneseFamilies();
