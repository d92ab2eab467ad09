// The subscription program: one window that invites the user onto the announcement e-mail
// list. It reads no command line and keeps no settings; it ends with its window, after the
// sign-up request, on SIGTERM, SIGINT or SIGHUP, or when its pictures fail, and every way
// deletes the side panel's temporary pictures. --help, -h and --version only print.
#include "common/InformationalOptions.h"
#include "common/TempDir.h"
#include "platform/process/TerminationSignals.h"
#include "platform/session/WindowSystem.h"
#include "subscribe/PanelPictures.h"
#include "subscribe/SubscribeWindow.h"

#include <QApplication>

#include <cstdlib>

namespace {
// What --help prints after "Usage: NAME ".
constexpr const char* kUsage =
    "\n"
    "Invites you onto Halverin's announcement e-mail list: type your address and choose\n"
    "Subscribe! to open the sign-up page in your web browser.\n"
    "\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n";

// The signal handlers go in before main and before the start-up code of the shared libraries
// (the dynamic loader runs .preinit_array first), so that a signal that comes while the program
// starts ends it the orderly way instead of killing it.
[[gnu::used, gnu::section(".preinit_array")]] void (*const installHandlersFirst)() =
    &InstallTerminationHandlers;

// A temporary folder of this run's own (made where the shared one is unusable) goes at every
// end, also when the toolkit ends the process on losing the X server.
void RemoveOwnTempDirAtExit() { RemoveOwnTempDir(); }
} // namespace

int main(int argc, char** argv)
{
    // In place already (installHandlersFirst); this call only makes sure.
    InstallTerminationHandlers();
    if (const std::optional<int> code = AnswerInformationalOption(argc, argv, kUsage))
        return *code;
    std::atexit(RemoveOwnTempDirAtExit);
    // A signal during the start: nothing has been shown or unpacked yet, so the orderly end is
    // simply to end.
    if (TerminationRequested())
        return 0;
    ChooseWindowSystem(); // X11 or Wayland, before the toolkit starts
    QApplication app(argc, argv);
    if (TerminationRequested())
        return 0;
    // The window decides when the program ends and with which exit code.
    QApplication::setQuitOnLastWindowClosed(false);
    SubscribeWindow window;
    // The toolkit ends the process with exit() when it loses the X server; the pictures go then
    // too.
    std::atexit(&PanelPictures::DeleteAllAlive);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window,
                     &QWidget::close);
    window.show();
    window.raise();
    window.activateWindow();
    return app.exec();
}
