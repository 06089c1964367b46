/*
 * Checks the debug trace against real files: each test points the program folder at a fresh
 * temporary directory, writes records and compares the file byte for byte. The open trace, the
 * program folder and the path converter are state outside the fixture, so whatever a test changes
 * has to be put back before the next one runs. Several tests read the file while the trace is
 * still open, which works only if a record reaches it as soon as it is written.
 */
#include "core/debug_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/paths.h"

namespace {

namespace fs = std::filesystem;

class DebugTraceTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so it needs a writable string; dir_ takes the
        // finished name afterwards.
        std::string pattern = (fs::temp_directory_path() / "seltr_trace_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        savedFolder_ = ProgramFolder();
        SetProgramFolder(dir_.string());
    }
    void TearDown() override {
        // Closing comes first, so that no open trace carries over into the next test or outlives
        // its directory.
        CloseDebugTrace();
        SetProgramFolder(savedFolder_);
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Binary mode brings CR, LF and NUL bytes back exactly as they were written.
    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The mask drops the file type bits, so the result compares directly with 0600. If stat fails,
    // the zeroed struct yields 0.
    static mode_t Mode(const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    static void Received(std::string_view line) { WriteDebugTrace("R ", line.data(), line.size()); }
    static void Sent(std::string_view line) { WriteDebugTraceSent(line.data(), line.size()); }

    fs::path trace() const { return dir_ / "debug.txt"; }

    fs::path dir_;
    std::string savedFolder_;
};

TEST_F(DebugTraceTest, RecordsAreRawBytesWithCrLfAndReachTheFileAtOnce) {
    OpenDebugTrace();
    ASSERT_TRUE(DebugTraceOpen());
    EXPECT_EQ(Mode(trace()), 0600u);

    Received(":srv 001 taro :\x1b$B$3$s\x1b(B");
    Sent("PRIVMSG #\x8a\xbf :hi");
    // The explicit length keeps the NUL. The data's own CR stays and CR LF follows it, hence 8
    // bytes: "R ", a, NUL, b, CR, CR, LF.
    Received(std::string_view("a\0b\r", 4));  // whatever came off the wire, NULs included
    WriteDebugTrace("R ", nullptr, 0);

    // Read while still open: a crash now must not lose these records.
    const std::string expected = std::string("R :srv 001 taro :\x1b$B$3$s\x1b(B\r\n") +
                                 "S PRIVMSG #\x8a\xbf :hi\r\n" + std::string("R a\0b\r\r\n", 8) +
                                 "R \r\n";
    EXPECT_EQ(Contents(trace()), expected);
}

TEST_F(DebugTraceTest, ExistingFileIsEmptiedAndMadePrivate) {
    { std::ofstream(trace()) << "old secrets\r\n"; }
    // The mode passed when opening a file counts only when it is created, so an existing 0644 file
    // shows whether the permissions are tightened separately.
    ASSERT_EQ(chmod(trace().c_str(), 0644), 0);

    OpenDebugTrace();
    ASSERT_TRUE(DebugTraceOpen());
    EXPECT_EQ(Mode(trace()), 0600u);
    Received("PING :x");
    EXPECT_EQ(Contents(trace()), "R PING :x\r\n");
}

TEST_F(DebugTraceTest, SecretsOfSentLinesAreLeftOut) {
    struct Case {
        std::string_view line;
        std::string_view record;
    };
    // The command is found in either case, after leading spaces and an optional prefix. Its
    // spelling is kept; the prefix and all arguments are dropped. In ":PASS NICK taro" PASS is the
    // prefix and NICK the command, so the line stays whole.
    const Case cases[] = {
        {"PASS hunter2", "S PASS"},
        {"pass hunter2", "S pass"},
        {"Pass :hunter2 x", "S Pass"},
        {"OPER taro hunter2", "S OPER"},
        {"AUTHENTICATE dGFybwB0YXJvAGh1bnRlcjI=", "S AUTHENTICATE"},
        {"authenticate PLAIN", "S authenticate"},
        {":taro PASS hunter2", "S PASS"},
        {":taro!t@h  OPER taro hunter2", "S OPER"},
        {"  PASS hunter2", "S PASS"},
        {"PASS", "S PASS"},
        // Lines that only look alike go out whole.
        {"PASSWORD x", "S PASSWORD x"},
        {"PRIVMSG #a :PASS me the salt", "S PRIVMSG #a :PASS me the salt"},
        {":PASS NICK taro", "S :PASS NICK taro"},
        {"NICK taro", "S NICK taro"},
        {"", "S "},
    };
    OpenDebugTrace();
    ASSERT_TRUE(DebugTraceOpen());
    std::string expected;
    for (const Case& c : cases) {
        Sent(c.line);
        expected += std::string(c.record) + "\r\n";
    }
    std::string written = Contents(trace());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.find("hunter2"), std::string::npos);
}

TEST_F(DebugTraceTest, AFolderThatIsMissingLeavesTheTraceClosed) {
    // The folder must not be created by opening, which the last check confirms.
    SetProgramFolder((dir_ / "missing").string());
    OpenDebugTrace();
    EXPECT_FALSE(DebugTraceOpen());
    Received("PING :x");  // no file, no crash
    Sent("PASS x");
    CloseDebugTrace();
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(DebugTraceTest, OpeningAgainClosesTheOldTrace) {
    const fs::path first = dir_ / "first.txt";
    const fs::path second = dir_ / "second.txt";
    OpenDebugTrace(first.string());
    Received("one");
    OpenDebugTrace(second.string());
    Received("two");
    EXPECT_EQ(Contents(first), "R one\r\n");
    EXPECT_EQ(Contents(second), "R two\r\n");

    // A failed reopen does not keep writing to the old file either.
    OpenDebugTrace((dir_ / "missing" / "debug.txt").string());
    EXPECT_FALSE(DebugTraceOpen());
    Received("three");
    EXPECT_EQ(Contents(second), "R two\r\n");
}

TEST_F(DebugTraceTest, CloseStopsTheRecords) {
    OpenDebugTrace();
    Received("one");
    CloseDebugTrace();
    EXPECT_FALSE(DebugTraceOpen());
    Received("two");
    CloseDebugTrace();  // twice is harmless
    EXPECT_EQ(Contents(trace()), "R one\r\n");
}

TEST_F(DebugTraceTest, OpenUsesTheNativeFormOfThePath) {
    SetNativePathConverter([](std::string_view sjis) {
        std::string out(sjis);
        // Inserts before the last 9 characters, so ".../debug.txt" becomes ".../native-debug.txt".
        // The path has to end in that name.
        out.insert(out.size() - std::strlen("debug.txt"), "native-");
        return out;
    });
    OpenDebugTrace();
    // Reset before the first assertion, because a failing ASSERT returns at once and would leave
    // the converter set for later tests.
    SetNativePathConverter(nullptr);
    ASSERT_TRUE(DebugTraceOpen());
    Received("x");
    EXPECT_EQ(Contents(dir_ / "native-debug.txt"), "R x\r\n");
    EXPECT_FALSE(fs::exists(trace()));
}

}  // namespace
