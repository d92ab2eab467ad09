// The saver's entry: decides the run mode from the command line, refuses palette displays,
// keeps a single running copy, and hands over to the password change, the show or the setup
// dialog. Every path ends the process with exit code 0, but for a display that cannot be
// reached (1, with one line on standard error).
#include "common/InformationalOptions.h"
#include "common/TempDir.h"
#include "platform/password/PasswordService.h"
#include "platform/process/SingleInstance.h"
#include "platform/process/TerminationSignals.h"
#include "platform/session/WindowSystem.h"
#include "platform/store/UserStore.h"
#include "platform/x11/ColourErrorBox.h"
#include "platform/x11/DisplayCheck.h"
#include "platform/x11/ForeignWindow.h"
#include "saver/AddToXScreenSaver.h"
#include "saver/Media.h"
#include "saver/Preview.h"
#include "saver/RunMode.h"
#include "saver/Settings.h"
#include "saver/SetupDialog.h"
#include "saver/ShowOptions.h"
#include "saver/ShowWindow.h"
#include "saver/setup/SetupBitmaps.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <optional>

namespace {

// What --help prints after "Usage: NAME ".
constexpr const char* kUsage =
    "[SWITCH [WINDOW]]\n"
    "Halverin: a photo-slideshow screen saver.\n"
    "\n"
    "  /s            run the slideshow full screen\n"
    "  /c            open the setup dialog (also with no switch at all)\n"
    "  /p WINDOW     draw the preview into the X window WINDOW (decimal)\n"
    "  /a WINDOW     change the screen-saver password (dialog over WINDOW)\n"
    "  -root         run inside the window of a screen-saver daemon\n"
    "                (XSCREENSAVER_WINDOW names it)\n"
    "  -window-id ID run inside the window ID (preview of a daemon's settings)\n"
    "\n"
    "  For the show, over the stored settings, for this run only:\n"
    "  -photo-source builtin|photos|both   the pictures the show deals\n"
    "  -photo-folder DIR     the user's photographs, from the folder DIR\n"
    "  -fit whole|fill|stretch   a photograph whole, filling the screen, or\n"
    "                        placed as the built-in pictures\n"
    "  -subfolders, -no-subfolders   look in the folder's subfolders too, or not\n"
    "  -captions, -no-captions       the date and folder as a caption, or not\n"
    "  -backdrop, -no-backdrop       the margins filled with a blurred copy, or not\n"
    "  -pause SECONDS        seconds between pictures (0 to 60)\n"
    "\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "  --add-to-xscreensaver\n"
    "                add Halverin to the programs of ~/.xscreensaver and exit\n"
    "\n"
    "Switches may start with '/' or '-' and are not case-sensitive; options take one\n"
    "or two dashes and may stand anywhere (alone, they run the show).\n"
    "Settings: ~/.config/halverin/user.reg. Manual: man halverin.\n";

// The signal handlers go in before main and before the start-up code of the ninety-odd shared
// libraries (the dynamic loader runs .preinit_array first), so that a signal that comes while
// the program starts already ends it the orderly way.
[[gnu::used, gnu::section(".preinit_array")]] void (*const installHandlersFirst)() =
    &InstallTerminationHandlers;

// Without a display the toolkit would abort: one line that says why, and exit code 1.
bool ReportedMissingDisplay(const DisplayProbe& display, const char* program)
{
    if (DisplayReachable(display))
        return false;
    std::fprintf(stderr, "%s: %s\n", ProgramName(program),
                 NoDisplayMessage(display.environment).constData());
    return true;
}

// The colour test with its error box: true when the display was refused.
bool RefusedForColours(const DisplayProbe& display)
{
    if (HasEnoughColours(display))
        return false;
    ShowColourErrorBox();
    return true;
}

// Exit-time clean-up. The toolkit ends the process with exit() when it loses the X server;
// nothing else would then delete the media or this run's own folder.
void DeleteMediaAtExit() { DeleteMediaFiles(); }
void RemoveOwnTempDirAtExit() { RemoveOwnTempDir(); }
void DeleteSetupBitmapsAtExit() { DeleteSetupBitmaps(); }

int RunPasswordChange(int argc, char** argv, const QString& handleText)
{
    const auto parent = ParseWindowHandle(handleText);
    if (!parent)
        return 0; // no window named: nothing is shown or changed
    const DisplayProbe display = ProbeDisplay();
    if (ReportedMissingDisplay(display, argv[0]))
        return 1;
    // The toolkit cannot paint its dialogs on a palette display: the core-X colour error box
    // says why nothing opens, instead of a crash.
    if (RefusedForColours(display) || TerminationRequested())
        return 0;
    QApplication app(argc, argv);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested,
                     [] { QCoreApplication::exit(0); });
    UserStore store;
    RunChangePasswordDialog(*parent, store);
    return 0;
}

