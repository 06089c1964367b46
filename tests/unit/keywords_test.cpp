#include "notify/keywords.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "fake_stores.h"

namespace {

constexpr char kPath[] = "/seltr/keyword.txt";

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(SELTR_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Keywords = std::vector<std::string>;
using Marks = std::vector<KeywordMatch>;

class KeywordListTest : public testing::Test {
  protected:
    KeywordList Load(const std::string& bytes) {
        files.files[kPath] = bytes;
        KeywordList list(files, kPath, [this](const std::string& e) { errors.push_back(e); });
        list.LoadKeywordList();
        return list;
    }
    KeywordList With(Keywords keywords) {
        KeywordList list(files, kPath, {});
        list.ReplaceKeywords(std::move(keywords));
        return list;
    }

    MemoryFiles files;
    std::vector<std::string> errors;
};

TEST_F(KeywordListTest, FileLinesAreKeptAsTheyAre) {
    const std::string bytes = Fixture("keyword.txt");
    ASSERT_FALSE(bytes.empty());
    KeywordList list = Load(bytes);
    EXPECT_EQ(list.Keywords(), (Keywords{"Seltra", "\x93\x8c\x8b\x9e", "", "abc", "abcd"}));
    EXPECT_TRUE(errors.empty());

    KeywordList again = Load("x\r\ny");  // a cut last line is still a line
    EXPECT_EQ(again.Keywords(), (Keywords{"x", "y"}));
    again.LoadKeywordList();  // loading again empties first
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
        size_t from;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeywordList list(files, kPath, {});
        files.files[kPath].clear();
        for (const std::string& k : c.keywords) files.files[kPath] += k + "\r\n";
        list.LoadKeywordList();  // keeps the empty keyword, as a file would
        EXPECT_EQ(list.FindKeyword(c.text, c.from), c.match);
    }
}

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

TEST_F(KeywordListTest, KeywordLineIsReportedAfterItIsAdded) {
    std::vector<std::string> events;
    struct Listener : KeywordLineListener {
        std::vector<std::string>* events;
        void OnKeywordLine() override { events->push_back("keyword line"); }
    } listener;
    listener.events = &events;
    const KeywordList list = With({"ab"});
    auto add = [&](const Marks& marks) {
        events.push_back("added " + std::to_string(marks.size()));
    };
    AddHighlightedLine(list, "xx ab", add, &listener);
    AddHighlightedLine(list, "none", add, &listener);
    AddHighlightedLine(list, "ab", add, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"added 1", "keyword line", "added 0", "added 1"}));

    std::vector<int> posted;
    PostKeywordLine post([&](int message) { posted.push_back(message); });
    post.OnKeywordLine();
    EXPECT_EQ(posted, std::vector<int>{32881});
}

TEST_F(KeywordListTest, SaveWritesOneLinePerKeyword) {
    KeywordList list = Load("old\r\n");
    list.ReplaceKeywords({"b", "", "\x93\x8c\x8b\x9e", "a b"});
    EXPECT_EQ(list.Keywords(), (Keywords{"b", "\x93\x8c\x8b\x9e", "a b"}));
    EXPECT_TRUE(list.SaveKeywordList());
    EXPECT_EQ(files.files[kPath], "b\r\n\x93\x8c\x8b\x9e\r\na b\r\n");
    EXPECT_TRUE(errors.empty());
}

TEST_F(KeywordListTest, PartlyReadFileIsKeptUnlessChanged) {
    const std::string full = "one\r\ntwo\r\nthree\r\n";
    files.unreadable.insert(kPath);
    files.readablePrefix[kPath] = full.find("two") + 2;
    KeywordList list = Load(full);
    EXPECT_EQ(list.Keywords(), (Keywords{"one"}));
    ASSERT_EQ(errors.size(), 1u);

    list.ReplaceKeywords({"one"});
    EXPECT_TRUE(list.SaveKeywordList());
    EXPECT_EQ(files.writes, 0);
    EXPECT_EQ(files.files[kPath], full);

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
    EXPECT_FALSE(SaveKeywordOptions(list, store, settings));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot write file: /seltr/keyword.txt", 0), 0u);
    EXPECT_EQ(files.files[kPath], "a\r\n");
    EXPECT_EQ(list.Keywords(), Keywords{"b"});
    EXPECT_EQ(profile.Raw("Options\\Keyword", "WholeLine"), "1");
    EXPECT_EQ(profile.Raw("Options\\Keyword", "Restore"), "1");
}

}  // namespace
