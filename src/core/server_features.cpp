/*
 * Turns the feature tokens an IRC server announces into the fields of ServerFeatures and answers
 * questions about names, ranks and modes from them. ApplyTokens cuts a line into tokens and
 * ApplyToken stores each one it knows, so later tokens build on what earlier ones left. The query
 * methods change nothing and read the fields afresh, so an answer can differ once another token
 * arrives. Rank logic rests on rankModes and rankMarks being parallel strings, highest rank first.
 * Names are Shift-JIS, so folding and comparing must step over second bytes.
 */
#include "core/server_features.h"

#include <algorithm>
#include <array>

#include "core/kanji.h"
#include "core/text.h"

namespace {

// A number token's value: the leading digits, 0 (no limit) without any.
int LimitValue(std::string_view value) {
    return LeadingDecimal(value);
}

// Pairs letters and marks by position: "(ov)@+" has its ")" at 3, giving "ov" and "@+", so 'o'
// goes with '@'. All checks come before the first assignment; on false the fields are untouched
// and ApplyToken puts the defaults back.
bool ApplyPrefix(ServerFeatures& f, std::string_view value) {
    // "(qaohv)~&@%+"; an empty value means the server has no ranks.
    if (value.empty()) {
        f.rankModes.clear();
        f.rankMarks.clear();
        return true;
    }
    const size_t close = value.find(')');
    if (value.front() != '(' || close == std::string_view::npos) return false;
    const std::string_view letters = value.substr(1, close - 1);
    const std::string_view marks = value.substr(close + 1);
    if (letters.size() != marks.size()) return false;
    f.rankModes = letters;
    f.rankMarks = marks;
    return true;
}

// Splits at commas into four groups by position: "b,k,l,imnt" puts b in listModes, k in
// alwaysParamModes, l in setParamModes and the rest in switchModes.
void ApplyChanModes(ServerFeatures& f, std::string_view value) {
    std::array<std::string*, 4> groups = {&f.listModes, &f.alwaysParamModes, &f.setParamModes,
                                          &f.switchModes};
    std::array<std::string, 4> parts;
    size_t group = 0;
    for (char c : value) {
        if (c == ',') {
            // Groups past the fourth are of a later kind we cannot read.
            if (++group >= parts.size()) break;
        } else {
            parts[group] += c;
        }
    }
    // Groups the value did not reach are empty here and overwrite the old ones, so nothing
    // survives from an earlier announcement.
    for (size_t i = 0; i < groups.size(); ++i) *groups[i] = std::move(parts[i]);
}

// Replaces the whole table: "privmsg:4,JOIN:" stores PRIVMSG as 4 and JOIN as 0, no limit. Items
// without a colon or a command are skipped, and a repeated command keeps its last value.
void ApplyTargMax(ServerFeatures& f, std::string_view value) {
    f.targMax.clear();
    size_t pos = 0;
    // With <= an empty value still makes one pass, over an empty item that is skipped; the step
    // past the final comma position, to size + 1, ends the loop.
    while (pos <= value.size()) {
        size_t comma = value.find(',', pos);
        if (comma == std::string_view::npos) comma = value.size();
        const std::string_view item = value.substr(pos, comma - pos);
        const size_t colon = item.find(':');
        if (colon != std::string_view::npos && colon > 0) {
            std::string command(item.substr(0, colon));
            // Keys are stored in upper case because TargetLimit looks them up that way.
            for (char& c : command)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            f.targMax[command] = LimitValue(item.substr(colon + 1));
        }
        pos = comma + 1;
    }
}

void ApplyCaseMapping(ServerFeatures& f, std::string_view value) {
    if (EqualsNoCase(value, "rfc1459"))
        f.caseMapping = CaseMapping::kRfc1459;
    else if (EqualsNoCase(value, "strict-rfc1459"))
        f.caseMapping = CaseMapping::kStrictRfc1459;
    else if (EqualsNoCase(value, "ascii"))
        f.caseMapping = CaseMapping::kAscii;
    // Others (rfc7613, ...) fold more than the client can: ASCII is the
    // part every mapping shares.
    else
        f.caseMapping = CaseMapping::kAscii;
}

// Sets one token to its value, or back to the default when negated.
void ApplyToken(ServerFeatures& f, std::string_view name, std::string_view value, bool negated) {
    // A fresh object supplies the values a negated token falls back to. Token names are matched
    // with exact case, and unknown ones change nothing.
    const ServerFeatures defaults;
    if (name == "PREFIX") {
        if (negated || !ApplyPrefix(f, value)) {
            f.rankModes = defaults.rankModes;
            f.rankMarks = defaults.rankMarks;
        }
    } else if (name == "CHANTYPES") {
        f.chanTypes = negated ? defaults.chanTypes : std::string(value);
    } else if (name == "CHANMODES") {
        if (negated) {
            f.listModes = defaults.listModes;
            f.alwaysParamModes = defaults.alwaysParamModes;
            f.setParamModes = defaults.setParamModes;
            f.switchModes = defaults.switchModes;
        } else {
            ApplyChanModes(f, value);
        }
    } else if (name == "CASEMAPPING") {
        if (negated)
            f.caseMapping = defaults.caseMapping;
        else
            ApplyCaseMapping(f, value);
    } else if (name == "NICKLEN" || name == "MAXNICKLEN") {
        // Both tokens write the same field, so whichever comes last decides.
        f.nickLen = negated ? defaults.nickLen : LimitValue(value);
    } else if (name == "TOPICLEN") {
        f.topicLen = negated ? defaults.topicLen : LimitValue(value);
    } else if (name == "MODES") {
        // "MODES" without a value: no limit; keep the lines short anyway.
        const int n = negated ? defaults.modes : LimitValue(value);
        // An explicit 0 also ends up at the default, so f.modes does not become 0 here.
        f.modes = n > 0 ? n : defaults.modes;
    } else if (name == "TARGMAX") {
        if (negated)
            f.targMax.clear();
        else
            ApplyTargMax(f, value);
    } else if (name == "CHARSET") {
        f.charset = negated ? std::string() : std::string(value);
    } else if (name == "UTF8ONLY") {
        f.utf8Only = !negated;
    }
}

}  // namespace

