#include "core/kanji.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Both converters are byte-at-a-time state machines, with fast paths that
// take whole runs at once: SjisToJis copies runs of 7-bit bytes 16 at a time; JisToSjis finds all
// run ends of a line whose output cannot reach the bound first, then takes it run by run, 16 bytes
// at a time, converting 8 JIS pairs per step (see there). The fast paths take exactly the bytes the
// byte-at-a-time machine would take before the output bound stops it (a byte is taken only while
// fewer than capacity - 5 bytes are written), so output and consumed count are the same; the unit
// tests compare both with a plain transcription of the machines. Their 16-byte stores may write
// bytes of out past the length returned, always below capacity - 5.

namespace {

constexpr unsigned char kEsc = 0x1B;

// Longest line JisToSjis takes by its fast path (IRC lines are at most 512
// bytes, with message tags 8 KiB).
constexpr size_t kFastLineMax = 8192 + 512;

// ---------------------------------------------------------------------------
// Pair arithmetic

struct Pair {
    unsigned char first;
    unsigned char second;
};

// Shift-JIS 0x81 0xAC and JIS 0x22 0x2E: the geta mark, written for a pair
// that has no code point on the other side.
constexpr Pair kGetaJis{0x22, 0x2E};
constexpr Pair kGetaSjis{0x81, 0xAC};

// The standard arithmetic, for s1 in 0x81-0x9F or 0xE0-0xEF and s2 a valid
// trail byte.
constexpr Pair SjisPairToJis(unsigned s1, unsigned s2) {
    const unsigned h = s1 <= 0x9F ? s1 - 0x81 : s1 - 0xC1;
    if (s2 >= 0x9F)
        return {static_cast<unsigned char>(2 * h + 0x22), static_cast<unsigned char>(s2 - 0x7E)};
    return {static_cast<unsigned char>(2 * h + 0x21),
            static_cast<unsigned char>(s2 <= 0x7E ? s2 - 0x1F : s2 - 0x20)};
}

// The standard arithmetic, for j1 and j2 in 0x21-0x7E.
constexpr Pair JisPairToSjis(unsigned j1, unsigned j2) {
    const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    unsigned s2;
    if (j1 & 1)
        s2 = j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20;
    else
        s2 = j2 + 0x7E;
    return {static_cast<unsigned char>(s1), static_cast<unsigned char>(s2)};
}

// Position of a trail byte in the 188 cells of one lead byte.
constexpr unsigned TrailIndex(unsigned s2) {
    return s2 <= 0x7E ? s2 - 0x40 : s2 - 0x41;
}
constexpr unsigned TrailFromIndex(unsigned i) {
    return i < 0x3F ? i + 0x40 : i + 0x41;
}

// IBM extensions 0xFA40-0xFC4B to the code CP932 decodes to the same
// character: the first 28 cells are symbols, the 360 kanji after them are
// the NEC-selected IBM extensions 0xED40-0xEEEC in the same order.
constexpr unsigned kIbmSymbolCells = 28;
constexpr unsigned kIbmKanjiCells = 360;
constexpr uint16_t IbmSymbolToNec(unsigned cell) {
    if (cell < 10) return static_cast<uint16_t>(0xEEEF + cell);         // small roman numerals
    if (cell < 20) return static_cast<uint16_t>(0x8754 + (cell - 10));  // roman numerals
    constexpr uint16_t kOthers[8] = {
        0x81CA,  // FA54 NOT SIGN
        0xEEFA,  // FA55 FULLWIDTH BROKEN BAR
        0xEEFB,  // FA56 FULLWIDTH APOSTROPHE
        0xEEFC,  // FA57 FULLWIDTH QUOTATION MARK
        0x878A,  // FA58 PARENTHESIZED IDEOGRAPH STOCK
        0x8782,  // FA59 NUMERO SIGN
        0x8784,  // FA5A TELEPHONE SIGN
        0x81E6,  // FA5B BECAUSE
    };
    return kOthers[cell - 20];
}

// A Shift-JIS pair with a lead byte 0xF0-0xFC (no JIS X 0208 code point by
// the arithmetic).
constexpr Pair SjisHighPairToJis(unsigned s1, unsigned s2) {
    if (s1 < 0xFA) return kGetaJis;  // user-defined area
    const unsigned cell = (s1 - 0xFA) * 188 + TrailIndex(s2);
    unsigned nec;
    if (cell < kIbmSymbolCells) {
        nec = IbmSymbolToNec(cell);
    } else if (cell < kIbmSymbolCells + kIbmKanjiCells) {
        const unsigned k = cell - kIbmSymbolCells;
        nec = ((0xED + k / 188) << 8) | TrailFromIndex(k % 188);
    } else {
        return kGetaJis;
    }
    return SjisPairToJis(nec >> 8, nec & 0xFF);
}

// Half-width katakana and punctuation 0xA1-0xDF to full-width Shift-JIS.
constexpr uint16_t kHalfToFullSjis[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342,  // A1-A8 。「」、・ヲァィ
    0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, 0x815B,  // A9-B0 ゥェォャュョッー
    0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,  // B1-B8 アイウエオカキク
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E,  // B9-C0 ケコサシスセソタ
    0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C,  // C1-C8 チツテトナニヌネ
    0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,  // C9-D0 ノハヒフヘホマミ
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A,  // D1-D8 ムメモヤユヨラリ
    0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,          // D9-DF ルレロワン゛゜
};

// ---------------------------------------------------------------------------
// Tables built at compile time from the arithmetic above.

// Shift-JIS byte classes for the converter loop.
enum SjisClass : unsigned char {
    kPlain7 = 0,  // 0x00-0x7F: single byte
    kPlain8,      // other 8-bit single bytes (0x80, 0xA0, 0xFD-0xFF)
    kLead,        // lead byte of a double-byte character
    kKana,        // 0xA1-0xDF
};

struct Tables {
    std::array<unsigned char, 256> sjisClass{};
    // SjisToJis: j1 = leadBase[s1] + trailJ1Add[s2], j2 = trailJ2[s2] for
    // s1 0x81-0x9F, 0xE0-0xEF (leadBase 0 otherwise).
    std::array<unsigned char, 256> leadBase{};
    std::array<unsigned char, 256> trailJ1Add{};
    std::array<unsigned char, 256> trailJ2{};
    // JisToSjis: s1 = jisS1[j1], s2 = jisS2[j1 & 1][j2]; 0 for a byte outside
    // 0x21-0x7E.
    std::array<unsigned char, 256> jisS1{};
    std::array<std::array<unsigned char, 256>, 2> jisS2{};
    // Half-width kana as JIS pairs, indexed by the byte.
    std::array<Pair, 256> kanaJis{};
};

constexpr Tables MakeTables() {
    Tables t;
    for (unsigned c = 0; c < 256; ++c) {
        if (IsSjisLead(c))
            t.sjisClass[c] = kLead;
        else if (IsHalfWidthKana(c))
            t.sjisClass[c] = kKana;
        else
            t.sjisClass[c] = c < 0x80 ? kPlain7 : kPlain8;
        if (IsSjisLead(c) && c <= 0xEF) t.leadBase[c] = SjisPairToJis(c, 0x40).first;
        if (IsSjisTrail(c)) {
            const Pair p = SjisPairToJis(0x81, c);
            t.trailJ1Add[c] = static_cast<unsigned char>(p.first - 0x21);
            t.trailJ2[c] = p.second;
        }
        if (c >= 0x21 && c <= 0x7E) {
            t.jisS1[c] = JisPairToSjis(c, 0x21).first;
            t.jisS2[1][c] = JisPairToSjis(0x21, c).second;
            t.jisS2[0][c] = JisPairToSjis(0x22, c).second;
        }
        if (IsHalfWidthKana(c)) {
            const uint16_t full = kHalfToFullSjis[c - 0xA1];
            t.kanaJis[c] = SjisPairToJis(full >> 8, full & 0xFF);
        }
    }
    return t;
}

constexpr Tables kTables = MakeTables();

// The arithmetic tables agree with the arithmetic (spot checks of known
// characters).
static_assert(SjisPairToJis(0x8A, 0xBF).first == 0x34 && SjisPairToJis(0x8A, 0xBF).second == 0x41);
static_assert(SjisPairToJis(0x8E, 0x9A).first == 0x3B && SjisPairToJis(0x8E, 0x9A).second == 0x7A);
static_assert(JisPairToSjis(0x30, 0x21).first == 0x88 && JisPairToSjis(0x30, 0x21).second == 0x9F);
static_assert(kTables.kanaJis[0xB1].first == 0x25 && kTables.kanaJis[0xB1].second == 0x22);
static_assert(SjisHighPairToJis(0xFC, 0x4B).first == SjisPairToJis(0xEE, 0xEC).first &&
              SjisHighPairToJis(0xFC, 0x4B).second == SjisPairToJis(0xEE, 0xEC).second);

inline Pair ToJis(unsigned char s1, unsigned char s2) {
    const unsigned char base = kTables.leadBase[s1];
    if (__builtin_expect(base == 0, 0)) return SjisHighPairToJis(s1, s2);
    return {static_cast<unsigned char>(base + kTables.trailJ1Add[s2]), kTables.trailJ2[s2]};
}

inline Pair ToSjis(unsigned char j1, unsigned char j2) {
    const unsigned char s1 = kTables.jisS1[j1];
    const unsigned char s2 = kTables.jisS2[j1 & 1][j2];
    if (__builtin_expect((s1 == 0) | (s2 == 0), 0)) return kGetaSjis;
    return {s1, s2};
}

// ---------------------------------------------------------------------------
// Copies k < 16 bytes with a few overlapping loads and stores; src may be read
// up to 16 bytes, dst is written exactly k bytes.
inline void CopyShort(unsigned char* dst, const unsigned char* src, size_t k) {
    if (k >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + k - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + k - 8, &b, 8);
    } else if (k >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + k - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + k - 4, &b, 4);
    } else if (k >= 2) {
        uint16_t a, b;
        std::memcpy(&a, src, 2);
        std::memcpy(&b, src + k - 2, 2);
        std::memcpy(dst, &a, 2);
        std::memcpy(dst + k - 2, &b, 2);
    } else if (k == 1) {
        dst[0] = src[0];
    }
}

