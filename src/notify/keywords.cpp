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

// The folded tables' answer for one place: a the byte there, b the next
// one (0 past the end).
inline bool FoldedPlace(const uint8_t* nibbles, unsigned a, unsigned b) {
    return (nibbles[a & 15] & nibbles[16 + (a >> 4)] & nibbles[32 + (b & 15)] &
            nibbles[48 + (b >> 4)]) != 0;
}

// The blocks of a text from place j on, up to maxBlocks of 32 places: for
// each, bit k set where place j + 32 * block + k may hold a group's first
// byte with its second byte after it, from the folded tables. The last
// block stops at the end of the text. Gives the number of blocks.
// BLOCK(p) is the answer for the places p[0..31], reading p[0..32].
#define SELTR_SCAN_BLOCKS(BLOCK)                                                            \
    size_t count = 0;                                                                       \
    for (; j + 33 <= size && count < maxBlocks; j += 32) masks[count++] = BLOCK(bytes + j); \
    if (count < maxBlocks && j < size) {                                                    \
        const size_t left = size - j; /* 1..32 */                                           \
        uint32_t found;                                                                     \
        if (size >= 33) {                                                                   \
            /* The block that ends one byte before the text does, moved to j;   */          \
            /* the last place by itself.                                         */         \
            found = uint32_t(uint64_t(BLOCK(bytes + size - 33)) >> (33 - left));            \
            if (FoldedPlace(nibbles, bytes[size - 1], 0)) found |= 1u << (left - 1);        \
        } else {                                                                            \
            unsigned char tail[64] = {};                                                    \
            std::memcpy(tail, bytes + j, left);                                             \
            found = BLOCK(tail);                                                            \
            if (left < 32) found &= (1u << left) - 1;                                       \
        }                                                                                   \
        masks[count++] = found;                                                             \
    }                                                                                       \
    return count

size_t ScanBytes(const unsigned char* bytes, size_t j, size_t size, const uint8_t* nibbles,
                 uint32_t* masks, size_t maxBlocks) {
    auto block = [nibbles](const unsigned char* p) {
        uint32_t places = 0;
        for (int k = 0; k < 32; ++k) places |= uint32_t(FoldedPlace(nibbles, p[k], p[k + 1])) << k;
        return places;
    };
    SELTR_SCAN_BLOCKS(block);
}

#ifdef SELTR_KEYWORD_VECTORS
// The folded tables in vector registers, and one look-up of 16 bytes.
struct Tables128 {
    __m128i firstLow, firstHigh, secondLow, secondHigh;
};

__attribute__((target("ssse3"), always_inline)) inline __m128i Groups128(__m128i table,
                                                                         __m128i halves) {
    return _mm_shuffle_epi8(table, halves);
}

__attribute__((target("ssse3"), always_inline)) inline uint32_t Places16(const Tables128& t,
                                                                         const unsigned char* p) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i first =
        _mm_and_si128(Groups128(t.firstLow, _mm_and_si128(a, low)),
                      Groups128(t.firstHigh, _mm_and_si128(_mm_srli_epi16(a, 4), low)));
    const __m128i second =
        _mm_and_si128(Groups128(t.secondLow, _mm_and_si128(b, low)),
                      Groups128(t.secondHigh, _mm_and_si128(_mm_srli_epi16(b, 4), low)));
    const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(first, second), _mm_setzero_si128());
    return ~uint32_t(_mm_movemask_epi8(none)) & 0xFFFFu;
}

__attribute__((target("ssse3"))) size_t ScanSsse3(const unsigned char* bytes, size_t j, size_t size,
                                                  const uint8_t* nibbles, uint32_t* masks,
                                                  size_t maxBlocks) {
    auto load = [nibbles](int at) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(nibbles + at));
    };
    const Tables128 tables{load(0), load(16), load(32), load(48)};
#define SELTR_SSSE3_BLOCK(p) (Places16(tables, (p)) | Places16(tables, (p) + 16) << 16)
    SELTR_SCAN_BLOCKS(SELTR_SSSE3_BLOCK);
#undef SELTR_SSSE3_BLOCK
}

struct Tables256 {
    __m256i firstLow, firstHigh, secondLow, secondHigh;
};

__attribute__((target("avx2"), always_inline)) inline uint32_t Places32(const Tables256& t,
                                                                        const unsigned char* p) {
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i first = _mm256_and_si256(
        _mm256_shuffle_epi8(t.firstLow, _mm256_and_si256(a, low)),
        _mm256_shuffle_epi8(t.firstHigh, _mm256_and_si256(_mm256_srli_epi16(a, 4), low)));
    const __m256i second = _mm256_and_si256(
        _mm256_shuffle_epi8(t.secondLow, _mm256_and_si256(b, low)),
        _mm256_shuffle_epi8(t.secondHigh, _mm256_and_si256(_mm256_srli_epi16(b, 4), low)));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(first, second), _mm256_setzero_si256());
    return ~uint32_t(_mm256_movemask_epi8(none));
}

__attribute__((target("avx2"))) size_t ScanAvx2(const unsigned char* bytes, size_t j, size_t size,
                                                const uint8_t* nibbles, uint32_t* masks,
                                                size_t maxBlocks) {
    // The tables in both halves of the register: the look-up works per half.
    const __m256i both = _mm256_load_si256(reinterpret_cast<const __m256i*>(nibbles));
    const __m256i both2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(nibbles + 32));
    const Tables256 tables{_mm256_permute2x128_si256(both, both, 0x00),
                           _mm256_permute2x128_si256(both, both, 0x11),
                           _mm256_permute2x128_si256(both2, both2, 0x00),
                           _mm256_permute2x128_si256(both2, both2, 0x11)};
#define SELTR_AVX2_BLOCK(p) Places32(tables, (p))
    SELTR_SCAN_BLOCKS(SELTR_AVX2_BLOCK);
#undef SELTR_AVX2_BLOCK
}
#endif

#undef SELTR_SCAN_BLOCKS

bool HasScanLevel(int level) {
#ifdef SELTR_KEYWORD_VECTORS
    if (level == 1) return __builtin_cpu_supports("ssse3");
    if (level == 2) return __builtin_cpu_supports("avx2");
#endif
    return level == 0;
}

using RangeScanFn = size_t (*)(const unsigned char*, size_t, size_t, const uint8_t*, uint32_t*,
                               size_t);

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
    constexpr size_t kBlocks = 16;
    uint32_t masks[kBlocks];
    size_t j = from;
    while (j < size) {
        const size_t count = scan_(bytes, j, size, nibbles_.data(), masks, kBlocks);
        for (size_t block = 0; block < count; ++block, j += 32) {
            if (best && j > best->position + maxOffset_) return best;
            tryBlock(j, masks[block]);
        }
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
