/*
 * Serves transfer files from a map of byte strings owned by FakeTransferFiles. Opening or creating
 * yields a handle that refers back to that owner, so the owner must outlive it. Reads, writes and
 * planted failures are counted in the owner and thus shared by all its handles, while each handle
 * has its own read position.
 */
#include "fake_transfer_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

class FakeTransferFile : public TransferFile {
  public:
    FakeTransferFile(FakeTransferFiles& owner, std::string path)
        : owner_(owner), path_(std::move(path)) {
        ++owner_.openFiles;
    }
    ~FakeTransferFile() override { Close(); }

    long Read(char* buffer, size_t capacity, TransferFileError& error) override {
        // Counted before the check, so failed calls count too. With readErrorAfter at 2, calls
        // numbered 0 and 1 may succeed and the third fails.
        const int n = owner_.reads++;
        owner_.readSizes.push_back(capacity);
        if (!open_ || (owner_.readErrorAfter >= 0 && n >= owner_.readErrorAfter)) {
            error = {owner_.errorCode, std::strerror(owner_.errorCode)};
            return -1;
        }
        const std::string& bytes = owner_.files[path_];
        // The inner min keeps the subtraction from wrapping below zero. Ten bytes read with
        // capacity 4 give 4, 4, 2 and then 0 at the end.
        const size_t got = std::min(capacity, bytes.size() - std::min(pos_, bytes.size()));
        std::memcpy(buffer, bytes.data() + pos_, got);
        pos_ += got;
        return long(got);
    }

    bool Write(const char* bytes, size_t length, TransferFileError& error) override {
        const int n = owner_.writes++;
        if (!open_ || (owner_.writeErrorAfter >= 0 && n >= owner_.writeErrorAfter)) {
            error = {owner_.errorCode, std::strerror(owner_.errorCode)};
            return false;
        }
        owner_.files[path_].append(bytes, length);
        return true;
    }

    void Close() override {
        // The destructor closes again after an explicit Close, so the flag keeps openFiles from
        // dropping twice.
        if (open_) --owner_.openFiles;
        open_ = false;
    }

  private:
    FakeTransferFiles& owner_;
    std::string path_;
    size_t pos_ = 0;
    bool open_ = true;
};

}  // namespace

std::unique_ptr<TransferFile> FakeTransferFiles::OpenForReading(const std::string& path,
                                                                uint64_t& size,
                                                                TransferFileError& error) {
    auto it = files.find(path);
    if (it == files.end()) {
        error = {ENOENT, std::strerror(ENOENT)};
        return nullptr;
    }
    auto reported = reportedSize.find(path);
    // A planted size changes only what is announced; Read still goes by the real bytes.
    size = reported != reportedSize.end() ? reported->second : it->second.size();
    return std::make_unique<FakeTransferFile>(*this, path);
}

std::unique_ptr<TransferFile> FakeTransferFiles::CreateForReceiving(const std::string& path,
                                                                    Create mode,
                                                                    TransferFileError& error) {
    // Recorded before the exclusive check, so refused attempts appear as well.
    creates.emplace_back(path, mode);
    if (mode == Create::kExclusive && files.count(path) != 0) {
        error = {EEXIST, std::strerror(EEXIST)};
        return nullptr;
    }
    // Creates a missing entry or empties an existing one, so writes append from the start.
    files[path].clear();
    return std::make_unique<FakeTransferFile>(*this, path);
}
