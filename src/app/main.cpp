// seltr [irc:address]: start-up, the run, and what is written back at exit.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPalette>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/debug_trace.h"
#include "core/paths.h"
#include "frames/frame_main.h"
#include "client/client_core.h"
#include "net/dcc_names.h"
#include "net/server_address.h"
#include "net/server_sock.h"
#include "platform/qt/posix_dynamic_library.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/posix_transfer_file.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_sound.h"
#include "platform/qt/qt_stores.h"
#include "platform/qt/sjis_codec.h"
#include "plugins/plugin_loader.h"
#include "settings/app_settings.h"
#include "settings/channel_store.h"
#include "settings/font_set.h"
#include "settings/server_list.h"
#include "ui/font_map.h"
#include "ui/qt_desktop.h"

namespace {
// SIGTERM and SIGINT (a logout, a Ctrl-C in the terminal) end the run the
// way closing the window does, so that what is saved at exit is saved.
int g_signalPipe[2] = {-1, -1};
bool g_quitBySignal = false;

void OnQuitSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void QuitOnSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        // A second signal while the first still waits for the server: the
        // user (or the session manager) wants out now.
        if (g_quitBySignal) ::_exit(1);
        g_quitBySignal = true;
        // The main window quits the server first when connected, and ends
        // the program when it closes.
        QApplication::closeAllWindows();
    });
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// Where plug-ins may come from, in the file system's encoding. The DCC
// receive folder is named so that it is never one of them: files there
// come from other people.
PluginFolders PlugInPlaces(const AppSettings& settings) {
    PluginFolders folders;
    folders.programFolder = NativePath(ProgramFolder());
    folders.executableFolder =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    const std::string downloads =
        UnicodeToSjis(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    folders.dccReceiveFolder = NativePath(
        DccReceiveFolder(settings.DccReceive.Directory, !qEnvironmentVariableIsEmpty("SELTR_HOME"),
                         ProgramFolder(), downloads));
    return folders;
}

std::string NativePathToSjis(std::string_view nativePath) {
    return UnicodeToSjis(
        QFile::decodeName(QByteArray(nativePath.data(), qsizetype(nativePath.size()))));
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Dovra");
    QApplication::setApplicationName("seltr");
    QApplication::setApplicationDisplayName("Seltra");
    QApplication::setApplicationVersion(SELTR_VERSION);
    QApplication::setDesktopFileName("seltr");
    QuitOnSignals(app);

    SetNativePathConverter(&SjisPathToNative);
    SetProgramFolder(UnicodeToSjis(ProgramFolderPath()));

    // Failures to write are shown in the main window; before it exists and
    // after it is gone they are kept and shown in a message box.
    FrameMain* mainFrame = nullptr;
    std::vector<std::string> unseenErrors;
    const ErrorReporter report = [&](const std::string& text) {
        std::fprintf(stderr, "seltr: %s\n", SjisToUnicode(text).toLocal8Bit().constData());
        if (mainFrame)
            mainFrame->PrintLine({}, text, LineKind::kError, true);
        else
            unseenErrors.push_back(text);
    };

    const std::unique_ptr<QtProfileStore> profile = OpenProfile();
    QtFiles files;
    SecretServiceStore secrets;
    AppSettings settings;
    SettingsStore store(*profile, &secrets, report);

    const QPalette palette = app.palette();
    FontSet fonts = LoadFonts(*profile, FromQColor(palette.color(QPalette::Text)),
                              FromQColor(palette.color(QPalette::Base)));
    store.LoadPasswordKey(settings);
    ServerList servers(files, ProgramFilePath("servers.txt"), report, &secrets,
                       settings.Options.PasswordKey);
    servers.LoadServerList();
    store.LoadServerEntry(settings);
    store.LoadSettings(settings);
    SetCurrentSettings(&settings);

    QtClock clock;
    QtTimers timers;
    QtResolver resolver;
    QtSocketFactory sockets;
    QtSound sound;
    CServerSock sock(clock, timers, resolver, std::make_unique<PosixStreamSocket>());
    SetServerSock(&sock);

    // The command line's server address replaces the current server.
    bool connectNow = settings.Options.ConnectOnStartup != 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i].startsWith('-')) continue;
        const ServerAddress address = ParseServerAddress(UnicodeToSjis(args[i]));
        if (!address.host.empty()) {
            settings.CurrentServer.Hostname = address.host;
            settings.CurrentServer.Port = address.port;
            settings.CurrentServer.Password = address.password;
        }
        connectNow = true;
        break;
    }

    ChannelStore channels(files, ProgramFilePath("channels.txt"), report);
    QtDesktop desktop(&fonts);
    desktop.SetProfile(profile.get());
    QtShell shell;
    ClientPlatform platform{&files, report, &sockets};
    platform.sound = &sound;
    platform.resolver = &resolver;
    platform.shell = &shell;
    PosixTransferFiles transferFiles;
    platform.transferFiles = &transferFiles;
    PluginLoader plugins(PlugInPlaces(settings), MakePosixDynamicLibrary, NativePathToSjis);
    platform.plugins = &plugins;
    auto core = std::make_unique<ClientCore>(sock, clock, timers, settings, store, &channels,
                                             &servers, desktop, std::move(platform));
    desktop.SetCore(core.get());
    mainFrame = &core->mainFrame();
    for (const std::string& text : unseenErrors)
        mainFrame->PrintLine({}, text, LineKind::kError, true);
    unseenErrors.clear();

    if (settings.Options.Debug) OpenDebugTrace();
    channels.LoadChannelStore();

    // Posted, so that it runs from the event loop once start-up is done,
    // and only while the Connect command is enabled.
    if (connectNow)
        QTimer::singleShot(0, &app, [&core] {
            if (core->session().CanConnect()) core->session().ConnectCommand();
        });
    // A first start knows no server: say where to give one, rather than
    // leave Connect greyed without a word.
    if (settings.CurrentServer.Hostname.empty())
        mainFrame->PrintLine({},
                             "*No server is set. Start Seltra with irc://host:port, or set "
                             "Hostname and Port under [Server] in " +
                                 UnicodeToSjis(QString::fromStdString(profile->Location())) +
                                 "; then use Server > Connect (Ctrl+A).",
                             LineKind::kStatus, true);

    const int rc = app.exec();

    if (sock.IsConnectingOrConnected()) sock.CloseConnection();
    store.SaveServerEntry(settings);
    servers.SaveServerList();
    mainFrame = nullptr;
    core.reset();
    // Nothing can call into a plug-in any more.
    plugins.UnloadPlugIns();
    SetServerSock(nullptr);
    channels.SaveChannelStore();
    CloseDebugTrace();
    SetCurrentSettings(nullptr);
    // Nobody may be there to see a box after a signal; stderr has it.
    if (!unseenErrors.empty() && !g_quitBySignal) {
        QStringList lines;
        for (const std::string& text : unseenErrors) lines << SjisToUnicode(text);
        QMessageBox::warning(nullptr, "Seltra", lines.join('\n'));
    }
    return rc;
}
