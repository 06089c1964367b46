// ignore.txt read, written and read again.
#include "data_file_fuzz.h"
#include "notify/ignore_list.h"

// Loads a first store from the fuzz bytes, saves it over the same in-memory file and loads a
// second store from that, then compares entries, bytes and matching.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFile file("/seltra/ignore.txt", data, size);
    IgnoreStore first(file.files, file.path, file.Reporter());
    first.LoadIgnoreList();
    const std::vector<IgnoreEntry> read = first.Entries();
    FUZZ_CHECK(first.SaveIgnoreList());
    const std::string written = file.Written();

    IgnoreStore second(file.files, file.path, file.Reporter());
    second.LoadIgnoreList();
    FUZZ_CHECK(second.Entries() == read);
    FUZZ_CHECK(second.SaveIgnoreList());
    FUZZ_CHECK(file.Written() == written);
    // What is ignored is the same before and after.
    for (const IgnoreEntry& entry : read) {
        // The entry's own fields serve as the sender: nick "a", user "b", host "c" asks about "a"
        // at "b@c".
        const std::string address = entry.user + "@" + entry.host;
        FUZZ_CHECK(first.IsIgnored(entry.nick, address) == second.IsIgnored(entry.nick, address));
    }
    file.CheckNoErrors();
    return 0;
}