// ---------------------------------------------------------------------------
// Run scanners. Each copies from src to out at most `budget` bytes and stops
// before the first byte that ends the run; returns the number copied.

// Bytes below 0x80.
inline size_t CopySevenBitRun(const unsigned char* src, unsigned char* out, size_t budget) {
    size_t k = 0;
#if defined(__SSE2__)
    while (budget - k >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
        if (mask != 0) return k + static_cast<unsigned>(__builtin_ctz(mask));
        k += 16;
    }
#else
    while (budget - k >= 8) {
        uint64_t v;
        std::memcpy(&v, src + k, 8);
        if (v & 0x8080808080808080ull) break;
        std::memcpy(out + k, &v, 8);
        k += 8;
    }
#endif
    while (k < budget && src[k] < 0x80) {
        out[k] = src[k];
        ++k;
    }
    return k;
}

// Bytes other than ESC.
inline size_t CopyNonEscRun(const unsigned char* src, unsigned char* out, size_t budget) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i esc = _mm_set1_epi8(static_cast<char>(kEsc));
    while (budget - k >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, esc)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
        if (mask != 0) return k + static_cast<unsigned>(__builtin_ctz(mask));
        k += 16;
    }
#else
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    while (budget - k >= 8) {
        uint64_t v;
        std::memcpy(&v, src + k, 8);
        const uint64_t x = v ^ (kOnes * kEsc);
        if ((x - kOnes) & ~x & kHighs) break;
        std::memcpy(out + k, &v, 8);
        k += 8;
    }
