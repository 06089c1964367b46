/*
 * Feeds lists of mode changes into a ModeBatch on the fixture's socket and compares the text that
 * comes out with whole expected lines. A table of steps drives AddMode and FlushModes, so grouping
 * by three, signs and parameters are all checked in one string. A second test lets ordinary lines
 * queue first and then looks at where the batch lands among them, with and without priority. Both
 * work on the shared socket, so the sent text is cleared before each measurement.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connected_sock_test.h"
#include "irc/mode_batch.h"
#include "net/server_sock.h"
#include "send_burst.h"

namespace {

using ModeBatchTest = ConnectedSockTest;

constexpr char kFlush = 0;  // a step that calls FlushModes

// The defaults let {kFlush} stand alone as a step, so one list can mix changes and flushes in the
// order they happen.
struct Change {
    char sign;  // '+', '-', or kFlush
    char letter = 0;
    const char* parameter = "";
};

TEST_F(ModeBatchTest, LinesOnTheWire) {
    struct Case {
        const char* what;
        const char* target;
        std::vector<Change> changes;
        const char* wire;
    };
    const Case cases[] = {
        {"three per line, the rest on flush",
         "#c",
         {{'+', 'o', "a"},
          {'+', 'o', "b"},
          {'+', 'o', "c"},
          {'+', 'o', "d"},
          {'+', 'o', "e"},
          {kFlush}},
         "Mode #c +ooo a b c\r\nMode #c +oo d e\r\n"},
        {"the third change sends without a flush",
         "#c",
         {{'+', 'p', ""}, {'+', 's', ""}, {'+', 'i', ""}},
         "Mode #c +psi\r\n"},
        {"each line starts with a sign",
         "#c",
         {{'-', 'p', ""}, {'-', 's', ""}, {'-', 'i', ""}, {'-', 't', ""}, {kFlush}},
         "Mode #c -psi\r\nMode #c -t\r\n"},
        {"a sign only where it changes",
         "#c",
         {{'+', 'o', "a"}, {'-', 'o', "b"}, {'-', 'o', "c"}, {'-', 'v', "d"}, {kFlush}},
         "Mode #c +o-oo a b c\r\nMode #c -v d\r\n"},
        {"user modes", "taro", {{'-', 'i', ""}, {'+', 'w', ""}, {kFlush}}, "Mode taro -i+w\r\n"},
        {"parameters only for the letters that take one",
         "#c",
         {{'+', 'l', "10"}, {'+', 't', ""}, {'+', 'k', "key"}},
         "Mode #c +ltk 10 key\r\n"},
        {"a partial batch flushed at once, then another",
         "#c",
         {{'-', 'k', "old"}, {kFlush}, {'+', 'k', "new"}, {kFlush}},
         "Mode #c -k old\r\nMode #c +k new\r\n"},
        {"a flush with nothing collected sends nothing",
         "#c",
         {{kFlush}, {'+', 'm', ""}, {'+', 'n', ""}, {'+', 't', ""}, {kFlush}},
         "Mode #c +mnt\r\n"},
        {"an empty batch sends nothing", "#c", {{kFlush}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one socket; text left from the case before would be counted in this one.
        socket->sent.clear();
        ModeBatch batch(*sock, c.target);
        for (const Change& change : c.changes) {
            // Checked first, because the comparison with '+' below would take a flush step for a
            // removal.
            if (change.sign == kFlush) {
                batch.FlushModes();
            } else {
                batch.AddMode(change.sign == '+', change.letter, change.parameter);
            }
        }
        EXPECT_EQ(Drain(), c.wire);
    }
}

TEST_F(ModeBatchTest, PriorityBatchOvertakesQueuedLines) {
    for (bool priority : {false, true}) {
        SCOPED_TRACE(priority ? "priority" : "normal");
        clock.Advance(5000);
        SpendSendBurst(*sock, 1);
        socket->sent.clear();
        Send("PRIVMSG #c :one");  // goes out at once
        Send("PRIVMSG #c :two");
        Send("PRIVMSG #c :three");
        ModeBatch batch(*sock, "#c", priority);
        // Four changes make one full line and a rest of one: the third AddMode completes "+ooo a b
        // c", while "+o d" waits for FlushModes. The two must keep their order in both passes.
        for (const char* nick : {"a", "b", "c", "d"}) batch.AddMode(true, 'o', nick);
        batch.FlushModes();
        const std::vector<std::string> expected =
            priority
                ? std::vector<std::string>{"PRIVMSG #c :one", "Mode #c +ooo a b c", "Mode #c +o d",
                                           "PRIVMSG #c :two", "PRIVMSG #c :three"}
                : std::vector<std::string>{"PRIVMSG #c :one", "PRIVMSG #c :two",
                                           "PRIVMSG #c :three", "Mode #c +ooo a b c",
                                           "Mode #c +o d"};
        // Called for its effect: the lines still queued have to go out before sentLines is read.
        Drain();
        EXPECT_EQ(socket->sentLines(), expected);
    }
}

}  // namespace
