/*
 * Holds the input line's logic apart from any widget: shorthand codes, the history of sent lines
 * and the list of recent addressees. Submitted feeds both lists and ends browsing; Back, Forward
 * and ChooseDestination take the current text and return what the line should show next.
 */
#include "frames/input_bar_state.h"

#include <algorithm>

#include "core/kanji.h"
#include "core/text.h"

namespace {

// The formatting code a shorthand letter stands for; 0 for none.
char FormatCode(char letter) {
    switch (letter) {
        case 'B':
            return 0x02;
        case 'L':
            return 0x1F;
        case 'R':
            return 0x16;
        default:
            return 0;
    }
}

}  // namespace

std::string TranslateShorthand(std::string_view text, char controlChar) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Pairs are copied whole, since a trail byte can equal controlChar or one of the letters.
        if (IsSjisLead(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
            out += c;
            out += text[++i];
            continue;
        }
        // With '^' as controlChar, "^Bhi" becomes 0x02 and "hi", while "^x", "^b" and a final '^'
        // stay as typed.
        if (c == controlChar && i + 1 < text.size()) {
            if (const char code = FormatCode(text[i + 1])) {
                out += code;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string ShorthandText(char letter, char controlChar) {
    // The braces make a string of two characters; parentheses would mean a count and a fill
    // character.
    return std::string{controlChar, letter};
}

std::optional<std::string_view> AddresseeOf(std::string_view text) {
    // Neither ":" nor a space can be the trail byte of a double-byte
    // character, so a bytewise search is safe.
    const size_t colon = text.find_first_of(": ");
    if (colon == std::string_view::npos || colon == 0 || text[colon] != ':') return std::nullopt;
    if (colon + 1 < text.size() && text[colon + 1] == '/') return std::nullopt;
    return text.substr(0, colon);
}

std::string InputBarState::Submitted(std::string_view text, bool destNick) {
    history_.emplace_back(text);
    if (history_.size() > kMaxHistory) history_.erase(history_.begin());
    // Browsing restarts from the newest line, and no index survives the shift when the oldest
    // entry is erased.
    cursor_.reset();
    const std::optional<std::string_view> addressee = AddresseeOf(text);
    if (!addressee) return {};
    const std::string nick(*addressee);
    MoveToFront(nick);
    return destNick ? nick + ": " : std::string();
}

// nick must not refer to an element of destinations_, which is shifted here. A front entry that
// differs only in case is replaced, so the latest spelling is kept.
void InputBarState::MoveToFront(const std::string& nick) {
    destination_ = nick;
    if (!destinations_.empty() && destinations_.front() == nick) return;
    const auto old = std::find_if(destinations_.begin(), destinations_.end(),
                                  [&](const std::string& d) { return EqualsNoCase(d, nick); });
    if (old != destinations_.end()) destinations_.erase(old);
    destinations_.insert(destinations_.begin(), nick);
    if (destinations_.size() > kMaxDestinations) destinations_.resize(kMaxDestinations);
}

std::string InputBarState::StartBrowsing(std::string_view current, size_t entry) {
    savedText_ = current;
    if (history_.empty()) return savedText_;
    cursor_ = entry;
    return history_[entry];
}

std::string InputBarState::StopBrowsing() {
    cursor_.reset();
    return savedText_;
}

// With a, b, c sent, repeated calls show c, b, a, then the text typed before browsing, then c
// again. Edits made to a shown entry are not kept.
std::string InputBarState::Back(std::string_view current) {
    if (!cursor_) return StartBrowsing(current, history_.empty() ? 0 : history_.size() - 1);
    if (*cursor_ == 0) return StopBrowsing();
    return history_[--*cursor_];
}

// Outside browsing this starts at the oldest entry, so the order is a, b, c and then the saved
// text.
std::string InputBarState::Forward(std::string_view current) {
    if (!cursor_) return StartBrowsing(current, 0);
    if (*cursor_ + 1 >= history_.size()) return StopBrowsing();
    return history_[++*cursor_];
}

std::string InputBarState::ChooseDestination(size_t index, std::string_view current) {
    if (index >= destinations_.size()) return std::string(current);
    // A copy, because MoveToFront rearranges the list.
    const std::string nick = destinations_[index];
    MoveToFront(nick);
    // Choosing amy turns "bob: hi" into "amy: hi", with the colon and the rest kept; a plain "hi"
    // gains the prefix.
    if (const std::optional<std::string_view> addressee = AddresseeOf(current))
        return nick + std::string(current.substr(addressee->size()));
    return nick + ": " + std::string(current);
}
