/*
 * Completes a partly typed nick and steps through the candidates. Complete collects the matches in
 * list order and returns the first; Cycle then walks that stored list, wrapping at both ends,
 * until Reset or another Complete drops it.
 */
#include "frames/nick_completion.h"

#include "core/kanji.h"

namespace {
char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
}  // namespace

bool BeginsNick(std::string_view nick, std::string_view word) {
    if (word.size() > nick.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        // Trail bytes can fall in the ASCII letter range, so folding them would equate different
        // characters, such as 0x83 0x41 and 0x83 0x61.
        if (IsSjisLead(static_cast<unsigned char>(nick[i])) && i + 1 < nick.size()) {
            // Both bytes of the character, as they are.
            if (word[i] != nick[i]) return false;
            // A word that ends on the lead byte matches by that byte alone.
            if (++i < word.size() && word[i] != nick[i]) return false;
            continue;
        }
        if (FoldAscii(word[i]) != FoldAscii(nick[i])) return false;
    }
    return true;
}

std::optional<std::string> NickCompleter::Complete(std::string_view word, bool opensLine,
                                                   const std::vector<std::string>& nicks) {
    Reset();
    if (word.empty()) return std::nullopt;
    for (const std::string& nick : nicks) {
        if (!BeginsNick(nick, word)) continue;
        bool seen = false;
        for (const std::string& match : matches_) seen = seen || match == nick;
        if (!seen) matches_.push_back(nick);
    }
    if (matches_.empty()) return std::nullopt;
    opensLine_ = opensLine;
    inserted_ = Insertion();
    return inserted_;
}

std::optional<std::string> NickCompleter::Cycle(bool backward) {
    if (matches_.empty()) return std::nullopt;
    // Adding the size first keeps the unsigned index from wrapping below zero: with 3 matches, 0
    // steps back to 2.
    index_ = backward ? (index_ + matches_.size() - 1) % matches_.size()
                      : (index_ + 1) % matches_.size();
    inserted_ = Insertion();
    return inserted_;
}

void NickCompleter::Reset() {
    matches_.clear();
    index_ = 0;
    inserted_.clear();
}

// Needs a non-empty matches_, which both callers check.
std::string NickCompleter::Insertion() const {
    return matches_[index_] + std::string(opensLine_ ? kAddresseeSuffix : " ");
}
