/*
 * Checks that a lookup for a user's address asks the resolver the right question and reports the
 * right lines. The tests start a lookup against a fake resolver, look at the queries it collected,
 * then trigger the answer by hand and compare the lines that Window gathered. Between Start and
 * that answer the lookup is only waiting, which is where the later tests cancel it, destroy it or
 * replace it. Windows and resolvers are declared before the lookups that use them and so outlive
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "net/dns_lookup.h"
#include "platform/net_address.h"
#include "platform/socket_errors.h"

namespace {

using Line = std::pair<int, std::string>;

struct Window {
    std::vector<Line> lines;
    // The callback captures this, so a Window has to stay at the same address, and alive, for as
    // long as a lookup may still report to it.
    DnsLookup::Report report() {
        return [this](int kind, std::string text) { lines.emplace_back(kind, std::move(text)); };
    }
};

constexpr int kS = DnsLookup::kStatus;
constexpr int kE = DnsLookup::kError;

// The host is what follows the first '@': "a@b@c" gives "b@c". Without an '@' the whole text is
// the host, and "user@" gives an empty one.
TEST(DnsLookup, HostOfAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"user@host.example", "host.example"},
        {"host.example", "host.example"},
        {"", ""},
        {"a@b@c", "b@c"},
        {"user@", ""},
    };
    for (const auto& [address, host] : cases)
        EXPECT_EQ(DnsLookup::HostOf(address), host) << address;
}

// An unreadable address marks the test as failed but still returns a value; the ASSERT macros
// cannot be used here, since they need a function returning void.
NetAddress Ip(const char* text) {
    NetAddress a;
    EXPECT_TRUE(ParseIpAddress(text, a)) << text;
    return a;
}

// What the resolver is asked and what the window shows once it answers.
struct Case {
    const char* address;
    // When false, the resolver refuses the query and the error line is reported from within Start.
    bool startOk;
    const char* reverse;  // the address asked for its name; nullptr: the host name is looked up
    // Handed to the resolver's answer; 0 means success. Success without any address or name still
    // ends in "host has no address".
    int error;
    std::vector<NetAddress> addresses;
    std::string name;
    // All lines of the lookup in order, the opening one included. It repeats the host as typed,
    // brackets and all, while the answer prints the address from its parsed form:
    // 2001:db8:0:0:0:0:0:5 comes out as 2001:db8::5.
    std::vector<Line> expected;
};

TEST(DnsLookup, Table) {
    const Case cases[] = {
        // Host names: the first address in the resolver's order, either family.
        {"u@irc.example.jp",
         true,
         nullptr,
         0,
         {Ip("192.0.2.1"), Ip("10.0.0.1")},
         "",
         {{kS, "Lookup alice (irc.example.jp)"}, {kS, "irc.example.jp = 192.0.2.1"}}},
        {"irc.example.jp",
         true,
         nullptr,
         0,
         {Ip("127.0.0.1")},
         "",
         {{kS, "Lookup alice (irc.example.jp)"}, {kS, "irc.example.jp = 127.0.0.1"}}},
        {"u@six.example",
         true,
         nullptr,
         0,
         {Ip("2001:db8:0:0:0:0:0:5")},
         "",
         {{kS, "Lookup alice (six.example)"}, {kS, "six.example = 2001:db8::5"}}},
        {"u@dual.example",
         true,
         nullptr,
         0,
         {Ip("2001:db8::5"), Ip("192.0.2.5")},
         "",
         {{kS, "Lookup alice (dual.example)"}, {kS, "dual.example = 2001:db8::5"}}},
        {"u@dual.example",
         true,
         nullptr,
         0,
         {Ip("192.0.2.5"), Ip("2001:db8::5")},
         "",
         {{kS, "Lookup alice (dual.example)"}, {kS, "dual.example = 192.0.2.5"}}},
        // Not an address, though it has colons: looked up as a name.
        {"u@dead:beef",
         true,
         nullptr,
         SockErr::kHostNotFound,
         {},
         "",
         {{kS, "Lookup alice (dead:beef)"}, {kE, "Cannot resolve local host: host not found"}}},
        // Numeric hosts of either family: address to name.
        {"u@192.0.2.7",
         true,
         "192.0.2.7",
         0,
         {},
         "seven.example",
         {{kS, "Lookup alice (192.0.2.7)"}, {kS, "seven.example = 192.0.2.7"}}},
        {"u@2001:db8::1",
         true,
         "2001:db8::1",
         0,
         {},
         "one.example",
         {{kS, "Lookup alice (2001:db8::1)"}, {kS, "one.example = 2001:db8::1"}}},
        // ngIRCd's form of a member on ::1; the answer shows the usual form.
        {"u@0::1",
         true,
         "::1",
         0,
         {},
         "localhost",
         {{kS, "Lookup alice (0::1)"}, {kS, "localhost = ::1"}}},
        {"[2001:db8::2]",
         true,
         "2001:db8::2",
         0,
         {},
         "two.example",
         {{kS, "Lookup alice ([2001:db8::2])"}, {kS, "two.example = 2001:db8::2"}}},
        {"u@::ffff:192.0.2.9",
         true,
         "::ffff:192.0.2.9",
         0,
         {},
         "nine.example",
         {{kS, "Lookup alice (::ffff:192.0.2.9)"}, {kS, "nine.example = ::ffff:192.0.2.9"}}},
        // Errors.
        {"u@nowhere.invalid",
         true,
         nullptr,
         SockErr::kHostNotFound,
         {},
         "",
         {{kS, "Lookup alice (nowhere.invalid)"},
          {kE, "Cannot resolve local host: host not found"}}},
        {"u@empty.example",
         true,
         nullptr,
         0,
         {},
         "",
         {{kS, "Lookup alice (empty.example)"},
          {kE, "Cannot resolve local host: host has no address"}}},
        {"u@192.0.2.8",
         true,
         "192.0.2.8",
         SockErr::kNoData,
         {},
         "",
         {{kS, "Lookup alice (192.0.2.8)"},
          {kE, "Cannot resolve local host: host has no address"}}},
        {"u@2001:db8::8",
         true,
         "2001:db8::8",
         SockErr::kHostNotFound,
         {},
         "",
         {{kS, "Lookup alice (2001:db8::8)"}, {kE, "Cannot resolve local host: host not found"}}},
        {"u@2001:db8::9",
         true,
         "2001:db8::9",
         0,
         {},
         "",
         {{kS, "Lookup alice (2001:db8::9)"},
          {kE, "Cannot resolve local host: host has no address"}}},
        {"",
         true,
         nullptr,
         SockErr::kHostNotFound,
         {},
         "",
         {{kS, "Lookup alice ()"}, {kE, "Cannot resolve local host: host not found"}}},
        {"u@irc.example.jp",
         false,
         nullptr,
         0,
         {},
         "",
         {{kS, "Lookup alice (irc.example.jp)"},
          {kE, "Cannot lookup address: name lookup failed"}}},
        {"u@2001:db8::1",
         false,
         "2001:db8::1",
         0,
         {},
         "",
         {{kS, "Lookup alice (2001:db8::1)"}, {kE, "Cannot lookup address: name lookup failed"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        FakeResolver resolver;
        resolver.startOk = c.startOk;
        Window window;
        DnsLookup lookup(resolver, window.report());
        lookup.Start("alice", c.address);
        if (c.reverse) {
            // ASSERT, because reading element 0 of an empty list would be undefined. It ends the
            // whole test, not just this row.
            ASSERT_EQ(resolver.nameQueries.size(), 1u);
            EXPECT_EQ(resolver.nameQueries[0], Ip(c.reverse));
            EXPECT_TRUE(resolver.hostQueries.empty());
        } else {
            ASSERT_EQ(resolver.hostQueries.size(), 1u);
            EXPECT_EQ(resolver.hostQueries[0], DnsLookup::HostOf(c.address));
            EXPECT_TRUE(resolver.nameQueries.empty());
        }
        // A failed start leaves nothing waiting, and its error line is already out, which makes
        // two lines here instead of one.
        EXPECT_EQ(lookup.Pending(), c.startOk);
        // Nothing but the first line before the answer.
        EXPECT_EQ(window.lines.size(), c.startOk ? 1u : 2u);
        // Rows whose start failed are answered as well: the late answer must add no line.
        if (c.reverse)
            resolver.AnswerAddress(c.error, c.name);
        else
            resolver.AnswerHostAddresses(c.error, c.addresses);
        EXPECT_EQ(window.lines, c.expected);
        EXPECT_FALSE(lookup.Pending());
        EXPECT_EQ(resolver.Pending(), 0u);
    }
}

// Covers two ways to give up a waiting lookup, Cancel and destruction. Both must withdraw the
// query from the resolver, since an answer arriving after destruction would otherwise call into an
// object that is gone.
TEST(DnsLookup, CancelledLookupNeverAnswers) {
    FakeResolver resolver;
    Window window;
    {
        DnsLookup lookup(resolver, window.report());
        lookup.Start("bob", "b@host.example");
        lookup.Cancel();
        EXPECT_FALSE(lookup.Pending());
        EXPECT_EQ(resolver.Pending(), 0u);
        // The cancelled object can be started again. The host is numeric this time, so that a name
        // query is waiting when the scope ends.
        lookup.Start("bob", "b@192.0.2.1");
    }  // gone while waiting
    EXPECT_EQ(resolver.Pending(), 0u);
    resolver.AnswerHost(0, {1});
    resolver.AnswerAddress(0, "x");
    EXPECT_EQ(window.lines, (std::vector<Line>{{kS, "Lookup bob (host.example)"},
                                               {kS, "Lookup bob (192.0.2.1)"}}));
}

// A lookup object holds one query at a time, so a second Start replaces the first without an error
// line.
TEST(DnsLookup, SecondLookupDropsTheWaitingOne) {
    FakeResolver resolver;
    Window window;
    DnsLookup lookup(resolver, window.report());
    lookup.Start("a", "a@one.example");
    lookup.Start("b", "b@two.example");
    EXPECT_EQ(resolver.Pending(), 1u);
    // The first octet is in the high byte: 0x0A000002 is 10.0.0.2.
    resolver.AnswerHost(0, {0x0A000002});
    EXPECT_EQ(window.lines, (std::vector<Line>{{kS, "Lookup a (one.example)"},
                                               {kS, "Lookup b (two.example)"},
                                               {kS, "two.example = 10.0.0.2"}}));
    EXPECT_FALSE(lookup.Pending());
}

// DnsLookups keeps the lookups apart by window pointer. Starting or cancelling for one window
// leaves the query of another waiting.
TEST(DnsLookup, WindowsLookUpApartAndAClosedOneIsDropped) {
    FakeResolver resolver;
    DnsLookups lookups(resolver);
    Window one, two;
    lookups.Start(&one, one.report(), "a", "a@one.example");
    lookups.Start(&two, two.report(), "b", "b@two.example");
    EXPECT_TRUE(lookups.Pending(&one));
    lookups.Cancel(&one);  // the window goes
    EXPECT_FALSE(lookups.Pending(&one));
    EXPECT_EQ(resolver.Pending(), 1u);
    // Only the query for window two is left to take this answer; window one stays at its opening
    // line.
    resolver.AnswerHost(0, {0x0A000003});
    EXPECT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(two.lines.back(), (Line{kS, "two.example = 10.0.0.3"}));
    EXPECT_FALSE(lookups.Pending(&two));
    // A second lookup in the same window while one waits: only the second answers.
    lookups.Start(&two, two.report(), "c", "c@three.example");
    lookups.Start(&two, two.report(), "d", "d@four.example");
    EXPECT_EQ(resolver.Pending(), 1u);
    resolver.AnswerHost(0, {0x0A000004});
    EXPECT_EQ(two.lines.back(), (Line{kS, "four.example = 10.0.0.4"}));
    // A lookup that cannot start leaves nothing waiting.
    resolver.startOk = false;
    // The refusal is reported during the call, so the error line is there without an answer.
    lookups.Start(&two, two.report(), "e", "e@five.example");
    EXPECT_FALSE(lookups.Pending(&two));
    EXPECT_EQ(two.lines.back(), (Line{kE, "Cannot lookup address: name lookup failed"}));
}

}  // namespace
