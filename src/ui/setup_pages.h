// The pages of the setup sheet, one maker each, in the order of the sheet's
// tabs. Each page is bound to the settings table by key (ui/setup_page.h).
#pragma once

#include <memory>

#include "ui/setup_page.h"

// The server list, the identity and the lists kept beside the settings.
std::unique_ptr<SetupPage> MakeServerPage(SetupContext context);
std::unique_ptr<SetupPage> MakeUserPage(SetupContext context);
// The option pages.
std::unique_ptr<SetupPage> MakeLogPage(SetupContext context);
std::unique_ptr<SetupPage> MakeTitlePage(SetupContext context);
std::unique_ptr<SetupPage> MakeFormatPage(SetupContext context);
std::unique_ptr<SetupPage> MakeEventsPage(SetupContext context);
std::unique_ptr<SetupPage> MakeChannelsPage(SetupContext context);
std::unique_ptr<SetupPage> MakeNicksPage(SetupContext context);
std::unique_ptr<SetupPage> MakeBeepPage(SetupContext context);
std::unique_ptr<SetupPage> MakeFontsPage(SetupContext context);
std::unique_ptr<SetupPage> MakeNickListPage(SetupContext context);
std::unique_ptr<SetupPage> MakeKeywordPage(SetupContext context);
std::unique_ptr<SetupPage> MakeDccPage(SetupContext context);
std::unique_ptr<SetupPage> MakePluginPage(SetupContext context);
std::unique_ptr<SetupPage> MakeOthersPage(SetupContext context);
