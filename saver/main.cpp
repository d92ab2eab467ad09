// The saver's entry: decides the run mode from the command line, refuses palette displays,
// keeps a single running copy, and hands over to the password change, the show or the setup
// dialog. Every path ends the process with exit code 0.
#include "platform/x11/ColourErrorBox.h"
#include "platform/x11/DisplayCheck.h"
#include "platform/password/PasswordService.h"
#include "platform/process/SingleInstance.h"
#include "platform/process/TerminationSignals.h"
#include "platform/store/UserStore.h"
#include "saver/CommandLineHelp.h"
#include "saver/Preview.h"
#include "saver/RunMode.h"
#include "saver/Settings.h"
#include "saver/ShowWindow.h"
#include "saver/SetupDialog.h"

#include <QApplication>

namespace {
int RunPasswordChange(int argc, char** argv, const QString& handleText)
{
    const auto parent = ParseWindowHandle(handleText);
    if (!parent)
        return 0; // no window named: nothing is shown or changed
    QApplication app(argc, argv);
    UserStore store;
    RunChangePasswordDialog(*parent, store);
    return 0;
}

int RunShow(QApplication& app, UserStore& store, std::optional<unsigned long> daemonWindow)
{
    SaverSettings settings;
    ShowWindow scrn(settings, daemonWindow ? ShowWindow::Kind::Embedded : ShowWindow::Kind::RealShow, &store,
               daemonWindow.value_or(0));
    LoadSettings(settings, store);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &scrn,
                     [&scrn] {
                         scrn.close();
                         QCoreApplication::quit(); // an embedded show is no top-level window
                     });
    scrn.show();
    app.exec();
    return 0;
}

int RunConfigure(QApplication& app, UserStore& store)
{
    SaverSettings settings;
    SetupDialog setup(settings, store);
    LoadSettings(settings, store);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &setup, &QDialog::reject);
    setup.show();
    setup.raise();
    setup.activateWindow();
    app.exec();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // --help, -h and --version answer before anything touches the display.
    if (const std::optional<int> code = AnswerInformationalOption(argc, argv))
        return *code;

    const QString switchText = SwitchText(argc > 1 ? argv[1] : nullptr);
    const QString handleText = SwitchText(argc > 2 ? argv[2] : nullptr);

    RunMode mode = RunMode::Show;
    if (IsPasswordSwitch(switchText))
        mode = RunMode::PasswordChange;
    if (IsPreviewSwitch(switchText)) {
        if (!PassesColourTest()) {
            ShowColourErrorBox();
            return 0;
        }
        mode = RunMode::Preview;
    }
    if (IsConfigureSwitch(switchText)) {
        if (!PassesColourTest()) {
            ShowColourErrorBox();
            return 0;
        }
        mode = RunMode::Configure;
    }
    if (mode == RunMode::PasswordChange)
        return RunPasswordChange(argc, argv, handleText);

    SingleInstance instance;
    if (instance.outcome() == SingleInstance::Outcome::HeldElsewhere)
        return 0;

    if (mode == RunMode::Preview) {
        // Without a window number there is nothing to draw into.
        if (const auto hostWindow = ParseWindowHandle(handleText))
            RunPreview(*hostWindow);
        instance.close();
        return 0;
    }
    if (!PassesColourTest()) {
        ShowColourErrorBox();
        instance.close();
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    UserStore store;
    const int code =
        mode == RunMode::Configure
            ? RunConfigure(app, store)
            : RunShow(app, store, SaverDaemonWindow(switchText, handleText, qgetenv("XSCREENSAVER_WINDOW")));
    instance.close();
    return code;
}
