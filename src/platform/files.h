// Whole-file reads and safe whole-file writes. Paths are Shift-JIS.
#pragma once

#include <string>
#include <string_view>

enum class ReadResult {
    kOk,
    kMissing,  // no such file: there is nothing to lose by writing one
    kFailed,   // it exists but could not be read, or only in part
};

class Files {
  public:
    virtual ~Files() = default;
    // On kFailed, bytes holds what could be read before the failure and
    // error says why.
    virtual ReadResult ReadAll(const std::string& path, std::string& bytes, std::string& error) = 0;
    // Writes to a temporary file beside path and renames it over path, so
    // that a crash or a full disk never leaves a half-written file. False
    // with error set when it failed; the old file is then untouched.
    virtual bool WriteAtomically(const std::string& path, std::string_view bytes,
                                 std::string& error) = 0;
};
