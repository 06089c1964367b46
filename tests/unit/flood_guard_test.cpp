/*
 * Sends repeated messages to the flood guard on a hand-driven millisecond clock and checks the
 * verdict on each. The guard keeps one record per host with the last tick and a count. A message
 * at most 2000 ms after the previous one is a close follower, the fifth close follower starts a
 * block, and a gap of 60000 ms ends it. The tests also cover the status text, the senders that are
 * left out, how hosts are told apart, and the limits of the tick and the counter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/irc_msg.h"
#include "fake_platform.h"
#include "irc/flood_guard.h"

namespace {

// Fills the fields as a parsed "nick!user@host" NOTICE would have them. The host selects the flood
// record, and the full prefix appears in the status line.
CIrcMsg From(const std::string& nick, const std::string& host) {
    CIrcMsg msg;
    msg.nick = nick;
    msg.userHost = "user@" + host;
    msg.host = host;
    msg.prefix = nick + "!" + msg.userHost;
    msg.command = "NOTICE";
    return msg;
}

struct Step {
    uint32_t advanceMs;  // before the message arrives
    FloodCheck expected;
};

struct TimingCase {
    const char* what;
    // Lets a case begin just below the 32-bit limit. 0xFFFFF000 is 4096 ms short of it, so five
    // steps of 1000 ms end at tick 904, and the gap must come from unsigned subtraction to still
    // read as 1000.
    uint32_t startTick;
    std::vector<Step> steps;
};

constexpr FloodCheck P = kFloodPass, S = kFloodBlockStarts, B = kFloodBlocked, E = kFloodBlockEnds;

TEST(FloodGuard, TimingsOfOneHost) {
    const TimingCase cases[] = {
        {"the sixth message of a chain starts the block; 2000 ms is still close",
         100000,
         {{0, P}, {2000, P}, {2000, P}, {2000, P}, {2000, P}, {2000, S}, {0, B}}},
        {"a gap over 2000 ms starts the chain again",
         100000,
         {{0, P},
          {100, P},
          {100, P},
          {100, P},
          {100, P},   // four close followers
          {2001, P},  // chain broken
          {100, P},
          {100, P},
          {100, P},
          {100, P},
          {100, S}}},
        {"every blocked message extends the block; 60000 ms of silence ends it",
         100000,
         {{0, P},
          {0, P},
          {0, P},
          {0, P},
          {0, P},
          {0, S},
          {59999, B},
          {59999, B},
          {60000, E},
          // after the end a new chain needs five close followers again
          {0, P},
          {0, P},
          {0, P},
          {0, P},
          {0, S}}},
        {"a chain running across the tick wrap-around",
         0xFFFFF000u,
         {{0, P}, {1000, P}, {1000, P}, {1000, P}, {1000, P}, {1000, S}, {59999, B}}},
        {"a block ending across the wrap-around",
         0xFFFF0000u,
         {{0, P}, {0, P}, {0, P}, {0, P}, {0, P}, {0, S}, {60000, E}}},
        {"a long gap across the wrap-around breaks a chain",
         0xFFFFF000u,
         {{0, P}, {0, P}, {0, P}, {0, P}, {0, P}, {4097, P}, {0, P}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock(c.startTick);
        // One guard per case, so no record is carried over from the case before.
        FloodGuard guard(clock);
        const CIrcMsg msg = From("spammer", "flood.example");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // The clock moves before the message is checked, so each step's gap is measured from
            // the message before it.
            clock.Advance(c.steps[i].advanceMs);
            EXPECT_EQ(guard.Guard(msg, "me").check, c.steps[i].expected) << "message " << i + 1;
        }
    }
}

// A status line is given just at the two changes of state. The message that starts a block is
// itself dropped, while the one that ends it is handled.
TEST(FloodGuard, VerdictTellsTheHandlerWhatToShow) {
    ManualClock clock;
    FloodGuard guard(clock);
    const CIrcMsg msg = From("spammer", "flood.example");
    // The first message and four close followers pass; the next one is the fifth follower and
    // starts the block.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(guard.Guard(msg, "me").Handle());

    const FloodVerdict starts = guard.Guard(msg, "me");
    EXPECT_EQ(starts.check, kFloodBlockStarts);
    EXPECT_FALSE(starts.Handle());
    EXPECT_EQ(starts.statusLine, "Spam from flood.example (spammer!user@flood.example)");

    const FloodVerdict blocked = guard.Guard(msg, "me");
    EXPECT_FALSE(blocked.Handle());
    EXPECT_EQ(blocked.statusLine, "");

    clock.Advance(60000);
    const FloodVerdict ends = guard.Guard(msg, "me");
    EXPECT_EQ(ends.check, kFloodBlockEnds);
    EXPECT_TRUE(ends.Handle());
    EXPECT_EQ(ends.statusLine, "Enable flood.example (spammer!user@flood.example)");
}

TEST(FloodGuard, OwnMessagesAndServerLinesAreNeverGuarded) {
    ManualClock clock;
    FloodGuard guard(clock);
    CIrcMsg server;
    // No host is set, which is how a line from the server itself looks here.
    server.prefix = server.nick = "irc.example";
    server.command = "NOTICE";
    const CIrcMsg own = From("Taro", "my.example");
    // Twenty messages in the same tick are far beyond the sixth, where a guarded sender would be
    // blocked.
    for (int i = 0; i < 20; ++i) {
        const FloodVerdict a = guard.Guard(server, "taro");
        const FloodVerdict b = guard.Guard(own, "taro");  // own nick in another case
        ASSERT_EQ(a.check, kFloodPass);
        ASSERT_EQ(b.check, kFloodPass);
        ASSERT_EQ(a.statusLine + b.statusLine, "");
    }
    // Such messages must not even create a record; passing them is not enough.
    EXPECT_TRUE(guard.table().empty());
}

// Two senders alternate for six messages. Sharing one record, the sixth message is the fifth close
// follower and starts the block; with a record each, either sender has sent three and passes.
TEST(FloodGuard, RecordsAreKeyedByTheHostByteForByte) {
    struct Case {
        const char* what;
        CIrcMsg first, second;  // sent alternately
        FloodCheck sixth;
        size_t records;
    };
    const Case cases[] = {
        {"two nicks on one host share a record", From("a", "h.example"), From("b", "h.example"),
         kFloodBlockStarts, 1},
        {"hosts differing in letter case are different", From("a", "H.example"),
         From("a", "h.example"), kFloodPass, 2},
        {"Shift-JIS host bytes are not folded", From("a", "\x82\x60.jp"), From("a", "\x82\x81.jp"),
         kFloodPass, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        FloodGuard guard(clock);
        FloodCheck last = kFloodPass;
        for (int i = 0; i < 6; ++i) last = guard.Guard(i % 2 ? c.second : c.first, "me").check;
        EXPECT_EQ(last, c.sixth);
        EXPECT_EQ(guard.table().size(), c.records);
    }
}

// The count starts at the largest int32_t, where one more increment would be signed overflow. It
// has to stay there, while lastTick still moves on so that the block keeps being extended.
TEST(FloodGuard, EndlessFloodKeepsTheCountInRange) {
    FloodRecord record{1000, std::numeric_limits<int32_t>::max(), true};
    EXPECT_EQ(CheckFlood(record, 1001), kFloodBlocked);
    EXPECT_EQ(record.count, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(record.lastTick, 1001u);
}

}  // namespace
