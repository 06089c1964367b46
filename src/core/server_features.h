// What the server said it supports in its feature replies (005): member
// ranks and their marks, channel name types, which mode letters take a
// parameter, lengths, the letter case rule of names. The session owns one
// record per connection and starts each connection with the defaults,
// which are the rules the client had before it read any feature reply.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

enum class CaseMapping {
    kAscii,          // A-Z only
    kRfc1459,        // also []\~ as {}|^
    kStrictRfc1459,  // also []\ as {}|
};

// How a channel mode letter uses the parameters of a MODE line.
enum class ModeParam {
    kNone,     // a switch
    kList,     // b, e, I: a mask either way
    kAlways,   // k: a parameter either way
    kWhenSet,  // l: a parameter only when set
    kMember,   // o, v and the other ranks: a nick either way
};

struct ServerFeatures {
    // PREFIX: the rank letters, highest first, and the mark of each.
    std::string rankModes = "ov";
    std::string rankMarks = "@+";
    // CHANTYPES
    std::string chanTypes = "#&+!";
    // CHANMODES, the four groups.
    std::string listModes = "beI";
    std::string alwaysParamModes = "k";
    std::string setParamModes = "l";
    std::string switchModes = "psitnmaqr";
    CaseMapping caseMapping = CaseMapping::kAscii;
    // 0: the server named no limit.
    int nickLen = 0;
    int topicLen = 0;
    // Mode changes with a parameter that one MODE line may carry.
    int modes = 3;
    // TARGMAX: the most targets per command (upper-case), 0 for no limit;
    // a command not listed has no announced limit.
    std::map<std::string, int, std::less<>> targMax;
    std::string charset;
    bool utf8Only = false;
    // The server announced UTF-8 (UTF8ONLY, or CHARSET=UTF-8): what an
    // automatic code takes before anyone was heard.
    bool AnnouncesUtf8() const;
    // A feature reply has come on this connection.
    bool announced = false;

    // One 005 line's tokens (the words after the own nick, the trailing
    // text left out). Unknown tokens and malformed values are passed over;
    // "-TOKEN" restores the default.
    void ApplyTokens(std::string_view tokens);

    // ---- names --------------------------------------------------------------
    // Begins with one of the channel types.
    bool IsChannelName(std::string_view name) const;
    // A comma list of channels as the user typed it, each name that lacks
    // a channel type given the server's first ("seltra,#a" -> "#seltra,#a").
    std::string AsChannelNames(std::string_view names) const;
    // Letter case folded by the case mapping; a Shift-JIS double-byte
    // character is kept whole (its second byte may look like a letter).
    std::string FoldName(std::string_view name) const;
    bool SameName(std::string_view a, std::string_view b) const;
    // <0, 0, >0 as a's folded form sorts before, with or after b's.
    int CompareNames(std::string_view a, std::string_view b) const;

    // ---- ranks ---------------------------------------------------------------
    // 0 for the highest rank; npos for a letter or mark that is no rank.
    size_t RankOfMode(char letter) const;
    size_t RankOfMark(char mark) const;
    // The leading rank marks of a NAMES or WHOIS word.
    size_t MarksLength(std::string_view word) const;
    // A NAMES word without its leading rank marks: "@+nick" -> "nick".
    std::string_view StripMarks(std::string_view word) const;
    // A channel word of a WHOIS reply without the marks of the member's
    // ranks: "&#interop" -> "#interop" where & is a mark. Marks go only as
    // far as a channel name remains, so "&local" stays whole.
    std::string_view ChannelOfWord(std::string_view word) const;
    ModeParam ParamOf(char letter) const;
    // The rank letters of a run of marks ("@+" -> "ov"), highest first,
    // each once; marks that are no rank are passed over.
    std::string RanksOfMarks(std::string_view marks) const;
    // ranks (highest first) make a channel operator: o or a rank above it.
    bool HoldsOperator(std::string_view ranks) const;

    // The limit of targets for command, or 0 for none.
    int TargetLimit(std::string_view command) const;
};
