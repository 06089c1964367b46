/*
 * Drives ServerList against files held in memory and a fake credential store: text is put at one
 * path, loaded, changed by RebuildServerList or AddCollectedServer and saved, then the bytes,
 * secrets and reported errors are compared. Many tests load a second list from the saved state to
 * show that it reads back equal and needs no further save. A password lives either scrambled in
 * its line or in the store, under a key of host and port, with a number added for repeated lines.
 * The fixture owns files, store and errors, so the lists of one test share them.
 */
#include "settings/server_list.h"

#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "fake_stores.h"
#include "settings/scrambled_password.h"

namespace {

using namespace std::string_literals;
using Entries = std::vector<std::string>;

// The backup name and the error texts expected below are built on this path.
constexpr char kPath[] = "/seltr/servers.txt";

// Opened as binary so that line ends and password bytes arrive unchanged. A file that cannot be
// opened gives an empty string, which the round-trip test rules out before it compares anything.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(SELTR_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses the key that MakeList gives each list, so the result can be compared with the bytes a list
// writes. That needs equal passwords to scramble to equal text.
std::string Scrambled(std::string_view password) {
    return ScrambledPassword(kDefaultPasswordKey).Scramble(password);
}

// One string per entry, in list order. An empty password leaves a space at the end, as in
// "a.example.jp 6667 ". SASL settings are not included, so tests of those compare the entries
// themselves.
Entries Describe(const ServerList& list) {
    Entries out;
    for (const ServerEntry& e : list.Entries()) {
        out.push_back(e.host + " " + std::to_string(e.port) + " " + e.password);
    }
    return out;
}

class ServerListTest : public testing::Test {
  protected:
    // Without a store the passwords go scrambled into the file. Each list reports into the
    // fixture's errors and works on the same files, so a second list loads what the first one
    // saved.
    ServerList MakeList(CredentialStore* store = nullptr) {
        return ServerList(
            files, kPath, [this](const std::string& e) { errors.push_back(e); }, store,
            std::string(kDefaultPasswordKey));
    }

