#include "notify/keywords.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SELTR_KEYWORD_VECTORS 1
#endif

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

// Eight bytes, the first lowest, whatever the machine's byte order.
uint64_t Load64(const unsigned char* p) {
    uint64_t value;
    std::memcpy(&value, p, 8);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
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

constexpr int kGroups = 8;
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

// A range scan: from place j on, 32 places a block while a block and the
// byte after it lie before end, it stops at the first block with a place
// where a group's first byte and its second byte may be, from the folded
// tables, and gives that block's start with the places as bits of *found.
// Where no block has one, it gives the first place it did not look at,
// *found 0.
size_t ScanBytes(const unsigned char* bytes, size_t j, size_t end, const uint8_t* nibbles,
                 uint32_t* found) {
    for (; j + 33 <= end; j += 32) {
        uint32_t places = 0;
        for (int k = 0; k < 32; ++k) {
            const unsigned a = bytes[j + k], b = bytes[j + k + 1];
            const unsigned groups = nibbles[a & 15] & nibbles[16 + (a >> 4)] &
                                    nibbles[32 + (b & 15)] & nibbles[48 + (b >> 4)];
            places |= uint32_t(groups != 0) << k;
        }
        if (places) {
            *found = places;
            return j;
        }
    }
    *found = 0;
    return j;
}

#ifdef SELTR_KEYWORD_VECTORS
__attribute__((target("ssse3"))) size_t ScanSsse3(const unsigned char* bytes, size_t j,
                                                   size_t end, const uint8_t* nibbles,
                                                   uint32_t* found) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i firstLow = _mm_load_si128(reinterpret_cast<const __m128i*>(nibbles));
    const __m128i firstHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(nibbles + 16));
    const __m128i secondLow = _mm_load_si128(reinterpret_cast<const __m128i*>(nibbles + 32));
    const __m128i secondHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(nibbles + 48));
    for (; j + 33 <= end; j += 32) {
        uint32_t places = 0;
        for (int half = 0; half < 2; ++half) {
            const auto* p = bytes + j + 16 * half;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            __m128i groups = _mm_and_si128(
                _mm_shuffle_epi8(firstLow, _mm_and_si128(a, low)),
                _mm_shuffle_epi8(firstHigh, _mm_and_si128(_mm_srli_epi16(a, 4), low)));
            groups = _mm_and_si128(groups, _mm_shuffle_epi8(secondLow, _mm_and_si128(b, low)));
            groups = _mm_and_si128(
                groups, _mm_shuffle_epi8(secondHigh, _mm_and_si128(_mm_srli_epi16(b, 4), low)));
            const uint32_t none =
                uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(groups, _mm_setzero_si128())));
            places |= (~none & 0xFFFFu) << (16 * half);
        }
        if (places) {
            *found = places;
            return j;
        }
    }
    *found = 0;
    return j;
}

__attribute__((target("avx2"))) size_t ScanAvx2(const unsigned char* bytes, size_t j, size_t end,
                                                 const uint8_t* nibbles, uint32_t* found) {
    const __m256i low = _mm256_set1_epi8(0x0F);
    // The tables in both halves of the register: the look-up works per half.
    const __m256i tables = _mm256_load_si256(reinterpret_cast<const __m256i*>(nibbles));
    const __m256i tables2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(nibbles + 32));
    const __m256i firstLow = _mm256_permute2x128_si256(tables, tables, 0x00);
    const __m256i firstHigh = _mm256_permute2x128_si256(tables, tables, 0x11);
    const __m256i secondLow = _mm256_permute2x128_si256(tables2, tables2, 0x00);
    const __m256i secondHigh = _mm256_permute2x128_si256(tables2, tables2, 0x11);
    for (; j + 33 <= end; j += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + j));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + j + 1));
        __m256i groups = _mm256_and_si256(
            _mm256_shuffle_epi8(firstLow, _mm256_and_si256(a, low)),
            _mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(a, 4), low)));
        groups =
            _mm256_and_si256(groups, _mm256_shuffle_epi8(secondLow, _mm256_and_si256(b, low)));
        groups = _mm256_and_si256(
            groups,
            _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(b, 4), low)));
        const uint32_t places =
            ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(groups, _mm256_setzero_si256())));
        if (places) {
            *found = places;
            return j;
        }
    }
    *found = 0;
    return j;
}
#endif

bool HasScanLevel(int level) {
#ifdef SELTR_KEYWORD_VECTORS
    if (level == 1) return __builtin_cpu_supports("ssse3");
    if (level == 2) return __builtin_cpu_supports("avx2");
#endif
    return level == 0;
}

using RangeScanFn = size_t (*)(const unsigned char*, size_t, size_t, const uint8_t*, uint32_t*);

RangeScanFn ScanForLevel(int level) {
#ifdef SELTR_KEYWORD_VECTORS
    if (level == 2) return ScanAvx2;
    if (level == 1) return ScanSsse3;
#endif
    (void)level;
    return ScanBytes;
}

int BestScanLevel() {
    static const int best = HasScanLevel(2) ? 2 : HasScanLevel(1) ? 1 : 0;
    return best;
}

// How often a group's folded first (or second) table lets a byte through:
// the commonness of every value it knows by both halves.
int FoldedCommonness(uint16_t lows, uint16_t highs) {
    int sum = 0;
    for (int value = 0; value < 256; ++value) {
        if ((lows >> (value & 15) & 1) && (highs >> (value >> 4) & 1))
            sum += ByteCommonness(static_cast<unsigned char>(value));
    }
    return sum;
}

}  // namespace

