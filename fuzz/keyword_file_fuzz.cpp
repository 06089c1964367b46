// keyword.txt read, written and read again.
#include "data_file_fuzz.h"
#include "notify/keywords.h"

// The second list loads what the first one saved to the same path; the input bytes are never
// compared with the output, only the keywords read and the two saves.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFile file("/seltra/keyword.txt", data, size);
    KeywordList first(file.files, file.path, file.Reporter());
    first.LoadKeywordList();
    const std::vector<std::string> read = first.Keywords();
    FUZZ_CHECK(first.SaveKeywordList());
    // Taken before the second save replaces it.
    const std::string written = file.Written();

    KeywordList second(file.files, file.path, file.Reporter());
    second.LoadKeywordList();
    FUZZ_CHECK(second.Keywords() == read);
    FUZZ_CHECK(second.SaveKeywordList());
    FUZZ_CHECK(file.Written() == written);
    file.CheckNoErrors();
    return 0;
}
