// The one place where text crosses between the program's Shift-JIS and Qt's
// Unicode.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// Invalid bytes come out as U+FFFD, never as a silent loss of the line.
QString SjisToUnicode(std::string_view sjis);
// Characters code page 932 has no code for become "?".
std::string UnicodeToSjis(const QString& text);
// The first character of text code page 932 has no code for (an emoji, a
// hanzi outside it), or an empty string when it can hold them all.
QString FirstCharOutsideSjis(const QString& text);
// Why such a character is not taken: "U+1F363 has no Shift-JIS code and
// would reach the others as "?"." (lost as FirstCharOutsideSjis gives it).
QString OutsideSjisReason(const QString& lost);
// The file system's form of a Shift-JIS path (UTF-8 on Linux).
std::string SjisPathToNative(std::string_view sjisPath);