#endif
    while (k < budget && src[k] != kEsc) {
        out[k] = src[k];
        ++k;
    }
    return k;
}

#if defined(__SSE2__)
// Eight JIS pairs to Shift-JIS: the arithmetic, with the geta mark for a pair
// with a byte outside 0x21-0x7E. Each 16-bit lane is one pair, j1 in the low
// byte and j2 in the high byte, and becomes s1 | s2 << 8.
inline __m128i JisPairsToSjis(__m128i v) {
    // s1 = ((j1 + 1) >> 1) + 0x70, + 0x40 more for j1 > 0x5E
    // s2 << 8 = (j2 << 8) + (0x7E << 8) for even j1, (0x1F << 8), + (1 << 8)
    // more for j2 > 0x5F, for odd j1 (0x1F - 0x7E is 0xA1 mod 256)
    // One compare serves both bytes: j1 against 0x5E, j2 against 0x5F.
    const __m128i half =
        _mm_and_si128(_mm_avg_epu8(v, _mm_setzero_si128()), _mm_set1_epi16(0x00FF));
    const __m128i high = _mm_cmpgt_epi8(v, _mm_set1_epi16(0x5F5E));
    const __m128i oddJ1 = _mm_srai_epi16(_mm_slli_epi16(v, 15), 15);
    const __m128i oddAdd = _mm_add_epi16(_mm_and_si128(high, _mm_set1_epi16(0x0100)),
                                         _mm_set1_epi16(static_cast<short>(0xA100)));
    const __m128i sjis = _mm_add_epi16(
        _mm_add_epi16(
            _mm_add_epi16(half, _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF00)))),
            _mm_add_epi16(_mm_and_si128(high, _mm_set1_epi16(0x0040)), _mm_set1_epi16(0x7E70))),
        _mm_and_si128(oddJ1, oddAdd));
    // A byte is valid when byte + 0x5F, as a signed byte, is below -34: 0x21-
    // 0x7E go to -128..-35, the rest above.
    const __m128i byteBad =
        _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x5F)), _mm_set1_epi8(-35));
    const __m128i pairOk = _mm_cmpeq_epi16(byteBad, _mm_setzero_si128());
    const __m128i geta =
        _mm_set1_epi16(static_cast<short>(kGetaSjis.first | kGetaSjis.second << 8));
    return _mm_xor_si128(geta, _mm_and_si128(_mm_xor_si128(sjis, geta), pairOk));
}

