// channels.txt read, written and read again.
#include "core/mask.h"
#include "data_file_fuzz.h"
#include "settings/channel_store.h"

namespace {

// Operator masks are compared as text and by position, so the same masks in another order count as
// a difference. The size test has to come before the loop, which indexes both lists.
bool SameEntry(const ChannelEntry& a, const ChannelEntry& b) {
    if (a.name != b.name || a.autoJoin != b.autoJoin || a.keptMode != b.keptMode ||
        a.keptTopic != b.keptTopic || a.opList.size() != b.opList.size() ||
        a.keptLines != b.keptLines)
        return false;
    for (size_t i = 0; i < a.opList.size(); ++i) {
        if (UserMaskText(a.opList[i]) != UserMaskText(b.opList[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFile file("/seltra/channels.txt", data, size);
    ChannelStore first(file.files, file.path, file.Reporter());
    first.LoadChannelStore();
    const std::vector<ChannelEntry> read = first.Entries();
    for (const ChannelEntry& entry : read) FUZZ_CHECK(!entry.name.empty());
    FUZZ_CHECK(first.SaveChannelStore());
    // Taking the bytes here also moves the write count on, so the later comparison fails if the
    // second save writes nothing.
    const std::string written = file.Written();

    // A new store on the same files holds only what it loads from the first one's output.
    ChannelStore second(file.files, file.path, file.Reporter());
    second.LoadChannelStore();
    FUZZ_CHECK(second.Entries().size() == read.size());
    for (size_t i = 0; i < read.size(); ++i) FUZZ_CHECK(SameEntry(second.Entries()[i], read[i]));
    FUZZ_CHECK(second.SaveChannelStore());
    FUZZ_CHECK(file.Written() == written);
    // Both stores report into one list, so a single check at the end covers every load and save.
    file.CheckNoErrors();
    return 0;
}
