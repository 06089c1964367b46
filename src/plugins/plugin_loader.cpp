#include "plugins/plugin_loader.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::string_view kModuleSuffix = ".so";
// A name longer than this is cut: the page lists names, not texts.
constexpr size_t kMaxNameLength = 255;

std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// realpath(3); empty with errno set when it fails.
std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string real(resolved);
    std::free(resolved);
    return real;
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Why something another user could have changed is not trusted; empty when
// only this user (or the system) can.
std::string Untrusted(const struct stat& st) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return "it is not owned by you or root";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "it is writable by group or others";
    return {};
}

std::string VersionText(uint32_t version) {
    return std::to_string(SELTR_PLUGIN_VERSION_MAJOR_OF(version)) + "." +
           std::to_string(SELTR_PLUGIN_VERSION_MINOR_OF(version));
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

struct PluginLoader::Loaded {
    // The record points into path; the module is unloaded before either goes.
    std::string path;
    PlugInRecord record{};
    std::unique_ptr<DynamicLibrary> library;
};

PluginLoader::PluginLoader(PluginFolders folders, DynamicLibraryFactory makeLibrary,
                           DisplayPath display)
    : folders_(std::move(folders)),
      makeLibrary_(std::move(makeLibrary)),
      display_(std::move(display)) {}

PluginLoader::~PluginLoader() {
    UnloadPlugIns();
}

std::vector<std::string> PluginLoader::PlugInFolders() const {
    std::vector<std::string> folders;
    if (!folders_.programFolder.empty()) folders.push_back(Join(folders_.programFolder, "plugins"));
    if (!folders_.executableFolder.empty())
        folders.push_back(Join(folders_.executableFolder, kInstalledPlugInFolder));
    return folders;
}

std::string PluginLoader::Shown(std::string_view nativePath) const {
    return display_ ? display_(nativePath) : std::string(nativePath);
}

void PluginLoader::LoadPlugIns(const PluginLineSink& line) {
    if (loadedOnce_) return;
    loadedOnce_ = true;
    std::vector<std::string> seen;
    for (const std::string& folder : PlugInFolders()) {
        const std::string real = CheckFolder(folder, line);
        if (real.empty()) continue;
        // Both names may lead to the same folder (a program run from its
        // installed place with the program folder there): load it once.
        if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
        seen.push_back(real);
        LoadFolder(folder, real, line);
    }
}

bool PluginLoader::IsDccFolder(const std::string& realFolder) const {
    if (folders_.dccReceiveFolder.empty()) return false;
    struct stat dcc {};
    struct stat folder {};
    if (::stat(folders_.dccReceiveFolder.c_str(), &dcc) != 0) return false;
    if (::stat(realFolder.c_str(), &folder) != 0) return false;
    return dcc.st_dev == folder.st_dev && dcc.st_ino == folder.st_ino;
}

// A link to a folder is followed, and the folder it leads to is the one
// checked; a missing folder loads nothing and says nothing.
std::string PluginLoader::CheckFolder(const std::string& folder, const PluginLineSink& line) const {
    const std::string real = RealPath(folder);
    if (real.empty()) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            line("Plug-in folder " + Shown(folder) + " cannot be read: " + std::strerror(error));
        return {};
    }
    struct stat st {};
    if (::lstat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    if (const std::string why = Untrusted(st); !why.empty()) {
        line("Plug-in folder " + Shown(folder) + " skipped: " + why);
        return {};
    }
    if (IsDccFolder(real)) {
        line("Plug-in folder " + Shown(folder) + " skipped: received DCC files are saved there");
        return {};
    }
    return real;
}

void PluginLoader::LoadFolder(const std::string& folder, const std::string& realFolder,
                              const PluginLineSink& line) {
    DIR* dir = ::opendir(realFolder.c_str());
    if (!dir) {
        line("Plug-in folder " + Shown(folder) + " cannot be read: " + std::strerror(errno));
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Compared exactly: "x.SO" is not a module.
        if (EndsWith(name, kModuleSuffix)) names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string entry = Join(realFolder, name);
        const std::string loadPath = CheckModule(entry, line);
        if (!loadPath.empty()) Load(entry, loadPath, line);
    }
}

// Only a regular file is a module; a folder or anything else of that name
// is passed over without a word. A link is followed: what it leads to must
// pass the same checks, and so must the folder that is really in, since
// whoever can write there can replace the module.
std::string PluginLoader::CheckModule(const std::string& entry, const PluginLineSink& line) const {
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return {};
    std::string target = entry;
    if (S_ISLNK(st.st_mode)) {
        target = RealPath(entry);
        if (target.empty()) {
            line("Plug-in " + Shown(entry) + " skipped: its link leads nowhere");
            return {};
        }
        if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        const std::string targetFolder = ParentOf(target);
        struct stat folder {};
        if (::lstat(targetFolder.c_str(), &folder) != 0) return {};
        if (const std::string why = Untrusted(folder); !why.empty()) {
            line("Plug-in " + Shown(entry) + " skipped: it links into " + Shown(targetFolder) +
                 ", and " + why);
            return {};
        }
        if (IsDccFolder(targetFolder)) {
            line("Plug-in " + Shown(entry) + " skipped: it links into " + Shown(targetFolder) +
                 ", where received DCC files are saved");
            return {};
        }
    }
    if (!S_ISREG(st.st_mode)) return {};
    if (const std::string why = Untrusted(st); !why.empty()) {
        if (target == entry)
            line("Plug-in " + Shown(entry) + " skipped: " + why);
        else
            line("Plug-in " + Shown(entry) + " skipped: it links to " + Shown(target) + ", and " +
                 why);
        return {};
    }
    return target;
}

void PluginLoader::Load(const std::string& entry, const std::string& loadPath,
                        const PluginLineSink& line) {
    if (!makeLibrary_) return;
    auto loaded = std::make_unique<Loaded>();
    loaded->path = entry;
    loaded->library = makeLibrary_();
    DynamicLibrary& library = *loaded->library;
    if (!library.Open(loadPath)) {
        line("Plug-in " + Shown(entry) + " could not be loaded: " + Shown(library.Error()));
        return;
    }
    // Asked before anything else is called: a module of another major
    // version would read the records differently.
    auto version = reinterpret_cast<PlugInVersionFunction>(library.Symbol("PlugInVersion"));
    if (!version) {
        line("Plug-in " + Shown(entry) + " unloaded: it has no PlugInVersion entry point");
        return;
    }
    const uint32_t built = version();
    if (SELTR_PLUGIN_VERSION_MAJOR_OF(built) != SELTR_PLUGIN_VERSION_MAJOR) {
        line("Plug-in " + Shown(entry) + " refused: it is built for interface version " +
             VersionText(built) + ", this program speaks " +
             VersionText(SELTR_PLUGIN_INTERFACE_VERSION));
        return;
    }
    auto init = reinterpret_cast<PlugInitFunction>(library.Symbol("PlugInit"));
    if (!init) {
        line("Plug-in " + Shown(entry) + " unloaded: it has no PlugInit entry point");
        return;
    }
    PlugInRecord& record = loaded->record;
    record.type = SELTR_PLUGIN_INTERFACE_VERSION;
    record.path = loaded->path.c_str();
    record.module = library.Handle();
    // A plug-in that declines goes quietly: that is its own choice.
    if (init(&record) == 0) return;
    list_.push_back(std::move(loaded));
}

void PluginLoader::UnloadPlugIns() {
    for (std::unique_ptr<Loaded>& loaded : list_) loaded->library.reset();
    list_.clear();
}

std::string PluginLoader::name(size_t index) const {
    const char* name = list_.at(index)->record.name;
    if (!name) return {};
    return std::string(name, strnlen(name, kMaxNameLength));
}

const std::string& PluginLoader::path(size_t index) const {
    return list_.at(index)->path;
}

bool PluginLoader::HasProperty(size_t index) const {
    return list_.at(index)->record.propertyFunction != nullptr;
}

void PluginLoader::CallProperty(size_t index) {
    if (PlugInPropertyFunction property = list_.at(index)->record.propertyFunction) property();
}

void PluginLoader::FillMessage(std::string_view ownNick, const CIrcMsg& msg,
                               std::string_view target, std::string_view text) {
    const std::array<std::string_view, 10> parts = {ownNick,  msg.prefix,  msg.nick,   msg.userHost,
                                                    msg.host, msg.command, msg.params, msg.trailing,
                                                    target,   text};
    std::array<size_t, parts.size()> at{};
    copy_.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        at[i] = copy_.size();
        copy_.append(parts[i]);
        copy_.push_back('\0');
    }
    const char* base = copy_.data();
    ownNick_ = base + at[0];
    msg_.prefix = base + at[1];
    msg_.nick = base + at[2];
    msg_.userHost = base + at[3];
    msg_.host = base + at[4];
    msg_.command = base + at[5];
    msg_.params = base + at[6];
    msg_.trailing = base + at[7];
    target_ = base + at[8];
    text_ = base + at[9];
}

void PluginLoader::OnMessage(std::string_view ownNick, const CIrcMsg& msg, std::string_view target,
                             std::string_view text) {
    for (const std::unique_ptr<Loaded>& loaded : list_) {
        // Read each time: a plug-in may set or clear its callback later.
        const PlugInMessageCallback callback = loaded->record.messageCallback;
        if (!callback) continue;
        // Made afresh for each plug-in, so one cannot change what the next sees.
        FillMessage(ownNick, msg, target, text);
        callback(ownNick_, &msg_, target_, text_);
    }
}
