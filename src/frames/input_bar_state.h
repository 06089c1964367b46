// What the input bar remembers and decides, apart from its widget: the
// history of sent lines, the recent addressees and the control-character
// shorthands. All text is Shift-JIS.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The control character followed by upper-case B, L or R becomes bold
// (0x02), underline (0x1F) or reverse (0x16); the letter is consumed.
// Lower-case letters are no shorthand. A double-byte character is one
// unit: its trail byte never counts as the control character or a letter.
std::string TranslateShorthand(std::string_view text, char controlChar);

// The two-byte shorthand the Ctrl+B, Ctrl+L and Ctrl+R keys insert.
std::string ShorthandText(char letter, char controlChar);

// The addressee a line begins with: a word without spaces followed by ":"
// that is not followed by "/" (so a web address is no addressee).
std::optional<std::string_view> AddresseeOf(std::string_view text);

class InputBarState {
  public:
    static constexpr size_t kMaxHistory = 30;
    static constexpr size_t kMaxDestinations = 101;

    // The frame took text (as typed, before the shorthands were
    // translated): into the history, browsing ends, an addressee becomes
    // the destination. Returns what the bar shows next: "nick: " when
    // destNick is on and the line had an addressee, otherwise nothing.
    std::string Submitted(std::string_view text, bool destNick);

    // History browsing; current is the bar's text, the result what it
    // shows next. Stepping past either end gives back the text that was
    // being typed when browsing began, and browsing ends.
    std::string Back(std::string_view current);
    std::string Forward(std::string_view current);
    // The bar was cleared (Ctrl+U, Esc).
    void Clear() { cursor_.reset(); }

    // The destination menu's choice index (0 = first entry) moves to the
    // front; returns the bar's new text: current's addressee replaced by
    // the nick, or "nick: " put in front. An index out of range changes
    // nothing.
    std::string ChooseDestination(size_t index, std::string_view current);

    const std::vector<std::string>& history() const { return history_; }
    bool browsing() const { return cursor_.has_value(); }
    const std::string& destination() const { return destination_; }
    const std::vector<std::string>& destinations() const { return destinations_; }

  private:
    void MoveToFront(const std::string& nick);
    // The first step of a browse: remembers current and starts at the
    // entry given, or shows current again when there is no history.
    std::string StartBrowsing(std::string_view current, size_t entry);
    std::string StopBrowsing();

    std::vector<std::string> history_;  // oldest first
    std::optional<size_t> cursor_;      // entry shown; none while not browsing
    std::string savedText_;
    std::string destination_;
    std::vector<std::string> destinations_;  // most recent first
};
