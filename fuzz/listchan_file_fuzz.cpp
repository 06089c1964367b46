// listchan.txt: each line read as the channel list window reads it, the
// fields written back as the listing writes them, and read again.
#include <string_view>

#include "data_file_fuzz.h"
#include "settings/data_file.h"
#include "settings/listchan.h"

namespace {

// Adds one entry for each line and skips none, so two readings can be compared by count and by
// index.
std::vector<ListChanEntry> ReadAll(std::string_view bytes) {
    std::vector<ListChanEntry> entries;
    for (std::string_view line : SplitLines(bytes)) entries.push_back(ParseListChanLine(line));
    return entries;
}

// userCount is not passed on: only the users text is written, and the number has to come out of it
// again on reading.
std::string WriteAll(const std::vector<ListChanEntry>& entries) {
    std::string out;
    for (const ListChanEntry& e : entries) out += ListChanLine(e.channel, e.users, e.topic);
    return out;
}

bool Same(const ListChanEntry& a, const ListChanEntry& b) {
    return a.channel == b.channel && a.users == b.users && a.userCount == b.userCount &&
           a.topic == b.topic;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<ListChanEntry> read = ReadAll(bytes);
    for (const ListChanEntry& e : read) {
        FUZZ_CHECK(e.channel.find(' ') == std::string::npos);
        FUZZ_CHECK(e.users.find(' ') == std::string::npos);
        FUZZ_CHECK(e.userCount == LeadingDecimal(e.users));
        FUZZ_CHECK(e.userCount >= 0);
    }
    const std::string written = WriteAll(read);
    const std::vector<ListChanEntry> again = ReadAll(written);
    // Comes before the loop, which indexes again with read's positions. A field that put an extra
    // line end into the output would show here as one entry too many.
    FUZZ_CHECK(again.size() == read.size());
    for (size_t i = 0; i < read.size(); ++i) FUZZ_CHECK(Same(again[i], read[i]));
    // Compared with the first writing, not with the input.
    FUZZ_CHECK(WriteAll(again) == written);
    return 0;
}
