/*
 * Checks the text file that keeps the channels, where a chan line opens an entry and the join,
 * mode, topic and op+ lines after it fill it in. A test puts bytes into a MemoryFiles, loads a
 * ChannelStore from them, may change entries, and compares the bytes a save leaves there, often
 * loading those again to show that nothing drifts. LoadChannelStore has to come before
 * SaveChannelStore, since a store that never read the file leaves it alone. Other tests cover when
 * a save holds back or first copies the file, with the messages gathered in errors.
 */
#include "settings/channel_store.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "fake_stores.h"

namespace {

using namespace std::string_literals;

constexpr char kPath[] = "/seltr/channels.txt";

// Binary mode keeps the CR LF line ends, which a byte comparison needs. A file that cannot be
// opened gives an empty string, so the caller has to check for that.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(SELTR_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files last as long as the test, so a second store made in it reads what the first one wrote,
// and a .bak copy is still there for a later load. errors grows in the same way until a test
// clears it.
class ChannelStoreTest : public testing::Test {
  protected:
    // Loads bytes into a fresh store and gives what it writes back.
    std::string LoadAndSave(const std::string& bytes, int* count = nullptr) {
        files.files[kPath] = bytes;
        ChannelStore store(files, kPath, Reporter());
        const int n = store.LoadChannelStore();
        if (count) *count = n;
        // A save with no change made since the load still writes the normalised text. Success is
        // expected here, so a test of a failing save has to drive the store itself.
        EXPECT_TRUE(store.SaveChannelStore());
        return files.files[kPath];
    }
    ErrorReporter Reporter() {
        return [this](const std::string& e) { errors.push_back(e); };
    }

