// For tests of messages cut into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pieces of a cut text put back together: a break where the text has a
// space stands for it.
inline std::string Rejoined(const std::vector<std::string>& pieces, std::string_view text) {
    std::string out;
    for (const std::string& piece : pieces) {
        if (!out.empty() && out.size() < text.size() && text[out.size()] == ' ' &&
            (piece.empty() || piece[0] != ' '))
            out += ' ';
        out += piece;
    }
    return out;
}
