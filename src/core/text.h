// Small text helpers shared by every parser of parameters and names.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// The characters from pos up to, not including, the next space (or the end).
// pos then moves past the word and every space that follows. Leading spaces
// are not skipped: at a space the word is empty.
std::string NextWord(std::string_view text, size_t& pos);
// The same without a copy; the view points into text.
std::string_view NextWordView(std::string_view text, size_t& pos);

// n words by the NextWord rule; missing words are empty. pos (when given)
// is left after the last word taken.
template <size_t N>
std::array<std::string, N> SplitWords(std::string_view text, size_t* pos = nullptr) {
    std::array<std::string, N> words;
    size_t p = 0;
    for (auto& w : words) w = NextWord(text, p);
    if (pos) *pos = p;
    return words;
}

// A nick: a 7-bit letter or one of []\`^{}_| first, then letters, digits,
// those nine or "-". Any 8-bit byte makes it invalid, as does an empty text.
bool IsValidNick(std::string_view text);

// The parts one after the other. Texts of the program are put together
// with this, never with a printf format that outside text could steer.
std::string Concat(std::initializer_list<std::string_view> parts);

// ASCII-only letter case folding and comparison, the rule for nicks,
// channels and masks.
char AsciiLower(char c);
std::string AsciiLowerCopy(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// The number the leading decimal digits of text give, 0 without digits.
// Too many digits give INT_MAX rather than overflowing.
int LeadingDecimal(std::string_view text);
