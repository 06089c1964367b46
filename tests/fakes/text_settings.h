// Settings for tests that look at a view's lines as written: no time stamp
// in front of them.
#pragma once

#include "settings/app_settings.h"

inline const AppSettings& NoTimeStamps() {
    static const AppSettings settings = [] {
        AppSettings s;
        s.Messages.Time = 0;
        return s;
    }();
    return settings;
}
