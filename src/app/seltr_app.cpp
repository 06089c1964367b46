#include "app/seltr_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPalette>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <optional>

#include "client/client_core.h"
#include "core/debug_trace.h"
#include "core/paths.h"
#include "frames/frame_main.h"
#include "net/dcc_names.h"
#include "net/server_address.h"
#include "net/server_sock.h"
#include "platform/qt/posix_dynamic_library.h"
#include "platform/qt/posix_listen_socket.h"
#include "platform/qt/posix_transfer_file.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_sound.h"
#include "platform/qt/qt_stores.h"
#include "platform/qt/secret_service_store.h"
#include "platform/qt/sjis_codec.h"
#include "platform/qt/tls_stream_socket.h"
#include "plugins/plugin_loader.h"
#include "settings/app_settings.h"
#include "settings/channel_store.h"
#include "settings/font_set.h"
#include "settings/send_codes.h"
#include "settings/server_list.h"
#include "ui/font_map.h"
#include "ui/frame_widget.h"
#include "ui/qt_desktop.h"

namespace {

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

// The command line's server address, the first argument that is not a
// switch; none without one.
std::optional<ServerAddress> CommandLineAddress(const QStringList& arguments) {
    for (int i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith('-')) return ParseServerAddress(UnicodeToSjis(arguments[i]));
    return std::nullopt;
}

}  // namespace

// In the order they are made; they go in the reverse order, after the
// shutdown sequence of ~SeltraApp has run.
struct SeltraApp::Parts {
    FrameMain* mainFrame = nullptr;
    std::vector<std::string> unseenErrors;
    ErrorReporter report;
    std::unique_ptr<QtProfileStore> profile;
    QtFiles files;
    SecretServiceStore secrets;
    AppSettings settings;
    std::unique_ptr<SettingsStore> store;
    FontSet fonts;
    std::unique_ptr<ServerList> servers;
    QtClock clock;
    QtTimers timers;
    QtResolver resolver;
    QtSocketFactory sockets;
    QtSound sound;
    std::unique_ptr<CServerSock> sock;
    std::unique_ptr<ChannelStore> channels;
    std::unique_ptr<SendCodes> sendCodes;
    QtShell shell;
    PosixTransferFiles transferFiles;
    std::unique_ptr<PluginLoader> plugins;
    // It owns the desktop, which it makes first and which goes last.
    std::unique_ptr<ClientCore> core;
    QtDesktop* desktop = nullptr;
};

