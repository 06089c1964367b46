/*
 * Judges a message by the time since the last one from the same host and moves that host's record
 * between open and blocked; Guard finds or creates the record and words the line for either
 * change.
 */
#include "irc/flood_guard.h"

#include <limits>

#include "core/text.h"

FloodCheck CheckFlood(FloodRecord& record, uint32_t now) {
    const uint32_t gap = TicksSince(record.lastTick, now);
    // Stored for blocked messages as well, so each of them starts the minute of silence anew.
    record.lastTick = now;
    if (record.blocked) {
        if (gap < kFloodSilenceMs) {
            // The count means nothing while blocked, but a flooder that
            // never pauses must not be able to run it past its range.
            if (record.count < std::numeric_limits<int32_t>::max()) ++record.count;
            return kFloodBlocked;
        }
        record.count = 0;
        record.blocked = false;
        return kFloodBlockEnds;
    }
    if (gap > kFloodCloseMs) {
        record.count = 0;
        return kFloodPass;
    }
    // The message that opens a chain is not counted. With one second between messages the second
    // makes the count 1 and the sixth makes it 5, which starts the block.
    if (++record.count >= kFloodChain) {
        record.blocked = true;
        return kFloodBlockStarts;
    }
    return kFloodPass;
}

namespace {

std::string StatusLine(std::string_view what, const CIrcMsg& msg) {
    std::string line;
    line.reserve(what.size() + msg.host.size() + msg.prefix.size() + 4);
    line.append(what).append(" ").append(msg.host).append(" (").append(msg.prefix).append(")");
    return line;
}

}  // namespace

FloodVerdict FloodGuard::Guard(const CIrcMsg& msg, std::string_view ownNick) {
    FloodVerdict verdict;
    if (msg.host.empty() || EqualsNoCase(msg.nick, ownNick)) return verdict;

    const uint32_t now = clock_.TickCount();
    auto it = table_.find(std::string_view(msg.host));
    if (it == table_.end()) {
        table_.emplace(msg.host, FloodRecord{now, 0, false});
        return verdict;
    }
    verdict.check = CheckFlood(it->second, now);
    if (verdict.check == kFloodBlockStarts) verdict.statusLine = StatusLine("Spam from", msg);
    if (verdict.check == kFloodBlockEnds) verdict.statusLine = StatusLine("Enable", msg);
    return verdict;
}
