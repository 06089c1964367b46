// The %XX encoding of DCC file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Space to "+"; letters, digits and "_.-" stay; every other byte "%XX".
std::string UrlEncode(std::string_view text);
// The byte two hexadecimal digits (either case) spell, if they are two.
std::optional<unsigned char> HexPair(char hi, char lo);
// "+" to space, "%XX" to its byte; anything else, a stray "%" too, stays.
std::string UrlDecode(std::string_view text);
