/*
 * Window names become keys made of a limited set of characters, and different names must not end
 * up sharing one. A table pins exact keys for chosen names. A loop over short names then decodes
 * each key, compares it with the lower-cased name and checks its characters.
 */
#include "settings/window_keys.h"

#include <gtest/gtest.h>

#include "core/text.h"

namespace {

// Undoes the percent-encoding; if every key decodes to the folded name, no
// two names (ignoring ASCII case) can share a key.
std::string Decode(std::string_view key) {
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        // Two characters must follow the percent sign; one nearer the end is copied as it is.
        if (key[i] == '%' && i + 2 < key.size()) {
            out += static_cast<char>(std::stoi(std::string(key.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += key[i];
        }
    }
    return out;
}

bool SafeKeyByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("#&!+-_.[]{}^`|~%ABCDEF").find(c) != std::string_view::npos;
}

TEST(WindowPlacementKey, FoldsAsciiCaseAndEncodesWhatKeysCannotHold) {
    struct Case {
        std::string_view name;
        std::string_view key;
    };
    const Case cases[] = {
        {"#Tokyo", "#tokyo"},
        {"Taro[away]", "taro[away]"},
        {"a/b", "a%2Fb"},
        {"..\\..\\x", "..%5C..%5Cx"},
        {"100%", "100%25"},
        {"a=b;c d", "a%3Db%3Bc%20d"},
        {"\x01\x7f", "%01%7F"},
        {"#\x93\x8c\x8b\x9e", "#%93%8C%8B%9E"},  // 8-bit bytes are not folded
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowPlacementKey(c.name), c.key) << c.name;
}

TEST(WindowPlacementKey, DistinctNamesGiveDistinctSafeKeys) {
    // Every name of one and two bytes.
    std::string name(2, '\0');
    for (int a = 0; a < 256; ++a) {
        // Here -1 means no second byte, so each a gives 257 names, 65792 in all.
        for (int b = -1; b < 256; ++b) {
            name.assign(1, static_cast<char>(a));
            if (b >= 0) name += static_cast<char>(b);
            const std::string key = WindowPlacementKey(name);
            ASSERT_EQ(Decode(key), AsciiLowerCopy(name)) << a << " " << b;
            for (char c : key) ASSERT_TRUE(SafeKeyByte(c)) << a << " " << b << " " << key;
        }
    }
}

}  // namespace
