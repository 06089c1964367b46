// Plug-ins as real modules: the sample plug-in, built against the public
// header, copied into real folders and loaded with dlopen.
#include <gtest/gtest.h>

#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core_rig.h"
#include "ngircd_fixture.h"
#include "platform/qt/posix_dynamic_library.h"
#include "plugins/plugin_loader.h"
#include "seltr_process.h"

namespace {

namespace fs = std::filesystem;

// A program folder with its "plugins" folder, an installed plug-in folder
// beside a program file's folder, and the sample's call log, all in a
// fresh folder of their own.
struct PluginScene {
    PluginScene() {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and
        // not a literal.
        std::string pattern = std::string(SELTR_PLUGIN_TEST_DIR) + "/plugin-XXXXXX";
        root = ::mkdtemp(pattern.data());
        home = root + "/home";
        plugins = home + "/plugins";
        bin = root + "/bin";
        // The loader is never given this folder. It is told only bin and has to get from there to
        // the lib folder beside it, which is how c.so is found in the first test.
        installed = root + "/lib/seltr/plugins";
        for (const std::string* folder : {&home, &plugins, &bin, &installed}) MakeFolder(*folder);
        // The sample runs inside the test process and is steered by environment variables. The
        // last two name a module file, so one of several identical copies can be singled out. They
        // are cleared here, so a test that wants one sets it after building the scene and before
        // loading.
        log = root + "/calls.txt";
        ::setenv("SELTR_SAMPLE_PLUGIN_LOG", log.c_str(), 1);
        ::unsetenv("SELTR_SAMPLE_PLUGIN_DECLINE");
        ::unsetenv("SELTR_SAMPLE_PLUGIN_SCRIBBLE");
    }
    ~PluginScene() {
        // The loader goes first, while the log variable and the module files are still in place
        // for whatever it does on its way out.
        loader.reset();
        for (const char* name : {"SELTR_SAMPLE_PLUGIN_LOG", "SELTR_SAMPLE_PLUGIN_DECLINE",
                                 "SELTR_SAMPLE_PLUGIN_SCRIBBLE"})
            ::unsetenv(name);
        // With an error_code, remove_all reports trouble instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The separate chmod gives the exact mode. At creation the umask would cut it, so 0777 under
    // umask 022 would become 0755 and the cases about writable folders would test nothing. Parents
    // created on the way do not get this mode.
    static void MakeFolder(const std::string& path, mode_t mode = 0755) {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
    }
    // Copies of one module differ only by file name, and the sample reports that name, as in
    // "Sample a.so". The mode is set after the copy, since the copy brings the source's
    // permissions along.
    static void Put(const std::string& folder, const std::string& name,
                    const char* module = SELTR_SAMPLE_PLUGIN, mode_t mode = 0755) {
        const std::string path = folder + "/" + name;
        fs::copy_file(module, path, fs::copy_options::overwrite_existing);
        ::chmod(path.c_str(), mode);
    }

    // Only builds the loader. Loading is left to Load(), or to the core in CoreWithPlugins.
    PluginLoader& MakeLoader(const std::string& dccFolder = {}) {
        loader = std::make_unique<PluginLoader>(PluginFolders{home, bin, dccFolder},
                                                MakePosixDynamicLibrary);
        return *loader;
    }
    // Loads without a core and returns the lines the loader would show the user, one for each
    // module or folder it turns away with a reason.
    std::vector<std::string> Load(const std::string& dccFolder = {}) {
        std::vector<std::string> lines;
        MakeLoader(dccFolder).LoadPlugIns([&](std::string_view line) { lines.emplace_back(line); });
        return lines;
    }
    // Needs a loader, so MakeLoader() or Load() must have run before. The names come in load
    // order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < loader->size(); ++i) names.push_back(loader->name(i));
        return names;
    }
    // Reads the log from its beginning at each call, so it also sees what another process has
    // added since. A log nobody has written yet gives an empty list.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) calls.push_back(line);
        return calls;
    }

    std::string root, home, plugins, bin, installed, log;
    std::unique_ptr<PluginLoader> loader;
};

// The core on a scripted server connection, with the real loader.
struct CoreWithPlugins : CoreRig {
    // The core gets a bare pointer, so the loader has to outlive this rig.
    explicit CoreWithPlugins(PluginLoader& plugins) {
        ClientPlatform platform;
        platform.plugins = &plugins;
        Start(std::move(platform));
        ConnectAndRegister();
    }
};