// Two bytes, the first in the low byte (x86 is little-endian).
inline unsigned Load16(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
#endif

inline unsigned char* PutEsc3(unsigned char* o, unsigned char a, unsigned char b) {
    o[0] = kEsc;
    o[1] = a;
    o[2] = b;
    return o + 3;
}

}  // namespace

void SjisToJis(const char* srcChars, size_t& srcLen, char* outChars, size_t& outSize,
               bool kana1ByteConv) {
    const auto* const s = reinterpret_cast<const unsigned char*>(srcChars);
    auto* const o0 = reinterpret_cast<unsigned char*>(outChars);
    const size_t n = srcLen;
    // A source byte is taken only while fewer than `limit` bytes are written.
    const size_t limit = outSize > 5 ? outSize - 5 : 0;
    unsigned char* o = o0;
    unsigned char* const oLimit = o0 + limit;
    size_t i = 0;
    bool kanji = false;

    while (i < n && o < oLimit) {
        const unsigned char c = s[i];
        unsigned cls = kTables.sjisClass[c];
        if (cls == kKana && !kana1ByteConv) cls = kPlain8;

        if (cls == kLead) {
            ++i;                // taken: it is pending, nothing written yet
            if (i == n) break;  // a lead byte at the end is dropped
            // The next byte is taken against the same output count, since
            // the pending lead byte wrote nothing.
            const unsigned char t = s[i++];
            if (IsSjisTrail(t)) {
                if (!kanji) {
                    o = PutEsc3(o, '$', 'B');
                    kanji = true;
                }
                const Pair p = ToJis(c, t);
                o[0] = p.first;
                o[1] = p.second;
                o += 2;
                continue;
            }
            // Not a trail byte: the lead byte goes out raw. Every byte that
            // is not a trail byte is a single byte (leads and half-width
            // kana are all trail bytes), so t is written as one too.
            *o++ = c;
            if (kanji) {
                o = PutEsc3(o, '(', 'B');
                kanji = false;
            }
            *o++ = t;
            continue;
        }

        if (cls == kKana) {
            ++i;
            if (!kanji) {
                o = PutEsc3(o, '$', 'B');
                kanji = true;
            }
            const Pair p = kTables.kanaJis[c];
            o[0] = p.first;
            o[1] = p.second;
            o += 2;
            continue;
        }

        // A single byte.
        if (kanji) {
            o = PutEsc3(o, '(', 'B');
            kanji = false;
        }
        *o++ = c;
        ++i;
        if (cls == kPlain7) {
            // Fast path: the 7-bit bytes after it, each taken while the
            // output is still below the bound.
            if (o < oLimit) {
                const size_t budget = std::min(n - i, static_cast<size_t>(oLimit - o));
                const size_t k = CopySevenBitRun(s + i, o, budget);
                i += k;
                o += k;
            }
        }
    }

    srcLen = i;
    outSize = static_cast<size_t>(o - o0);
}

