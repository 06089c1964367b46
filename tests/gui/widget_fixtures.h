// What the widget tests of a core on the fakes share: the fonts the windows
// draw with, and a desktop that writes down the tool windows it is asked
// for.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core_rig.h"
#include "settings/font_set.h"
#include "ui/qt_desktop.h"

// A fixture lists it as a base before CoreRig, so that the fonts outlive the
// core and its windows.
struct WidgetFonts {
    FontSet fonts;

    // The fonts of the rig's profile, black on white, and the main window
    // shown as the user sees it, neither hidden nor minimised.
    void PrepareWindows(CoreRig& rig) {
        fonts = LoadFonts(rig.profile, 0x000000, 0xFFFFFF);
        rig.settings.Options.HideMain = 0;
        rig.settings.Options.MinimizeMain = 0;
    }
};

// What matters to these tests is which tool window a window asks for, and
// with what preset. They are opened as well unless opens is off.
class ToolRecordingDesktop : public QtDesktop {
  public:
    using QtDesktop::QtDesktop;
    void OpenToolWindow(CFrame& frame, ToolWindow window, std::string_view preset) override {
        tools.emplace_back(window, std::string(preset));
        if (opens) QtDesktop::OpenToolWindow(frame, window, preset);
    }

    bool opens = true;
    std::vector<std::pair<ToolWindow, std::string>> tools;
};
