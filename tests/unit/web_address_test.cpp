/*
 * Checks against a recording fake that an empty browser name hands the address to the shell's own
 * opener, while a named browser is started as a program.
 */
#include <gtest/gtest.h>

#include "core/web_address.h"
#include "fake_platform.h"

namespace {

TEST(OpenWebAddress, BrowserGetsTheAddressAsItsOneArgument) {
    RecordingShell shell;
    std::string warning;
    const auto warn = [&](const std::string& w) { warning = w; };
    EXPECT_FALSE(OpenWebAddress(shell, "", "http://example.jp/", warn));
    EXPECT_EQ(shell.opened, std::vector<std::string>{"http://example.jp/"});
    // Shell characters in an address stay part of the one argument.
    EXPECT_FALSE(OpenWebAddress(shell, "/usr/bin/firefox", "http://x.jp/a;rm -rf ~", warn));
    // An assertion that ends the test here, since indexing an empty list below would be undefined.
    ASSERT_EQ(shell.started.size(), 1u);
    EXPECT_EQ(shell.started[0].first, "/usr/bin/firefox");
    EXPECT_EQ(shell.started[0].second, std::vector<std::string>{"http://x.jp/a;rm -rf ~"});
    EXPECT_TRUE(warning.empty());

    // From here both ways of opening fail, and true reports failure.
    shell.result = false;
    EXPECT_TRUE(OpenWebAddress(shell, "", "http://a.jp/", warn));
    // With no browser named, the text ends in a space.
    EXPECT_EQ(warning, "Could not open url, http://a.jp/ ");
    EXPECT_TRUE(OpenWebAddress(shell, "nobrowser", "http://a.jp/", warn));
    EXPECT_EQ(warning, "Could not open url, nobrowser http://a.jp/");
}

}  // namespace
