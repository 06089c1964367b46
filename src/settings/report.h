// Where the settings code tells the user of a failure it cannot mend
// itself: a file or the profile that could not be written. The program
// shows the text (Shift-JIS) as an Error line in the main window.
#pragma once

#include <functional>
#include <string>

using ErrorReporter = std::function<void(const std::string& text)>;
