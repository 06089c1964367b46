/*
 * OpenWebAddress runs here against a shell that records requests and starts nothing. An empty
 * browser string leads to OpenAddress, a non-empty one to StartProgram with the address as its
 * argument. A true return means failure, and the callback then receives the warning text.
 */
#include <gtest/gtest.h>

#include "core/web_address.h"
#include "platform/shell.h"

namespace {

struct RecordingShell : Shell {
    // The answer both overrides give; false plays a failed launch, though the request is still
    // recorded.
    bool ok = true;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    bool OpenAddress(const std::string& a) override {
        opened.push_back(a);
        return ok;
    }
    bool StartProgram(const std::string& p, const std::vector<std::string>& args) override {
        started.emplace_back(p, args);
        return ok;
    }
};

TEST(OpenWebAddress, BrowserGetsTheAddressAsItsOneArgument) {
    RecordingShell shell;
    std::string warning;
    const auto warn = [&](const std::string& w) { warning = w; };
    EXPECT_FALSE(OpenWebAddress(shell, "", "http://example.jp/", warn));
    EXPECT_EQ(shell.opened, std::vector<std::string>{"http://example.jp/"});
    // Shell characters in an address stay part of the one argument.
    EXPECT_FALSE(OpenWebAddress(shell, "/usr/bin/firefox", "http://x.jp/a;rm -rf ~", warn));
    // Has to be an ASSERT: started[0] is read next, which would be out of bounds on an empty
    // vector.
    ASSERT_EQ(shell.started.size(), 1u);
    EXPECT_EQ(shell.started[0].first, "/usr/bin/firefox");
    EXPECT_EQ(shell.started[0].second, std::vector<std::string>{"http://x.jp/a;rm -rf ~"});
    EXPECT_TRUE(warning.empty());

    shell.ok = false;
    EXPECT_TRUE(OpenWebAddress(shell, "", "http://a.jp/", warn));
    EXPECT_EQ(warning, "Could not open url, http://a.jp/ ");
    EXPECT_TRUE(OpenWebAddress(shell, "nobrowser", "http://a.jp/", warn));
    EXPECT_EQ(warning, "Could not open url, nobrowser http://a.jp/");
}

}  // namespace
