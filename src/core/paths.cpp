#include "core/paths.h"

#include "core/kanji.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace {

std::string& ProgramFolderStore() {
    static std::string folder;
    return folder;
}

constexpr std::string_view kSeparators = "/\\:";

// The last single-byte separator of a Shift-JIS path: the second byte of a
// double-byte character may be 0x5C ("\") and is no separator.
size_t LastSeparator(std::string_view path, std::string_view separators) {
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (IsSjisLead(c) && i + 1 < path.size() &&
            IsSjisTrail(static_cast<unsigned char>(path[i + 1]))) {
            ++i;
            continue;
        }
        if (separators.find(path[i]) != std::string_view::npos) last = i;
    }
    return last;
}

NativePathConverter& ConverterStore() {
    static NativePathConverter converter = nullptr;
    return converter;
}

}  // namespace

void SetProgramFolder(std::string folder) {
    // An empty folder stays empty (files then resolve against the working
    // directory) instead of becoming "/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    ProgramFolderStore() = std::move(folder);
}

const std::string& ProgramFolder() {
    return ProgramFolderStore();
}

std::string ProgramFilePath(std::string_view name) {
    std::string path = ProgramFolder();
    path += name;
    return path;
}

void JoinPath(std::string& path, std::string_view name) {
    if (!path.empty() && LastSeparator(path, kSeparators) + 1 != path.size()) path += '/';
    path += name;
}

bool FileExists(std::string_view path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Linux opens folders for reading too; they are not files.
    struct stat st {};
    bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return isFile;
}

std::string FolderOf(std::string_view path) {
    size_t i = LastSeparator(path, kSeparators);
    if (i == std::string_view::npos) return {};
    // "C:" and "C:\" are folders themselves; so is the root "/" of an
    // absolute path, which would otherwise come out empty (the working
    // directory).
    if (path[i] == ':' || i == 0 || path[i - 1] == ':') return std::string(path.substr(0, i + 1));
    return std::string(path.substr(0, i));
}

std::string_view FileNameOf(std::string_view path) {
    size_t i = LastSeparator(path, kSeparators);
    return i == std::string_view::npos ? path : path.substr(i + 1);
}

void ClampToDesktop(int& x, int& y, int& width, int& height, int desktopWidth, int desktopHeight) {
    // Sizes and positions come from the saved settings and may be anything;
    // the sums are taken wide so that no value can overflow.
    constexpr int kMinSize = 10;
    if (width > desktopWidth || width < kMinSize) width = desktopWidth;
    if (height > desktopHeight || height < kMinSize) height = desktopHeight;
    if (int64_t{x} + width > desktopWidth) x = desktopWidth - width;
    if (int64_t{y} + height > desktopHeight) y = desktopHeight - height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
}

void SetNativePathConverter(NativePathConverter converter) {
    ConverterStore() = converter;
}

std::string NativePath(std::string_view sjisPath) {
    if (NativePathConverter converter = ConverterStore()) return converter(sjisPath);
    return std::string(sjisPath);
}
