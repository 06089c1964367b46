/*
 * Splits and builds text lines, and reads and writes one file so that a partial read does not
 * silently cost the user what is on disk. Reading records how much of the file was seen, and the
 * check before writing answers from that record. If a copy of the original bytes was asked for,
 * the first write makes it before touching the file and stops when it cannot.
 */
#include "settings/data_file.h"

#include <utility>

// The lines are views into bytes, which must outlive them. "a\r\nb" gives "a" and "b"; an LF at
// the very end adds no empty line after it.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

void AppendLine(std::string& out, std::string_view line) {
    const size_t from = out.size();
    out += line;
    // Only the text just added is scanned, as the LFs before it are the line ends of earlier
    // lines.
    for (size_t i = from; i < out.size(); ++i) {
        if (out[i] == '\n') out[i] = ' ';
    }
    out += "\r\n";
}

DataFile::DataFile(Files& files, std::string path, ErrorReporter report)
    : files_(files), path_(std::move(path)), report_(std::move(report)) {}

std::string DataFile::Read() {
    std::string bytes;
    std::string error;
    switch (files_.ReadAll(path_, bytes, error)) {
        case ReadResult::kOk:
            state_ = State::kComplete;
            break;
        case ReadResult::kMissing:
            bytes.clear();
            // With no file there is nothing on disk to lose, so writing is allowed as after a full
            // read.
            state_ = State::kComplete;
            break;
        case ReadResult::kFailed:
            // The line the failure broke off may be cut anywhere: a port,
            // password or operator mask cut short is a wrong value, not a
            // shorter one.
            if (const size_t lf = bytes.rfind('\n'); lf != std::string::npos) {
                // "ab\ncd" is cut back to "ab\n"; without any LF even the first line may be
                // incomplete, so nothing is kept.
                bytes.erase(lf + 1);
            } else {
                bytes.clear();
            }
            state_ = State::kPartial;
            Report("Cannot read file: " + path_ + " (" + error + ")");
            break;
    }
    return bytes;
}

void DataFile::KeepCopyBeforeWriting(std::string original) {
    original_ = std::move(original);
    copyPending_ = true;
}

bool DataFile::MakeCopy() {
    const std::string copy = path_ + ".bak";
    std::string existing, error;
    switch (files_.ReadAll(copy, existing, error)) {
        case ReadResult::kMissing:
            break;
        case ReadResult::kOk:
        // A copy that exists but cannot be read still counts as present, so it is not overwritten.
        case ReadResult::kFailed:
            Report(path_ + " had lines that could not be read; they are not written again (" +
                   copy + " is there already and is left as it is)");
            return true;
    }
    if (!files_.WriteAtomically(copy, original_, error)) {
        Report("Cannot write file: " + copy + " (" + error + "); " + path_ +
               " had lines that could not be read and is left as it is");
        return false;
    }
    Report(path_ + " had lines that could not be read; they are not written again, and a copy " +
           "of the file as it was is kept as " + copy);
    return true;
}

bool DataFile::Write(std::string_view bytes) {
    std::string error;
    if (copyPending_) {
        if (!MakeCopy()) return false;
        // Cleared only once the copy is settled, so after a failure the next write tries again.
        copyPending_ = false;
        original_.clear();
        original_.shrink_to_fit();
    }
    if (!files_.WriteAtomically(path_, bytes, error)) {
        Report("Cannot write file: " + path_ + " (" + error + ")");
        return false;
    }
    state_ = State::kComplete;
    return true;
}

void DataFile::Report(const std::string& text) const {
    if (report_) report_(text);
}
