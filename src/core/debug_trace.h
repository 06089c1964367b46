// The raw traffic trace "debug.txt" in the program folder: one record per
// line, a tag ("R " received, "S " sent) and the raw bytes, then CR LF.
#pragma once

#include <cstddef>
#include <string>

// Creates the file anew, readable and writable by the user only. A failure
// leaves the trace closed, silently.
void OpenDebugTrace();
void OpenDebugTrace(const std::string& nativePath);
bool DebugTraceOpen();
void WriteDebugTrace(const char* tag, const char* bytes, size_t length);
// A sent line with any secret it carries left out: for PASS, OPER and
// AUTHENTICATE (any letter case) only the command word is written.
void WriteDebugTraceSent(const char* bytes, size_t length);
void CloseDebugTrace();
