// The pages of the setup sheet, one maker each, in the order of the sheet's
// tabs. Each page is bound to the settings table by key (ui/setup_page.h)
// and is given only the service it edits and the effects it has on the
// running program; a null service leaves its part of the page empty.
#pragma once

#include <memory>

#include "ui/setup_page.h"

class ChannelStore;
class KeywordList;
class NickWatch;
class PluginLoader;
class ProfileStore;
class SendCodes;
class ServerList;
class SetupEffects;
class Sound;
struct FontSet;

// The server list, the identity and the lists kept beside the settings.
std::unique_ptr<SetupPage> MakeServerPage(SetupContext context, ServerList* servers,
                                          SendCodes* codes, SetupEffects& effects);
std::unique_ptr<SetupPage> MakeUserPage(SetupContext context, SetupEffects& effects);
// The option pages.
std::unique_ptr<SetupPage> MakeLogPage(SetupContext context, SetupEffects& effects);
std::unique_ptr<SetupPage> MakeTitlePage(SetupContext context);
std::unique_ptr<SetupPage> MakeFormatPage(SetupContext context);
std::unique_ptr<SetupPage> MakeEventsPage(SetupContext context);
std::unique_ptr<SetupPage> MakeChannelsPage(SetupContext context, ChannelStore* channels,
                                            SendCodes* codes);
std::unique_ptr<SetupPage> MakeNicksPage(SetupContext context, NickWatch* watch);
std::unique_ptr<SetupPage> MakeBeepPage(SetupContext context, Sound* sound);
// fonts is the desktop's font set and profile the file it is saved to.
std::unique_ptr<SetupPage> MakeFontsPage(SetupContext context, FontSet* fonts,
                                         ProfileStore* profile, SetupEffects& effects);
std::unique_ptr<SetupPage> MakeNickListPage(SetupContext context, SetupEffects& effects);
std::unique_ptr<SetupPage> MakeKeywordPage(SetupContext context, KeywordList* keywords);
std::unique_ptr<SetupPage> MakeDccPage(SetupContext context);
std::unique_ptr<SetupPage> MakePluginPage(SetupContext context, PluginLoader* plugins);
std::unique_ptr<SetupPage> MakeOthersPage(SetupContext context, SetupEffects& effects);
