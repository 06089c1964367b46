#include "settings/scrambled_password.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/text.h"
#include "fake_stores.h"

namespace {

std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

TEST(ScrambledPassword, FormIsQuestionMarkAndUpperCaseHex) {
    const ScrambledPassword key(kDefaultPasswordKey);
    // Pinned: servers.txt files written with the built-in key must stay
    // readable by later versions.
    EXPECT_EQ(key.Scramble("password"), "?203D9A118BC523DC");
    EXPECT_EQ(key.Scramble(""), "");
    const std::string form = key.Scramble(AllBytes());
    ASSERT_EQ(form.size(), 1 + 2 * 256u);
    EXPECT_EQ(form.front(), '?');
    EXPECT_TRUE(std::all_of(form.begin() + 1, form.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    }));
}

TEST(ScrambledPassword, EachPasswordReadsBackInAnyOrder) {
    const std::vector<std::string> passwords = {
        "a", "secret", "\x82\xb1\x82\xf1", AllBytes(), std::string(700, 'z'), "secret",
    };
    const ScrambledPassword writer(kDefaultPasswordKey);
    std::vector<std::string> forms;
    for (const std::string& p : passwords) forms.push_back(writer.Scramble(p));
    // The same password always gives the same form; nothing runs on from
    // one password to the next.
    EXPECT_EQ(forms[1], forms[5]);
    const ScrambledPassword reader(kDefaultPasswordKey);
    for (size_t i = forms.size(); i-- > 0;) {
        EXPECT_EQ(reader.Unscramble(std::string_view(forms[i]).substr(1)), passwords[i]) << i;
    }
}

TEST(ScrambledPassword, KeyTextDecidesTheForm) {
    const ScrambledPassword builtIn(kDefaultPasswordKey);
    const ScrambledPassword other("another key text");
    const ScrambledPassword empty("");
    EXPECT_NE(builtIn.Scramble("password"), other.Scramble("password"));
    for (const ScrambledPassword* key : {&other, &empty}) {
        EXPECT_EQ(key->Unscramble(key->Scramble("password").substr(1)), "password");
    }
}

TEST(ScrambledPassword, ReadingIsLenient) {
    const ScrambledPassword key(kDefaultPasswordKey);
    const std::string hex = key.Scramble("pw").substr(1);  // four digits
    EXPECT_EQ(key.Unscramble(AsciiLowerCopy(hex)), "pw");
    EXPECT_EQ(key.Unscramble(hex + "7"), "pw");  // an odd last digit is ignored
    // A character that is not a hex digit counts as 0.
    EXPECT_EQ(key.Unscramble("G0zz"), key.Unscramble("0000"));
    EXPECT_EQ(key.Unscramble("").size(), 0u);
    EXPECT_EQ(key.Unscramble("1").size(), 0u);
}

TEST(ScrambledPassword, StoreKeysStayAsUsersKeyringsHoldThem) {
    // Pinned: secrets already in users' keyrings are found by these keys.
    EXPECT_EQ(ServerPasswordKey("irc.example.jp", 6667), "seltr/irc.example.jp:6667");
    EXPECT_EQ(ServerPasswordKey("irc.example.jp", 6667, 1), "seltr/irc.example.jp:6667/2");
    EXPECT_EQ(ServerPasswordKey("::1", 6697, 2), "seltr/::1:6697/3");
    // A host may hold ':' and '/': the port and repeat are read from the end.
    EXPECT_NE(ServerPasswordKey("a:1/2", 3), ServerPasswordKey("a", 1, 1));
    EXPECT_NE(ServerPasswordKey("a", 1, 1), ServerPasswordKey("a:1", 2));
}

TEST(ScrambledPassword, ProtectAndRecoverUseTheStoreWhenItRuns) {
    FakeCredentialStore store;
    const std::string_view k = kDefaultPasswordKey;
    const std::string scrambled = ScrambledPassword(k).Scramble("pw");

    // No store, or one that does not run: the field carries the password.
    store.available = false;
    for (CredentialStore* s :
         {static_cast<CredentialStore*>(nullptr), static_cast<CredentialStore*>(&store)}) {
        EXPECT_EQ(ProtectPassword(s, k, "irc.example.jp", 6667, "pw"), scrambled);
        EXPECT_EQ(RecoverPassword(s, k, "irc.example.jp", 6667, scrambled), "pw");
        EXPECT_EQ(RecoverPassword(s, k, "irc.example.jp", 6667, "plain"), "plain");
        EXPECT_EQ(RecoverPassword(s, k, "irc.example.jp", 6667, ""), "");
    }
    EXPECT_TRUE(store.secrets.empty());

    store.available = true;
    EXPECT_EQ(ProtectPassword(&store, k, "irc.example.jp", 6667, "pw"), "");
    EXPECT_EQ(store.secrets,
              (std::map<std::string, std::string>{{"seltr/irc.example.jp:6667", "pw"}}));
    EXPECT_EQ(RecoverPassword(&store, k, "irc.example.jp", 6667, ""), "pw");
    EXPECT_EQ(RecoverPassword(&store, k, "irc.example.jp", 6668, ""), "");
    // A field in the line still wins over the store.
    EXPECT_EQ(RecoverPassword(&store, k, "irc.example.jp", 6667, scrambled), "pw");
    EXPECT_EQ(RecoverPassword(&store, k, "irc.example.jp", 6667, "other"), "other");
    // Clearing the password clears the store.
    EXPECT_EQ(ProtectPassword(&store, k, "irc.example.jp", 6667, ""), "");
    EXPECT_TRUE(store.secrets.empty());
}

}  // namespace
