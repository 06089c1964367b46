#include "notify/keywords.h"

#include <algorithm>
#include <utility>

#include "core/kanji.h"

namespace {

// 2 for a lead byte followed by a trail byte, else 1. A lead byte without a
// trail byte after it stands alone, so that a broken pair does not swallow
// the ASCII character behind it.
size_t CharLength(std::string_view text, size_t i) {
    return IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                   IsSjisTrail(static_cast<unsigned char>(text[i + 1]))
               ? 2
               : 1;
}

// The length bytes from a character start at `at` end on a character
// boundary.
bool EndsOnCharacter(std::string_view text, size_t at, size_t length) {
    const size_t end = at + length;
    while (at < end) at += CharLength(text, at);
    return at == end;
}

size_t PairBit(unsigned char first, unsigned char second) {
    return (size_t(first) << 8) | second;
}

constexpr uint8_t kLeadByte = 0x02;

}  // namespace

KeywordList::KeywordList(Files& files, std::string path, ErrorReporter report)
    : file_(files, std::move(path), std::move(report)) {}

void KeywordList::LoadKeywordList() {
    keywords_.clear();
    changed_ = false;
    const std::string bytes = file_.Read();
    for (std::string_view line : SplitLines(bytes)) keywords_.emplace_back(line);
    IndexKeywords();
}

void KeywordList::IndexKeywords() {
    for (auto& list : byFirstByte_) list.clear();
    std::fill(firstPairs_.begin(), firstPairs_.end(), 0);
    for (int c = 0; c < 256; ++c)
        byteClass_[size_t(c)] = IsSjisLead(static_cast<unsigned char>(c)) ? kLeadByte : 0;
    auto setPair = [this](size_t bit) { firstPairs_[bit / 64] |= uint64_t(1) << (bit % 64); };
    for (uint32_t i = 0; i < keywords_.size(); ++i) {
        // An empty keyword would match at once with length 0 and end the
        // highlighting of the whole line.
        const std::string& keyword = keywords_[i];
        if (keyword.empty()) continue;
        const auto first = static_cast<unsigned char>(keyword[0]);
        byFirstByte_[first].push_back(
            {i, uint32_t(keyword.size()), static_cast<unsigned char>(keyword.back())});
        if (keyword.size() == 1) {
            for (int second = 0; second < 256; ++second)
                setPair(PairBit(first, static_cast<unsigned char>(second)));
        } else {
            setPair(PairBit(first, static_cast<unsigned char>(keyword[1])));
        }
    }
    for (auto& list : byFirstByte_) {
        std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
            return a.length > b.length;
        });
    }
}

bool KeywordList::SaveKeywordList() {
    // A file read only in part still holds keywords this run never saw.
    if (!file_.MayWrite(changed_)) return true;
    std::string out;
    for (const std::string& keyword : keywords_) AppendLine(out, keyword);
    if (!file_.Write(out)) return false;
    changed_ = false;
    return true;
}

void KeywordList::ReplaceKeywords(std::vector<std::string> keywords) {
    std::erase_if(keywords, [](const std::string& k) { return k.empty(); });
    if (keywords != keywords_) changed_ = true;
    keywords_ = std::move(keywords);
    IndexKeywords();
}

std::optional<KeywordMatch> KeywordList::FindKeyword(std::string_view text, size_t from) const {
    if (from >= text.size() || keywords_.empty()) return std::nullopt;
    const size_t size = text.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The keyword at here, the longest first so that the first that fits is
    // the answer. Most places fail on the pair of bytes; of the others, the
    // last byte is compared first, as keywords often begin like the words
    // around them.
    auto at = [&](size_t here) -> std::optional<KeywordMatch> {
        const unsigned char c = bytes[here];
        const size_t bit = PairBit(c, here + 1 < size ? bytes[here + 1] : 0);
        if (!(firstPairs_[bit / 64] & (uint64_t(1) << (bit % 64)))) return std::nullopt;
        for (const Candidate& candidate : byFirstByte_[c]) {
            const size_t end = here + candidate.length;
            if (end > size || bytes[end - 1] != candidate.last) continue;
            const std::string& keyword = keywords_[candidate.index];
            if (text.substr(here).starts_with(keyword) &&
                EndsOnCharacter(text, here, keyword.size()))
                return KeywordMatch{here, keyword.size()};
        }
        return std::nullopt;
    };
    // Character by character from the start of the text, so that a match
    // never begins on the second byte of a double-byte character.
    for (size_t i = 0; i < size;) {
        const uint8_t byteClass = byteClass_[bytes[i]];
        const size_t here = i;
        if (!(byteClass & kLeadByte))
            ++i;
        else
            i += i + 1 < size && IsSjisTrail(bytes[i + 1]) ? 2 : 1;
        if (here < from) continue;
        if (auto match = at(here)) return match;
    }
    return std::nullopt;
}

std::vector<KeywordMatch> KeywordList::MarkKeywords(std::string_view text) const {
    std::vector<KeywordMatch> marks;
    size_t from = 0;
    while (auto match = FindKeyword(text, from)) {
        marks.push_back(*match);
        from = match->position + match->length;
    }
    return marks;
}

bool SaveKeywordOptions(KeywordList& keywords, SettingsStore& settingsStore,
                        const AppSettings& settings) {
    const bool listSaved = keywords.SaveKeywordList();
    const bool optionsSaved = settingsStore.SaveKeywordOptions(settings);
    return listSaved && optionsSaved;
}

void AddHighlightedLine(const KeywordList& keywords, std::string_view text,
                        const std::function<void(const std::vector<KeywordMatch>& marks)>& addLine,
                        KeywordLineListener* listener) {
    const std::vector<KeywordMatch> marks = keywords.MarkKeywords(text);
    if (addLine) addLine(marks);
    if (!marks.empty() && listener) listener->OnKeywordLine();
}