KeywordList::KeywordList(Files& files, std::string path, ErrorReporter report)
    : file_(files, std::move(path), std::move(report)), scan_(ScanForLevel(BestScanLevel())) {}

bool KeywordList::UseScanLevel(int level) {
    if (!HasScanLevel(level)) return false;
    scan_ = ScanForLevel(level);
    return true;
}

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
    anchorSecond_.fill(0);
    lastSecond_ = 0;
    nibbles_.fill(0);
    maxOffset_ = 0;
    // Which byte values each group lets through once folded, by the halves
    // of the byte: an anchor joins the group it makes let through the least
    // more chat, so that few places are tried for nothing.
    struct Group {
        uint16_t firstLows = 0, firstHighs = 0, secondLows = 0, secondHighs = 0;
        int Cost() const {
            if (!firstLows) return 0;
            return FoldedCommonness(firstLows, firstHighs) *
                   FoldedCommonness(secondLows, secondHighs);
        }
    };
    std::array<Group, kGroups> groups{};
    for (uint32_t i = 0; i < keywords_.size(); ++i) {
        // An empty keyword would match at once with length 0 and end the
        // highlighting of the whole line.
        const std::string& keyword = keywords_[i];
        if (keyword.empty()) continue;
        const AnchorChoice choice = ChooseAnchor(keyword);
        const size_t offset = choice.offset;
        const auto c = static_cast<unsigned char>(keyword[offset]);
        const auto next = choice.pair ? static_cast<unsigned char>(keyword[offset + 1]) : 0;
        int bestGroup = 0, bestGrowth = 0;
        for (int g = 0; g < kGroups; ++g) {
            Group widened = groups[g];
            widened.firstLows |= uint16_t(1u << (c & 15));
            widened.firstHighs |= uint16_t(1u << (c >> 4));
            if (choice.pair) {
                widened.secondLows |= uint16_t(1u << (next & 15));
                widened.secondHighs |= uint16_t(1u << (next >> 4));
            } else {
                widened.secondLows = widened.secondHighs = 0xFFFF;
            }
            const int growth = widened.Cost() - groups[g].Cost();
            if (g == 0 || growth < bestGrowth) {
                bestGroup = g;
                bestGrowth = growth;
            }
        }
        Group& group = groups[bestGroup];
        const auto bit = uint8_t(1u << bestGroup);
        group.firstLows |= uint16_t(1u << (c & 15));
        group.firstHighs |= uint16_t(1u << (c >> 4));
        anchorFirst_[c] |= bit;
        if (choice.pair) {
            group.secondLows |= uint16_t(1u << (next & 15));
            group.secondHighs |= uint16_t(1u << (next >> 4));
            anchorSecond_[next] |= bit;
        } else {
            group.secondLows = group.secondHighs = 0xFFFF;
            for (auto& groupsNext : anchorSecond_) groupsNext |= bit;
            lastSecond_ |= bit;
        }
        maxOffset_ = std::max(maxOffset_, offset);
        uint64_t head = 0, headMask = 0;
        for (size_t k = 0; k < std::min<size_t>(8, keyword.size()); ++k) {
            head |= uint64_t(static_cast<unsigned char>(keyword[k])) << (8 * k);
            headMask |= uint64_t(0xFF) << (8 * k);
        }
        anchors_[c].push_back({i, uint32_t(offset), uint32_t(keyword.size()), head, headMask});
    }
    for (int value = 0; value < 256; ++value) {
        nibbles_[value & 15] |= anchorFirst_[value];
        nibbles_[16 + (value >> 4)] |= anchorFirst_[value];
        nibbles_[32 + (value & 15)] |= anchorSecond_[value];
        nibbles_[48 + (value >> 4)] |= anchorSecond_[value];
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
            uint64_t head = 0;
            if (start + 8 <= size) {
                head = Load64(bytes + start) & anchor.headMask;
            } else {
                for (size_t k = 0; k < anchor.length && k < 8; ++k)
                    head |= uint64_t(bytes[start + k]) << (8 * k);
            }
            if (head != anchor.head) continue;
            const std::string& keyword = keywords_[anchor.index];
            if (keyword.size() > 8 &&
                std::memcmp(bytes + start + 8, keyword.data() + 8, keyword.size() - 8) != 0)
                continue;
            if (!startsCharacter(start) || !EndsOnCharacter(text, start, keyword.size())) continue;
            best = KeywordMatch{start, keyword.size()};
        }
    };
    // Each block's places worth a look, then the exact tables for each.
    auto tryBlock = [&](size_t j, uint32_t found) {
        while (found) {
            const size_t at = j + size_t(std::countr_zero(found));
            found &= found - 1;
            const uint8_t second = at + 1 < size ? anchorSecond_[bytes[at + 1]] : lastSecond_;
            if (anchorFirst_[bytes[at]] & second) tryAt(at);
        }
    };
    size_t j = from;
    for (;;) {
        uint32_t found = 0;
        j = scan_(bytes, j, size, nibbles_.data(), &found);
        if (!found) break;
        if (best && j > best->position + maxOffset_) return best;
        tryBlock(j, found);
        j += 32;
    }
    if (j < size && !(best && j > best->position + maxOffset_)) {
        // The last places from a copy with room behind it; what lies past
        // the end is not a place.
        unsigned char tail[64] = {};
        const size_t left = size - j;  // 1..32
        std::memcpy(tail, bytes + j, left);
        uint32_t found = 0;
        scan_(tail, 0, 33, nibbles_.data(), &found);
        tryBlock(j, found & (left >= 32 ? ~0u : (1u << left) - 1));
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
