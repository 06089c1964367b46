/*
 * Runs the path helpers through tables of literal cases and, where the file system matters,
 * against a fresh temporary directory. The program folder and the native path converter are
 * settings that outlive a test, so the fixture saves the folder before the body runs and puts both
 * back afterwards. The last test covers Shift-JIS names, where a byte equal to the backslash can
 * be half of a character.
 */
#include "core/paths.h"

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class TempFolder : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "seltr_paths_XXXXXX").string();
        // mkdtemp writes the unique name over the X characters in place, so it needs the string's
        // own writable buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        savedFolder_ = ProgramFolder();
    }
    void TearDown() override {
        // Done here and not at the end of a test body, so a failed assertion cannot leave the
        // converter set for the next test.
        SetNativePathConverter(nullptr);
        SetProgramFolder(savedFolder_);
        std::error_code ec;
        // The overload with an error code does not report file system errors by throwing, so a
        // failed clean-up does not fail the test.
        fs::remove_all(dir_, ec);
    }
    void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

    fs::path dir_;
    std::string savedFolder_;
};

TEST(Paths, FolderOf) {
    struct Case {
        std::string_view path;
        std::string_view folder;
    };
    // The last separator of either kind makes the cut, so "a/b\\c" gives "a/b". A drive colon cuts
    // too, but stays with the folder.
    const Case cases[] = {
        {"C:\\file.txt", "C:\\"},  // a drive root keeps its separator
        {"C:file.txt", "C:"},
        {"C:", "C:"},
        {"dir/file", "dir"},
        {"dir\\sub\\file", "dir\\sub"},
        {"a/b\\c", "a/b"},
        {"file.txt", ""},
        {"", ""},
        {"/home/taro/log.txt", "/home/taro"},
        {"/file", "/"},  // the root, not the working directory
        {"dir/", "dir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
}

TEST(Paths, FileNameOfCutsAtAnySeparator) {
    struct Case {
        std::string_view path;
        std::string_view name;
    };
    const Case cases[] = {
        {"dir/file.txt", "file.txt"},
        {"C:\\dir\\file.txt", "file.txt"},
        {"C:file.txt", "file.txt"},
        {"..\\..\\evil.exe", "evil.exe"},
        {"../x:y/z\\w", "w"},
        {"file.txt", "file.txt"},
        {"dir/", ""},
        {"\x8a\xbf.txt", "\x8a\xbf.txt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

TEST(Paths, JoinPath) {
    struct Case {
        std::string path;
        std::string_view name;
        std::string_view joined;
    };
    // A slash is added unless the path is empty or ends in a separator or a drive colon; "C:" plus
    // "a.txt" must stay relative to the drive. An empty name still gets its slash.
    const Case cases[] = {
        {"", "a.txt", "a.txt"},
        {"/home/taro", "a.txt", "/home/taro/a.txt"},
        {"/home/taro/", "a.txt", "/home/taro/a.txt"},
        {"dl\\", "a.txt", "dl\\a.txt"},
        {"C:", "a.txt", "C:a.txt"},
        {"dir", "", "dir/"},
    };
    for (Case c : cases) {
        std::string path = c.path;
        JoinPath(path, c.name);
        EXPECT_EQ(path, c.joined) << '"' << c.path << "\" + \"" << c.name << '"';
    }
}

TEST(Paths, ClampToDesktop) {
    struct Case {
        int x, y, w, h;
        int ex, ey, ew, eh;
    };
    constexpr int W = 1920, H = 1080;
    // The size is settled first, then the position: x 1500 with width 800 moves to 1920 - 800 =
    // 1120, and y 900 with height 600 to 1080 - 600 = 480. The rows near INT_MAX would overflow an
    // int if x + w were computed.
    const Case cases[] = {
        {100, 50, 800, 600, 100, 50, 800, 600},      // fits: unchanged
        {100, 50, 5, 600, 0, 50, W, 600},            // too narrow: desktop wide
        {100, 50, 800, 9, 100, 0, 800, H},           // too low: desktop high
        {100, 50, 800, 10, 100, 50, 800, 10},        // 10 is still fine
        {0, 0, 3000, 2000, 0, 0, W, H},              // too large
        {1500, 900, 800, 600, 1120, 480, 800, 600},  // pushed back from the edges
        {-50, -20, 800, 600, 0, 0, 800, 600},
        {INT_MAX, INT_MAX, INT_MAX, INT_MIN, 0, 0, W, H},
        {INT_MIN, INT_MIN, 800, 600, 0, 0, 800, 600},
        {INT_MAX - 10, 0, 800, 600, W - 800, 0, 800, 600},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y, w = c.w, h = c.h;
        ClampToDesktop(x, y, w, h, W, H);
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        EXPECT_EQ((std::array{x, y, w, h}), (std::array{c.ex, c.ey, c.ew, c.eh}))
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(TempFolder, ProgramFolderAlwaysEndsWithASlash) {
    SetProgramFolder(dir_.string());
    EXPECT_EQ(ProgramFolder(), dir_.string() + "/");
    SetProgramFolder(dir_.string() + "/");
    EXPECT_EQ(ProgramFolder(), dir_.string() + "/");
    EXPECT_EQ(ProgramFilePath("servers.txt"), dir_.string() + "/servers.txt");
    // An empty folder gets no slash; otherwise "servers.txt" would turn into a path at the root.
    SetProgramFolder("");
    EXPECT_EQ(ProgramFolder(), "");
    EXPECT_EQ(ProgramFilePath("servers.txt"), "servers.txt");
}

TEST_F(TempFolder, FileExistsOnlyForReadableFiles) {
    Touch(dir_ / "a.txt");
    fs::create_directory(dir_ / "sub");
    // A plain blocking open of a FIFO for reading waits for a writer, so a check done that way
    // would hang here.
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);

    EXPECT_TRUE(FileExists((dir_ / "a.txt").string()));
    EXPECT_FALSE(FileExists((dir_ / "b.txt").string()));
    EXPECT_FALSE(FileExists((dir_ / "sub").string()));
    EXPECT_FALSE(FileExists((dir_ / "missing" / "a.txt").string()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(FileExists((dir_ / "pipe").string()));  // and does not wait for a writer
}

// Stands in for the platform's Shift-JIS to UTF-8 conversion of paths.
std::string KanjiToUtf8(std::string_view sjis) {
    std::string out(sjis);
    if (size_t i = out.find("\x8a\xbf"); i != std::string::npos) out.replace(i, 2, "\xe6\xbc\xa2");
    return out;
}

TEST_F(TempFolder, FileExistsGoesThroughTheNativePathConverter) {
    // The name on disk is UTF-8, so the Shift-JIS path can reach the file only through the
    // converter.
    Touch(dir_ / "\xe6\xbc\xa2.txt");
    const std::string sjisPath = dir_.string() + "/\x8a\xbf.txt";

    EXPECT_EQ(NativePath(sjisPath), sjisPath);  // no converter: the bytes as they are
    EXPECT_FALSE(FileExists(sjisPath));

    SetNativePathConverter(KanjiToUtf8);
    EXPECT_EQ(NativePath(sjisPath), dir_.string() + "/\xe6\xbc\xa2.txt");
    EXPECT_TRUE(FileExists(sjisPath));

    SetNativePathConverter(nullptr);
    EXPECT_FALSE(FileExists(sjisPath));
}

}  // namespace

namespace {

// 0x5C is also the second byte of many kanji ("表" is 0x95 0x5C): it cuts a
// path only where it stands alone.
TEST(PathsShiftJis, TrailBytesAreNoSeparators) {
    EXPECT_EQ(FileNameOf("/home/u/\x95\x5c.txt"), "\x95\x5c.txt");
    EXPECT_EQ(FolderOf("/home/u/\x95\x5c.txt"), "/home/u");
    // The first 0x5C belongs to the lead byte 0x95 and is passed over; the next one stands alone
    // and cuts.
    EXPECT_EQ(FolderOf("dir\\\x95\x5c\\f"), "dir\\\x95\x5c");
    EXPECT_EQ(FileNameOf("a\\b"), "b");
    // The path ends in the byte 0x5C, but as a trail byte, so JoinPath still has to add a slash.
    // Looking at the last byte alone would miss that.
    std::string path = "/tmp/\x95\x5c";
    JoinPath(path, "x.txt");
    EXPECT_EQ(path, "/tmp/\x95\x5c/x.txt");
    path = "C:\\";
    JoinPath(path, "x");
    EXPECT_EQ(path, "C:\\x");
}

}  // namespace