    MemoryFiles files;
    FakeCredentialStore store;
    std::vector<std::string> errors;
};

TEST_F(ServerListTest, LoadKeepsUsableLinesInFileOrder) {
    // The first five lines yield no entry: no port, a port of letters, port 0, an empty line, and
    // a leading space that leaves the host empty. "6669x" reads as 6669, words after the password
    // are dropped, and a bare line feed ends a line too. The s suffix keeps the NUL byte inside
    // the host, which a plain C string would end at.
    files.files[kPath] =
        "hostonly.example.jp\r\n"
        "letters.example.jp abc\r\n"
        "zero.example.jp 0\r\n"
        "\r\n"
        " leading.example.jp 6667\r\n"
        "dup.example.jp 6667\r\n"
        "plain.example.jp 7000 secret extra words\r\n"
        "dup.example.jp 6668 " +
        Scrambled("osaka") +
        "\r\n"
        "lf.example.jp 6669x\n"
        "tab\tin.host 6667\r\n"
        "\x82\xa0\0junk 1 \xff\r\n"s +
        "long.example.jp 6667 " + std::string(100 * 1024, 'p') + "\r\n" + "cut.example.jp 6670 ?41";
    ServerList list = MakeList();
    list.LoadServerList();
    // The last line has no line end and still counts. Its field begins with "?", so the password
    // is what the digits after that mark unscramble to.
    const Entries expected = {
        "dup.example.jp 6667 ",
        "plain.example.jp 7000 secret",
        "dup.example.jp 6668 osaka",
        "lf.example.jp 6669 ",
        "tab\tin.host 6667 ",
        "\x82\xa0\0junk 1 \xff"s,
        "long.example.jp 6667 " + std::string(100 * 1024, 'p'),
        "cut.example.jp 6670 " + ScrambledPassword(kDefaultPasswordKey).Unscramble("41"),
    };
    EXPECT_EQ(Describe(list), expected);
    // Equal hosts both stay; the index finds the first.
    ASSERT_NE(list.FindServerByHost("dup.example.jp"), nullptr);
    // The port tells the two equal hosts apart: 6667 is the first line, 6668 the later one.
    EXPECT_EQ(list.FindServerByHost("dup.example.jp")->port, 6667);
    // The lookup compares case exactly.
    EXPECT_EQ(list.FindServerByHost("DUP.example.jp"), nullptr);
    EXPECT_EQ(list.FindServerByHost("zero.example.jp"), nullptr);
}

TEST_F(ServerListTest, FileRoundTripsByteForByteAndPasswordsSurviveReordering) {
    const std::string bytes = Fixture("servers.txt");
    ASSERT_FALSE(bytes.empty());
    files.files[kPath] = bytes;
    ServerList list = MakeList();
    list.LoadServerList();
    const Entries expected = {
        "irc.tokyo.example.jp 6667 ",
        "irc.osaka.example.jp 6668 osaka-pass",
        "irc.kyoto.example.jp 6669 password",
        "irc.tokyo.example.jp 7000 \x82\xb1\x82\xf1",
    };
    EXPECT_EQ(Describe(list), expected);

    // Unchanged: not written at all.
    EXPECT_FALSE(list.Changed());
    EXPECT_TRUE(list.SaveServerList());
    EXPECT_EQ(files.writes, 0);

    // Handing the list its own entries and saving must leave the same bytes, so scrambling the
    // same passwords again may not give other text.
    list.RebuildServerList(list.Entries());
    EXPECT_TRUE(list.SaveServerList());
    EXPECT_EQ(files.files[kPath], bytes);
    EXPECT_FALSE(list.Changed());

    // Every password reads back whatever the order of the entries.
    std::vector<ServerEntry> reversed(list.Entries().rbegin(), list.Entries().rend());
    // With the order turned round, each password stands on another line. The fresh list below can
    // only read them back if unscrambling does not depend on the line's position.
    list.RebuildServerList(reversed);
    ASSERT_TRUE(list.SaveServerList());
    ServerList again = MakeList();
    again.LoadServerList();
    EXPECT_EQ(again.Entries(), reversed);
    EXPECT_TRUE(errors.empty());
}

// SASL fields follow the password field as words; the SASL password is
// kept like the server password: in the store, or scrambled without one.
TEST_F(ServerListTest, SaslFieldsRoundTripAndTheirPasswordIsNeverInTheClear) {
    SaslSettings plain;
    plain.mechanism = SaslMechanism::kPlain;
    plain.account = "taro";
    plain.password = "sesame";
    plain.plainWithoutTls = true;
    SaslSettings external;
    external.mechanism = SaslMechanism::kExternal;
    // The space would end a word in the file and "%" begins an escape, so both must be escaped:
    // they are written as %20 and %25.
    external.certFile = "/home/taro/my certs/100%.pem";
    // The first and third entries are the same server with the same SASL account, so their
    // passwords need two keys. The second has a server password beside its SASL words, and the
    // last has neither.
    const std::vector<ServerEntry> entries = {
        {"irc.a.example", 6697, "", plain},
        {"irc.b.example", 6697, "pass", external},
        {"irc.a.example", 6697, "", plain},
        {"irc.c.example", 6667, "", {}},
    };
    for (const bool withStore : {true, false}) {
        SCOPED_TRACE(withStore ? "store" : "no store");
        // Both rounds use the same fake store, so it is emptied to keep the first round's secrets
        // out of the second.
        store.secrets.clear();
        ServerList list = MakeList(withStore ? &store : nullptr);
        list.RebuildServerList(entries);
        ASSERT_TRUE(list.SaveServerList());
        const std::string written = files.files[kPath];
        // Holds in both rounds: the store takes the password out of the file, and without a store
        // it is scrambled.
        EXPECT_EQ(written.find("sesame"), std::string::npos);
        EXPECT_NE(written.find("cert=/home/taro/my%20certs/100%25.pem"), std::string::npos);
        EXPECT_NE(written.find("irc.c.example 6667\r\n"), std::string::npos)
            << "no words without SASL";
        if (withStore) {
            EXPECT_EQ(store.secrets[SaslPasswordKey("irc.a.example", 6697)], "sesame");
            // The third argument counts the earlier entries for the same host and port, so 1 means
            // the second one.
            EXPECT_EQ(store.secrets[SaslPasswordKey("irc.a.example", 6697, 1)], "sesame");
            // The "*" stands in for the empty server password. Without it the first SASL word
            // would sit where the password field belongs.
            EXPECT_NE(
                written.find("irc.a.example 6697 * sasl=PLAIN account=taro plain-without-tls"),
                std::string::npos)
                << written;
        }
        ServerList again = MakeList(withStore ? &store : nullptr);
        again.LoadServerList();
        EXPECT_EQ(again.Entries(), entries);
        EXPECT_FALSE(again.Changed());
    }
    // A file of an earlier version: three words, a "*" password in the clear.
    files.files[kPath] = "irc.old.example 6667 *\r\n";
    ServerList old = MakeList();
    old.LoadServerList();
    ASSERT_EQ(old.Entries().size(), 1u);
    // No SASL words follow here, so "*" is the password itself and not the mark for an empty
    // field.
    EXPECT_EQ(old.Entries()[0].password, "*");
    EXPECT_EQ(old.Entries()[0].sasl, SaslSettings{});
    EXPECT_TRUE(errors.empty());
}

// IPv6 hosts hold colons of their own; the file splits on spaces, so they
// keep the format as they are, a password included.
TEST_F(ServerListTest, Ipv6HostsRoundTripByteForByte) {
    const std::string bytes =
        "::1 6667\r\n2001:db8::6 6697 " + Scrambled("v6pass") + "\r\nfe80::1%eth0 7000\r\n";
    files.files[kPath] = bytes;
    ServerList list = MakeList();
    list.LoadServerList();
    // The zone's "%" stays as it is in a host, unlike in the certificate path of a SASL word.
    EXPECT_EQ(Describe(list),
              (Entries{"::1 6667 ", "2001:db8::6 6697 v6pass", "fe80::1%eth0 7000 "}));
    ASSERT_NE(list.FindServerByHost("2001:db8::6"), nullptr);
    list.RebuildServerList(list.Entries());
    ASSERT_TRUE(list.SaveServerList());
    EXPECT_EQ(files.files[kPath], bytes);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ServerListTest, PlainPasswordIsWrittenBackScrambled) {
    files.files[kPath] = "irc.example.jp 6667 plain\r\n";
    ServerList list = MakeList(&store);
    // The list has a store, but one that does not run, so saving falls back to the scrambled
    // field.
    store.available = false;
    list.LoadServerList();
    // A password in the clear is reason enough to save, even though no entry was edited.
    EXPECT_TRUE(list.Changed());
    ASSERT_TRUE(list.SaveServerList());
    EXPECT_EQ(files.files[kPath], "irc.example.jp 6667 " + Scrambled("plain") + "\r\n");
    EXPECT_TRUE(store.secrets.empty());
}

TEST_F(ServerListTest, RebuildAndCollectedServers) {
    ServerList list = MakeList();
    list.LoadServerList();  // missing file
    EXPECT_TRUE(list.Entries().empty());
    // Entries with an empty host or a port of zero or less are dropped, which leaves the first and
    // the last.
    list.RebuildServerList({{"a.example.jp", 6667, ""},
                            {"", 6667, ""},
                            {"b.example.jp", 0, ""},
                            {"c.example.jp", -1, ""},
                            {"d.example.jp", 7000, "pw"}});
    EXPECT_EQ(Describe(list), (Entries{"a.example.jp 6667 ", "d.example.jp 7000 pw"}));
    EXPECT_EQ(list.FindServerByHost("d.example.jp")->port, 7000);

    // A masked name, an empty one and hosts already listed are skipped, so "e.example.jp" goes in
    // once. "E.example.jp" differs in case and counts as another host. Collected servers get port
    // 6667.
    for (std::string_view name : {"*.masked.example.jp", "", "a.example.jp", "e.example.jp",
                                  "e.example.jp", "E.example.jp"}) {
        list.AddCollectedServer(name);
    }
    EXPECT_EQ(Describe(list), (Entries{"a.example.jp 6667 ", "d.example.jp 7000 pw",
                                       "e.example.jp 6667 ", "E.example.jp 6667 "}));
    // Compares addresses, not contents: after the list has grown, the lookup must still lead to
    // the element in the entries themselves.
    EXPECT_EQ(list.FindServerByHost("E.example.jp"), &list.Entries()[3]);
    ASSERT_TRUE(list.SaveServerList());
    EXPECT_EQ(files.files[kPath], "a.example.jp 6667\r\nd.example.jp 7000 " + Scrambled("pw") +
                                      "\r\ne.example.jp 6667\r\nE.example.jp 6667\r\n");
}

TEST_F(ServerListTest, PasswordsMoveToTheCredentialStoreWhenItRuns) {
    // The added line has its password in the clear, so both kinds of field have to move to the
    // store.
    files.files[kPath] = Fixture("servers.txt") + "irc.nara.example.jp 6667 plain\r\n";
    ServerList list = MakeList(&store);
    list.LoadServerList();
    const Entries expected = Describe(list);
    EXPECT_TRUE(list.Changed());  // the passwords are not in the store yet
    ASSERT_TRUE(list.SaveServerList());
    // With the store running no line keeps a password field, and the ports now end the lines.
    EXPECT_EQ(files.files[kPath],
              "irc.tokyo.example.jp 6667\r\nirc.osaka.example.jp 6668\r\n"
              "irc.kyoto.example.jp 6669\r\nirc.tokyo.example.jp 7000\r\n"
              "irc.nara.example.jp 6667\r\n");
    // The first server has no password and therefore no secret. Host and port together form the
    // key, so tokyo on port 7000 has its own.
    EXPECT_EQ(store.secrets, (std::map<std::string, std::string>{
                                 {"seltr/irc.osaka.example.jp:6668", "osaka-pass"},
                                 {"seltr/irc.kyoto.example.jp:6669", "password"},
                                 {"seltr/irc.tokyo.example.jp:7000", "\x82\xb1\x82\xf1"},
                                 {"seltr/irc.nara.example.jp:6667", "plain"},
                             }));

    ServerList again = MakeList(&store);
    again.LoadServerList();
    EXPECT_EQ(Describe(again), expected);
    EXPECT_FALSE(again.Changed());

    // A cleared password leaves the store; a second entry for the same
    // server with another password keeps it under a key of its own.
    std::vector<ServerEntry> entries = again.Entries();
    // Index 2 is the kyoto entry, whose key must disappear from the store on saving.
    entries[2].password.clear();
    // The second entry for osaka on port 6668, so its key ends in "/2" while the first keeps the
    // plain key.
    entries.push_back({"irc.osaka.example.jp", 6668, "other"});
    again.RebuildServerList(entries);
    ASSERT_TRUE(again.SaveServerList());
    EXPECT_EQ(store.secrets.count("seltr/irc.kyoto.example.jp:6669"), 0u);
    EXPECT_EQ(store.secrets["seltr/irc.osaka.example.jp:6668"], "osaka-pass");
    EXPECT_EQ(store.secrets["seltr/irc.osaka.example.jp:6668/2"], "other");
    ServerList third = MakeList(&store);
    third.LoadServerList();
    EXPECT_EQ(third.Entries(), entries);
}

// Found by the servers_file fuzz target: the store held one password per
// host and port, so a second line for the server without a password read
// back with the first one's.
TEST_F(ServerListTest, EachLineForTheSameServerKeepsItsOwnPassword) {
    using Secrets = std::map<std::string, std::string>;
    const std::string first = "seltr/a.example.jp:6667";
    struct Case {
        std::vector<std::string> passwords;  // of the lines for a.example.jp 6667
        std::string file;
        Secrets secrets;
    };
    // A repeated line without a password is written with a lone "?", because a repeated line with
    // no field at all is looked up in the store and may take the first line's password. The first
    // line needs no such mark. The number in a key counts all lines of the server, with or without
    // a password: in the last case R is on the third line and gets "/3".
    const Case cases[] = {
        {{"P", ""},
         "a.example.jp 6667\r\nb.example.jp 6667\r\na.example.jp 6667 ?\r\n",
         {{first, "P"}}},
        {{"", "P"},
         "a.example.jp 6667\r\nb.example.jp 6667\r\na.example.jp 6667\r\n",
         {{first + "/2", "P"}}},
        {{"P", "Q"},
         "a.example.jp 6667\r\nb.example.jp 6667\r\na.example.jp 6667\r\n",
         {{first, "P"}, {first + "/2", "Q"}}},
        {{"P", "P"},
         "a.example.jp 6667\r\nb.example.jp 6667\r\na.example.jp 6667\r\n",
         {{first, "P"}, {first + "/2", "P"}}},
        {{"", "", "R"},
         "a.example.jp 6667\r\nb.example.jp 6667\r\na.example.jp 6667 ?\r\n"
         "a.example.jp 6667\r\n",
         {{first + "/3", "R"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.passwords));
        store.secrets.clear();
        std::vector<ServerEntry> entries;
        for (const std::string& password : c.passwords) {
            entries.push_back({"a.example.jp", 6667, password});
            // Another server goes in after the first line, so repeats must be counted over the
            // whole list and not only between neighbours.
            if (entries.size() == 1) entries.push_back({"b.example.jp", 6667, ""});
        }
        ServerList list = MakeList(&store);
        // From the second case on this reads the file left by the case before. The rebuild
        // replaces those entries, so only the current case may show up in the file and the store.
        list.LoadServerList();
        list.RebuildServerList(entries);
        ASSERT_TRUE(list.SaveServerList());
        EXPECT_EQ(files.files[kPath], c.file);
        EXPECT_EQ(store.secrets, c.secrets);

        ServerList again = MakeList(&store);
        again.LoadServerList();
        EXPECT_EQ(again.Entries(), entries);
        EXPECT_FALSE(again.Changed());

        // Written without the store, each line holds its own; read with
        // the store later, a line without one still has none.
        store.available = false;
        ServerList bare = MakeList(&store);
        bare.RebuildServerList(entries);
        ASSERT_TRUE(bare.SaveServerList());
        store.available = true;
        ServerList later = MakeList(&store);
        later.LoadServerList();
        EXPECT_EQ(later.Entries(), entries);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ServerListTest, ASharedPasswordOfAnEarlierVersionIsFoundByEveryLine) {
    // Earlier versions kept one password for both lines, under the first
    // line's key, and wrote both fields empty.
    const std::string file = "a.example.jp 6667\r\nb.example.jp 6667\r\na.example.jp 6667\r\n";
    files.files[kPath] = file;
    store.secrets["seltr/a.example.jp:6667"] = "shared";
    ServerList list = MakeList(&store);
    list.LoadServerList();
    // Neither line has a field or a "?", so the second, finding nothing under its own key, takes
    // the first line's secret.
    EXPECT_EQ(Describe(list), (Entries{"a.example.jp 6667 shared", "b.example.jp 6667 ",
                                       "a.example.jp 6667 shared"}));
    // The second line has it under its own key now; the first keeps its.
    EXPECT_EQ(store.secrets,
              (std::map<std::string, std::string>{{"seltr/a.example.jp:6667", "shared"},
                                                  {"seltr/a.example.jp:6667/2", "shared"}}));
    // The copy under the second key is made while loading and the file's text stays right, so
    // there is nothing to save.
    EXPECT_FALSE(list.Changed());

    // Clearing the first line's password leaves the second its own.
    std::vector<ServerEntry> entries = list.Entries();
    // This removes the first key on saving. The second line would lose its password too if it
    // still relied on that key.
    entries[0].password.clear();
    list.RebuildServerList(entries);
    ASSERT_TRUE(list.SaveServerList());
    EXPECT_EQ(files.files[kPath], file);
    ServerList again = MakeList(&store);
    again.LoadServerList();
    EXPECT_EQ(again.Entries(), entries);
}

TEST_F(ServerListTest, ARepeatedLinesPasswordGoesWithTheLine) {
    ServerList list = MakeList(&store);
    list.LoadServerList();
    list.RebuildServerList(
        {{"a.example.jp", 6667, "P"}, {"a.example.jp", 6667, "Q"}, {"a.example.jp", 6667, "R"}});
    ASSERT_TRUE(list.SaveServerList());
    ASSERT_EQ(store.secrets.size(), 3u);

    // Reordered: each key follows the line now in its place.
    list.RebuildServerList({{"a.example.jp", 6667, "R"}, {"a.example.jp", 6667, "P"}});
    // Two lines remain, so the first key now holds R, "/2" holds P, and "/3" is removed with the
    // line it belonged to.
    ASSERT_TRUE(list.SaveServerList());
    EXPECT_EQ(store.secrets,
              (std::map<std::string, std::string>{{"seltr/a.example.jp:6667", "R"},
                                                  {"seltr/a.example.jp:6667/2", "P"}}));

    // Gone from the list: the first line's key stays, as it always did.
    list.RebuildServerList({});
    ASSERT_TRUE(list.SaveServerList());
    EXPECT_EQ(store.secrets,
              (std::map<std::string, std::string>{{"seltr/a.example.jp:6667", "R"}}));
    EXPECT_EQ(files.files[kPath], "");
}

TEST_F(ServerListTest, ClearingRemovesOnlySecretsTheListKnowsOf) {
    // The store did not run at start-up, so the list never learned the
    // password; saving later must not take it for a cleared one.
    files.files[kPath] = "irc.example.jp 6667\r\n";
    store.secrets["seltr/irc.example.jp:6667"] = "pw";
    store.available = false;
    ServerList list = MakeList(&store);
    list.LoadServerList();
    EXPECT_EQ(list.Entries()[0].password, "");
    store.available = true;
    // A new server makes the list changed, so the save below really writes and has the chance to
    // touch the other line's secret.
    list.AddCollectedServer("new.example.jp");
    ASSERT_TRUE(list.SaveServerList());
    // The entry's password is empty, but loading never saw a secret for it, so the save leaves the
    // stored one alone.
    EXPECT_EQ(store.secrets["seltr/irc.example.jp:6667"], "pw");
    EXPECT_EQ(files.files[kPath], "irc.example.jp 6667\r\nnew.example.jp 6667\r\n");

    // A store that runs at start-up is asked even for lines with a field, so
    // that clearing the password also clears an old secret the store holds.
    files.files[kPath] = "irc.example.jp 6667 " + Scrambled("newer") + "\r\n";
    ServerList known = MakeList(&store);
    known.LoadServerList();
    // The field in the line wins over the "pw" still in the store.
    EXPECT_EQ(known.Entries()[0].password, "newer");
    known.RebuildServerList({{"irc.example.jp", 6667, ""}});
    ASSERT_TRUE(known.SaveServerList());
    // The old secret was seen while loading, so the cleared password removes it. If it stayed, the
    // next load would find it for the now empty field and bring "pw" back.
    EXPECT_TRUE(store.secrets.empty());
}

TEST_F(ServerListTest, UnwritableFileIsReportedAndLeftIntact) {
    files.files[kPath] = "irc.example.jp 6667\r\n";
    files.unwritable.insert(kPath);
    ServerList list = MakeList();
    list.LoadServerList();
    list.AddCollectedServer("new.example.jp");
    EXPECT_FALSE(list.SaveServerList());
    // The whole message is compared, so the path and the system's reason are both part of what a
    // user gets to read.
    EXPECT_EQ(
        errors,
        (std::vector<std::string>{"Cannot write file: /seltr/servers.txt (Permission denied)"}));
    EXPECT_EQ(files.files[kPath], "irc.example.jp 6667\r\n");
    // A failed save leaves the list changed, so the added server does not pass for stored.
    EXPECT_TRUE(list.Changed());
}

TEST_F(ServerListTest, PartlyReadFileIsKeptUnlessChanged) {
    const std::string full =
        "a.example.jp 6667 plain\r\nb.example.jp 6667\r\nc.example.jp 6667\r\n";
    files.files[kPath] = full;
    files.unreadable.insert(kPath);
    // The first line takes 25 bytes and "b.example.jp 66" another 15, so reading stops after 40
    // bytes, in the middle of a port.
    files.readablePrefix[kPath] = full.find("b.example.jp 66") + 15;  // "b... 66" is cut
    ServerList list = MakeList();
    list.LoadServerList();
    // The cut line would parse as host b.example.jp with port 66. It has to be dropped, since a
    // wrong port cannot be told from a real one.
    EXPECT_EQ(Describe(list), (Entries{"a.example.jp 6667 plain"}));
    EXPECT_EQ(errors.size(), 1u);
    // Even the plain password does not justify losing the unread lines.
    EXPECT_FALSE(list.Changed());
    // With nothing changed, saving succeeds without a write, and the lines that could not be read
    // stay in the file.
    EXPECT_TRUE(list.SaveServerList());
    EXPECT_EQ(files.files[kPath], full);
    EXPECT_EQ(files.writes, 0);

    // An added server is a real change, so the save now writes what the list holds: the one line
    // that was read, its password scrambled, and the new one. The lines for b and c are no longer
    // in the file.
    list.AddCollectedServer("d.example.jp");
    EXPECT_TRUE(list.SaveServerList());
    EXPECT_EQ(files.files[kPath],
              "a.example.jp 6667 " + Scrambled("plain") + "\r\nd.example.jp 6667\r\n");
}

}  // namespace

namespace {

TEST_F(ServerListTest, AFileWithUnreadableLinesIsCopiedOnceBeforeItIsWritten) {
    // The literal is split after \x7f because the "E" would otherwise be read as another hex
    // digit. The s suffix keeps the NUL bytes, so the copy can be compared in full.
    const std::string file =
        "irc.example.jp 6667\r\n\x7f"
        "ELF\x02\x01\x01\0\0\0\r\n\xff\xfe\xfd\r\n"s;
    files.files[kPath] = file;
    ServerList list = MakeList();
    list.LoadServerList();
    list.AddCollectedServer("irc2.example.jp");
    ASSERT_TRUE(list.SaveServerList());
    // The two unreadable lines are not carried over, so from here on the copy is the only place
    // that holds them.
    EXPECT_EQ(files.files[kPath], "irc.example.jp 6667\r\nirc2.example.jp 6667\r\n");
    EXPECT_EQ(files.files[std::string(kPath) + ".bak"], file);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("/seltr/servers.txt had lines that could not be read"),
              std::string::npos);
    // Written again in the same run: the copy is made once.
    list.AddCollectedServer("irc3.example.jp");
    ASSERT_TRUE(list.SaveServerList());
    // A second copy would replace these bytes with the file as already rewritten, without the
    // unreadable lines.
    EXPECT_EQ(files.files[std::string(kPath) + ".bak"], file);
    // The notice comes with the copy, so it is not repeated either.
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