int RunShow(QApplication& app, UserStore& store, const ShowTarget& target,
            const ShowOptions& options, const char* program)
{
    const bool embedded = target.kind == ShowTarget::Kind::Embedded;
    SaverSettings settings;
    ShowWindow showWindow(settings,
                          embedded ? ShowWindow::Kind::Embedded : ShowWindow::Kind::RealShow,
                          &store, target.window);
    LoadSettings(settings, store);
    if (!target.mayPlayMusic)
        settings.PlayMusic = false; // in memory only
    ReportShowOptionProblems(options, program);
    ApplyShowOptions(options, settings); // in memory only: the store keeps its values
    const auto end = [&showWindow] {
        showWindow.close();
        QCoreApplication::quit(); // an embedded show is no top-level window
    };
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &showWindow, end);
    // An embedded show ends with its host window, as the daemon may destroy it without a signal.
    std::unique_ptr<ForeignWindowWatcher> host;
    if (embedded) {
        host = std::make_unique<ForeignWindowWatcher>(target.window);
        QObject::connect(host.get(), &ForeignWindowWatcher::gone, &showWindow, end);
        QObject::connect(host.get(), &ForeignWindowWatcher::resized, &showWindow,
                         [&showWindow] { showWindow.followHostSize(); });
    }
    showWindow.show();
    app.exec();
    return 0;
}

int RunConfigure(QApplication& app, UserStore& store)
{
    SaverSettings settings;
    SetupDialog setup(settings, store);
    LoadSettings(settings, store);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &setup,
                     &QDialog::reject);
    setup.show();
    setup.raise();
    setup.activateWindow();
    app.exec();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Done already (installHandlersFirst); a signal from here on ends the program the orderly
    // way, never mid-save.
    InstallTerminationHandlers();
    // The show's options may stand anywhere; taken out of argv, they leave the command line
    // to read as it always has.
    const ShowOptions showOptions = TakeShowOptions(argc, argv);
    // --help, -h, --version and --add-to-xscreensaver answer before anything touches the display.
    if (const std::optional<int> code = AnswerInformationalOption(
            argc, argv, kUsage, stdout, {{"--add-to-xscreensaver", &AddToXScreenSaver}}))
        return *code;
    // The show frees and allocates large buffers (decoding, the effects' cell lists) picture
    // after picture. glibc raises its mmap threshold each time such a block is freed, after
    // which the next ones come from the heap and fragment it: resident memory climbs in
    // steps over hours. A fixed threshold keeps large blocks in mappings of their own.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    // The show's options alone ask for a show.
    const QString switchText = SwitchText(argc > 1 ? argv[1] : showOptions.given ? "/s" : nullptr);
    const QString handleText = SwitchText(argc > 2 ? argv[2] : nullptr);
    const RunMode mode = DecideRunMode(switchText);
    const ShowTarget target =
        mode == RunMode::Show
            ? DecideShowTarget(SwitchTexts(argc, argv), qgetenv("XSCREENSAVER_WINDOW"))
            : ShowTarget{};
    // X11 or Wayland, once, before anything opens a display; a daemon's window is an X window.
    ChooseWindowSystem(target.kind == ShowTarget::Kind::Embedded);
    if (mode == RunMode::PasswordChange)
        return RunPasswordChange(argc, argv, handleText);

    if (target.kind == ShowTarget::Kind::NoWindow)
        return 0;
    // The preview's window is another program's X window, out of reach on Wayland.
    if (mode == RunMode::Preview && !ForeignWindowsReachable())
        return 0;
    // A preview without a window number draws nothing and needs no display.
    const bool needsDisplay = mode != RunMode::Preview || ParseWindowHandle(handleText);
    // One connection tells both whether the display is there and whether it has colours.
    const DisplayProbe display = ProbeDisplay();
    if (needsDisplay && ReportedMissingDisplay(display, argv[0]))
        return 1;
    // The preview and the setup dialog test the colours before they take the lock, the show
    // after it (so a refused show has held the lock and released it).
    const bool coloursFirst = mode != RunMode::Show;
    if (coloursFirst && RefusedForColours(display))
        return 0;

    // A show embedded in a daemon's window takes no lock (the daemon runs one copy per
    // monitor) and unpacks its media into a folder of its own, away from the other copies.
    std::optional<SingleInstance> instance;
    if (target.kind == ShowTarget::Kind::Embedded) {
        UseOwnTempDir();
    } else {
        instance.emplace();
        if (instance->outcome() == SingleInstance::Outcome::HeldElsewhere)
            return 0;
    }
    // Only now: a copy that gave way to a running one must not delete that one's media.
    std::atexit(RemoveOwnTempDirAtExit);
    if (mode != RunMode::Preview)
        std::atexit(DeleteMediaAtExit);
    if (mode == RunMode::Configure)
        std::atexit(DeleteSetupBitmapsAtExit);

    if (mode == RunMode::Preview) {
        // Without a window number there is nothing to draw into.
        if (const auto hostWindow = ParseWindowHandle(handleText);
            hostWindow && !TerminationRequested())
            RunPreview(*hostWindow);
        return 0;
    }
    if (!coloursFirst && RefusedForColours(display))
        return 0;
    if (TerminationRequested())
        return 0;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    // A daemon window that does not exist: nothing to draw in, and nothing to end the show.
    if (target.kind == ShowTarget::Kind::Embedded && !ForeignWindowExists(target.window))
        return 0;
    UserStore store;
    return mode == RunMode::Configure ? RunConfigure(app, store)
                                      : RunShow(app, store, target, showOptions, argv[0]);
}
