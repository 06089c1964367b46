/*
 * Follows an ignore list from the bytes of its file to the decision about a sender, and back to
 * the file. Lines are parsed into nick, user and host entries, entries are matched against a nick
 * and address, and typed text is normalised before it may join the list. The stores work on files
 * held in memory, where a test can plant read and write failures and then look at the stored
 * bytes. Saving depends on what was loaded: a list that has not changed is not written.
 */
#include "notify/ignore_list.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "fake_stores.h"

namespace {

using namespace std::string_literals;

constexpr char kPath[] = "/seltr/ignore.txt";

// Binary mode keeps CR LF and the double-byte characters as they are in the file. A file that
// cannot be opened gives an empty string, which the caller has to check for.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(SELTR_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Texts(const IgnoreStore& store) {
    std::vector<std::string> texts;
    for (const IgnoreEntry& e : store.Entries()) texts.push_back(IgnoreEntryText(e));
    return texts;
}

class IgnoreListTest : public testing::Test {
  protected:
    // Replaces the file's content before reading it. The returned store keeps a callback into this
    // fixture and saves to the same files, so it must not outlive the test. Planted read failures
    // have to be set before the call.
    IgnoreStore Load(const std::string& bytes) {
        files.files[kPath] = bytes;
        IgnoreStore store(files, kPath, [this](const std::string& e) { errors.push_back(e); });
        store.LoadIgnoreList();
        return store;
    }

    MemoryFiles files;
    std::vector<std::string> errors;
};

