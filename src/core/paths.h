// Paths of the program folder and the cutting of paths into folder and name.
#pragma once

#include <string>
#include <string_view>

// The program folder holds the data files, logs and "debug.txt". Start-up
// sets it; it always ends with a separator once set.
void SetProgramFolder(std::string folder);
const std::string& ProgramFolder();
std::string ProgramFilePath(std::string_view name);

// Appends name to path, with a "/" between unless path is empty or already
// ends with a separator ("/", "\" or ":").
void JoinPath(std::string& path, std::string_view name);
// The file can be opened for reading. path is Shift-JIS; see NativePath.
bool FileExists(std::string_view path);
// The path up to its last "/" or "\"; after a ":" the folder keeps the ":"
// (and a separator right behind it); empty when there is no separator.
std::string FolderOf(std::string_view path);
// The text after the last "/", ":" or "\" (all three: names from peers may
// use any of them); the whole path when there is none.
std::string_view FileNameOf(std::string_view path);

// Fits a window rectangle into a desktop of w x h.
void ClampToDesktop(int& x, int& y, int& width, int& height, int desktopWidth, int desktopHeight);

// A Shift-JIS path in the form the file system takes. The program keeps
// paths in Shift-JIS; the platform (UTF-8 on Linux) installs the converter at
// start-up. Until then the bytes are used as they are.
using NativePathConverter = std::string (*)(std::string_view sjisPath);
void SetNativePathConverter(NativePathConverter converter);
std::string NativePath(std::string_view sjisPath);
