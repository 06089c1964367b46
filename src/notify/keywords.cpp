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

// How often a byte turns up in Japanese and English chat, roughly: a
// keyword is looked for by its rarest bytes. Space, letters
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
// Bytes of a keyword looked at together to find where it may be.
constexpr size_t kAnchorBytes = 3;

// What a keyword is looked for by: length (1 to 3) bytes from offset.
struct AnchorChoice {
    size_t offset = 0;
    size_t length = 1;
};

// How likely the length bytes of keyword from offset are to turn up at a
// place in chat, by the commonness of their values (not their places in
// characters: the text holds a second byte as often as the same value
// anywhere else). A space between two others joins two words, and a given
// pair of words is rarer than either.
double RunChance(std::string_view keyword, size_t offset, size_t length) {
    double chance = 1.0;
    for (size_t k = 0; k < length; ++k) {
        const auto c = static_cast<unsigned char>(keyword[offset + k]);
        const bool joint = c == ' ' && k == 1 && length == 3;
        chance *= joint ? 1.0 / 64 : ByteCommonness(c) / 256.0;
    }
    return chance;
}

AnchorChoice ChooseAnchor(std::string_view keyword) {
    // Three bytes cost the search no more than one, and are rarer: the
    // rarest three adjacent bytes of the keyword.
    const size_t length = std::min(keyword.size(), kAnchorBytes);
    AnchorChoice choice{0, length};
    double best = 2.0;
    for (size_t i = 0; i + length <= keyword.size(); ++i) {
        const double chance = RunChance(keyword, i, length);
        if (chance < best) {
            best = chance;
            choice.offset = i;
        }
    }
    return choice;
}

// The folded tables' answer for one place: a the byte there, b and c the
// next two (0 past the end).
inline bool FoldedPlace(const uint8_t* nibbles, unsigned a, unsigned b, unsigned c) {
    return (nibbles[a & 15] & nibbles[16 + (a >> 4)] & nibbles[32 + (b & 15)] &
            nibbles[48 + (b >> 4)] & nibbles[64 + (c & 15)] & nibbles[80 + (c >> 4)]) != 0;
}

// The blocks of a text from place j on, up to maxBlocks of 32 places: for
// each, bit k set where place j + 32 * block + k may hold a group's first
// byte with its second and third bytes after it, from the folded tables.
// The last block stops at the end of the text. Gives the number of blocks.
// BLOCK(p) is the answer for the places p[0..31], reading p[0..33].
#define SELTR_SCAN_BLOCKS(BLOCK)                                                                 \
    size_t count = 0;                                                                            \
    for (; j + 34 <= size && count < maxBlocks; j += 32) masks[count++] = BLOCK(bytes + j);      \
    if (count < maxBlocks && j < size) {                                                         \
        const size_t left = size - j; /* 1..33 */                                                \
        uint64_t found;                                                                          \
        if (size >= 34) {                                                                        \
            /* The block that ends two bytes before the text does, moved to */                   \
            /* j; the last two places by themselves.                        */                   \
            found = uint64_t(BLOCK(bytes + size - 34)) >> (34 - left);                           \
            if (left >= 2 && FoldedPlace(nibbles, bytes[size - 2], bytes[size - 1], 0))          \
                found |= uint64_t(1) << (left - 2);                                              \
            if (FoldedPlace(nibbles, bytes[size - 1], 0, 0)) found |= uint64_t(1) << (left - 1); \
        } else {                                                                                 \
            unsigned char tail[64] = {};                                                         \
            std::memcpy(tail, bytes + j, left);                                                  \
            found = BLOCK(tail);                                                                 \
            found &= (uint64_t(1) << left) - 1;                                                  \
        }                                                                                        \
        masks[count++] = uint32_t(found);                                                        \
        /* With 33 places left the last is not in this block: the caller */                      \
        /* comes back for it. */                                                                 \
    }                                                                                            \
    return count

size_t ScanBytes(const unsigned char* bytes, size_t j, size_t size, const uint8_t* nibbles,
                 uint32_t* masks, size_t maxBlocks) {
    auto block = [nibbles](const unsigned char* p) {
        uint32_t places = 0;
        for (int k = 0; k < 32; ++k)
            places |= uint32_t(FoldedPlace(nibbles, p[k], p[k + 1], p[k + 2])) << k;
        return places;
    };
    SELTR_SCAN_BLOCKS(block);
}

