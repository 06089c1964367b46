#include "notify/keywords.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

// Four bytes, the first lowest, whatever the machine's byte order.
uint32_t Load32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// How often a byte turns up in Japanese and English chat, roughly: the
// rarest byte of a keyword is the one it is looked for by. Space, letters
// by their English frequency, the first bytes of kana and kanji; ASCII
// punctuation and single bytes above 0x9F are rare.
uint8_t ByteCommonness(unsigned char c) {
    static constexpr uint8_t kLetters[26] = {40, 8,  14, 21, 60, 11, 10, 30, 38, 1,  4, 20, 12,
                                             36, 40, 10, 1,  30, 33, 45, 14, 5,  12, 1, 10, 1};
    if (c == ' ') return 100;
    if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return 5;
    if (c >= '0' && c <= '9') return 8;
    if (c == '.' || c == ',') return 8;
    if (c >= 0x81 && c <= 0x83) return 50;  // kana and punctuation
    if (IsSjisLead(c)) return 20;
    return 3;
}

constexpr uint8_t kByteAnchor = 0x01;
// The other seven bits: a colour per pair, so that the first byte of one
// pair and the second byte of another seldom make a place to try.
constexpr int kPairColours = 7;

// What a keyword is looked for by: the byte at offset, or the pair of bytes
// there when pair is set.
struct AnchorChoice {
    size_t offset = 0;
    bool pair = false;
};

AnchorChoice ChooseAnchor(std::string_view keyword) {
    // By value, not by place in a character: the text holds a second byte
    // as often as the same value anywhere else.
    std::vector<int> scores(keyword.size());
    for (size_t i = 0; i < keyword.size(); ++i)
        scores[i] = ByteCommonness(static_cast<unsigned char>(keyword[i]));
    AnchorChoice choice;
    int best = 1000;
    for (size_t i = 0; i < scores.size(); ++i) {
        if (scores[i] < best) {
            best = scores[i];
            choice.offset = i;
        }
    }
    // A rare byte is as good as a pair and costs one look-up less.
    constexpr int kRare = 6;
    if (best <= kRare || keyword.size() < 2) return choice;
    int bestPair = 1000 * 1000;
    for (size_t i = 0; i + 1 < scores.size(); ++i) {
        if (scores[i] * scores[i + 1] < bestPair) {
            bestPair = scores[i] * scores[i + 1];
            choice = {i, true};
        }
    }
    return choice;
}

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
    for (auto& list : anchors_) list.clear();
    anchorFirst_.fill(0);
    anchorSecond_.fill(kByteAnchor);
    maxOffset_ = 0;
    size_t pairs = 0;
    for (uint32_t i = 0; i < keywords_.size(); ++i) {
        // An empty keyword would match at once with length 0 and end the
        // highlighting of the whole line.
        const std::string& keyword = keywords_[i];
        if (keyword.empty()) continue;
        const AnchorChoice choice = ChooseAnchor(keyword);
        const size_t offset = choice.offset;
        const auto c = static_cast<unsigned char>(keyword[offset]);
        if (choice.pair) {
            const auto colour = uint8_t(2u << (pairs++ % kPairColours));
            anchorFirst_[c] |= colour;
            anchorSecond_[static_cast<unsigned char>(keyword[offset + 1])] |= colour;
        } else {
            anchorFirst_[c] |= kByteAnchor;
        }
        maxOffset_ = std::max(maxOffset_, offset);
        uint32_t head = 0, headMask = 0;
        for (size_t k = 0; k < std::min<size_t>(4, keyword.size()); ++k) {
            head |= uint32_t(static_cast<unsigned char>(keyword[k])) << (8 * k);
            headMask |= uint32_t(0xFF) << (8 * k);
        }
        anchors_[c].push_back({i, uint32_t(offset), uint32_t(keyword.size()), head, headMask});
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
    // Where the characters begin is worked out only for a place where a
    // keyword's bytes are, so that a match never begins on the second byte
    // of a double-byte character. A byte below 0x40 is neither a first nor
    // a second byte, so the walk from the start of the text may begin
    // again right after the last such byte before the place.
    size_t walked = 0;  // a character start
    auto startsCharacter = [&](size_t here) {
        const size_t floor = walked <= here ? walked : 0;
        size_t at = here;
        while (at > floor && bytes[at - 1] >= 0x40) --at;
        while (at < here) at += CharLength(text, at);
        walked = std::max(walked, at);
        return at == here;
    };
    // Matches are met in the order of their anchor bytes, not of their
    // starts: the best so far is kept until no anchor further on can give
    // an earlier start, or the same start and a longer keyword.
    std::optional<KeywordMatch> best;
    auto tryAt = [&](size_t j) {
        for (const Anchor& anchor : anchors_[bytes[j]]) {
            if (j < from + anchor.offset) continue;
            const size_t start = j - anchor.offset;
            if (best && (start > best->position ||
                         (start == best->position && anchor.length <= best->length)))
                continue;
            if (start + anchor.length > size) continue;
            uint32_t head = 0;
            if (start + 4 <= size) {
                head = Load32(bytes + start) & anchor.headMask;
            } else {
                for (size_t k = 0; k < anchor.length; ++k)
                    head |= uint32_t(bytes[start + k]) << (8 * k);
            }
            if (head != anchor.head) continue;
            const std::string& keyword = keywords_[anchor.index];
            if (keyword.size() > 4 &&
                std::memcmp(bytes + start + 4, keyword.data() + 4, keyword.size() - 4) != 0)
                continue;
            if (!startsCharacter(start) || !EndsOnCharacter(text, start, keyword.size())) continue;
            best = KeywordMatch{start, keyword.size()};
        }
    };
    size_t j = from;
    // Eight places a step, their anchor bits gathered without a branch:
    // most steps find none.
    for (; j + 9 <= size; j += 8) {
        if (best && j > best->position + maxOffset_) return best;
        uint64_t found = 0;  // a byte per place, not zero where one is tried
        for (uint32_t k = 0; k < 8; ++k)
            found |= uint64_t(anchorFirst_[bytes[j + k]] & anchorSecond_[bytes[j + k + 1]])
                     << (8 * k);
        while (found) {
            const int bit = std::countr_zero(found);
            tryAt(j + size_t(bit / 8));
            found &= ~(uint64_t(0xFF) << (bit & ~7));
        }
    }
    for (; j < size; ++j) {
        if (best && j > best->position + maxOffset_) break;
        const uint8_t second = j + 1 < size ? anchorSecond_[bytes[j + 1]] : kByteAnchor;
        if (anchorFirst_[bytes[j]] & second) tryAt(j);
    }
    return best;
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