TEST(PlugIns, SeeEveryShownMessageInOrderAndAreUnloadedAtExit) {
    PluginScene scene;
    // Put in as b before a, yet expected as a, b, c: the order files were created in must not
    // matter.
    PluginScene::Put(scene.plugins, "b.so");
    PluginScene::Put(scene.plugins, "a.so");
    PluginScene::Put(scene.installed, "c.so");
    // None of these is a module.
    PluginScene::Put(scene.plugins, "upper.SO");
    PluginScene::Put(scene.plugins, "notes.txt");
    PluginScene::MakeFolder(scene.plugins + "/folder.so");
    // Skipped, and the main window says why.
    PluginScene::Put(scene.plugins, "open.so", SELTR_SAMPLE_PLUGIN, 0757);
    // a.so writes over what it is handed; the others must not see that.
    ::setenv("SELTR_SAMPLE_PLUGIN_SCRIBBLE", "a.so", 1);
    PluginLoader& loader = scene.MakeLoader();
    {
        // The inner scope ends the core before UnloadPlugIns(), so nothing can call into a module
        // that is already gone.
        CoreWithPlugins rig(loader);
        EXPECT_EQ(scene.Names(),
                  (std::vector<std::string>{"Sample a.so", "Sample b.so", "Sample c.so"}));
        rig.Receive(":taro!t@local JOIN :#chan\r\n");
        // The wire is JIS; plug-ins get Shift-JIS.
        rig.Receive(":hanako!h@example.jp PRIVMSG #chan :\x1b$B$3$s$K$A$O\x1b(B\r\n");
        // Neither this action nor the NOTICE after it has an entry in the expected log; only the
        // plain PRIVMSG texts do. The literal is split after \x01 because a hex escape takes in
        // all hex digits that follow, and the A and C of ACTION are such digits.
        rig.Receive(
            ":hanako!h@example.jp PRIVMSG #chan :\x01"
            "ACTION waves\x01\r\n");
        rig.Receive(":hanako!h@example.jp NOTICE #chan :not a message\r\n");
        rig.Receive(":jiro!j@host.example PRIVMSG taro :hi there\r\n");
        std::vector<std::string> pluginLines;
        // Only open.so earns a line. The wrong suffixes and the folder named like a module are
        // passed over in silence.
        for (const std::string& text : rig.windows.made.front().window->texts())
            if (text.find("Plug-in") != std::string::npos) pluginLines.push_back(text);
        EXPECT_EQ(pluginLines, std::vector<std::string>{"Plug-in " + scene.plugins +
                                                        "/open.so skipped: it is writable by "
                                                        "group or others"});
        // The index counts from 0 in load order, so 1 is b.so.
        loader.CallProperty(1);
    }
    loader.UnloadPlugIns();

    // The same five characters as on the wire, now two Shift-JIS bytes each: the first pair, $3 in
    // JIS, is 82 B1 here.
    const std::string hello = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";
    std::vector<std::string> expected;
    for (const char* tag : {"a.so", "b.so", "c.so"})
        expected.push_back(std::string(tag) + " init type-ok record-ok");
    // One message goes to all three plug-ins, "msg" and then "to" for each, before the next
    // message starts. The fields are the same for each tag, so anything a.so scribbled that
    // reached b.so or c.so would show. Both pairs must have the same type for the braced list,
    // hence the explicit std::string.
    for (const auto& [fields, to] :
         {std::pair{
              "taro|hanako!h@example.jp|hanako|h@example.jp|example.jp|PRIVMSG|#chan|" + hello,
              "#chan|" + hello},
          std::pair{std::string("taro|jiro!j@host.example|jiro|j@host.example|host.example|"
                                "PRIVMSG|taro|hi there"),
                    std::string("taro|hi there")}}) {
        for (const char* tag : {"a.so", "b.so", "c.so"}) {
            expected.push_back(std::string(tag) + " msg " + fields);
            expected.push_back(std::string(tag) + " to " + to);
        }
    }
    expected.push_back("b.so property");
    for (const char* tag : {"a.so", "b.so", "c.so"})
        expected.push_back(std::string(tag) + " unload");
    // The whole log is compared, so an extra call fails the test as surely as a missing one.
    EXPECT_EQ(scene.Calls(), expected);
    EXPECT_EQ(loader.size(), 0u);
}

