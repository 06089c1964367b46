// The program as a whole: the start-up sequence (settings, data files, the
// server connection, the main window, channels, plug-ins, the command-line
// address) when it is made, and the shutdown sequence (what is written back
// at exit) when it goes. main() runs the event loop in between; the
// whole-program tests make one in their own process.
#pragma once

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class ClientCore;
class QtDesktop;
struct AppSettings;

class SeltraApp {
  public:
    // arguments: the command line, the program's name first. The profile
    // and the program folder come from SELTR_HOME or the user's folders;
    // the QApplication exists already.
    explicit SeltraApp(const QStringList& arguments);
    ~SeltraApp();
    SeltraApp(const SeltraApp&) = delete;
    SeltraApp& operator=(const SeltraApp&) = delete;

    // What is kept at exit, written now: the current server, the server
    // list, the channel file and the windows' placement (the desktop's
    // logout asks for it before it ends the program).
    void WriteBack();

    ClientCore& core();
    QtDesktop& desktop();
    AppSettings& settings();
    // Failures to write that no window could show (before the main window
    // existed, or after it was gone); main() shows them in a box.
    const std::vector<std::string>& unseenErrors() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
