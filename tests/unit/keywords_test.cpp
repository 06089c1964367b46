/*
 * Checks a list of keywords kept one per line in a file, and its search for the earliest match in
 * double-byte text, taking the longest where several begin at the same place. The tests fill an
 * in-memory file system, build a list by loading from it or by replacing the keywords directly,
 * and then search, mark or save. Searches run at scan levels 0 to 2 as far as the processor
 * allows, and must give the same result at each. Tables hold the edge cases, and random texts are
 * compared with a plain search.
 */
#include "plain_keyword_search.h"
#include "notify/keywords.h"

#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fake_stores.h"

namespace {

constexpr char kPath[] = "/seltr/keyword.txt";

// Binary mode keeps the CR LF pairs and double-byte text as they are on disk. A file that cannot
// be opened gives an empty string, so the caller has to check for that.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(SELTR_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Keywords = std::vector<std::string>;
using Marks = std::vector<KeywordMatch>;

class KeywordListTest : public testing::Test {
  protected:
    // Puts the bytes in place first, then loads them. The returned list goes on using the
    // fixture's files and error callback, so it must not outlive the test.
    KeywordList Load(const std::string& bytes) {
        files.files[kPath] = bytes;
        KeywordList list(files, kPath, [this](const std::string& e) { errors.push_back(e); });
        list.LoadKeywordList();
        return list;
    }
    // Skips the file altogether. ReplaceKeywords drops empty keywords, so a test that needs one
    // has to go through Load.
    KeywordList With(Keywords keywords) {
        KeywordList list(files, kPath, {});
        list.ReplaceKeywords(std::move(keywords));
        return list;
    }