#ifdef SELTR_KEYWORD_VECTORS
// The folded tables in vector registers, and one look-up of 16 bytes.
struct Tables128 {
    __m128i firstLow, firstHigh, secondLow, secondHigh, thirdLow, thirdHigh;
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
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    const __m128i first =
        _mm_and_si128(Groups128(t.firstLow, _mm_and_si128(a, low)),
                      Groups128(t.firstHigh, _mm_and_si128(_mm_srli_epi16(a, 4), low)));
    const __m128i second =
        _mm_and_si128(Groups128(t.secondLow, _mm_and_si128(b, low)),
                      Groups128(t.secondHigh, _mm_and_si128(_mm_srli_epi16(b, 4), low)));
    const __m128i third =
        _mm_and_si128(Groups128(t.thirdLow, _mm_and_si128(c, low)),
                      Groups128(t.thirdHigh, _mm_and_si128(_mm_srli_epi16(c, 4), low)));
    const __m128i none =
        _mm_cmpeq_epi8(_mm_and_si128(_mm_and_si128(first, second), third), _mm_setzero_si128());
    return ~uint32_t(_mm_movemask_epi8(none)) & 0xFFFFu;
}

__attribute__((target("ssse3"))) size_t ScanSsse3(const unsigned char* bytes, size_t j, size_t size,
                                                  const uint8_t* nibbles, uint32_t* masks,
                                                  size_t maxBlocks) {
    auto load = [nibbles](int at) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(nibbles + at));
    };
    const Tables128 tables{load(0), load(16), load(32), load(48), load(64), load(80)};
#define SELTR_SSSE3_BLOCK(p) (Places16(tables, (p)) | Places16(tables, (p) + 16) << 16)
    SELTR_SCAN_BLOCKS(SELTR_SSSE3_BLOCK);
#undef SELTR_SSSE3_BLOCK
}

// A table of 16 bytes in both halves of a register.
__attribute__((target("avx2"), always_inline)) inline __m256i Twice(const uint8_t* table) {
    const __m128i half = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(half), half, 1);
}

struct Tables256 {
    __m256i firstLow, firstHigh, secondLow, secondHigh, thirdLow, thirdHigh;
};

__attribute__((target("avx2"), always_inline)) inline uint32_t Places32(const Tables256& t,
                                                                        const unsigned char* p) {
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    const __m256i first = _mm256_and_si256(
        _mm256_shuffle_epi8(t.firstLow, _mm256_and_si256(a, low)),
        _mm256_shuffle_epi8(t.firstHigh, _mm256_and_si256(_mm256_srli_epi16(a, 4), low)));
    const __m256i second = _mm256_and_si256(
        _mm256_shuffle_epi8(t.secondLow, _mm256_and_si256(b, low)),
        _mm256_shuffle_epi8(t.secondHigh, _mm256_and_si256(_mm256_srli_epi16(b, 4), low)));
    const __m256i third = _mm256_and_si256(
        _mm256_shuffle_epi8(t.thirdLow, _mm256_and_si256(c, low)),
        _mm256_shuffle_epi8(t.thirdHigh, _mm256_and_si256(_mm256_srli_epi16(c, 4), low)));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_and_si256(first, second), third),
                                           _mm256_setzero_si256());
    return ~uint32_t(_mm256_movemask_epi8(none));
}