TEST_F(IgnoreListTest, FixtureLinesSplitByTheFieldRules) {
    const std::string bytes = Fixture("ignore.txt");
    ASSERT_FALSE(bytes.empty());
    IgnoreStore store = Load(bytes);
    // The empty line and the lines starting with a space or a double-byte
    // character name nobody.
    EXPECT_EQ(Texts(store),
              (std::vector<std::string>{"taro!*@*", "*!*@*.lan", "jiro!j@pc1.lan", "*!nobang@host",
                                        "hana!@", "*!*@pc*", "x!u@h", "foo!@bar", "!@"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(IgnoreListTest, LinesOfAnyForm) {
    struct Case {
        std::string name;
        std::string line;
        std::optional<IgnoreEntry> entry;
    };
    // The first "!" ends the nick, the first "@" after it ends the user, and the rest is the host,
    // so "n!u@h!x@y" has the host "h!x@y". Without an "@", what follows the "!" is the host and
    // the user stays empty. A lone "!" is an entry with three empty fields, while nullopt means
    // there is no entry at all. The line with the leading NUL needs the s suffix, or the string
    // would end before its first character.
    const std::vector<Case> cases = {
        {"full", "n!u@h", IgnoreEntry{"n", "u", "h"}},
        {"nick only", "n", IgnoreEntry{"n", "", ""}},
        {"nick ends at a space", "n u@h", IgnoreEntry{"n", "", ""}},
        {"no at", "n!h.jp", IgnoreEntry{"n", "", "h.jp"}},
        {"later bang belongs to the host", "n!u@h!x@y", IgnoreEntry{"n", "u", "h!x@y"}},
        {"host ends at a control byte", "n!u@h\tx", IgnoreEntry{"n", "u", "h"}},
        {"host ends at an 8-bit byte", "n!u@h\x82\xa0z", IgnoreEntry{"n", "u", "h"}},
        {"nick ends at an 8-bit byte", "n\x82\xa0!u@h", IgnoreEntry{"n", "", ""}},
        {"a lone bang", "!", IgnoreEntry{"", "", ""}},
        // Written by hand as the Ignore window takes them: any nick.
        {"user at host", "u@h.jp", IgnoreEntry{"*", "u", "h.jp"}},
        {"star at host", "*@h.jp", IgnoreEntry{"*", "*", "h.jp"}},
        {"user at host ends at a space", "u@h x!y@z", IgnoreEntry{"*", "u", "h"}},
        {"empty", "", std::nullopt},
        {"leading space", " n!u@h", std::nullopt},
        {"leading NUL", "\0n!u@h"s, std::nullopt},
        {"leading double-byte", "\x82\xa0!u@h", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseIgnoreLine(c.line), c.entry);
    }
}

TEST_F(IgnoreListTest, LfLinesAndACutLastLineRead) {
    IgnoreStore store = Load("a!b@c\nd!e@f");
    EXPECT_EQ(Texts(store), (std::vector<std::string>{"a!b@c", "d!e@f"}));
    EXPECT_TRUE(Load("").Entries().empty());
}

TEST_F(IgnoreListTest, MissingFileGivesAnEmptyList) {
    // No error callback is given, and loading a file that does not exist must work without one.
    IgnoreStore store(files, kPath, {});
    store.LoadIgnoreList();
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_FALSE(store.IsIgnored("x", "u@h"));
}

TEST_F(IgnoreListTest, IsIgnored) {
    struct Case {
        std::string entry;
        std::string nick;
        std::string address;
        bool ignored;
    };
    // An empty field matches like "*", which is why "!" ignores everyone. An address without "@"
    // is all host with an empty user: "h" fails "n!u@h" on the user but passes "n!@h". A field
    // without a star must match whole, so "ken" does not take "kenji". The suffix ".lan" has four
    // characters and cannot fit the three of "lan".
    const std::vector<Case> cases = {
        {"*!*@*.lan", "x", "user@PC1.LAN", true},  // suffix ignores case
        {"*!*@*.lan", "x", "user@example.com", false},
        {"*!*@*.lan", "x", "user@lan", false},        // host shorter than the suffix
        {"*!*@pc*", "x", "u@PC99.example.jp", true},  // prefix ignores case
        {"*!*@pc*", "x", "u@xpc", false},
        {"*!*@pc1.lan", "x", "u@pc1.lan", true},
        {"*!*@pc1.lan", "x", "u@PC1.Lan", true},  // host names do not differ by case
        {"*!*@pc1.lan", "x", "u@pc1.lan.evil", false},
        {"Taro!*@*", "taro", "a@b", true},
        {"taro!*@*", "taro_", "a@b", false},
        {"taro!*@*", "tar", "a@b", false},
        {"*!Ken@*", "x", "ken@h", true},
        {"*!ken@*", "x", "kenji@h", false},
        {"n!u@h", "n", "h", false},  // no "@": the whole address is the host
        {"n!@h", "n", "h", true},
        // A server prefix: nick only, empty address.
        {"*!*@*", "irc.example.jp", "", true},
        {"*!@", "irc.example.jp", "", true},
        {"*!u@*", "irc.example.jp", "", false},
        {"*!*@h*", "irc.example.jp", "", false},
        {"*!*@*h", "irc.example.jp", "", false},
        {"!", "anyone", "a@b", true},
        {"*@pc1.lan", "anyone", "u@pc1.lan", true},  // written by hand, no nick part
        {"ken@pc1.lan", "anyone", "ken@pc1.lan", true},
        {"ken@pc1.lan", "anyone", "kenji@pc1.lan", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + " / " + c.nick + "!" + c.address);
        IgnoreStore store = Load(c.entry + "\r\n");
        // Makes sure the line gave an entry, so that a false below comes from the matching and not
        // from a dropped line.
        ASSERT_EQ(store.Entries().size(), 1u);
        EXPECT_EQ(store.IsIgnored(c.nick, c.address), c.ignored);
    }
}

TEST_F(IgnoreListTest, DoubleByteNicksCompareWholeCharacters) {
    // 0x83 0x41 and 0x83 0x61 are two katakana; their trail bytes are "A"
    // and "a", which must not fold.
    const IgnoreEntry entry{"\x83\x41", "*", "*"};
    EXPECT_TRUE(IgnoreEntryMatches(entry, "\x83\x41", "u@h"));
    EXPECT_FALSE(IgnoreEntryMatches(entry, "\x83\x61", "u@h"));
    // Single-byte letters do fold, in both directions.
    EXPECT_TRUE(IgnoreEntryMatches({"Ab", "*", "*"}, "aB", "u@h"));
}

TEST_F(IgnoreListTest, FirstMatchingEntryOfSeveral) {
    IgnoreStore store = Load("a!*@*\r\n*!*@*.jp\r\n");
    EXPECT_TRUE(store.IsIgnored("A", "u@h.com"));
    // The nick fails the first entry, so the result comes from the second; one match among the
    // entries is enough.
    EXPECT_TRUE(store.IsIgnored("b", "u@h.JP"));
    EXPECT_FALSE(store.IsIgnored("b", "u@h.com"));
}

TEST_F(IgnoreListTest, AppendTextIsNormalisedOrRefused) {
    struct Case {
        std::string text;
        std::optional<std::string> result;
    };
    // Missing parts become "*", and text without "!" but with "@" is taken as user and host. A
    // star may be a whole field or stand at one end of the host, nowhere else. The rule is
    // stricter than reading a file: "n!@h" loads as an entry with an empty user but is refused
    // here.
    const std::vector<Case> cases = {
        {"foo", "foo!*@*"},        {"u@h", "*!u@h"},
        {"*!*bar", "*!*@*bar"},    {"n!u@", "n!u@*"},
        {"n!", "n!*@*"},           {"*!*@pc*", "*!*@pc*"},
        {"a*b!u@h", std::nullopt},  // star inside the nick
        {"!u@h", std::nullopt},     // empty nick
        {"n!u*x@h", std::nullopt}, {"n!@h", std::nullopt},
        {"*!*@*a*", std::nullopt},                       // star at both ends of the host
        {"*!*@a*b", std::nullopt}, {" ", std::nullopt},  // would read back as nobody
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NormaliseIgnoreText(c.text), c.result);
    }
}

TEST_F(IgnoreListTest, SaveWritesTheTextForms) {
    IgnoreStore store = Load("");
    store.ReplaceIgnoreLines({"*!*@*.lan", "hana!*@*", " junk", "x!u@h tail"});
    EXPECT_TRUE(store.SaveIgnoreList());
    // " junk" is dropped for its leading space, and "x!u@h tail" is cut at the space that ends the
    // host. The file gets the parsed form of each entry with CR LF line ends.
    EXPECT_EQ(files.files[kPath], "*!*@*.lan\r\nhana!*@*\r\nx!u@h\r\n");
    EXPECT_FALSE(store.Changed());
    EXPECT_TRUE(errors.empty());
}

TEST_F(IgnoreListTest, PartlyReadFileIsKeptUnlessChanged) {
    const std::string full = "a!*@*\r\nb!*@*\r\nc!*@*\r\n";
    files.unreadable.insert(kPath);
    // "b!" starts at 7, after the five characters and CR LF of the first line, so 10 bytes can be
    // read and they end in "b!*". That fragment would parse as an entry for b, so the unfinished
    // line must be left out after a failed read.
    files.readablePrefix[kPath] = full.find("b!") + 3;  // "b!*" is cut
    IgnoreStore store = Load(full);
    EXPECT_EQ(Texts(store), (std::vector<std::string>{"a!*@*"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Cannot read file: /seltr/ignore.txt"), std::string::npos);

    store.ReplaceIgnoreLines({"a!*@*"});  // confirmed without a change
    EXPECT_TRUE(store.SaveIgnoreList());
    // The save reports success without writing. Writing the one entry that was read would have
    // wiped b and c from the file.
    EXPECT_EQ(files.writes, 0);
    EXPECT_EQ(files.files[kPath], full);

    store.ReplaceIgnoreLines({"a!*@*", "z!*@*"});
    EXPECT_TRUE(store.SaveIgnoreList());
    // A real change does write, and the file then holds exactly the new list; the part that could
    // not be read is replaced with the rest.
    EXPECT_EQ(files.files[kPath], "a!*@*\r\nz!*@*\r\n");
}

TEST_F(IgnoreListTest, WriteFailureIsReportedAndTheListKept) {
    IgnoreStore store = Load("a!*@*\r\n");
    files.unwritable.insert(kPath);
    store.ReplaceIgnoreLines({"b!*@*"});
    EXPECT_FALSE(store.SaveIgnoreList());
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 is a test for the beginning of the string; more text may follow the
    // path.
    EXPECT_EQ(errors[0].rfind("Cannot write file: /seltr/ignore.txt", 0), 0u);
    EXPECT_EQ(files.files[kPath], "a!*@*\r\n");
    // The new list is in force although the file still has the old one.
    EXPECT_TRUE(store.IsIgnored("b", "u@h"));
    EXPECT_TRUE(store.Changed());  // a later save tries again
}

}  // namespace