void ServerFeatures::ApplyTokens(std::string_view tokens) {
    announced = true;
    size_t pos = 0;
    while (pos < tokens.size()) {
        const std::string_view token = NextWordView(tokens, pos);
        // front() below is undefined on an empty view, so this check has to come first.
        if (token.empty()) continue;
        const bool negated = token.front() == '-';
        const std::string_view body = negated ? token.substr(1) : token;
        const size_t eq = body.find('=');
        // Without "=" eq is npos and substr takes the whole body, leaving the value empty;
        // "-NICKLEN" thus gives the name NICKLEN, negated.
        const std::string_view name = body.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : body.substr(eq + 1);
        ApplyToken(*this, name, value, negated);
    }
}

bool ServerFeatures::IsChannelName(std::string_view name) const {
    return !name.empty() && chanTypes.find(name.front()) != std::string::npos;
}

namespace {

char FoldChar(char c, CaseMapping mapping) {
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    if (mapping == CaseMapping::kAscii) return c;
    switch (c) {
        case '[':
            return '{';
        case ']':
            return '}';
        case '\\':
            return '|';
        case '~':
            return mapping == CaseMapping::kRfc1459 ? '^' : c;
        default:
            return c;
    }
}

}  // namespace

// Puts the first channel type before names that lack one, keeping empty items: with chanTypes "#",
// "a,#b,,c" becomes "#a,#b,,#c".
std::string ServerFeatures::AsChannelNames(std::string_view names) const {
    std::string out;
    size_t pos = 0;
    while (pos <= names.size()) {
        size_t comma = names.find(',', pos);
        if (comma == std::string_view::npos) comma = names.size();
        const std::string_view name = names.substr(pos, comma - pos);
        // out is still empty after a leading empty item, so pos > 0 is what keeps the comma of
        // ",a".
        if (!out.empty() || pos > 0) out += ',';
        if (!name.empty() && !IsChannelName(name) && !chanTypes.empty()) out += chanTypes.front();
        out += name;
        pos = comma + 1;
    }
    return out;
}

