// seltr [irc:address]: the program's start.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

#include <memory>

#include "core/debug_trace.h"
#include "core/paths.h"
#include "core/text.h"
#include "irc/basic_session.h"
#include "net/server_address.h"
#include "net/server_sock.h"
#include "platform/qt/qt_platform.h"
#include "ui/main_window.h"
#include "ui/sjis_codec.h"

namespace {
// $SELTR_HOME, or the per-user data folder; created on first use.
QString ProgramFolderPath() {
    const QByteArray home = qgetenv("SELTR_HOME");
    QString folder = home.isEmpty()
                         ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                         : QString::fromLocal8Bit(home);
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

std::string LoginName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
    return {};
}

// A nick made from the login name, valid on any server.
std::string DefaultNick() {
    std::string nick;
    for (char c : LoginName()) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (ok) nick += c;
    }
    if (nick.empty() || !IsValidNick(nick)) nick = "seltra" + nick;
    return nick.substr(0, 9);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Dovra");
    QApplication::setApplicationName("seltr");
    QApplication::setApplicationDisplayName("Seltra");

    SetNativePathConverter(&SjisPathToNative);
    SetProgramFolder(UnicodeToSjis(ProgramFolderPath()));

    QtClock clock;
    QtTimers timers;
    QtResolver resolver;
    CServerSock sock(clock, timers, resolver, std::make_unique<PosixStreamSocket>());
    SetServerSock(&sock);

    MainWindow* window = nullptr;
    struct ForwardView : SessionView {
        MainWindow** w;
        void ShowLine(int kind, std::string_view text) override {
            if (*w) (*w)->ShowLine(kind, text);
        }
        void SetStatus(std::string_view text) override {
            if (*w) (*w)->SetStatus(text);
        }
        void ConnectionChanged(bool c) override {
            if (*w) (*w)->ConnectionChanged(c);
        }
    } forward;
    forward.w = &window;

    BasicSession session(sock, forward);
    const std::string login = LoginName();
    session.SetIdentity(DefaultNick(), login.empty() ? "seltra" : login, "Seltra user");

    bool connectNow = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i].startsWith('-')) continue;
        const ServerAddress address = ParseServerAddress(UnicodeToSjis(args[i]));
        if (!address.host.empty()) session.SetServer(address.host, address.port, address.password);
        connectNow = true;
        break;
    }

    auto mainWindow = std::make_unique<MainWindow>(session);
    window = mainWindow.get();
    mainWindow->show();
    if (connectNow)
        QTimer::singleShot(0, mainWindow.get(), [&session, &mainWindow] {
            session.Connect();
            mainWindow->RefreshActions();
        });

    const int rc = app.exec();
    window = nullptr;
    mainWindow.reset();
    if (sock.IsConnectingOrConnected()) sock.CloseConnection();
    SetServerSock(nullptr);
    CloseDebugTrace();
    return rc;
}
