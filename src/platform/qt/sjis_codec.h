// The one place where text crosses between the program's Shift-JIS and Qt's
// Unicode. It converts with the core's code page 932 tables (the UTF-16
// forms of core/utf8_sjis.h), the same mapping as the lines from and to
// peers that speak UTF-8: a character typed reaches Shift-JIS as the same
// character from the wire does.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// Invalid bytes come out as U+FFFD, never as a silent loss of the line.
// Every character is one UTF-16 unit; the user-defined area reads as
// Unicode's private use area U+E000-U+E757.
QString SjisToUnicode(std::string_view sjis);
// Characters code page 932 has no code for become "?"; invisible format
// characters (zero-width and direction controls, variation selectors) are
// dropped.
std::string UnicodeToSjis(const QString& text);
// The first character of text code page 932 has no code for (an emoji, a
// hanzi outside it), or an empty string when it can hold them all.
QString FirstCharOutsideSjis(const QString& text);
// Why such a character is not taken: "U+1F363 has no Shift-JIS code and
// would reach the others as "?"." (lost as FirstCharOutsideSjis gives it).
QString OutsideSjisReason(const QString& lost);
// The file system's form of a Shift-JIS path (UTF-8 on Linux).
std::string SjisPathToNative(std::string_view sjisPath);
