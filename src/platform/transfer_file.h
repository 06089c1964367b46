// The local files of DCC file transfers: the file offered to a peer, read
// block by block, and the file received from one, written block by block.
// Paths are Shift-JIS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Why an operation failed: the system's error number (errno) and its text.
struct TransferFileError {
    int code = 0;
    std::string text;
};

// One open file of a transfer. Closed when destroyed.
class TransferFile {
  public:
    virtual ~TransferFile() = default;
    // Bytes read (0 at the end of the file), or -1 with error set.
    virtual long Read(char* buffer, size_t capacity, TransferFileError& error) = 0;
    // Writes all of bytes; false with error set when not all of them could
    // be written.
    virtual bool Write(const char* bytes, size_t length, TransferFileError& error) = 0;
    virtual void Close() = 0;
};

class TransferFiles {
  public:
    enum class Create {
        // A new file only: a name that is taken (by anything, a dangling
        // symbolic link too) fails with EEXIST.
        kExclusive,
        // The user has agreed to replace what is at the path: a new file takes
        // its place. A symbolic link there is replaced, never followed.
        kReplace,
    };

    virtual ~TransferFiles() = default;
    // An existing regular file for reading; size receives its length.
    // nullptr with error set when it cannot be opened.
    virtual std::unique_ptr<TransferFile> OpenForReading(const std::string& path, uint64_t& size,
                                                         TransferFileError& error) = 0;
    // A file to receive into, write-only, readable and writable by the user
    // alone (0600). nullptr with error set when it cannot be made.
    virtual std::unique_ptr<TransferFile> CreateForReceiving(const std::string& path, Create mode,
                                                             TransferFileError& error) = 0;
    // Whether anything is at path: a file, a folder or a symbolic link
    // (also one that points nowhere).
    virtual bool Exists(const std::string& path) = 0;
    // The length of a file name in the file system's own encoding, which
    // is what its name limit counts.
    virtual size_t NativeNameLength(std::string_view name) { return name.size(); }
};
