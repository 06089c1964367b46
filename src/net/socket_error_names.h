// The words socket errors are shown by.
#pragma once

#include <string>

// What the code means, in words, for every code (one nothing is known of:
// "error <number>").
std::string SocketErrorName(int code);
// "Socket: <words>".
std::string SocketErrorText(int code);
