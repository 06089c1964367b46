// seltr [irc:address]: start-up, the run, and what is written back at exit.
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "app/seltr_app.h"
#include "platform/qt/sjis_codec.h"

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
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Dovra");
    QApplication::setApplicationName("seltr");
    QApplication::setApplicationDisplayName("Seltra");
    QApplication::setApplicationVersion(SELTR_VERSION);
    QApplication::setDesktopFileName("seltr");
    QuitOnSignals(app);

    std::optional<SeltraApp> seltr(std::in_place, QApplication::arguments());
    const int rc = QApplication::exec();
    const std::vector<std::string> unseen = seltr->unseenErrors();
    seltr.reset();
    // Nobody may be there to see a box after a signal; stderr has it.
    if (!unseen.empty() && !g_quitBySignal) {
        QStringList lines;
        for (const std::string& text : unseen) lines << SjisToUnicode(text);
        QMessageBox::warning(nullptr, "Seltra", lines.join('\n'));
    }
    return rc;
}
