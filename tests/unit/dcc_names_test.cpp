/*
 * Checks how a file name offered by a peer becomes a path for saving. The offered text is decoded,
 * stripped of control bytes and cut to its last path part, then shortened if too long, joined to a
 * folder and numbered if the name is taken. Since names are Shift-JIS, where the second byte of a
 * character can equal a backslash, the cases keep telling such bytes from real separators.
 */
#include "net/dcc_names.h"

#include <set>

#include "core/kanji.h"

#include <gtest/gtest.h>

namespace {

TEST(DccNames, OfferedNamesStayInsideTheFolder) {
    using namespace std::string_literals;
    struct Case {
        std::string offered;
        std::string name;
    };
    // "+" becomes a space and "%21" becomes "!". Separators count after decoding, so "..%5Cx.txt"
    // is cut to "x.txt". When nothing is left, or just "." or "..", the fixed name "dcc-file" is
    // used, while "..." stays as an ordinary name.
    const Case cases[] = {
        {"my+file%21.txt", "my file!.txt"},
        {"..%5Cx.txt", "x.txt"},
        {"../../etc/passwd", "passwd"},
        {"..%2F..%2Fetc%2Fpasswd", "passwd"},
        {"..\\x", "x"},
        {"C:evil", "evil"},
        {"C%3A%5Cwin%5Cevil.exe", "evil.exe"},
        {"a/b/c.txt", "c.txt"},
        {"/abs/path", "path"},
        {"dir/", "dcc-file"},
        {"", "dcc-file"},
        {".", "dcc-file"},
        {"..", "dcc-file"},
        {"%2E%2E", "dcc-file"},
        {"a/..", "dcc-file"},
        {".%00.", "dcc-file"},  // only the control byte kept these apart
        {"%00", "dcc-file"},
        {"a%00b%0D%0A.txt", "ab.txt"},
        {"a%1Fb%7F%09c", "abc"},
        {"evil%00/ok.txt", "ok.txt"},
        {"...", "..."},
        {".hidden", ".hidden"},
        {"%20", " "},
        // Shift-JIS: 0x95 0x5C is one kanji whose second byte is the "\" byte.
        {"%95%5C.txt", "\x95\x5C.txt"},
        {"dir%5C%95%5C%8E%A6.txt", "\x95\x5C\x8E\xA6.txt"},
        {"\x83\x5C\x83\x74\x83\x67", "\x83\x5C\x83\x74\x83\x67"},  // raw, not encoded
        // A lead byte without a valid second byte is a byte of its own.
        {"%81/x", "x"},
        {"%81%5Cx", "\x81\x5Cx"},
        // Without the control byte the lead byte takes 0x95, and the 0x5C that
        // followed becomes a separator; the cut must see that.
        {"%81%01%95%5C..", "dcc-file"},
        // Half-width katakana are single bytes.
        {"%B1%5Cx", "x"},
    };
    for (const Case& c : cases) {
        const std::string name = SafeReceivedFileName(c.offered);
        EXPECT_EQ(name, c.name) << c.offered;
    }
}

TEST(DccNames, OverlongNamesAreShortenedToFitTheFileSystem) {
    // UTF-8, as file names are stored: a double-byte character or a
    // half-width katakana takes three bytes.
    const NativeNameLength utf8 = [](std::string_view name) {
        size_t n = 0;
        for (size_t i = 0; i < name.size(); ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            // Skips the second byte of a pair, so the pair is counted once, as three bytes. The
            // test on c still sees the lead byte.
            if (IsSjisLead(c) && i + 1 < name.size()) ++i;
            n += c < 0x80 ? 1 : 3;
        }
        return n;
    };
    std::string kanji100;
    for (int i = 0; i < 100; ++i) kanji100 += "\x8a\xbf";  // 200 bytes here, 300 on disk
    // 81 characters of two bytes each make 162 bytes here and 243 in UTF-8. With ".txt" that is
    // 247.
    const std::string kanji81 = kanji100.substr(0, 162);
    struct Case {
        std::string offered;
        std::string name;
    };
    // The stem is cut and the extension kept: 244 letters and ".txt" make 248 bytes. An extension
    // that is itself too long is cut like the rest of the name.
    const Case cases[] = {
        {std::string(300, 'a') + ".txt", std::string(244, 'a') + ".txt"},
        {kanji100 + ".txt", kanji81 + ".txt"},  // 247 bytes: one character more is 250
        {"a" + kanji100 + ".jpg", "a" + kanji81 + ".jpg"},  // 248: just fits
        {std::string(300, 'b'), std::string(248, 'b')},
        {"a." + std::string(300, 'x'), "a." + std::string(246, 'x')},  // no room for that extension
        {kanji81 + ".txt", kanji81 + ".txt"},  // fits: unchanged
    };
    for (const Case& c : cases) {
        const std::string name = SafeReceivedFileName(c.offered, utf8);
        EXPECT_EQ(name, c.name) << c.offered.size();
        // Room must be left for a number such as " (9999)", seven bytes, which may be added later
        // when the name is taken: 248 + 7 = 255.
        EXPECT_LE(utf8(name) + std::string_view(" (9999)").size(), kMaxNativeNameBytes);
    }
}

TEST(DccNames, NoSafeNameHoldsASeparatorOrControlByte) {
    // Every two-byte pair after a lead byte, between separators and dots.
    for (int lead : {0x81, 0x9F, 0xE0, 0xFC}) {
        for (int b = 0; b < 256; ++b) {
            std::string offered = "..";
            offered += static_cast<char>(lead);
            offered += static_cast<char>(b);
            // The control byte is dropped, which lets its neighbours meet. With b at 0x40 the pair
            // is complete and the backslash separates, leaving "..", which must be replaced.
            offered += "\x01\\..";
            const std::string name = SafeReceivedFileName(offered);
            EXPECT_NE(name, "..");
            // Neither "/" nor ":" can be the second byte of a Shift-JIS pair, so a plain search
            // for them is exact.
            EXPECT_EQ(name.find('/'), std::string::npos) << lead << " " << b;
            EXPECT_EQ(name.find(':'), std::string::npos) << lead << " " << b;
            // The cast matters where char is signed: bytes from 0x80 up would be negative and fail
            // the comparison.
            for (char c : name) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << b;
            // A backslash byte may stay as half of a character, so it cannot simply be searched
            // for. With b at 1 both control bytes go and 0x81 pairs with 0x5C. Cutting the name
            // again must leave it unchanged instead.
            EXPECT_EQ(LastPathPart(name), name) << lead << " " << b;
        }
    }
}

TEST(DccNames, JoinKeepsAKanjiEndingInTheBackslashByte) {
    struct Case {
        std::string_view folder;
        std::string_view path;
    };
    // Whether a folder ends in a separator depends on reading its pairs from the start: in 81 81
    // 5C the last byte stands alone, while in 95 5C it belongs to the kanji and a "/" is added.
    const Case cases[] = {
        {"", "x.txt"},
        {"/home/u", "/home/u/x.txt"},
        {"/home/u/", "/home/u/x.txt"},
        {"C:", "C:x.txt"},
        {"C:\\in\\", "C:\\in\\x.txt"},
        {"/home/\x95\x5C", "/home/\x95\x5C/x.txt"},
        {"/home/\x81\x81\x5C", "/home/\x81\x81\x5Cx.txt"},
        {"/home/\x81\x5C\x5C", "/home/\x81\x5C\x5Cx.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(JoinDccPath(c.folder, "x.txt"), c.path) << c.folder;
}

class TakenPaths {
  public:
    explicit TakenPaths(std::set<std::string> taken) : taken_(std::move(taken)) {}
    // The returned function refers to this object, so the object must outlive it.
    PathExists Predicate() {
        return [this](const std::string& path) {
            ++calls;
            return taken_.count(path) != 0;
        };
    }
    int calls = 0;

  private:
    std::set<std::string> taken_;
};

TEST(DccNames, ExistingFilesGetTheNextFreeNumber) {
    struct Case {
        std::string_view name;
        std::set<std::string> taken;
        std::string_view free;
    };
    // The number goes before the last dot, but a dot at the very start does not begin an
    // extension. The lowest free number wins: with (2) taken and (1) free, (1) is used.
    const Case cases[] = {
        {"a.txt", {}, "a.txt"},
        {"a.txt", {"/d/a.txt"}, "a (1).txt"},
        {"a.txt", {"/d/a.txt", "/d/a (1).txt", "/d/a (2).txt"}, "a (3).txt"},
        {"a.txt", {"/d/a.txt", "/d/a (2).txt"}, "a (1).txt"},
        {"a.tar.gz", {"/d/a.tar.gz"}, "a.tar (1).gz"},
        {"README", {"/d/README"}, "README (1)"},
        {".profile", {"/d/.profile"}, ".profile (1)"},
        {"name.", {"/d/name."}, "name (1)."},
        {"\x95\x5C.txt", {"/d/\x95\x5C.txt"}, "\x95\x5C (1).txt"},
        {"a.txt", {"/d/A.txt"}, "a.txt"},
    };
    for (const Case& c : cases) {
        TakenPaths taken(c.taken);
        // The predicate is asked about full paths in the folder, while the result is the bare
        // name.
        EXPECT_EQ(FreeFileName("/d", c.name, taken.Predicate()), std::string(c.free)) << c.name;
    }
}

TEST(DccNames, AFolderWithNoFreeNameEndsTheSearch) {
    int calls = 0;
    const auto everything = [&](const std::string&) {
        ++calls;
        return true;
    };
    EXPECT_EQ(FreeFileName("/d", "a.txt", everything), std::nullopt);
    // One call for the plain name and one for each number from 1 to the limit. This is checked
    // before the next search adds to the count.
    EXPECT_EQ(calls, kMaxNumberedName + 1);
    EXPECT_EQ(ProposedSaveAsPath("/d", "a.txt", everything), std::nullopt);
}

TEST(DccNames, ProposedSaveAsIsASafeFreeNameInTheFolder) {
    TakenPaths taken({"/dl/passwd", "/dl/dcc-file"});
    // The name is first cut to "passwd"; as /dl/passwd is taken, the number is added.
    EXPECT_EQ(ProposedSaveAsPath("/dl", "../../etc/passwd", taken.Predicate()), "/dl/passwd (1)");
    EXPECT_EQ(ProposedSaveAsPath("/dl/", "..", taken.Predicate()), "/dl/dcc-file (1)");
    EXPECT_EQ(ProposedSaveAsPath("/dl", "my+file%21.txt", taken.Predicate()), "/dl/my file!.txt");
}

TEST(DccNames, ReceiveFolderIsNeverTheWorkingDirectory) {
    struct Case {
        std::string_view setting;
        bool home;
        std::string_view program;
        std::string_view download;
        std::string_view folder;
    };
    // A set folder wins. Otherwise the flag picks the program folder, and without the flag the
    // download folder is used, falling back to the program folder if it is empty.
    const Case cases[] = {
        {"/saved", true, "/prog/", "/home/u/Downloads", "/saved"},
        {"/saved", false, "/prog/", "/home/u/Downloads", "/saved"},
        {"", true, "/prog/", "/home/u/Downloads", "/prog/"},
        {"", false, "/prog/", "/home/u/Downloads", "/home/u/Downloads"},
        {"", false, "/prog/", "", "/prog/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DccReceiveFolder(c.setting, c.home, c.program, c.download), c.folder)
            << c.setting << " " << c.home << " " << c.download;
}

}  // namespace
