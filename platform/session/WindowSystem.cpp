/*
 * Derives the window system from environment variables and answers capability questions from it.
 * ChooseWindowSystem() records its decision in QT_QPA_PLATFORM, so until a QGuiApplication exists
 * CurrentWindowSystem() reads the same choice back, although it passes no drawsIntoXWindow. After
 * that, the running platform's name decides.
 */
#include "platform/session/WindowSystem.h"

#include <QGuiApplication>

namespace {

// QT_QPA_PLATFORM may list fallbacks ("wayland;xcb") and options ("xcb:option=value").
QByteArray FirstPlugin(const QByteArray& spec)
{
    // split() yields one element even for empty input, so constFirst() is valid;
    // "xcb:option=value;wayland" gives "xcb".
    return spec.split(';').constFirst().split(':').constFirst().trimmed();
}

WindowSystem SystemOfPlugin(const QByteArray& plugin)
{
    if (plugin == "xcb")
        return WindowSystem::X11;
    if (plugin.startsWith("wayland"))
        return WindowSystem::Wayland;
    return WindowSystem::Other;
}

} // namespace

SessionVariables CurrentSessionVariables()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"),
            qgetenv("XDG_SESSION_TYPE")};
}

WindowSystem DecideWindowSystem(const SessionVariables& variables, bool drawsIntoXWindow)
{
    const QByteArray named = FirstPlugin(variables.qtPlatform);
    if (!named.isEmpty())
        return SystemOfPlugin(named);
    // Must precede the Wayland test, which would win under XWayland, where both displays are
    // named.
    if (drawsIntoXWindow && !variables.x11Display.isEmpty())
        return WindowSystem::X11;
    if (!variables.waylandDisplay.isEmpty() || variables.sessionType == "wayland")
        return WindowSystem::Wayland;
    return WindowSystem::X11;
}

QByteArray PlatformPlugin(WindowSystem system)
{
    switch (system) {
    case WindowSystem::X11:
        return "xcb";
    case WindowSystem::Wayland:
        return "wayland";
    case WindowSystem::Other:
        break;
    }
    // ChooseWindowSystem() never gets here: it asks only when no plugin is named, and the decision
    // is then X11 or Wayland.
    return {};
}

WindowSystem ChooseWindowSystem(bool drawsIntoXWindow)
{
    const SessionVariables variables = CurrentSessionVariables();
    const WindowSystem system = DecideWindowSystem(variables, drawsIntoXWindow);
    // The toolkit's own default would be X11 outside a session that calls itself Wayland.
    if (FirstPlugin(variables.qtPlatform).isEmpty())
        qputenv("QT_QPA_PLATFORM", PlatformPlugin(system));
    return system;
}

WindowSystem CurrentWindowSystem()
{
    // A plain QCoreApplication fails this cast too, leaving the environment to decide.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return SystemOfPlugin(QGuiApplication::platformName().toLatin1());
    return DecideWindowSystem(CurrentSessionVariables());
}

bool ProgramsHoldInput() { return CurrentWindowSystem() != WindowSystem::Wayland; }

bool CompositorPlacesWindows() { return CurrentWindowSystem() == WindowSystem::Wayland; }

bool ForeignWindowsReachable() { return CurrentWindowSystem() != WindowSystem::Wayland; }
