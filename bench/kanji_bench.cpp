// Kanji code conversion throughput, line by line as the callers convert: the
// converters against glibc iconv over the same text, and memcpy of the same
// bytes as the ceiling.
//
// The corpus is IRC-like Shift-JIS lines of about 100 bytes (a prefix and
// command, then a message of ASCII words, kanji/kana runs and some half-width
// katakana), about 60% ASCII bytes, 4 MB in all. The JIS side is the same
// lines as the server would send them (converted, without the line end).
// JisToSjis and iconv also take two more JIS corpora of the same size whose
// messages are ASCII only, and Japanese only.
#include "core/kanji.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Corpus {
    std::string text;            // all lines back to back
    std::vector<size_t> starts;  // line i is text[starts[i], starts[i + 1])
    size_t lines() const { return starts.size() - 1; }
    const char* line(size_t i) const { return text.data() + starts[i]; }
    size_t length(size_t i) const { return starts[i + 1] - starts[i]; }
    void Add(const std::string& line) {
        if (starts.empty()) starts.push_back(0);
        text += line;
        starts.push_back(text.size());
    }
};

constexpr size_t kCorpusBytes = 4 << 20;

void AddPair(std::string& s, unsigned code) {
    s += static_cast<char>(code >> 8);
    s += static_cast<char>(code & 0xFF);
}

// A Shift-JIS pair from JIS rows 4-5 (kana) or 16-47 (level 1 kanji), or
// common punctuation.
void AddJapaneseChar(std::mt19937& rng, std::string& s) {
    static const unsigned kPunct[] = {0x8141, 0x8142, 0x8175, 0x8176, 0x8149, 0x8148, 0x815B};
    const unsigned r = rng() % 100;
    unsigned j1;
    if (r < 5) {
        AddPair(s, kPunct[rng() % 7]);
        return;
    }
    if (r < 45)
        j1 = 0x24;  // hiragana
    else if (r < 60)
        j1 = 0x25;  // katakana
    else
        j1 = 0x30 + rng() % 32;  // kanji
    const unsigned j2 = 0x21 + rng() % (j1 == 0x24 ? 83 : j1 == 0x25 ? 86 : 94);
    const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    const unsigned s2 = (j1 & 1) ? (j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20) : j2 + 0x7E;
    AddPair(s, s1 << 8 | s2);
}

void AddAsciiWord(std::mt19937& rng, std::string& s) {
    static const char* kWords[] = {"ok",     "lol",  "www",  "IRC",  "the",   "http://example.jp/",
                                   "test",   "^^;",  "orz",  "2024", "Linux", "Qt6",
                                   "server", "ping", "(^_^)"};
    s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
}

// What the message part of a line is made of: the usual mix, ASCII only (an
// English-speaking channel), or Japanese only with no space between (a long
// kanji run per line).
enum class Mix { kMixed, kAscii, kJapanese };

std::string SjisLine(std::mt19937& rng, Mix mix = Mix::kMixed) {
    static const char* kNicks[] = {"taro", "hanako_", "kuma", "neko-chan", "ichiro", "sakura"};
    static const char* kHosts[] = {"p1234-ipbf.tokyo.ocn.ne.jp", "ae012.osaka.example.jp",
                                   "host.example.com"};
    std::string s = ":";
    s += kNicks[rng() % 6];
    s += "!~user@";
    s += kHosts[rng() % 3];
    s += " PRIVMSG #";
    if (rng() % 2) {
        AddJapaneseChar(rng, s);
        AddJapaneseChar(rng, s);
    } else {
        s += "seltra";
    }
    s += " :";
    const size_t target = 80 + rng() % 50;
    while (s.size() < target) {
        unsigned r = rng() % 100;
        if (mix == Mix::kAscii) r = 99;
        if (mix == Mix::kJapanese) r %= 72;
        if (r < 64) {
            const int n = 2 + rng() % 6;
            for (int k = 0; k < n; ++k) AddJapaneseChar(rng, s);
        } else if (r < 72) {
            const int n = 2 + rng() % 4;  // half-width katakana
            for (int k = 0; k < n; ++k) s += static_cast<char>(0xB1 + rng() % 0x2D);
        } else {
            AddAsciiWord(rng, s);
        }
        if (rng() % 3 == 0 && mix != Mix::kJapanese) s += ' ';
    }
    return s + "\r\n";
}

// Incoming lines (as the server sends them, without CR LF) of one mix.
void AddJisLines(Corpus& jis, std::mt19937& rng, Mix mix) {
    while (jis.text.size() < kCorpusBytes) {
        const std::string line = SjisLine(rng, mix);
        char out[1022];
        size_t n = line.size(), m = sizeof out;
        SjisToJis(line.data(), n, out, m, true);
        jis.Add(std::string(out, m - 2));
    }
}

