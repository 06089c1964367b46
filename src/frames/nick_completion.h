// Tab completion of nicks in the input line. The input line hands over the
// word before the caret; the completer gives what replaces it and, on the
// Tabs that follow, the next nick that fits in place of the last one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Nicks are Shift-JIS; a word begins a nick when its bytes match the nick's
// first ones, ASCII letters in either case (a two-byte character as it is).
bool BeginsNick(std::string_view nick, std::string_view word);

class NickCompleter {
  public:
    // The suffix after a nick that opens the line, as an addressee.
    static constexpr std::string_view kAddresseeSuffix = ": ";

    // nicks in the order offered: the most recent speakers first. Nothing
    // when word is empty or begins no nick (the Tab is then the window's).
    std::optional<std::string> Complete(std::string_view word, bool opensLine,
                                        const std::vector<std::string>& nicks);
    // The next nick of the last completion (the previous one with
    // backward), to replace what the last call gave; nothing when no
    // completion is going on.
    std::optional<std::string> Cycle(bool backward);
    // What the last call gave, which Cycle's result replaces.
    const std::string& inserted() const { return inserted_; }
    bool active() const { return !matches_.empty(); }
    void Reset();

  private:
    std::string Insertion() const;

    std::vector<std::string> matches_;
    size_t index_ = 0;
    bool opensLine_ = false;
    std::string inserted_;
};