    MemoryFiles files;
    // Filled only by lists made with Load; the others get an empty callback.
    std::vector<std::string> errors;
};

TEST_F(KeywordListTest, FileLinesAreKeptAsTheyAre) {
    const std::string bytes = Fixture("keyword.txt");
    ASSERT_FALSE(bytes.empty());
    KeywordList list = Load(bytes);
    // The blank line of the file stays in the list as an empty keyword, and the order is that of
    // the file.
    EXPECT_EQ(list.Keywords(), (Keywords{"Seltra", "\x93\x8c\x8b\x9e", "", "abc", "abcd"}));
    EXPECT_TRUE(errors.empty());

    KeywordList again = Load("x\r\ny");  // a cut last line is still a line
    EXPECT_EQ(again.Keywords(), (Keywords{"x", "y"}));
    again.LoadKeywordList();  // loading again empties first
    // A load that appended to the old entries would give 4.
    EXPECT_EQ(again.Keywords().size(), 2u);
}

TEST_F(KeywordListTest, MissingFileGivesAnEmptyList) {
    KeywordList list(files, kPath, {});
    list.LoadKeywordList();
    EXPECT_TRUE(list.Keywords().empty());
    EXPECT_FALSE(list.FindKeyword("anything", 0));
}

TEST_F(KeywordListTest, FindKeywordEarliestThenLongest) {
    // 0x83 0x41 is a katakana whose trail byte is "A"; 0x82 0xA0 and
    // 0x82 0xA2 are hiragana.
    struct Case {
        std::string name;
        Keywords keywords;
        std::string text;
        // A byte offset, which may lie past the end or in the middle of a double-byte character.
        // In the latter case the search begins with the next character: from 1 in two double-byte
        // characters finds the second, at 2.
        size_t from;
        // The position counts from the start of the text, not from the offset: "ab" in "ab ab"
        // from 1 is found at 3.
        std::optional<KeywordMatch> match;
    };
    const std::vector<Case> cases = {
        {"longest at the same place", {"abc", "abcd"}, "xxabcd", 0, KeywordMatch{2, 4}},
        {"longest whatever the order", {"abcd", "abc"}, "xxabcd", 0, KeywordMatch{2, 4}},
        {"earliest beats longer", {"bcd", "abcx", "cd"}, "abcd", 0, KeywordMatch{1, 3}},
        {"from is honoured", {"ab"}, "ab ab", 1, KeywordMatch{3, 2}},
        {"at from", {"ab"}, "ab ab", 3, KeywordMatch{3, 2}},
        {"from past the end", {"ab"}, "ab", 5, std::nullopt},
        {"case counts", {"Seltra"}, "seltra SELTRA", 0, std::nullopt},
        {"none", {"zz"}, "abc", 0, std::nullopt},
        {"double-byte keyword", {"\x82\xa2"}, "a\x82\xa0\x82\xa2", 0, KeywordMatch{3, 2}},
        {"not on a trail byte", {"A"}, "\x83\x41", 0, std::nullopt},
        {"trail byte skipped, later one found", {"A"}, "\x83\x41 A", 0, KeywordMatch{3, 1}},
        {"not across characters", {"\xa0\x82"}, "\x82\xa0\x82\xa2", 0, std::nullopt},
        {"not ending inside a character", {"a\x82"}, "a\x82\xa0", 0, std::nullopt},
        {"from inside a character", {"\x82\xa2"}, "\x82\xa2\x82\xa2", 1, KeywordMatch{2, 2}},
        {"a broken pair stands alone", {" ab"}, "\x82 ab", 0, KeywordMatch{1, 3}},
        {"empty keyword matches nothing", {"", "b"}, "ab", 0, KeywordMatch{1, 1}},
        // A keyword is looked for by its rarest byte, so matches turn up out
        // of the order of their starts.
        {"earlier start found later", {"abcd!", "bc"}, "abcd!", 0, KeywordMatch{0, 5}},
        {"earlier start found much later",
         {"abcdefghijk!", "bc"},
         "abcdefghijk! and more",
         0,
         KeywordMatch{0, 12}},
        {"longer at the same start found later", {"ab", "abcd!"}, "abcd!", 0, KeywordMatch{0, 5}},
        {"a suffix of another", {"c!", "abc!"}, "xabc!", 0, KeywordMatch{1, 4}},
        {"overlapping, the earlier wins", {"bcd!", "abc"}, "abcd!", 0, KeywordMatch{0, 3}},
        {"earlier start on a trail byte",
         {"Abcd!", "bc"},
         "\x83\x41"
         "bcd!",
         0,
         KeywordMatch{2, 2}},
        {"start before from", {"abcd!"}, "abcd! abcd!", 1, KeywordMatch{6, 5}},
        {"trail bytes in a run without ASCII",
         {"\xa0\x82\xa0"},
         "\x82\xa0\x82\xa0\x82\xa0",
         0,
         std::nullopt},
        {"past a lone lead byte", {"\x41!"}, "\x83 \x83\x41! A!", 0, KeywordMatch{6, 2}},
    };
    for (int level = 0; level <= 2; ++level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at scan level " + std::to_string(level));
            KeywordList list(files, kPath, {});
            // Leaves the cases of this level only; the outer loop still tries the next one.
            if (!list.UseScanLevel(level)) break;
            // The lines are appended below, so those of the case before have to go first.
            files.files[kPath].clear();
            for (const std::string& k : c.keywords) files.files[kPath] += k + "\r\n";
            list.LoadKeywordList();  // keeps the empty keyword, as a file would
            EXPECT_EQ(list.FindKeyword(c.text, c.from), c.match);
            // The same far into a long text, where whole blocks are scanned,
            // also beyond what one scan call takes (16 blocks of 32).
            for (size_t padding : {70, 510, 540}) {
                // The offset moves along with the text, so the padding itself is never searched.
                // That is why the case with the keyword "zz" still expects no match.
                const std::string pad(padding, 'z');
                const auto moved = c.match ? std::optional<KeywordMatch>(KeywordMatch{
                                                 c.match->position + padding, c.match->length})
                                           : std::nullopt;
                EXPECT_EQ(list.FindKeyword(pad + c.text, c.from + padding), moved) << padding;
            }
        }
    }
}


