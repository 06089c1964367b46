#include "settings/send_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_stores.h"

namespace {

TEST(SendCodes, TargetThenServerThenDefault) {
    MemoryProfile profile;
    std::vector<std::string> errors;
    SendCodes codes(profile, [&](const std::string& e) { errors.push_back(e); });
    EXPECT_EQ(codes.Get("irc.example.net", "#a", SendCode::kAuto), SendCode::kAuto);
    ASSERT_TRUE(codes.Set("irc.example.net", {}, SendCode::kUtf8));
    EXPECT_EQ(codes.Get("irc.example.net", "#a", SendCode::kJis), SendCode::kUtf8);
    EXPECT_EQ(codes.Get("other.example.net", "#a", SendCode::kJis), SendCode::kJis);
    // Names differ only in case: one section.
    ASSERT_TRUE(codes.Set("IRC.example.net", "#A", SendCode::kJis));
    EXPECT_EQ(codes.Get("irc.example.net", "#a", SendCode::kAuto), SendCode::kJis);
    EXPECT_EQ(codes.Get("irc.example.net", "#b", SendCode::kAuto), SendCode::kUtf8);
    EXPECT_EQ(profile.Raw("Codes\\irc.example.net\\#a", "SendCode"), "0");
    EXPECT_TRUE(errors.empty());
}

TEST(SendCodes, OwnHasNoFallbackAndClearLetsTheNextOneHold) {
    MemoryProfile profile;
    SendCodes codes(profile, [](const std::string&) {});
    ASSERT_TRUE(codes.Set("h", {}, SendCode::kUtf8));
    ASSERT_TRUE(codes.Set("h", "#a", SendCode::kAuto));
    EXPECT_EQ(codes.Own("h", "#a"), SendCode::kAuto);
    EXPECT_EQ(codes.Own("h", "#b"), std::nullopt);  // not the server's
    EXPECT_EQ(codes.Own("H", {}), SendCode::kUtf8);
    profile.SetInt("Codes\\h\\#c", "SendCode", 9);
    EXPECT_EQ(codes.Own("h", "#c"), std::nullopt);

    ASSERT_TRUE(codes.Clear("h", "#A"));
    EXPECT_FALSE(profile.Has("Codes\\h\\#a", "SendCode"));
    EXPECT_EQ(codes.Get("h", "#a", SendCode::kJis), SendCode::kUtf8);
    ASSERT_TRUE(codes.Clear("h", {}));
    EXPECT_EQ(codes.Get("h", "#a", SendCode::kJis), SendCode::kJis);
    EXPECT_TRUE(codes.Clear("h", "#never"));  // nothing to remove is no fault
}

TEST(SendCodes, NamesCannotReachAnotherSection) {
    // A channel "#x\y" must not be read as the section of a channel "y" on a
    // server "#x", nor a "/" as a group separator.
    EXPECT_EQ(CodesSectionOf("h", "#x\\y"), "Codes\\h\\#x%5Cy");
    EXPECT_EQ(CodesSectionOf("h", "#a/b%"), "Codes\\h\\#a%2Fb%25");
    EXPECT_EQ(CodesSectionOf("H", ""), "Codes\\h");
    // A Shift-JIS trail byte in the letters' range is part of its character:
    // "\x83\x41" (a katakana) and "\x83\x61" (another) are two channels.
    EXPECT_EQ(CodesSectionOf("h", "#\x83\x41\x41"), "Codes\\h\\#\x83\x41\x61");
    EXPECT_NE(CodesSectionOf("h", "#\x83\x41"), CodesSectionOf("h", "#\x83\x61"));
    // ... and a trail byte that is a separator is still escaped.
    EXPECT_EQ(CodesSectionOf("h", "#\x95\x5C"), "Codes\\h\\#\x95%5C");
}

TEST(SendCodes, BadStoredValueAndFailedWrite) {
    MemoryProfile profile;
    std::vector<std::string> errors;
    SendCodes codes(profile, [&](const std::string& e) { errors.push_back(e); });
    profile.SetInt("Codes\\h\\#a", "SendCode", 7);
    profile.SetString("Codes\\h", "SendCode", "utf8");
    EXPECT_EQ(codes.Get("h", "#a", SendCode::kAuto), SendCode::kAuto);
    profile.flushOk = false;
    EXPECT_FALSE(codes.Set("h", "#a", SendCode::kUtf8));
    EXPECT_FALSE(codes.Clear("h", "#a"));
    EXPECT_EQ(errors.size(), 2u);
}

}  // namespace