struct Corpora {
    Corpus sjis;         // outgoing lines, CR LF included (as the send caller passes them)
    Corpus jis;          // incoming lines, without CR LF (as the receive caller passes them)
    Corpus jisAscii;     // incoming lines, ASCII messages
    Corpus jisJapanese;  // incoming lines, Japanese messages
    Corpora() {
        std::mt19937 rng(12345);
        size_t ascii = 0;
        while (sjis.text.size() < kCorpusBytes) {
            const std::string line = SjisLine(rng);
            sjis.Add(line);
            char out[1022];
            size_t n = line.size(), m = sizeof out;
            SjisToJis(line.data(), n, out, m, true);
            jis.Add(std::string(out, m - 2));
        }
        for (unsigned char c : sjis.text) ascii += c < 0x80;
        std::fprintf(
            stderr, "corpus: %zu lines, %zu Shift-JIS bytes (%.0f%% ASCII), %zu JIS bytes\n",
            sjis.lines(), sjis.text.size(), 100.0 * ascii / sjis.text.size(), jis.text.size());
        AddJisLines(jisAscii, rng, Mix::kAscii);
        AddJisLines(jisJapanese, rng, Mix::kJapanese);
        std::fprintf(stderr, "JIS lines of ASCII messages: %zu, %zu bytes\n", jisAscii.lines(),
                     jisAscii.text.size());
        std::fprintf(stderr, "JIS lines of Japanese messages: %zu, %zu bytes\n",
                     jisJapanese.lines(), jisJapanese.text.size());
    }
};

const Corpora& GetCorpora() {
    static const Corpora corpora;
    return corpora;
}

void JisToSjisBench(benchmark::State& state, const Corpus& c) {
    char out[1049];
    for (auto _ : state) {
        for (size_t i = 0; i < c.lines(); ++i) {
            size_t n = c.length(i), m = sizeof out;
            JisToSjis(c.line(i), n, out, m);
            benchmark::DoNotOptimize(out);
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}

void BM_JisToSjis(benchmark::State& state) {
    JisToSjisBench(state, GetCorpora().jis);
}
BENCHMARK(BM_JisToSjis);

void BM_JisToSjisAsciiMessages(benchmark::State& state) {
    JisToSjisBench(state, GetCorpora().jisAscii);
}
BENCHMARK(BM_JisToSjisAsciiMessages);

void BM_JisToSjisJapaneseMessages(benchmark::State& state) {
    JisToSjisBench(state, GetCorpora().jisJapanese);
}
BENCHMARK(BM_JisToSjisJapaneseMessages);

void BM_SjisToJis(benchmark::State& state) {
    const Corpus& c = GetCorpora().sjis;
    char out[1022];
    for (auto _ : state) {
        for (size_t i = 0; i < c.lines(); ++i) {
            size_t n = c.length(i), m = sizeof out;
            SjisToJis(c.line(i), n, out, m, true);
            benchmark::DoNotOptimize(out);
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_SjisToJis);

// One line through iconv, as a caller using iconv would: reset, convert,
// flush the shift state. On an invalid sequence (CP932 half-width katakana
// have no ISO-2022-JP form) the byte is copied as it is and conversion goes
// on, as SjisToJis does with Kana1ByteConv off.
size_t IconvLine(iconv_t cd, const char* src, size_t len, char* out, size_t cap) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(src);
    size_t il = len;
    char* op = out;
    size_t ol = cap;
    while (il > 0) {
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;  // E2BIG: cut, like the converters
        if (ol == 0) break;
        *op++ = *ip++;
        --ol;
        --il;
    }
    iconv(cd, nullptr, nullptr, &op, &ol);
    return static_cast<size_t>(op - out);
}

void IconvBench(benchmark::State& state, const char* to, const char* from, const Corpus& c,
                size_t capacity) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    std::vector<char> out(capacity);
    for (auto _ : state) {
        for (size_t i = 0; i < c.lines(); ++i) {
            size_t m = IconvLine(cd, c.line(i), c.length(i), out.data(), capacity - 1);
            benchmark::DoNotOptimize(out.data());
            benchmark::DoNotOptimize(m);
        }
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}

void BM_IconvIso2022JpToCp932(benchmark::State& state) {
    IconvBench(state, "CP932", "ISO-2022-JP", GetCorpora().jis, 1049);
}
BENCHMARK(BM_IconvIso2022JpToCp932);

void BM_IconvIso2022JpToCp932AsciiMessages(benchmark::State& state) {
    IconvBench(state, "CP932", "ISO-2022-JP", GetCorpora().jisAscii, 1049);
}
BENCHMARK(BM_IconvIso2022JpToCp932AsciiMessages);

void BM_IconvIso2022JpToCp932JapaneseMessages(benchmark::State& state) {
    IconvBench(state, "CP932", "ISO-2022-JP", GetCorpora().jisJapanese, 1049);
}
BENCHMARK(BM_IconvIso2022JpToCp932JapaneseMessages);

void BM_IconvCp932ToIso2022Jp(benchmark::State& state) {
    IconvBench(state, "ISO-2022-JP", "CP932", GetCorpora().sjis, 1022);
}
BENCHMARK(BM_IconvCp932ToIso2022Jp);

// The same lines copied one by one into a buffer of the same size.
void MemcpyBench(benchmark::State& state, const Corpus& c) {
    char out[1049];
    for (auto _ : state) {
        for (size_t i = 0; i < c.lines(); ++i) {
            size_t n = c.length(i);
            benchmark::DoNotOptimize(n);  // keep the length unknown, as for a real line
            std::memcpy(out, c.line(i), n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}

void BM_MemcpyJisLines(benchmark::State& state) {
    MemcpyBench(state, GetCorpora().jis);
}
BENCHMARK(BM_MemcpyJisLines);

void BM_MemcpySjisLines(benchmark::State& state) {
    MemcpyBench(state, GetCorpora().sjis);
}
BENCHMARK(BM_MemcpySjisLines);

}  // namespace
