#include "platform/qt/posix_transfer_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/qt/sjis_codec.h"

namespace {

TransferFileError ErrorOf(int code) {
    return TransferFileError{code, std::strerror(code)};
}

class PosixTransferFile : public TransferFile {
  public:
    explicit PosixTransferFile(int fd) : fd_(fd) {}
    ~PosixTransferFile() override { Close(); }

    long Read(char* buffer, size_t capacity, TransferFileError& error) override {
        if (fd_ < 0) {
            error = ErrorOf(EBADF);
            return -1;
        }
        if (readPos_ == readFill_) {
            // A transfer asks for 1024 bytes at a time; one system call per
            // block would cost more than sending it.
            if (readAhead_.empty()) readAhead_.resize(kReadAhead);
            ssize_t n;
            do {
                n = ::read(fd_, readAhead_.data(), readAhead_.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                error = ErrorOf(errno);
                return -1;
            }
            readPos_ = 0;
            readFill_ = size_t(n);
        }
        const size_t got = std::min(capacity, readFill_ - readPos_);
        std::memcpy(buffer, readAhead_.data() + readPos_, got);
        readPos_ += got;
        return long(got);
    }

    bool Write(const char* bytes, size_t length, TransferFileError& error) override {
        if (fd_ < 0) {
            error = ErrorOf(EBADF);
            return false;
        }
        while (length > 0) {
            const ssize_t n = ::write(fd_, bytes, length);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = ErrorOf(errno);
                return false;
            }
            if (n == 0) {
                error = ErrorOf(ENOSPC);
                return false;
            }
            bytes += n;
            length -= size_t(n);
        }
        return true;
    }

    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    static constexpr size_t kReadAhead = 64 * 1024;

    int fd_;
    std::vector<char> readAhead_;
    size_t readPos_ = 0, readFill_ = 0;
};

// O_EXCL makes the name new or fails, and refuses a symbolic link at the
// name even when it points nowhere; O_NOFOLLOW says so once more.
constexpr int kCreateFlags = O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kReceivedMode = 0600;

// A new private file beside path that then takes its name: rename replaces
// whatever is there (a symbolic link itself, not what it points to) and the
// result is always a file of ours with mode 0600.
int ReplaceWithNewFile(const std::string& native, int& error) {
    std::string::size_type slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    std::string name = (slash == std::string::npos ? "./" : folder) + ".seltr-XXXXXX";
    std::vector<char> templ(name.begin(), name.end());
    templ.push_back('\0');
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::rename(templ.data(), native.c_str()) != 0) {
        error = errno;
        ::close(fd);
        ::unlink(templ.data());
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<TransferFile> PosixTransferFiles::OpenForReading(const std::string& path,
                                                                 uint64_t& size,
                                                                 TransferFileError& error) {
    const std::string native = SjisPathToNative(path);
    // O_NONBLOCK: a FIFO would otherwise hold the program until a writer
    // comes; it is refused below anyway.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = ErrorOf(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = ErrorOf(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = uint64_t(st.st_size);
    return std::make_unique<PosixTransferFile>(fd);
}

std::unique_ptr<TransferFile> PosixTransferFiles::CreateForReceiving(const std::string& path,
                                                                     Create mode,
                                                                     TransferFileError& error) {
    const std::string native = SjisPathToNative(path);
    int fd = ::open(native.c_str(), kCreateFlags, kReceivedMode);
    if (fd < 0 && errno == EEXIST && mode == Create::kReplace) {
        struct stat st {};
        // A folder is never replaced, whatever the user answered.
        if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = ErrorOf(EISDIR);
            return nullptr;
        }
        int code = 0;
        fd = ReplaceWithNewFile(native, code);
        if (fd < 0) {
            error = ErrorOf(code);
            return nullptr;
        }
    }
    if (fd < 0) {
        error = ErrorOf(errno);
        return nullptr;
    }
    return std::make_unique<PosixTransferFile>(fd);
}

bool PosixTransferFiles::Exists(const std::string& path) {
    struct stat st {};
    // lstat: a symbolic link counts itself, even one that points nowhere.
    return ::lstat(SjisPathToNative(path).c_str(), &st) == 0;
}

size_t PosixTransferFiles::NativeNameLength(std::string_view name) {
    return SjisPathToNative(name).size();
}
