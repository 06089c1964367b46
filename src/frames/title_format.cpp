/*
 * Builds a window title in one left-to-right pass over the format, copying plain bytes and
 * replacing each code with a field of TitleValues; substituted text is not scanned again, so a "%"
 * in a topic stays as it is.
 */
#include "frames/title_format.h"

std::string ExpandTitle(std::string_view format, const TitleValues& values) {
    std::string out;
    out.reserve(format.size() + values.target.size() + values.topic.size());
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Steps onto the code byte; the loop's own increment then passes it. "50%" ends here and
        // gives "50".
        if (++i == format.size()) break;
        switch (format[i]) {
            case 'S':
                out += values.server;
                break;
            case 'P':
                out += std::to_string(values.port);
                break;
            case 'N':
                out += values.nick;
                break;
            case 'T':
                out += values.target;
                break;
            case 't':
                out += values.topic;
                break;
            case 'M':
                out += values.modes;
                break;
            case '@':
                if (values.chanOp) out += '@';
                break;
            default:
                out += format[i];
                break;
        }
    }
    return out;
}