    MemoryFiles files;
    std::vector<std::string> errors;
};

TEST_F(ChannelStoreTest, FileRoundTripsByteForByte) {
    const std::string bytes = Fixture("channels.txt");
    ASSERT_FALSE(bytes.empty());
    files.files[kPath] = bytes;
    ChannelStore store(files, kPath, Reporter());
    EXPECT_EQ(store.LoadChannelStore(), 4);

    ASSERT_EQ(store.Entries().size(), 4u);
    const ChannelEntry* tokyo = store.FindChannel("#tokyo");
    ASSERT_NE(tokyo, nullptr);
    EXPECT_TRUE(tokyo->autoJoin);
    ASSERT_TRUE(tokyo->keptMode);
    EXPECT_TRUE(tokyo->keptMode->topicByOpOnly && tokyo->keptMode->noOutsideMessages);
    EXPECT_EQ(tokyo->keptTopic, "welcome");
    ASSERT_EQ(tokyo->opList.size(), 1u);
    EXPECT_EQ(UserMaskText(tokyo->opList[0]), "taro!*@*");
    const ChannelEntry* kanji = store.FindChannel("#\x93\x8c\x8b\x9e");
    ASSERT_NE(kanji, nullptr);
    EXPECT_FALSE(kanji->autoJoin);
    EXPECT_EQ(kanji->keptMode->key, "key");
    EXPECT_EQ(kanji->keptMode->limit, 10);
    EXPECT_EQ(kanji->opList.size(), 2u);
    EXPECT_EQ(store.FindChannel("#TOKYO"), nullptr);  // names compare exactly

    EXPECT_TRUE(store.SaveChannelStore());
    EXPECT_EQ(files.files[kPath], bytes);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ChannelStoreTest, OddLinesAreReadByTheRules) {
    struct Case {
        std::string name;
        std::string file;
        // The chan lines read, nameless and repeated ones included: chan #a, chan #b, chan #a
        // gives 3 though two entries remain.
        int count;
        std::string written;
    };
    // Over 100 KB in one line, to show that a line of this length is neither cut nor split.
    const std::string longTopic(100 * 1024, '\x82');
    // Lines that follow a nameless chan belong to no entry and are dropped. One leading colon is
    // taken off a topic and put back on writing, so "::x" is the topic ":x", and "plain" comes
    // back as ":plain". The mode lines of an entry add up: +nt and then +l 5 gives +tnl 5, while
    // +n and then -n leaves nothing to write. A repeated channel starts afresh, so the join auto
    // of the first #a is gone, but it keeps the first one's place before #b.
    const std::vector<Case> cases = {
        {"lines before any chan", "join auto\r\ntopic :x\r\nop+ a!b@c\r\nchan #a\r\n", 1,
         "chan #a\r\n"},
        {"chan without a name", "chan\r\njoin auto\r\nchan   \r\ntopic :x\r\nchan #b\r\n", 3,
         "chan #b\r\n"},
        {"chan takes one word", "chan #a extra words\r\n", 1, "chan #a\r\n"},
        {"join needs exactly auto",
         "chan #a\r\njoin autox\r\njoin Auto\r\nJOIN auto\r\nJoin auto\r\n join auto\r\n", 1,
         "chan #a\r\n"},
        {"join auto with spaces", "chan #a\r\njoin   auto  extra\r\n", 1,
         "chan #a\r\njoin auto\r\n"},
        {"topic rules",
         "chan #a\r\ntopic :\r\nchan #b\r\ntopic ::x\r\nchan #c\r\ntopic plain\r\n"
         "chan #d\r\ntopic :  two  spaces \r\nchan #e\r\ntopic :a\rb\r\n",
         5,
         "chan #a\r\nchan #b\r\ntopic ::x\r\nchan #c\r\ntopic :plain\r\n"
         "chan #d\r\ntopic :  two  spaces \r\nchan #e\r\ntopic :a\rb\r\n"},
        {"mode text is normalised, a mode that sets nothing reads as none",
         "chan #a\r\nmode +nt\r\nmode +l 5\r\nchan #b\r\nmode \r\nchan #c\r\nmode +\r\n"
         "chan #d\r\nmode ey 10\r\nchan #e\r\nmode +n\r\nmode -n\r\nchan #f\r\nmode +l x\r\n",
         6, "chan #a\r\nmode +tnl 5\r\nchan #b\r\nchan #c\r\nchan #d\r\nchan #e\r\nchan #f\r\n"},
        {"op masks", "chan #a\r\nop+\r\nop+ taro\r\nop+ jiro!*@*.jp extra\r\n", 1,
         "chan #a\r\nop+ *!*@taro\r\nop+ jiro!*@*.jp\r\n"},
        {"a later entry replaces the earlier in its place",
         "chan #a\r\njoin auto\r\nchan #b\r\nchan #a\r\ntopic :new\r\n", 3,
         "chan #a\r\ntopic :new\r\nchan #b\r\n"},
        {"LF line ends", "chan #a\njoin auto\nchan #b\n", 2, "chan #a\r\njoin auto\r\nchan #b\r\n"},
        {"cut without a line end", "chan #a\r\njoin auto", 1, "chan #a\r\njoin auto\r\n"},
        {"cut between CR and LF", "chan #a\r\njoin auto\r", 1, "chan #a\r\njoin auto\r\n"},
        {"binary junk",
         "\0\xff\xfe chan #x\r\nchan #a\r\n\x01\x02\r\n\0join auto\r\njoin auto\r\n"s, 1,
         "chan #a\r\njoin auto\r\n"},
        {"a tab is part of a word", "chan #a\tb\r\njoin\tauto\r\n", 1, "chan #a\tb\r\n"},
        {"over-long lines", "chan #a\r\ntopic :" + longTopic + "\r\nchan #" + longTopic + "\r\n", 2,
         "chan #a\r\ntopic :" + longTopic + "\r\nchan #" + longTopic + "\r\n"},
        {"empty file", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No load gives -1, so a count that was never set fails the comparison.
        int count = -1;
        EXPECT_EQ(LoadAndSave(c.file, &count), c.written);
        EXPECT_EQ(count, c.count);
        // What was written reads back as it was read.
        EXPECT_EQ(LoadAndSave(c.written), c.written);
    }
}

// Found by the channels_file fuzz target: a kept mode with nothing in it
// was written as a bare "mode " line, which reads back as no kept mode.
TEST_F(ChannelStoreTest, AKeptModeThatSetsNothingIsNotWritten) {
    files.files[kPath] = "chan #a\r\nmode ey 10\r\ntopic :t\r\nchan #b\r\nmode +s\r\n";
    ChannelStore store(files, kPath, Reporter());
    store.LoadChannelStore();
    ASSERT_NE(store.FindChannel("#a"), nullptr);
    EXPECT_FALSE(store.FindChannel("#a")->keptMode);
    ASSERT_TRUE(store.FindChannel("#b")->keptMode);

    // Kept from the mode dialog with every box clear.
    store.SetKeptMode("#b", ChannelMode{});
    store.SetKeptMode("#c", ChannelMode{});
    ASSERT_TRUE(store.SaveChannelStore());
    const std::string written = "chan #a\r\ntopic :t\r\nchan #b\r\nchan #c\r\n";
    EXPECT_EQ(files.files[kPath], written);

    ChannelStore again(files, kPath, Reporter());
    again.LoadChannelStore();
    for (const ChannelEntry& entry : again.Entries()) EXPECT_FALSE(entry.keptMode) << entry.name;
    again.GetOrCreateChannel("#a");  // counts as a change: written again
    ASSERT_TRUE(again.SaveChannelStore());
    EXPECT_EQ(files.files[kPath], written);
    EXPECT_TRUE(errors.empty());
}

// Setting a missing channel to what it would have anyway creates no entry, and an empty name never
// gets one.
TEST_F(ChannelStoreTest, SettersCreateOnlyWhatTheySet) {
    ChannelStore store(files, kPath, Reporter());
    store.LoadChannelStore();  // missing file: empty store

    store.SetAutoJoin("#off", false);
    store.SetKeptMode("#none", std::nullopt);
    store.SetKeptTopic("#none", "");
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ(store.GetOrCreateChannel(""), nullptr);

    ChannelMode mode;
    mode.secret = true;
    store.SetAutoJoin("#c", true);
    store.SetKeptMode("#b", mode);
    store.SetKeptTopic("#a", "hello");
    // The masks are edited in place through the returned pointer, which is used at once and not
    // held across later changes to the store.
    store.GetOrCreateChannel("#d")->opList.push_back(ParseUserMask("taro!*@*"));
    ASSERT_EQ(store.Entries().size(), 4u);
    EXPECT_EQ(store.Entries()[0].name, "#c");  // new entries go to the end
    EXPECT_EQ(store.Entries()[3].name, "#d");

    // Clearing the last setting does not remove the entry, so #c ends up in the file as a bare
    // chan line.
    store.SetKeptMode("#b", std::nullopt);
    store.SetKeptTopic("#a", "");
    store.SetAutoJoin("#c", false);
    EXPECT_FALSE(store.FindChannel("#b")->keptMode);
    EXPECT_EQ(store.FindChannel("#a")->keptTopic, "");
    EXPECT_FALSE(store.FindChannel("#c")->autoJoin);

    // Lookups stay right after a removal shifts the entries.
    store.SetAutoJoin("#a", true);
    store.SetAutoJoin("#d", true);
    // The order goes from #c #b #a #d to #c #a #d: #a moves from place 2 to 1 and #d from 3 to 2,
    // and finding them by name has to follow.
    EXPECT_TRUE(store.RemoveChannel("#b"));
    EXPECT_FALSE(store.RemoveChannel("#b"));
    EXPECT_EQ(store.FindChannel("#b"), nullptr);
    EXPECT_EQ(store.FindChannel("#d")->name, "#d");
    EXPECT_EQ(store.GetOrCreateChannel("#a"), store.FindChannel("#a"));

    // With the key of the kept mode, where it has one.
    ChannelMode keyed;
    keyed.key = "s3cret";
    store.SetKeptMode("#d", keyed);
    std::vector<std::string> joins;
    // Called in store order for the entries with autoJoin set, so #c is passed over. The key is
    // empty where no mode is kept.
    store.JoinAutoChannels([&joins](const std::string& channel, const std::string& key) {
        joins.push_back(channel + (key.empty() ? "" : " " + key));
    });
    EXPECT_EQ(joins, (std::vector<std::string>{"#a", "#d s3cret"}));
    // Otherwise the file compared below would also hold a mode line with the key.
    store.SetKeptMode("#d", std::nullopt);

    EXPECT_TRUE(store.SaveChannelStore());
    EXPECT_EQ(files.files[kPath],
              "chan #c\r\nchan #a\r\njoin auto\r\nchan #d\r\njoin auto\r\n"
              "op+ taro!*@*\r\n");
}

TEST_F(ChannelStoreTest, AServerTopicCannotForgeLines) {
    ChannelStore store(files, kPath, Reporter());
    store.LoadChannelStore();
    // The file holds one setting a line, so a newline kept in the topic would read back as an op+
    // and a join line of #a. Each one comes back as a space instead.
    store.SetKeptTopic("#a", "hi\nop+ *!*@*\njoin auto");
    ASSERT_TRUE(store.SaveChannelStore());

    ChannelStore again(files, kPath, Reporter());
    EXPECT_EQ(again.LoadChannelStore(), 1);
    const ChannelEntry* a = again.FindChannel("#a");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->opList.empty());
    EXPECT_FALSE(a->autoJoin);
    EXPECT_EQ(a->keptTopic, "hi op+ *!*@* join auto");
}

TEST_F(ChannelStoreTest, PartlyReadFileIsKeptUnlessChanged) {
    const std::string full = "chan #a\r\njoin auto\r\nchan #b\r\ntopic :hello\r\nchan #c\r\n";
    files.files[kPath] = full;
    files.unreadable.insert(kPath);
    // What can be read ends after "topic :he". #a and the chan line of #b are whole, #c is not
    // reached, and the broken topic is left out, not kept as "he".
    files.readablePrefix[kPath] = full.find("llo");  // cut inside the topic line

    // Saving a store that never read the file would wipe it.
    ChannelStore unread(files, kPath, Reporter());
    // Holding back counts as success: the result is true although nothing was written.
    EXPECT_TRUE(unread.SaveChannelStore());
    EXPECT_EQ(files.writes, 0);

    ChannelStore store(files, kPath, Reporter());
    EXPECT_EQ(store.LoadChannelStore(), 2);
    EXPECT_EQ(errors, std::vector<std::string>{
                          "Cannot read file: /seltr/channels.txt (Input/output error)"});
    ASSERT_NE(store.FindChannel("#a"), nullptr);
    EXPECT_TRUE(store.FindChannel("#a")->autoJoin);
    ASSERT_NE(store.FindChannel("#b"), nullptr);
    EXPECT_EQ(store.FindChannel("#b")->keptTopic, "");  // the cut line is not used

    // Repeating what is kept is no change.
    store.SetAutoJoin("#a", true);
    store.SetKeptTopic("#x", "");
    EXPECT_TRUE(store.SaveChannelStore());
    EXPECT_EQ(files.writes, 0);
    EXPECT_EQ(files.files[kPath], full);

    // The first real change lets the save go ahead, and it writes just what was read. The topic of
    // #b and all of #c are gone from the file afterwards.
    store.SetAutoJoin("#b", true);
    EXPECT_TRUE(store.SaveChannelStore());
    EXPECT_EQ(files.writes, 1);
    EXPECT_EQ(files.files[kPath], "chan #a\r\njoin auto\r\nchan #b\r\njoin auto\r\n");
}

TEST_F(ChannelStoreTest, UnwritableFileIsReportedAndLeftIntact) {
    files.files[kPath] = "chan #a\r\n";
    files.unwritable.insert(kPath);
    ChannelStore store(files, kPath, Reporter());
    store.LoadChannelStore();
    store.SetAutoJoin("#a", true);
    EXPECT_FALSE(store.SaveChannelStore());
    EXPECT_EQ(errors, std::vector<std::string>{
                          "Cannot write file: /seltr/channels.txt (Permission denied)"});
    EXPECT_EQ(files.files[kPath], "chan #a\r\n");
    // The change stays pending after the failed save, so a later save can try again.
    EXPECT_TRUE(store.Changed());
}

TEST_F(ChannelStoreTest, OperatorMasksRoundTripWholeOrAreKeptUnused) {
    // The part before the host, *!*@ or n!u@, is 4 bytes: 251 + 4 = 255 still fits, 252 + 4 = 256
    // does not. A mask over the limit stays out of opList, but its line is written back as it
    // stood.
    const std::string h251(251, 'h'), h252(252, 'h');
    struct Case {
        std::string mask;  // as written by hand
        std::string kept;  // as written back; empty: not used, and kept as it was
    };
    const Case cases[] = {
        {h251, "*!*@" + h251},  // 255 bytes in its written form
        {h252, ""},             // 256 written: never cut
        {"n!u@" + h251, "n!u@" + h251},
        {"n!u@" + h252, ""},
        {"n!u@" + std::string(300, 'h'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask.size());
        errors.clear();
        const std::string file = "chan #c\r\nop+ " + c.mask + "\r\n";
        const std::string once = LoadAndSave(file);
        EXPECT_EQ(once, c.kept.empty() ? file : "chan #c\r\nop+ " + c.kept + "\r\n");
        EXPECT_EQ(LoadAndSave(once), once);  // and again: nothing lost on each round
        // Two rounds of load and save, with one message in each for a mask that is not used.
        EXPECT_EQ(errors.size(), c.kept.empty() ? 2u : 0u);
        ChannelStore store(files, kPath, Reporter());
        store.LoadChannelStore();
        ASSERT_EQ(store.Entries().size(), 1u);
        EXPECT_EQ(store.Entries()[0].opList.size(), c.kept.empty() ? 0u : 1u);
    }
}

}  // namespace

namespace {

TEST_F(ChannelStoreTest, AnUnusableMaskStaysAtItsPlace) {
    const std::string longMask = "n!u@" + std::string(300, 'h');
    const std::string file = "chan #c\r\nop+ a!b@c\r\nop+ " + longMask + "\r\nop+ d!e@f\r\n";
    EXPECT_EQ(LoadAndSave(file), file);
    // The list edited: the line stays after the masks it came after.
    files.files[kPath] = file;
    ChannelStore store(files, kPath, Reporter());
    store.LoadChannelStore();
    // opList holds just the two usable masks, so this takes away d!e@f. The long line was read
    // after a!b@c and is still written after it.
    store.GetOrCreateChannel("#c")->opList.pop_back();
    ASSERT_TRUE(store.SaveChannelStore());
    EXPECT_EQ(files.files[kPath], "chan #c\r\nop+ a!b@c\r\nop+ " + longMask + "\r\n");
}

// A save writes only what the store understood, so the binary lines and zzz would be lost. The
// whole file goes to .bak beforehand.
TEST_F(ChannelStoreTest, AFileWithUnreadableLinesIsCopiedOnceBeforeItIsWritten) {
    const std::string garbage =
        "\x89PNG\r\n\x1a\n\0\0\xff\xfe binary\r\nchan #ok\r\nzzz \x01\x02\r\n"s;
    // The files are kept between the rounds, so round 1 finds the copy made in round 0. The round
    // number at the end of the garbage tells the two apart.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        errors.clear();
        files.files[kPath] = garbage + std::to_string(round);
        ChannelStore store(files, kPath, Reporter());
        store.LoadChannelStore();
        ASSERT_TRUE(store.SaveChannelStore());
        EXPECT_EQ(files.files[kPath], "chan #ok\r\n");
        // The first copy stays: the next bad file does not replace it.
        EXPECT_EQ(files.files[std::string(kPath) + ".bak"], garbage + "0");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(round == 0 ? "a copy of the file as it was is kept as "
                                              "/seltr/channels.txt.bak"
                                            : "/seltr/channels.txt.bak is there already"),
                  std::string::npos)
            << errors[0];
    }
    // A file of its own lines alone makes no copy, nor does a blank line.
    files.files.erase(std::string(kPath) + ".bak");
    errors.clear();
    EXPECT_EQ(LoadAndSave("chan #a\r\n\r\njoin auto\r\n"), "chan #a\r\njoin auto\r\n");
    // count is used because operator[] would itself insert the entry it looks for.
    EXPECT_EQ(files.files.count(std::string(kPath) + ".bak"), 0u);
    EXPECT_TRUE(errors.empty());
}

// The copy is a condition of the rewrite: when it cannot be written, the save fails and the
// channel file stays as it was, junk included.
TEST_F(ChannelStoreTest, NoCopyNoRewrite) {
    files.files[kPath] = "junk\r\nchan #a\r\n";
    files.unwritable.insert(std::string(kPath) + ".bak");
    ChannelStore store(files, kPath, Reporter());
    store.LoadChannelStore();
    EXPECT_FALSE(store.SaveChannelStore());
    EXPECT_EQ(files.files[kPath], "junk\r\nchan #a\r\n");
    ASSERT_EQ(errors.size(), 1u);
    // rfind from position 0 compares only the start, so the reason given after the path may be any
    // text.
    EXPECT_EQ(errors[0].rfind("Cannot write file: /seltr/channels.txt.bak", 0), 0u) << errors[0];
}

}  // namespace
