#include "core/debug_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/paths.h"
#include "core/text.h"

namespace {

// The trace holds whole conversations, so it is the user's alone.
constexpr mode_t kTraceMode = S_IRUSR | S_IWUSR;

int g_traceFd = -1;

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a full disk costs trace records, nothing else
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// The command word of a line as written, skipping a ":prefix" when there is
// one. Servers tolerate extra spaces, so they are skipped as well.
std::string_view CommandWord(std::string_view line) {
    size_t pos = line.find_first_not_of(' ');
    if (pos == std::string_view::npos) return {};
    if (line[pos] == ':') NextWordView(line, pos);
    return NextWordView(line, pos);
}

bool CarriesSecret(std::string_view command) {
    return EqualsNoCase(command, "PASS") || EqualsNoCase(command, "OPER") ||
           EqualsNoCase(command, "AUTHENTICATE");
}

}  // namespace

void OpenDebugTrace() {
    OpenDebugTrace(NativePath(ProgramFilePath("debug.txt")));
}

void OpenDebugTrace(const std::string& nativePath) {
    CloseDebugTrace();
    int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kTraceMode);
    if (fd < 0) return;
    // A file left from an earlier run keeps its own permissions through
    // O_CREAT; narrow them, and trace nothing if that is not possible.
    struct stat st {};
    if (::fstat(fd, &st) != 0 ||
        ((st.st_mode & 07777) != kTraceMode && ::fchmod(fd, kTraceMode) != 0)) {
        ::close(fd);
        return;
    }
    g_traceFd = fd;
}

bool DebugTraceOpen() {
    return g_traceFd >= 0;
}

void WriteDebugTrace(const char* tag, const char* bytes, size_t length) {
    if (g_traceFd < 0) return;
    std::string record;
    if (tag) record += tag;
    if (bytes) record.append(bytes, length);
    record += "\r\n";
    // One write per record, straight to the file: nothing waits in a buffer
    // when the program dies.
    WriteAll(g_traceFd, record.data(), record.size());
}

void WriteDebugTraceSent(const char* bytes, size_t length) {
    if (g_traceFd < 0) return;
    std::string_view line = bytes ? std::string_view(bytes, length) : std::string_view();
    std::string_view command = CommandWord(line);
    if (CarriesSecret(command)) {
        WriteDebugTrace("S ", command.data(), command.size());
    } else {
        WriteDebugTrace("S ", line.data(), line.size());
    }
}

void CloseDebugTrace() {
    if (g_traceFd < 0) return;
    ::close(g_traceFd);
    g_traceFd = -1;
}
