// A big channel listing as "listchan.txt" holds it: n rows of channel, user
// count and topic, CR LF. Channel names are unique; about one topic in five
// and one channel in ten are Japanese (Shift-JIS), some topics hold runs of
// spaces and some are empty. The same n always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "settings/listchan.h"

namespace listchan_fixture {

inline std::string MakeListing(size_t n) {
    static const char* const kWords[] = {"anime", "linux", "Tokyo", "music", "games", "chat",
                                         "dev", "OSAKA", "retro", "news", "help", "kanji"};
    static const char* const kJapanese[] = {
        "\x93\xfa\x96\x7b\x8c\xea",                  // 日本語
        "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd",  // こんにちは
        "\x8e\x47" "\x92\x6b",                      // 雑談
        "\x93\x8c\x8b\x9e",                          // 東京
        "\x83\x41\x83\x6a\x83\x81",                  // アニメ
        "\x89\xb9\x8a\x79",                          // 音楽
        "\x8f\x89\x90\x53\x8e\xd2\x8a\xbd\x8c\x7d",  // 初心者歓迎
        "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x7e\x83\x93\x83\x4f",  // プログラミング
    };
    constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
    constexpr size_t kJapaneseCount = sizeof kJapanese / sizeof kJapanese[0];
    std::string out;
    out.reserve(n * 64);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffff;
    };
    for (size_t i = 0; i < n; ++i) {
        std::string channel = i % 10 == 3 ? std::string("#") + kJapanese[next() % kJapaneseCount]
                                          : std::string(i % 7 == 0 ? "&" : "#") +
                                                kWords[next() % kWordCount];
        channel += std::to_string(i);
        // Most channels are small, a few are big.
        const uint32_t r = next();
        const uint32_t users = r % 100 < 80 ? 1 + r % 9 : r % 100 < 98 ? 10 + r % 90 : 100 + r % 3000;
        std::string topic;
        if (i % 11 == 0) {
            // no topic
        } else if (i % 5 == 2) {
            topic = std::string("[+nt] ") + kJapanese[next() % kJapaneseCount] + " " +
                    kJapanese[next() % kJapaneseCount] + "  " + kWords[next() % kWordCount];
        } else {
            const size_t words = 2 + next() % 8;
            for (size_t w = 0; w < words; ++w) {
                if (w) topic += w % 4 == 3 ? "   " : " ";
                topic += kWords[next() % kWordCount];
            }
            if (i % 13 == 0) topic += " https://example.org/" + std::to_string(i);
        }
        out += ListChanLine(channel, std::to_string(users), topic);
    }
    return out;
}

}  // namespace listchan_fixture
