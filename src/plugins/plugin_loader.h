// The plug-ins: found and loaded once at start-up, told about every message
// shown, unloaded at exit. What they see of the program is the C interface
// of <seltr/plugin.h>.
//
// Only modules nobody else could have put there are loaded: a module is run
// with the user's rights, so a plug-in folder or module that another user
// can write to (or owns), or the folder DCC saves received files in, would
// let someone else run code as this user. Each of those is skipped with a
// line saying why.
#pragma once

#include <seltr/plugin.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/message_plugins.h"
#include "platform/dynamic_library.h"

// Where plug-ins may come from. Paths are in the file system's encoding.
struct PluginFolders {
    // Its "plugins" subfolder is the user's plug-in folder.
    std::string programFolder;
    // The folder of the program file; the installed plug-ins are in
    // kInstalledPlugInFolder beside it. Empty: none.
    std::string executableFolder;
    // Where received DCC files go: never a plug-in folder. Empty: none.
    std::string dccReceiveFolder;
};

// The installed plug-in folder, relative to the program file's folder
// (<prefix>/bin/seltr and <prefix>/lib/seltr/plugins).
inline constexpr std::string_view kInstalledPlugInFolder = "../lib/seltr/plugins";

// A path in the file system's encoding as Shift-JIS, for the lines shown.
using DisplayPath = std::function<std::string(std::string_view nativePath)>;
using PluginLineSink = std::function<void(std::string_view line)>;

class PluginLoader : public MessagePlugins {
  public:
    // display: empty shows the paths as they are.
    PluginLoader(PluginFolders folders, DynamicLibraryFactory makeLibrary,
                 DisplayPath display = {});
    ~PluginLoader() override;
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // The folders looked in, in that order.
    std::vector<std::string> PlugInFolders() const;

    // Loads every module of the plug-in folders: within a folder in the
    // order of their names, the user's folder first. Lines about what was
    // skipped go to line. Only the first call loads.
    void LoadPlugIns(const PluginLineSink& line);

    // NotifyPlugIns: every plug-in's message callback, in load order.
    void OnMessage(std::string_view ownNick, const CIrcMsg& msg, std::string_view target,
                   std::string_view text) override;

    // The loaded plug-ins for the setup page, in load order.
    size_t size() const { return list_.size(); }
    std::string name(size_t index) const;
    const std::string& path(size_t index) const;
    bool HasProperty(size_t index) const;
    void CallProperty(size_t index);

    // Unloads every plug-in in load order; the destructor does it too.
    void UnloadPlugIns();

  private:
    struct Loaded;
    // The real path of a plug-in folder worth reading, or empty.
    std::string CheckFolder(const std::string& folder, const PluginLineSink& line) const;
    void LoadFolder(const std::string& folder, const std::string& realFolder,
                    const PluginLineSink& line);
    // The real path of a module worth loading, or empty.
    std::string CheckModule(const std::string& entry, const PluginLineSink& line) const;
    void Load(const std::string& entry, const std::string& loadPath, const PluginLineSink& line);
    bool IsDccFolder(const std::string& realFolder) const;
    std::string Shown(std::string_view nativePath) const;
    void FillMessage(std::string_view ownNick, const CIrcMsg& msg, std::string_view target,
                     std::string_view text);

    PluginFolders folders_;
    DynamicLibraryFactory makeLibrary_;
    DisplayPath display_;
    bool loadedOnce_ = false;
    std::vector<std::unique_ptr<Loaded>> list_;
    // What a callback is handed: copies, so that a plug-in that writes
    // through the pointers changes nothing of the program's own.
    std::string copy_;
    PlugInIrcMsg msg_{};
    const char* ownNick_ = nullptr;
    const char* target_ = nullptr;
    const char* text_ = nullptr;
};