void JisToSjis(const char* srcChars, size_t& srcLen, char* outChars, size_t& outSize) {
    const auto* const s = reinterpret_cast<const unsigned char*>(srcChars);
    auto* const o0 = reinterpret_cast<unsigned char*>(outChars);
    const size_t n = srcLen;
    const size_t limit = outSize > 5 ? outSize - 5 : 0;
    unsigned char* o = o0;
    unsigned char* const oLimit = o0 + limit;
    size_t i = 0;

    enum EscState { kNone, kAfterEsc, kAfterEscDollar, kAfterEscParen };
    EscState esc = kNone;
    bool kanji = false;
    // ESC ( I, half-width katakana (JIS X 0201) as 7-bit bytes 0x21-0x5F,
    // as several Japanese clients send them: Shift-JIS 0xA1-0xDF.
    bool kana = false;

#if defined(__SSE2__)
    // Fast path, for a line whose whole output stays well below the bound
    // (the lines of the callers: an IRC line is at most 512 bytes).
    // JisToSjis never writes more bytes than it has taken, so with
    // limit >= n + 64 every source byte is taken and no block store passes
    // the bound: there is no bound to check.
    //
    // The line ends of runs are found first, all at once: every ESC, and the
    // line end (n, and n + 1 for a kanji run whose last first byte has no
    // second). Then each run is converted with a fixed number of block
    // stores, so the only data-dependent branches left are the mode switches,
    // which alternate, and the rare long run. A recognised escape sequence
    // switches the mode (its bytes write nothing); any other escape goes to
    // the byte-at-a-time machine below. In kanji mode an ESC in the position
    // of a second byte belongs to its pair and ends nothing. Block stores may
    // write past the end of a run: those bytes are below the bound and are
    // overwritten by what follows or lie past the length returned.
    if (n > 0 && n <= kFastLineMax && limit >= n + 64) {
        // Reads near the end of the line come from a copy: tail[0, 16) holds
        // the last 16 bytes of the source, then two ESC that stand for the
        // line end, zeros after them.
        alignas(16) unsigned char tail[96];
        const __m128i zero = _mm_setzero_si128();
        __m128i* const t = reinterpret_cast<__m128i*>(tail);
        if (n >= 16) {
            _mm_store_si128(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16)));
        } else {
            _mm_store_si128(t, zero);
            CopyShort(tail + 16 - n, s, n);
        }
        _mm_store_si128(t + 1, _mm_set_epi64x(0, kEsc << 8 | kEsc));
        _mm_store_si128(t + 2, zero);
        _mm_store_si128(t + 3, zero);
        _mm_store_si128(t + 4, zero);
        _mm_store_si128(t + 5, zero);
        // The 16 bytes from source byte `at` on (at <= n + 49): at + base,
        // with one of two bases.
        const uintptr_t srcBase = reinterpret_cast<uintptr_t>(s);
        const uintptr_t tailBase = reinterpret_cast<uintptr_t>(tail) + 16 - n;
        const auto lastFull = static_cast<ptrdiff_t>(n) - 16;  // loads from s start at most here
        auto load = [&](size_t at) {
            const uintptr_t base = static_cast<ptrdiff_t>(at) <= lastFull ? srcBase : tailBase;
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        };
        auto store = [](unsigned char* at, __m128i v) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
        };
        const __m128i escV = _mm_set1_epi8(static_cast<char>(kEsc));
        auto escBits = [&](__m128i v) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, escV)));
        };

        // Run ends: bit k of word k / 64 for an ESC at byte k, the line end
        // included. Found before any run is taken, so that no run waits for
        // the loads of the one before it to learn where it starts.
        uint64_t endBits[kFastLineMax / 64 + 3];
        const size_t words = (n + 2 + 63) / 64;
        for (size_t w = 0; w < words; ++w) {
            const size_t at = w * 64;
            endBits[w] =
                escBits(load(at)) | escBits(load(at + 16)) << 16 |
                static_cast<uint64_t>(escBits(load(at + 32)) | escBits(load(at + 48)) << 16) << 32;
        }
        endBits[words] = 0;
        endBits[words + 1] = 0;
        size_t word = 0;
        uint64_t pending = endBits[0];
        // The next run end in order (there is always one up to n + 1). A word
        // used up is replaced without a branch: where a line crosses into
        // the next word is as good as random.
        auto nextEnd = [&]() {
            while (__builtin_expect(pending == 0, 0)) pending = endBits[++word];
            const size_t e = word * 64 + static_cast<unsigned>(__builtin_ctzll(pending));
            pending &= pending - 1;
            const bool usedUp = pending == 0;
            const uint64_t next = endBits[word + 1];
            pending = usedUp ? next : pending;
            word += usedUp;
            return e;
        };

        {
            // The first run: the prefix of an IRC line is rarely shorter
            // than 48 bytes.
            const size_t len = nextEnd();
            store(o, load(0));
            store(o + 16, load(16));
            store(o + 32, load(32));
            store(o + 48, load(48));
            for (size_t k = 64; k < len; k += 16) store(o + k, load(k));
            i = len;
            o += len;
            goto escape;
        }
    ascii:
        // Bytes up to the next ESC, written unchanged.
        {
            const size_t len = nextEnd() - i;
            store(o, load(i));
            for (size_t k = 16; k < len; k += 16) store(o + k, load(i + k));
            i += len;
            o += len;
        }
    escape:
        // At the end of the line or at an ESC; most likely ESC $ B.
        if (i + 3 > n) goto end;
        {
            const unsigned seq = Load16(s + i + 1);
            if (seq == ('$' | 'B' << 8)) goto toKanji;
            if (seq == ('(' | 'B' << 8)) goto toAscii;
            if (seq == ('$' | '@' << 8)) goto toKanji;
            if (seq == ('(' | 'J' << 8)) goto toAscii;
            goto general;
        }
    kanji:
        // Pairs up to the next ESC in the position of a first byte.
        {
            size_t len = nextEnd() - i;
            while (__builtin_expect(len & 1, 0)) len = nextEnd() - i;
            store(o, JisPairsToSjis(load(i)));
            store(o + 16, JisPairsToSjis(load(i + 16)));
            for (size_t k = 32; k < len; k += 16) store(o + k, JisPairsToSjis(load(i + k)));
            i += len;
            o += len;
        }
        // At the end of the line or at an ESC; most likely ESC ( B. (i may
        // be n + 1 here.)
        if (i + 3 > n) {
            if (i > n) {
                // The line ended with a first byte without its second: it is
                // taken and dropped.
                i = n;
                o -= 2;
            }
            goto end;
        }
        {
            const unsigned seq = Load16(s + i + 1);
            if (seq == ('(' | 'B' << 8)) goto toAscii;
            if (seq == ('$' | 'B' << 8)) goto toKanji;
            if (seq == ('(' | 'J' << 8)) goto toAscii;
            if (seq == ('$' | '@' << 8)) goto toKanji;
            goto general;
        }
    toAscii:
        kanji = false;
        i += 3;
        goto ascii;
    toKanji:
        kanji = true;
        i += 3;
        goto kanji;
    end:
        // Fewer than 3 bytes left, from the end of a run: none, or an ESC
        // that only the byte-at-a-time machine can finish.
        if (i == n) {
            srcLen = n;
            outSize = static_cast<size_t>(o - o0);
            return;
        }
    }
