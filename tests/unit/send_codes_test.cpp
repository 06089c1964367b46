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

TEST(SendCodes, NamesCannotReachAnotherSection) {
    // A channel "#x\y" must not be read as the section of a channel "y" on a
    // server "#x", nor a "/" as a group separator.
    EXPECT_EQ(CodesSectionOf("h", "#x\\y"), "Codes\\h\\#x%5Cy");
    EXPECT_EQ(CodesSectionOf("h", "#a/b%"), "Codes\\h\\#a%2Fb%25");
    EXPECT_EQ(CodesSectionOf("H", ""), "Codes\\h");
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
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