// The result has the same length and depends on caseMapping, so names folded before a mapping
// change may not match those folded after it.
std::string ServerFeatures::FoldName(std::string_view name) const {
    std::string out(name);
    for (size_t i = 0; i < out.size(); ++i) {
        // A second byte can equal an ASCII letter or "\"; folding it would turn the character into
        // another one.
        if (IsSjisLead(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        out[i] = FoldChar(out[i], caseMapping);
    }
    return out;
}

// Orders names as their folded forms would sort by unsigned byte, without building copies; a name
// that is a prefix of the other comes first.
int ServerFeatures::CompareNames(std::string_view a, std::string_view b) const {
    const size_t n = std::min(a.size(), b.size());
    bool trail = false;  // the byte is the second of a double-byte character
    for (size_t i = 0; i < n; ++i) {
        char x = a[i];
        char y = b[i];
        if (!trail) {
            x = FoldChar(x, caseMapping);
            y = FoldChar(y, caseMapping);
        }
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        // Looking at a alone is enough: this point is reached only when the bytes match, and
        // folding leaves lead bytes as they are.
        trail = !trail && IsSjisLead(static_cast<unsigned char>(a[i]));
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool ServerFeatures::SameName(std::string_view a, std::string_view b) const {
    return a.size() == b.size() && FoldName(a) == FoldName(b);
}

// A smaller result is a higher rank; an unknown letter gives npos, which compares below every real
// rank.
size_t ServerFeatures::RankOfMode(char letter) const {
    return rankModes.find(letter);
}

size_t ServerFeatures::RankOfMark(char mark) const {
    return rankMarks.find(mark);
}

size_t ServerFeatures::MarksLength(std::string_view word) const {
    size_t n = 0;
    while (n < word.size() && rankMarks.find(word[n]) != std::string::npos) ++n;
    return n;
}

std::string_view ServerFeatures::StripMarks(std::string_view word) const {
    return word.substr(MarksLength(word));
}

// Tries the longest run of marks first and gives one back at a time. If no cut leaves a channel
// name, the word returns with its marks.
std::string_view ServerFeatures::ChannelOfWord(std::string_view word) const {
    // The most marks that still leave a channel name: "&&local" is the
    // admin of "&local", "@+#a" an operator with voice on "#a".
    for (size_t marks = MarksLength(word) + 1; marks-- > 0;)
        if (IsChannelName(word.substr(marks))) return word.substr(marks);
    return word;
}

// The first list holding the letter wins, ranks before the others. Switch modes and unknown
// letters both give kNone.
ModeParam ServerFeatures::ParamOf(char letter) const {
    if (rankModes.find(letter) != std::string::npos) return ModeParam::kMember;
    if (listModes.find(letter) != std::string::npos) return ModeParam::kList;
    if (alwaysParamModes.find(letter) != std::string::npos) return ModeParam::kAlways;
    if (setParamModes.find(letter) != std::string::npos) return ModeParam::kWhenSet;
    return ModeParam::kNone;
}

// Builds the rank letters highest first, whatever the order of the marks: with "ov" and "@+", "+@"
// first gives "v", then 'o' is inserted before it for "ov". Unknown and repeated marks are
// dropped.
std::string ServerFeatures::RanksOfMarks(std::string_view marks) const {
    std::string ranks;
    for (char mark : marks) {
        const size_t rank = RankOfMark(mark);
        if (rank == std::string::npos || rank >= rankModes.size()) continue;
        const char letter = rankModes[rank];
        if (ranks.find(letter) != std::string::npos) continue;
        size_t at = 0;
        while (at < ranks.size() && RankOfMode(ranks[at]) < rank) ++at;
        ranks.insert(at, 1, letter);
    }
    return ranks;
}

// Looks only at the first letter, so ranks must be ordered highest first, as RanksOfMarks returns
// them. With "qaohv" 'o' is 2: 'a' at 1 passes, 'h' at 3 does not.
bool ServerFeatures::HoldsOperator(std::string_view ranks) const {
    const size_t op = RankOfMode('o');
    return !ranks.empty() && op != std::string::npos && RankOfMode(ranks[0]) <= op;
}

// Returns 0 both for a command that is not listed and for one listed without a limit.
int ServerFeatures::TargetLimit(std::string_view command) const {
    std::string upper(command);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const auto it = targMax.find(upper);
    return it == targMax.end() ? 0 : it->second;
}

bool ServerFeatures::AnnouncesUtf8() const {
    std::string lower;
    for (const char c : charset) lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    return utf8Only || lower == "utf-8" || lower == "utf8";
}