TEST_F(KeywordListTest, FindKeywordAgreesWithThePlainSearch) {
    // Few byte values, so that keywords overlap, nest and fall on trail
    // bytes often: ASCII, lead bytes, bytes that are trail bytes only, and NUL.
    const unsigned char alphabet[] = {'a', 'b', ' ', '!', 0x41, 0x82, 0x83, 0xA0, 0xE0, 0x00};
    // The fixed seed gives the same texts on each run, so a failure can be repeated. Plain
    // remainders are used because the results of the standard distributions differ between
    // libraries.
    std::mt19937 random(7);
    auto pick = [&](size_t length) {
        std::string s;
        for (size_t i = 0; i < length; ++i)
            s.push_back(static_cast<char>(alphabet[random() % std::size(alphabet)]));
        return s;
    };
    // Byte by byte and each vector width the processor has: texts across
    // one and more blocks and the short last one.
    for (int level = 0; level <= 2; ++level) {
        // A throwaway list asks whether the level can be used, before any of the rounds are run.
        if (!KeywordList(files, kPath, {}).UseScanLevel(level)) continue;
        for (int round = 0; round < 3000; ++round) {
            // Now and then longer than one scan call takes (16 blocks).
            const size_t longestText = round % 50 == 0 ? 600 : round % 3 == 0 ? 130 : 40;
            // The length runs from 0 to one less than the limit, so empty texts come up too.
            const std::string text = pick(random() % longestText);
            // Pieces of the text, long ones now and then (their rarest byte may
            // lie far from their start), and a few made up; now and then more
            // keywords than the search has groups.
            Keywords keywords;
            // Up to 12 keywords in one round of eight, up to 40 in another, and up to 5 in the
            // rest.
            const size_t count = 1 + random() % (round % 8 == 0 ? 12 : round % 8 == 1 ? 40 : 5);
            const size_t longest = round % 4 == 0 ? 14 : 4;
            for (size_t i = 0; i < count; ++i) {
                const size_t length = 1 + random() % longest;
                // About two in three are cut from the text, so that real matches are common. The
                // length check keeps the subtraction from wrapping: 10 bytes and length 4 give
                // starts 0 to 6.
                if (random() % 3 != 0 && text.size() >= length)
                    keywords.push_back(text.substr(random() % (text.size() - length + 1), length));
                else
                    keywords.push_back(pick(length));
            }
            // The end of the text itself is a possible offset, where nothing can be found.
            const size_t from = text.empty() ? 0 : random() % (text.size() + 1);
            // No keyword made above is empty, so the list drops none and both searches work with
            // the same set.
            KeywordList list = With(keywords);
            ASSERT_TRUE(list.UseScanLevel(level));
            SCOPED_TRACE(testing::PrintToString(keywords) + " in " + testing::PrintToString(text) +
                         " from " + std::to_string(from) + " at scan level " +
                         std::to_string(level));
            ASSERT_EQ(list.FindKeyword(text, from), PlainFind(keywords, text, from));
        }
    }
}

TEST_F(KeywordListTest, FindsAKeywordAtTheEndOfATextOfAnyLength) {
    // The last places of a text are looked at apart from the whole blocks.
    for (int level = 0; level <= 2; ++level) {
        for (const std::string keyword : {"!", "a!", "\x82\xa0", "ab!", "a b!"}) {
            KeywordList list = With({keyword});
            if (!list.UseScanLevel(level)) break;
            for (size_t size = keyword.size(); size <= 600; ++size) {
                // No keyword contains "z", so the only match is the one at the very end: 5 bytes
                // with "ab!" are "zzab!", matched at 2 with length 3.
                const std::string text = std::string(size - keyword.size(), 'z') + keyword;
                ASSERT_EQ(list.FindKeyword(text, 0),
                          (KeywordMatch{size - keyword.size(), keyword.size()}))
                    << "level " << level << ", " << size << " bytes, " << keyword;
            }
        }
    }
}

