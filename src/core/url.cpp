/*
 * Encodes text as %XX escapes and decodes it again, one byte at a time with no regard to character
 * set. HexPair decodes the digits of one escape and reports failure as an empty optional, which
 * lets UrlDecode keep malformed escapes as plain text.
 */
#include "core/url.h"

namespace {

std::optional<unsigned char> HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
    return std::nullopt;
}

bool StaysAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

}  // namespace

std::string UrlEncode(std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up; 0x83 becomes
        // "%83".
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '+';
        } else if (StaysAsIs(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::optional<unsigned char> HexPair(char hi, char lo) {
    auto h = HexDigit(hi);
    auto l = HexDigit(lo);
    if (!h || !l) return std::nullopt;
    return static_cast<unsigned char>((*h << 4) | *l);
}

std::string UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
            continue;
        }
        // Both digits must lie inside the text, so a trailing "%4" is copied as it is.
        if (c == '%' && text.size() - i > 2) {
            if (auto byte = HexPair(text[i + 1], text[i + 2])) {
                out += static_cast<char>(*byte);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}