__attribute__((target("avx2"))) size_t ScanAvx2(const unsigned char* bytes, size_t j, size_t size,
                                                const uint8_t* nibbles, uint32_t* masks,
                                                size_t maxBlocks) {
    // The tables in both halves of the register: the look-up works per half.
    const Tables256 tables{Twice(nibbles),      Twice(nibbles + 16), Twice(nibbles + 32),
                           Twice(nibbles + 48), Twice(nibbles + 64), Twice(nibbles + 80)};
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

// How often a group's folded table for one byte of its anchors lets a byte
// through: the commonness of every value it knows by both halves.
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
    for (auto& table : anchorBytes_) table.fill(0);
    endGroups_.fill(0);
    nibbles_.fill(0);
    maxOffset_ = 0;
    // Which byte values each group lets through once folded, by the halves
    // of the byte, per byte of the anchor: an anchor joins the group it
    // makes let through the least more chat, so that few places are tried
    // for nothing. An anchor shorter than three bytes lets anything through
    // after its end.
    struct Group {
        std::array<uint16_t, kAnchorBytes> lows{}, highs{};
        double Cost() const {
            if (!lows[0]) return 0;
            double cost = 1;
            for (size_t k = 0; k < kAnchorBytes; ++k) cost *= FoldedCommonness(lows[k], highs[k]);
            return cost;
        }
        void Add(std::string_view anchor) {
            for (size_t k = 0; k < kAnchorBytes; ++k) {
                if (k < anchor.size()) {
                    const auto c = static_cast<unsigned char>(anchor[k]);
                    lows[k] |= uint16_t(1u << (c & 15));
                    highs[k] |= uint16_t(1u << (c >> 4));
                } else {
                    lows[k] = highs[k] = 0xFFFF;
                }
            }
        }
    };
    std::array<Group, kGroups> groups{};
    // The anchors most likely to turn up are placed first, while groups are
    // still empty: one of them in a crowded group would let through every
    // place where its bytes and the others' mix.
    struct Placing {
        double chance;
        uint32_t index;
        AnchorChoice choice;
    };
    std::vector<Placing> order;
    for (uint32_t i = 0; i < keywords_.size(); ++i) {
        // An empty keyword would match at once with length 0 and end the
        // highlighting of the whole line.
        const std::string& keyword = keywords_[i];
        if (keyword.empty()) continue;
        const AnchorChoice choice = ChooseAnchor(keyword);
        order.push_back({RunChance(keyword, choice.offset, choice.length), i, choice});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Placing& a, const Placing& b) { return a.chance > b.chance; });
    for (const auto& [chance, i, choice] : order) {
        const std::string& keyword = keywords_[i];
        const std::string_view anchor =
            std::string_view(keyword).substr(choice.offset, choice.length);
        int bestGroup = 0;
        double bestGrowth = 0;
        for (int g = 0; g < kGroups; ++g) {
            Group widened = groups[g];
            widened.Add(anchor);
            const double growth = widened.Cost() - groups[g].Cost();
            if (g == 0 || growth < bestGrowth) {
                bestGroup = g;
                bestGrowth = growth;
            }
        }
        groups[bestGroup].Add(anchor);
        const auto bit = uint8_t(1u << bestGroup);
        for (size_t k = 0; k < kAnchorBytes; ++k) {
            if (k < anchor.size()) {
                anchorBytes_[k][static_cast<unsigned char>(anchor[k])] |= bit;
            } else {
                for (auto& byteGroups : anchorBytes_[k]) byteGroups |= bit;
                endGroups_[k] |= bit;
            }
        }
        maxOffset_ = std::max(maxOffset_, choice.offset);
        uint64_t head = 0, headMask = 0;
        for (size_t k = 0; k < std::min<size_t>(8, keyword.size()); ++k) {
            head |= uint64_t(static_cast<unsigned char>(keyword[k])) << (8 * k);
            headMask |= uint64_t(0xFF) << (8 * k);
        }
        anchors_[static_cast<unsigned char>(anchor[0])].push_back(
            {i, uint32_t(choice.offset), uint32_t(keyword.size()), head, headMask});
    }
    for (size_t k = 0; k < kAnchorBytes; ++k) {
        for (int value = 0; value < 256; ++value) {
            nibbles_[32 * k + (value & 15)] |= anchorBytes_[k][value];
            nibbles_[32 * k + 16 + (value >> 4)] |= anchorBytes_[k][value];
        }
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
            uint8_t groups = anchorBytes_[0][bytes[at]];
            groups &= at + 1 < size ? anchorBytes_[1][bytes[at + 1]] : endGroups_[1];
            groups &= at + 2 < size ? anchorBytes_[2][bytes[at + 2]] : endGroups_[2];
            if (groups) tryAt(at);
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
