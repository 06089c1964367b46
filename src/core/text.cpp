/*
 * Cuts text into words at spaces, checks nicks, compares without regard to ASCII case and reads
 * leading numbers. A caller walks a line by handing the same pos back to the word functions, which
 * move it on. The prefix and suffix tests go through EqualsNoCase, which folds both sides with
 * AsciiLower, so one folding rule holds for them all. Nothing is kept between calls.
 */
#include "core/text.h"

#include <climits>

std::string_view NextWordView(std::string_view text, size_t& pos) {
    // A position past the end (a caller that counted wrong) reads as the end.
    if (pos >= text.size()) {
        pos = text.size();
        return {};
    }
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    // For "a  b" with pos 0, end is 1 and pos becomes 3, the start of "b". Trailing spaces take
    // pos to the size, so a further call gives an empty word.
    pos = text.find_first_not_of(' ', end);
    if (pos == std::string_view::npos) pos = text.size();
    return word;
}

std::string NextWord(std::string_view text, size_t& pos) {
    return std::string(NextWordView(text, pos));
}

namespace {

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsNickSpecial(unsigned char c) {
    constexpr std::string_view kSpecial = "[]\\`^{}_|";
    return kSpecial.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool IsValidNick(std::string_view text) {
    if (text.empty()) return false;
    auto first = static_cast<unsigned char>(text[0]);
    if (!IsAsciiLetter(first) && !IsNickSpecial(first)) return false;
    for (char ch : text.substr(1)) {
        auto c = static_cast<unsigned char>(ch);
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && !IsNickSpecial(c) && c != '-') return false;
    }
    return true;
}

// Only A-Z fold: the C library's tolower would also fold 8-bit bytes under
// some locales, and those are halves of Shift-JIS characters here.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a longer suffix the subtraction would wrap round and
    // substr would throw.
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string Concat(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (auto p : parts) size += p.size();
    std::string out;
    out.reserve(size);
    for (auto p : parts) out += p;
    return out;
}

int LeadingDecimal(std::string_view text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value is below INT_MAX before the next step and ten times it
        // plus nine fits a long long. "2147483648" gives INT_MAX at its last digit.
        if (value >= INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}