TEST(PlugIns, TheProgramLoadsThemAtStartAndUnloadsThemAtExit) {
    NgircdServer server;
    ASSERT_TRUE(server.running()) << server.error();
    PluginScene scene;
    PluginScene::Put(scene.plugins, "a.so");
    {
        // The scope closes the stream, so the settings are on disk before the program starts.
        std::ofstream ini(scene.home + "/seltr.ini");
        ini << "[UserInfo]\nNick=plugnick\nRealName=Plug Test\n";
    }
    // Declared after the scene, so if an assertion ends the test early the process is killed
    // before its folder is removed. It inherits this process's environment and so writes to the
    // same log.
    QProcess seltr;
    ASSERT_TRUE(StartSeltr(seltr, QString::fromStdString(scene.home), server.port()));

    RawClient raw(server.port());
    ASSERT_TRUE(RegisterRaw(raw, "watcher"));
    const auto logged = [&](const std::string& text) {
        for (const std::string& call : scene.Calls())
            if (call.find(text) != std::string::npos) return true;
        return false;
    };
    // Sent until the program has registered and shown it.
    const bool seen = WaitUntil(
        [&] {
            raw.Send("PRIVMSG plugnick :hello from watcher");
            // A condition that is never true makes this a pause of 200 ms which keeps the event
            // loop and the raw client going between two sends.
            WaitUntil([] { return false; }, 200, {&raw});
            return logged("a.so to plugnick|hello from watcher");
        },
        20000, {&raw});
    EXPECT_TRUE(seen) << "the plug-in never saw the message";
    EXPECT_TRUE(logged("|PRIVMSG|plugnick|hello from watcher"));

    seltr.terminate();
    // The log is read only after the process has ended, when its last entry has been written. The
    // message may have been sent several times, so just the first and last entries are fixed.
    ASSERT_TRUE(seltr.waitForFinished(15000));
    const std::vector<std::string> calls = scene.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "a.so init type-ok record-ok");
    EXPECT_EQ(calls.back(), "a.so unload");
}