SeltraApp::SeltraApp(const QStringList& arguments) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    SetNativePathConverter(&SjisPathToNative);
    SetProgramFolder(UnicodeToSjis(ProgramFolderPath()));

    // Failures to write are shown in the main window; before it exists and
    // after it is gone they are kept and shown in a message box.
    p.report = [&p](const std::string& text) {
        std::fprintf(stderr, "seltr: %s\n", SjisToUnicode(text).toLocal8Bit().constData());
        if (p.mainFrame)
            p.mainFrame->PrintLine({}, text, LineKind::kError, true);
        else
            p.unseenErrors.push_back(text);
    };

    p.profile = OpenProfile();
    p.store = std::make_unique<SettingsStore>(*p.profile, &p.secrets, p.report);
    const QPalette palette = QApplication::palette();
    p.fonts = LoadFonts(*p.profile, FromQColor(palette.color(QPalette::Text)),
                        FromQColor(palette.color(QPalette::Base)));
    p.store->LoadPasswordKey(p.settings);
    p.servers = std::make_unique<ServerList>(p.files, ProgramFilePath("servers.txt"), p.report,
                                             &p.secrets, p.settings.Options.PasswordKey);
    p.servers->LoadServerList();
    p.store->LoadServerEntry(p.settings);
    p.store->LoadSettings(p.settings);
    p.sendCodes = std::make_unique<SendCodes>(*p.profile, p.report);

    p.sock = std::make_unique<CServerSock>(
        p.clock, p.timers, p.resolver,
        std::make_unique<TlsStreamSocket>(std::make_unique<PosixStreamSocket>()));

    // The command line's server address replaces the current server, and
    // connects whatever ConnectOnStartup says.
    bool connectNow = p.settings.Options.ConnectOnStartup != 0;
    const std::optional<ServerAddress> address = CommandLineAddress(arguments);
    // A first start: no server stored, none listed and none given.
    const bool firstStart =
        !address && p.settings.CurrentServer.Hostname.empty() && p.servers->Entries().empty();
    if (address) {
        if (!address->host.empty()) {
            p.settings.CurrentServer.Hostname = address->host;
            p.settings.CurrentServer.Port = address->port;
            p.settings.CurrentServer.Password = address->password;
            p.settings.CurrentServer.Tls = address->tls ? 1 : 0;
        }
        connectNow = true;
    }

    p.channels = std::make_unique<ChannelStore>(p.files, ProgramFilePath("channels.txt"), p.report);
    ClientPlatform platform{&p.files, p.report, &p.sockets};
    platform.sound = &p.sound;
    platform.resolver = &p.resolver;
    platform.shell = &p.shell;
    platform.transferFiles = &p.transferFiles;
    platform.sendCodes = p.sendCodes.get();
    p.plugins = std::make_unique<PluginLoader>(PlugInPlaces(p.settings), MakePosixDynamicLibrary,
                                               NativePathToSjis);
    platform.plugins = p.plugins.get();
    const ClientCore::DesktopMaker makeDesktop = [&p](ClientCore& core) {
        auto desktop = std::make_unique<QtDesktop>(core, &p.fonts, p.profile.get());
        p.desktop = desktop.get();
        return desktop;
    };
    p.core = std::make_unique<ClientCore>(*p.sock, p.clock, p.timers, p.settings, *p.store,
                                          p.channels.get(), p.servers.get(), makeDesktop,
                                          std::move(platform));
    if (address) p.core->session().SetStartChannel(AddressChannel(address->rest));
    p.mainFrame = &p.core->mainFrame();
    for (const std::string& text : p.unseenErrors)
        p.mainFrame->PrintLine({}, text, LineKind::kError, true);
    p.unseenErrors.clear();

    // A logout may end the program without closing its windows.
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp,
                     [this](QSessionManager&) { WriteBack(); });

    if (p.settings.Options.Debug) OpenDebugTrace();
    p.channels->LoadChannelStore();

    // Posted, so that it runs from the event loop once start-up is done,
    // and only while the Connect command is enabled.
    if (connectNow)
        QTimer::singleShot(0, QCoreApplication::instance(), [core = p.core.get()] {
            if (core->session().CanConnect()) core->session().ConnectCommand();
        });
    // Without a server say where to give one, rather than leave Connect
    // greyed without a word.
    if (p.settings.CurrentServer.Hostname.empty())
        p.mainFrame->PrintLine({},
                               "*No server is set. Choose one on the Server page of Setup "
                               "(Ctrl+S), or start Seltra with irc://host:port; then use "
                               "Server > Connect (Ctrl+A).",
                               LineKind::kStatus, true);
    // A first start opens the setup on the Server page, once the main
    // window is up.
    if (firstStart)
        QTimer::singleShot(0, &static_cast<FrameWidget&>(p.mainFrame->window()),
                           [desktop = p.desktop] { desktop->OpenSetup(0); });
}

void SeltraApp::WriteBack() {
    Parts& p = *parts_;
    p.store->SaveServerEntry(p.settings);
    p.servers->SaveServerList();
    p.channels->SaveChannelStore();
    p.desktop->SavePlacements();
    p.profile->Flush();
}

SeltraApp::~SeltraApp() {
    Parts& p = *parts_;
    if (p.sock->IsConnectingOrConnected()) p.sock->CloseConnection();
    p.store->SaveServerEntry(p.settings);
    p.servers->SaveServerList();
    p.mainFrame = nullptr;
    // The windows go with their frames, and keep their placement; the
    // desktop goes after them.
    p.desktop = nullptr;
    p.core.reset();
    // Nothing can call into a plug-in any more.
    p.plugins->UnloadPlugIns();
    p.channels->SaveChannelStore();
    CloseDebugTrace();
    p.profile->Flush();
}

ClientCore& SeltraApp::core() {
    return *parts_->core;
}

QtDesktop& SeltraApp::desktop() {
    return *parts_->desktop;
}

AppSettings& SeltraApp::settings() {
    return parts_->settings;
}

const std::vector<std::string>& SeltraApp::unseenErrors() const {
    return parts_->unseenErrors;
}
