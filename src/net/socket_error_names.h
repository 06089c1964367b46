// The names socket errors are shown by.
#pragma once

#include <string>

// The name of a known code, or nullptr.
const char* SocketErrorName(int code);
// "Socket: <name>" for a known code, "Socket: <number>" for any other.
std::string SocketErrorText(int code);