general:
#endif

    while (i < n && o < oLimit) {
        if (__builtin_expect(esc != kNone, 0)) {
            // Inside an escape sequence: one byte at a time, as in the
            // plain state machine.
            const unsigned char c = s[i++];
            if (esc == kAfterEsc) {
                if (c == '$') {
                    esc = kAfterEscDollar;
                    continue;
                }
                if (c == '(') {
                    esc = kAfterEscParen;
                    continue;
                }
                *o++ = kEsc;
            } else if (esc == kAfterEscDollar) {
                if (c == 'B' || c == '@') {
                    esc = kNone;
                    kanji = true;
                    kana = false;
                    continue;
                }
                *o++ = kEsc;
                *o++ = '$';
            } else {
                if (c == 'B' || c == 'J' || c == 'I') {
                    esc = kNone;
                    kanji = false;
                    kana = c == 'I';
                    continue;
                }
                *o++ = kEsc;
                *o++ = '(';
            }
            esc = kNone;
            // c is processed as under no escape.
            if (c == kEsc) {
                esc = kAfterEsc;
            } else if (kanji) {
                // c is the pending first byte of a pair; any byte completes
                // it. A first byte at the end, or one left when the output
                // reaches the bound after the ESC and '$' or '(' just
                // written, is dropped.
                if (i == n || o >= oLimit) break;
                const Pair p = ToSjis(c, s[i++]);
                o[0] = p.first;
                o[1] = p.second;
                o += 2;
            } else {
                *o++ = kana && c >= 0x21 && c <= 0x5F ? static_cast<unsigned char>(c + 0x80) : c;
            }
            continue;
        }

        if (s[i] == kEsc) {
            ++i;
            esc = kAfterEsc;
            continue;
        }

        if (kanji) {
            // A pair is taken while the output is below the bound.
            if (n - i == 1) {
                ++i;  // a first byte at the end is taken and dropped
                break;
            }
            const Pair p = ToSjis(s[i], s[i + 1]);
            o[0] = p.first;
            o[1] = p.second;
            o += 2;
            i += 2;
            continue;
        }

        if (kana) {
            const unsigned char c = s[i++];
            *o++ = c >= 0x21 && c <= 0x5F ? static_cast<unsigned char>(c + 0x80) : c;
            continue;
        }
        const size_t budget = std::min(n - i, static_cast<size_t>(oLimit - o));
        const size_t k = CopyNonEscRun(s + i, o, budget);
        i += k;
        o += k;
    }

    srcLen = i;
    outSize = static_cast<size_t>(o - o0);
}
