// The keyword search as the rule states it, for checking the fast one:
// every character start from the start of the text, each keyword tried
// there in turn, the longest at the earliest start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notify/keywords.h"

inline std::optional<KeywordMatch> PlainFind(const std::vector<std::string>& keywords,
                                             std::string_view text, size_t from) {
    auto charLength = [&](size_t i) -> size_t {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (!lead || i + 1 >= text.size()) return 1;
        const auto t = static_cast<unsigned char>(text[i + 1]);
        return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC) ? 2 : 1;
    };
    std::vector<bool> starts(text.size() + 1, false);
    for (size_t i = 0; i < text.size(); i += charLength(i)) starts[i] = true;
    starts[text.size()] = true;
    for (size_t at = from; at < text.size(); ++at) {
        if (!starts[at]) continue;
        std::optional<KeywordMatch> best;
        for (const std::string& k : keywords) {
            if (k.empty() || text.compare(at, k.size(), k) != 0 || !starts[at + k.size()]) continue;
            if (!best || k.size() > best->length) best = KeywordMatch{at, k.size()};
        }
        if (best) return best;
    }
    return std::nullopt;
}
