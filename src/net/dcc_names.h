// Names and folders of files received by DCC. The offered name comes from
// the peer, so everything here makes sure it can only ever name a new file
// inside the folder the user receives into.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What an offered name that leaves nothing usable is saved as.
inline constexpr std::string_view kFallbackDccFileName = "dcc-file";
// How many numbered names are tried before giving up on a folder.
inline constexpr int kMaxNumberedName = 9999;
// The longest file name the usual file systems take (NAME_MAX), in bytes of
// the file system's own encoding, and the part of it a proposed name may
// use: the rest stays free for the " (9999)" FreeFileName may add.
inline constexpr size_t kMaxNativeNameBytes = 255;
inline constexpr size_t kMaxProposedNameBytes = kMaxNativeNameBytes - 7;

// The length of a Shift-JIS file name in the file system's encoding.
using NativeNameLength = std::function<size_t(std::string_view sjisName)>;

// name, shortened at a character boundary until its native length is at
// most maxBytes. The extension (from the last ".", as FreeFileName takes
// it) is kept unless it alone would not leave a character of the stem.
std::string FitFileName(std::string_view name, size_t maxBytes, const NativeNameLength& length);

// The text after the last "/", ":" or single-byte "\" of a Shift-JIS path.
// The second byte of a double-byte character may be 0x5C (as in the kanji
// for "table"), and that byte is not a separator.
std::string_view LastPathPart(std::string_view path);

// The file name to propose for an offered (URL-encoded) name: decoded,
// without control bytes (0x00..0x1F, 0x7F), cut to its last path part; an
// empty result, "." or ".." becomes kFallbackDccFileName. The result holds
// no single-byte "/", "\" or ":", and fits kMaxProposedNameBytes by length
// (empty: Shift-JIS bytes), since a longer one could not be created.
std::string SafeReceivedFileName(std::string_view offered, const NativeNameLength& length = {});

// folder and name with a "/" between, unless folder is empty or already ends
// with a separator (Shift-JIS aware, as LastPathPart).
std::string JoinDccPath(std::string_view folder, std::string_view name);

// Whether a file (or anything else) is at a Shift-JIS path.
using PathExists = std::function<bool(const std::string& path)>;

// name when folder/name is free, else the first free of "stem (1).ext",
// "stem (2).ext", ... up to kMaxNumberedName, where ext is what follows the
// last "." of name (a leading "." starts no extension) and the number goes
// at the end when there is none. nullopt when every one of them is taken.
std::optional<std::string> FreeFileName(std::string_view folder, std::string_view name,
                                        const PathExists& exists);

// The folder a received file goes to: the DCC Directory setting when it is
// set; otherwise the program folder for a run with SELTR_HOME (everything
// of that run stays in one place), else the user's download folder, and the
// program folder when no download folder is known. Never the working
// directory, which is wherever the program happened to be started.
std::string DccReceiveFolder(std::string_view directorySetting, bool seltrHomeSet,
                             std::string_view programFolder, std::string_view downloadFolder);

// The Save-as path proposed for an offered name: the safe name, numbered
// until free, in folder. nullopt when no free name was found.
std::optional<std::string> ProposedSaveAsPath(std::string_view folder, std::string_view offered,
                                              const PathExists& exists,
                                              const NativeNameLength& length = {});