// Each search goes on where the last match ended, so marks never overlap. In "aaaaa" the keyword
// "aa" is marked at 0 and 2, and the fifth letter stays unmarked.
TEST_F(KeywordListTest, MarksRunLeftToRight) {
    struct Case {
        Keywords keywords;
        std::string text;
        Marks marks;
    };
    const std::vector<Case> cases = {
        {{"abc", "abcd"}, "xxabcd", {{2, 4}}},
        {{"aa"}, "aaaaa", {{0, 2}, {2, 2}}},
        {{"ab", "b"}, "abab b", {{0, 2}, {2, 2}, {5, 1}}},
        {{"\x93\x8c\x8b\x9e"}, "\x93\x8c\x8b\x9e\x82\xcc\x93\x8c\x8b\x9e", {{0, 4}, {6, 4}}},
        {{"Keyword"}, "keyword", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(With(c.keywords).MarkKeywords(c.text), c.marks);
    }
    // An empty keyword from the file does not end the marking.
    EXPECT_EQ(Load("\r\nab\r\n").MarkKeywords("x ab ab"), (Marks{{2, 2}, {5, 2}}));
}

TEST_F(KeywordListTest, SaveWritesOneLinePerKeyword) {
    KeywordList list = Load("old\r\n");
    // Replacing takes the place of the loaded "old" and leaves out the empty entry, so the saved
    // file has no blank line.
    list.ReplaceKeywords({"b", "", "\x93\x8c\x8b\x9e", "a b"});
    EXPECT_EQ(list.Keywords(), (Keywords{"b", "\x93\x8c\x8b\x9e", "a b"}));
    EXPECT_TRUE(list.SaveKeywordList());
    EXPECT_EQ(files.files[kPath], "b\r\n\x93\x8c\x8b\x9e\r\na b\r\n");
    EXPECT_TRUE(errors.empty());
}

TEST_F(KeywordListTest, PartlyReadFileIsKeptUnlessChanged) {
    const std::string full = "one\r\ntwo\r\nthree\r\n";
    files.unreadable.insert(kPath);
    // "two" begins at byte 5, so 7 bytes can be read: the first line and "tw". The cut word is not
    // taken as a keyword here, unlike a last line without a line end in a file that was read
    // whole.
    files.readablePrefix[kPath] = full.find("two") + 2;
    KeywordList list = Load(full);
    EXPECT_EQ(list.Keywords(), (Keywords{"one"}));
    ASSERT_EQ(errors.size(), 1u);

    // The same keywords as were read count as no change. Saving then succeeds without writing,
    // since a write would lose the lines that could not be read.
    list.ReplaceKeywords({"one"});
    EXPECT_TRUE(list.SaveKeywordList());
    EXPECT_EQ(files.writes, 0);
    EXPECT_EQ(files.files[kPath], full);

    // A real change is written even so, and the unread "two" and "three" are gone from the file.
    list.ReplaceKeywords({"one", "new"});
    EXPECT_TRUE(list.SaveKeywordList());
    EXPECT_EQ(files.files[kPath], "one\r\nnew\r\n");
}

TEST_F(KeywordListTest, SaveOptionsReportsAnUnwritableFileAndStillSavesFlags) {
    KeywordList list = Load("a\r\n");
    files.unwritable.insert(kPath);
    list.ReplaceKeywords({"b"});
    MemoryProfile profile;
    SettingsStore store(profile, nullptr, {});
    AppSettings settings;
    settings.Keyword.WholeLine = 1;
    settings.Keyword.Restore = 1;
    // The result is false because of the keyword file alone; the two flags go to the profile all
    // the same. The new keywords stay in memory while the file keeps the old ones.
    EXPECT_FALSE(SaveKeywordOptions(list, store, settings));
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // and more text may follow the path.
    EXPECT_EQ(errors[0].rfind("Cannot write file: /seltr/keyword.txt", 0), 0u);
    EXPECT_EQ(files.files[kPath], "a\r\n");
    EXPECT_EQ(list.Keywords(), Keywords{"b"});
    EXPECT_EQ(profile.Raw("Options\\Keyword", "WholeLine"), "1");
    EXPECT_EQ(profile.Raw("Options\\Keyword", "Restore"), "1");
}

}  // namespace