TEST(PlugIns, ModulesThatDoNotFitAreUnloaded) {
    PluginScene scene;
    PluginScene::Put(scene.plugins, "declines.so");
    PluginScene::Put(scene.plugins, "good.so");
    PluginScene::Put(scene.plugins, "noinit.so", SELTR_SAMPLE_PLUGIN_NO_INIT);
    PluginScene::Put(scene.plugins, "other.so", SELTR_SAMPLE_PLUGIN_OTHER_MAJOR);
    {
        std::ofstream junk(scene.plugins + "/junk.so");
        junk << "not a module\n";
    }
    ::setenv("SELTR_SAMPLE_PLUGIN_DECLINE", "declines.so", 1);
    // Modules are tried in name order: declines, good, junk, noinit, other. The three lines
    // therefore concern junk, noinit and other, in that order.
    const std::vector<std::string> lines = scene.Load();
    EXPECT_EQ(scene.Names(), std::vector<std::string>{"Sample good.so"});
    ASSERT_EQ(lines.size(), 3u);
    // Only the start is compared, because the rest is the system's own error text.
    EXPECT_EQ(lines[0].rfind("Plug-in " + scene.plugins + "/junk.so could not be loaded: ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1],
              "Plug-in " + scene.plugins + "/noinit.so unloaded: it has no PlugInit entry point");
    EXPECT_EQ(lines[2],
              "Plug-in " + scene.plugins +
                  "/other.so refused: it is built for interface version 2.0, this program "
                  "speaks 1.0");
    // Declining is the plug-in's own business: no line, and it is gone at once.
    EXPECT_EQ(scene.Calls(),
              (std::vector<std::string>{"declines.so init type-ok record-ok", "declines.so unload",
                                        "good.so init type-ok record-ok"}));
}

TEST(PlugIns, WhatOthersCouldHavePutThereIsSkippedWithALine) {
    // Each case starts from a fresh scene that already holds good.so, so it also shows whether the
    // rest of the folder still loads.
    struct Case {
        const char* what;
        // Arranges the scene and gives the line expected, and the DCC folder.
        std::function<std::string(PluginScene&, std::string& dcc)> arrange;
        std::vector<std::string> loaded;
    };
    const std::string writable = ": it is writable by group or others";
    const std::vector<Case> cases = {
        {"a module anybody may write",
         [&](PluginScene& s, std::string&) {
             // 0757 sets the write bit for others alone and 0775 below the one for the group
             // alone, so each bit is tested by itself.
             PluginScene::Put(s.plugins, "open.so", SELTR_SAMPLE_PLUGIN, 0757);
             return "Plug-in " + s.plugins + "/open.so skipped" + writable;
         },
         {"Sample good.so"}},
        {"a module the group may write",
         [&](PluginScene& s, std::string&) {
             PluginScene::Put(s.plugins, "group.so", SELTR_SAMPLE_PLUGIN, 0775);
             return "Plug-in " + s.plugins + "/group.so skipped" + writable;
         },
         {"Sample good.so"}},
        {"a plug-in folder anybody may write",
         [&](PluginScene& s, std::string&) {
             ::chmod(s.plugins.c_str(), 0777);
             // Refusing the folder refuses all that is in it, so good.so is not loaded either.
             return "Plug-in folder " + s.home + "/plugins skipped" + writable;
         },
         {}},
        {"the DCC download folder",
         [&](PluginScene& s, std::string& dcc) {
             // Named another way, to show that the place is compared.
             dcc = s.home + "/./plugins/";
             return "Plug-in folder " + s.home +
                    "/plugins skipped: received DCC files are saved there";
         },
         {}},
        {"a link into a folder anybody may write",
         [&](PluginScene& s, std::string&) {
             PluginScene::MakeFolder(s.root + "/shared", 0777);
             // The module itself has mode 0755. It is its folder that counts here, since whoever
             // may write there can replace the file.
             PluginScene::Put(s.root + "/shared", "real.so");
             fs::create_symlink(s.root + "/shared/real.so", s.plugins + "/link.so");
             return "Plug-in " + s.plugins + "/link.so skipped: it links into " + s.root +
                    "/shared, and it is writable by group or others";
         },
         {"Sample good.so"}},
        {"a link to a module anybody may write",
         [&](PluginScene& s, std::string&) {
             PluginScene::MakeFolder(s.root + "/mine");
             PluginScene::Put(s.root + "/mine", "real.so", SELTR_SAMPLE_PLUGIN, 0757);
             fs::create_symlink(s.root + "/mine/real.so", s.plugins + "/link.so");
             return "Plug-in " + s.plugins + "/link.so skipped: it links to " + s.root +
                    "/mine/real.so, and it is writable by group or others";
         },
         {"Sample good.so"}},
        {"a link to a safe module is followed",
         [&](PluginScene& s, std::string&) {
             PluginScene::MakeFolder(s.root + "/mine");
             PluginScene::Put(s.root + "/mine", "real.so");
             fs::create_symlink(s.root + "/mine/real.so", s.plugins + "/link.so");
             // An empty string means no line is expected. The plug-in goes by the name of the
             // link, not of its target.
             return std::string();
         },
         {"Sample good.so", "Sample link.so"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginScene scene;
        PluginScene::Put(scene.plugins, "good.so");
        std::string dcc;
        const std::string expected = c.arrange(scene, dcc);
        const std::vector<std::string> lines = scene.Load(dcc);
        EXPECT_EQ(lines, expected.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{expected});
        EXPECT_EQ(scene.Names(), c.loaded);
    }
}

TEST(PlugIns, ModulesOfOtherUsersAreSkipped) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    PluginScene scene;
    PluginScene::Put(scene.plugins, "theirs.so");
    // The mode stays 0755, so the owner, neither root nor the user running the test, is the only
    // reason left to skip it.
    ASSERT_EQ(::chown((scene.plugins + "/theirs.so").c_str(), 65534, 65534), 0);
    EXPECT_EQ(scene.Load(), std::vector<std::string>{"Plug-in " + scene.plugins +
                                                     "/theirs.so skipped: it is not owned by "
                                                     "you or root"});
    EXPECT_EQ(scene.loader->size(), 0u);
}

TEST(PlugIns, MissingFoldersLoadNothingQuietly) {
    PluginScene scene;
    fs::remove_all(scene.plugins);
    fs::remove_all(scene.installed);
    EXPECT_TRUE(scene.Load().empty());
    EXPECT_EQ(scene.loader->size(), 0u);
}

TEST(PosixDynamicLibrary, OpensOnlyAbsolutePathsAndSaysWhyNot) {
    PosixDynamicLibrary library;
    // dlopen would search the library path for a name without a slash, so such a name has to be
    // refused beforehand.
    EXPECT_FALSE(library.Open("sample_plugin.so"));
    EXPECT_NE(library.Error().find("not an absolute path"), std::string::npos);
    EXPECT_FALSE(library.Open("/nonexistent/x.so"));
    EXPECT_NE(library.Error().find("/nonexistent/x.so"), std::string::npos) << library.Error();
    // The same object opens a module after two failures. This one is an ASSERT because the symbol
    // lookups below need an open library.
    ASSERT_TRUE(library.Open(SELTR_SAMPLE_PLUGIN)) << library.Error();
    EXPECT_NE(library.Symbol("PlugInit"), nullptr);
    EXPECT_EQ(library.Symbol("NoSuchEntry"), nullptr);
    EXPECT_NE(library.Error().find("NoSuchEntry"), std::string::npos) << library.Error();
    // The sample's own helpers stay inside it.
    EXPECT_EQ(library.Symbol("OnMessage"), nullptr);
    library.Close();
    EXPECT_FALSE(library.IsOpen());
}

}  // namespace
