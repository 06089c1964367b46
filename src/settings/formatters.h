// Expansion of the format texts the user keeps in the settings (Nick2,
// NickFormat, TimeFormat, DateFormat). These texts come from the profile and
// the setup pages, so they are never handed to printf or strftime: each
// formatter here takes exactly the conversions its setting promises and
// copies everything else as it is.
//
// Common rules: "%%" gives one "%". A "%" followed by anything a formatter
// does not take (a flag, a width, another letter) is copied literally with
// the character after it, and a lone "%" at the end is copied too. Shift-JIS
// is safe to scan byte by byte here: "%" (0x25) is never a trail byte.
// The output grows with the format and the values only; there is no fixed
// buffer to overflow.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

inline constexpr std::string_view kDefaultNickFormat = "[%s] ";

// Nick2: "%d" is the attempt number in decimal.
bool HasAttemptNumber(std::string_view format);
std::string FormatNick2(std::string_view format, int attempt);

// NickFormat: exactly one "%s" or "%-10s" (left-aligned in 10 bytes), the
// nick; "%%" is a percent sign and a "%" at the very end is ignored. A format
// with none or several, or with any other conversion, counts as
// kDefaultNickFormat, and FormatNickPrefix uses that default for it.
inline constexpr size_t kMaxNickWidth = 64;
bool IsValidNickFormat(std::string_view format);
std::string FormatNickPrefix(std::string_view format, std::string_view nick);

// TimeFormat and DateFormat, strftime-style with the English names of the
// "C" locale:
//   %a %A  weekday, short and full       %b %h %B  month, short and full
//   %d     day 01-31                     %e        day, space-padded
//   %H     hour 00-23                    %I        hour 01-12
//   %M     minute 00-59                  %S        second 00-60
//   %p     AM / PM                       %j        day of the year 001-366
//   %m     month 01-12                   %u %w     weekday 1-7 (Mon) / 0-6 (Sun)
//   %y     year 00-99                    %Y        year
//   %D     %m/%d/%y   %x  the same       %F        %Y-%m-%d
//   %R     %H:%M                         %T %X     %H:%M:%S
//   %c     %m/%d/%y %H:%M:%S             %n %t     line feed, tab
//   %%     a percent sign
// The flags "#" (as profiles written on Windows use it) and "-" drop the
// leading zero or space of a numeric conversion: "%#d" and "%-d" give "5".
// Fields of time outside their usual range give numbers as they are and "?"
// for names.
std::string FormatTime(std::string_view format, const std::tm& time);
