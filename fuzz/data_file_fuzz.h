// What the data-file targets share: the fuzz input as the file's bytes on
// an in-memory file system, and the rule they check. A file is read, its
// lists written back and read again: the second reading gives the same
// lists, and writing those gives the same bytes as the first write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_stores.h"
#include "fuzz_check.h"
#include "settings/report.h"

struct FuzzFile {
    FuzzFile(const char* path, const uint8_t* data, size_t size) : path(path) {
        files.files[path].assign(reinterpret_cast<const char*>(data), size);
    }
    // A read or write that worked gives no "Cannot ..." line; notices about
    // the contents (lines kept aside, a copy made) may come.
    void CheckNoErrors() const {
        for (const std::string& error : errors) FUZZ_CHECK(error.rfind("Cannot ", 0) != 0);
    }
    ErrorReporter Reporter() {
        return [this](const std::string& text) { errors.push_back(text); };
    }
    // The bytes written since the last call; the check fails when nothing
    // was written.
    std::string Written() {
        FUZZ_CHECK(files.writes > writesSeen);
        writesSeen = files.writes;
        return files.files[path];
    }

    std::string path;
    MemoryFiles files;
    std::vector<std::string> errors;
    int writesSeen = 0;
};
