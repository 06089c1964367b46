// The lines of "listchan.txt", where the replies of a channel listing
// collect until the channel list window reads them.
#pragma once

#include <string>
#include <string_view>

struct ListChanEntry {
    std::string channel;
    std::string users;  // the user count as the server sent it
    int userCount = 0;  // its leading decimal digits, 0 without any
    std::string topic;
};

// "<channel> <users> <topic>" and CR LF, each field as received.
std::string ListChanLine(std::string_view channel, std::string_view users, std::string_view topic);

// A line (without its line end) as ListChanLine wrote it. The fields are
// split at the first two spaces, not at runs of spaces, so an empty user
// count and a topic that starts with spaces come back as they went in.
ListChanEntry ParseListChanLine(std::string_view line);
