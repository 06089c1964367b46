// The rule of the paste command: clipboard text cut into the lines to send.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lines split at "\r\n", "\r" or "\n"; empty lines kept, a break at the
// very end adds no empty line. A text without a break gives nothing: it is
// inserted into the input bar instead.
std::vector<std::string> SplitPasteLines(std::string_view text);
