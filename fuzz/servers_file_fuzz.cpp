// servers.txt read, written and read again, with and without a credential
// store to hold the passwords.
#include "data_file_fuzz.h"
#include "settings/server_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool withStore : {false, true}) {
        FuzzFile file("/seltra/servers.txt", data, size);
        FakeCredentialStore store;
        CredentialStore* credentials = withStore ? &store : nullptr;
        ServerList first(file.files, file.path, file.Reporter(), credentials, "fuzzkey");
        first.LoadServerList();
        const std::vector<ServerEntry> read = first.Entries();
        for (const ServerEntry& entry : read) FUZZ_CHECK(!entry.host.empty() && entry.port > 0);
        // Written whole, as after the server page's OK.
        first.RebuildServerList(read);
        FUZZ_CHECK(first.SaveServerList());
        const std::string written = file.Written();

        ServerList second(file.files, file.path, file.Reporter(), credentials, "fuzzkey");
        second.LoadServerList();
        FUZZ_CHECK(second.Entries() == read);
        second.RebuildServerList(second.Entries());
        FUZZ_CHECK(second.SaveServerList());
        FUZZ_CHECK(file.Written() == written);
        file.CheckNoErrors();
    }
    return 0;
}
