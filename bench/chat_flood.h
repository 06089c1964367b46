// The channel chatter the benchmarks flood with, and the keywords a user
// keeps against it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/kanji.h"

namespace chat_flood {

inline constexpr const char* kWords[] = {"hello", "ok", "lol", "see",  "you",   "tomorrow",
                                         "irc",   "wa", "www", "nice", "build", "done"};

// Chatter of 60 to 300 bytes on the wire (CR LF not counted), every other
// line with JIS runs of kanji and kana between the ASCII words.
inline std::string MakeLine(std::string_view command, std::string_view channel, size_t sender,
                            std::mt19937& random) {
    std::string line = ":nick" + std::to_string(sender) + "!user" + std::to_string(sender) + "@p" +
                       std::to_string(sender * 7919 % 10000) + ".tokyo.example.ne.jp ";
    line += command;
    line += ' ';
    line += channel;
    line += " :";
    const size_t length = 60 + random() % 241;
    const bool jis = random() % 2 == 0;
    while (line.size() < length) {
        const size_t room = length - line.size();
        if (jis && room >= 10 && random() % 3 == 0) {
            // ESC $ B, two-byte characters, ESC ( B.
            const size_t chars = std::min<size_t>(1 + random() % 8, (room - 6) / 2);
            line += "\x1b$B";
            for (size_t i = 0; i < chars; ++i) {
                const bool kana = random() % 2 == 0;
                line += char(kana ? 0x24 : 0x30 + random() % 0x20);
                line += char(0x21 + random() % (kana ? 0x52 : 0x5E));
            }
            line += "\x1b(B";
        } else {
            line += kWords[random() % 12];
            line += ' ';
        }
    }
    // Only a word can run past the end: a JIS run is placed whole or not at all.
    line.resize(length);
    return line;
}

// The message of a flood line as the views get it: in Shift-JIS.
inline std::string MessageText(const std::string& wireLine) {
    const std::string jis = wireLine.substr(wireLine.find(" :") + 2);
    std::string text(jis.size() + 16, '\0');
    size_t taken = jis.size(), written = text.size();
    JisToSjis(jis.data(), taken, text.data(), written);
    text.resize(written);
    return text;
}

// 50 keywords as a user keeps them: most never occur in the chatter, though
// many begin like its words; three phrases turn up in a few lines.
inline std::vector<std::string> BenchKeywords() {
    std::vector<std::string> keywords;
    for (const char* word : kWords) {
        for (const char* tail : {"!", "?", "#"}) keywords.push_back(std::string(word) + tail);
    }
    // In Shift-JIS: 日本, 東京, さくら, 今日, 明日, ありがと, 漢字, 会議, 出張, 渋谷, 名前
    for (const char* kanji :
         {"\x93\xfa\x96\x7b", "\x93\x8c\x8b\x9e", "\x82\xb3\x82\xad\x82\xe7", "\x8d\xa1\x93\xfa",
          "\x96\xbe\x93\xfa", "\x82\xa0\x82\xe8\x82\xaa\x82\xc6", "\x8a\xbf\x8e\x9a",
          "\x89\xef\x8b\x63", "\x8f\x6f\x92\xa3", "\x8f\x61\x92\x4a", "\x96\xbc\x91\x4f"})
        keywords.push_back(kanji);
    keywords.push_back("seltra");
    keywords.push_back("build done nice");
    keywords.push_back("see you tomorrow");
    return keywords;
}

}  // namespace chat_flood
