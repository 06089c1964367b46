/*
 * Answers a request for a tool window with one status line in the view of the frame that asked.
 * OpenToolWindow gets the text from MissingToolLine, which takes the window's name and the
 * substitute advice from InfoOf. Nothing is kept between calls, so MissingToolLine also works
 * without a frame.
 */
#include "client/desktop_port.h"

#include "core/line_kind.h"
#include "frames/frame.h"

namespace {

// Both views refer to string literals, so a returned ToolInfo stays valid without owning its text.
struct ToolInfo {
    std::string_view name;
    std::string_view instead;  // what the user can type meanwhile; empty: nothing
};

ToolInfo InfoOf(ToolWindow window) {
    switch (window) {
        case ToolWindow::kIgnore:
            return {"The ignore list window", "edit ignore.txt in the program folder"};
        case ToolWindow::kChannelMode:
            return {"The channel mode window", "type /mode #channel +-flags"};
        case ToolWindow::kBanList:
            return {"The ban list window", "type /mode #channel +b"};
        case ToolWindow::kExceptionList:
            return {"The exception list window", "type /mode #channel +e"};
        case ToolWindow::kInviteList:
            return {"The invite list window", "type /mode #channel +I"};
        case ToolWindow::kOpList:
            return {"The operator list window", "edit channels.txt in the program folder"};
        case ToolWindow::kSetup:
            return {"The setup window", "edit seltr.ini or the files in the program folder"};
        case ToolWindow::kWindowsList:
            return {"The windows list", "use the desktop's window switcher"};
        case ToolWindow::kNickWatch:
            return {"The nick watch window", "edit ison.txt in the program folder"};
    }
    // Reached only by a value outside the enumerators; the empty advice drops the "; " part of the
    // line.
    return {"This window", {}};
}

}  // namespace

// For kIgnore with preset "*!a@b": "*The ignore list window is not in this version (*!a@b); edit
// ignore.txt in the program folder".
std::string PortFallbacks::MissingToolLine(ToolWindow window, std::string_view preset) {
    const ToolInfo info = InfoOf(window);
    std::string line = "*";
    line += info.name;
    line += " is not in this version";
    if (!preset.empty()) {
        line += " (";
        line += preset;
        line += ")";
    }
    if (!info.instead.empty()) {
        line += "; ";
        line += info.instead;
    }
    return line;
}

void PortFallbacks::OpenToolWindow(CFrame& frame, ToolWindow window, std::string_view preset) {
    frame.PrintLine({}, MissingToolLine(window, preset), LineKind::kStatus, true);
}
