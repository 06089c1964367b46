/*
 * Joins and splits channel listing lines on single spaces, so both functions must keep the same
 * field order.
 */
#include "settings/listchan.h"

#include "settings/data_file.h"

std::string ListChanLine(std::string_view channel, std::string_view users, std::string_view topic) {
    std::string line;
    line.reserve(channel.size() + users.size() + topic.size() + 2);
    line += channel;
    line += ' ';
    line += users;
    line += ' ';
    line += topic;
    std::string out;
    AppendLine(out, line);
    return out;
}

ListChanEntry ParseListChanLine(std::string_view line) {
    // Each call cuts one word off the front of line, so the order of calls matters and what is
    // left is the topic. Without a space the rest becomes empty.
    auto field = [&line]() {
        const size_t space = line.find(' ');
        std::string_view word = line.substr(0, space);
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        return std::string(word);
    };
    ListChanEntry entry;
    entry.channel = field();
    entry.users = field();
    entry.userCount = LeadingDecimal(entry.users);
    entry.topic = line;
    return entry;
}
