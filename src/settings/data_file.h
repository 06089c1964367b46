// What the program-folder text files (servers.txt, channels.txt, the
// channel listing) have in common: lines, decimal fields and safe writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/files.h"
#include "settings/report.h"

// The lines of a file: each ends at LF, and one CR before the LF is dropped,
// so files with CR LF and with bare LF read alike. A last line without a
// line end (a file cut short) is still a line, without a trailing CR.
std::vector<std::string_view> SplitLines(std::string_view bytes);

// Appends line and CR LF. An LF inside the value would start a line of its
// own when the file is read back (a topic could forge an "op+" line), so it
// is written as a space.
void AppendLine(std::string& out, std::string_view line);

// One data file and what is known about its contents on disk. A file that
// was read only in part keeps lines this run never saw, so it is written
// only when the caller has changes of its own to save; the same holds for a
// file that was never read at all.
class DataFile {
  public:
    DataFile(Files& files, std::string path, ErrorReporter report);

    const std::string& Path() const { return path_; }

    // The whole file, or on a failed read the whole lines read before the
    // failure (and an Error line). A missing file gives no bytes.
    std::string Read();
    // Whether writing now loses nothing that is on disk, or the caller's
    // changes outweigh it.
    bool MayWrite(bool changed) const { return state_ == State::kComplete || changed; }
    // The file read had lines that could not be read: before it is first
    // written, original (the bytes read) is kept beside it as
    // "<path>.bak", unless that file exists already (an earlier copy is
    // never replaced), and the user is told. The lines would otherwise be
    // gone without a word.
    void KeepCopyBeforeWriting(std::string original);
    // Replaces the file atomically. On failure an Error line names the file
    // and the old file stays as it was; so it does when the copy above
    // cannot be made.
    bool Write(std::string_view bytes);

  private:
    enum class State { kUnread, kComplete, kPartial };

    void Report(const std::string& text) const;
    bool MakeCopy();

    Files& files_;
    std::string path_;
    ErrorReporter report_;
    State state_ = State::kUnread;
    bool copyPending_ = false;
    std::string original_;
};
