/*
 * Works out which Qt platform the program will draw on and which display names go with it, tries
 * that display, and answers later questions from the result. CurrentDisplayEnvironment supplies
 * the names, ProbeDisplay does the connecting, and HasEnoughColours and DisplayReachable read only
 * the stored probe. A missing root depth means opposite things to those two: the colour test
 * passes, while an xcb display counts as unreachable.
 */
#include "platform/x11/DisplayCheck.h"

#include <QGuiApplication>

#include "platform/session/WaylandSocket.h"
#include "platform/session/WindowSystem.h"
#include "platform/x11/Xcb.h"

namespace {

// The comparison is strict: a root depth of 8 fails and one of 15 or 16 passes.
constexpr int kMaxPaletteDepth = 8;

// Splitting gives at least one element even for an empty value, so constFirst() is valid and the
// result is then empty. "xcb:a=b;wayland" gives "xcb".
QByteArray FirstPlatformPlugin(const QByteArray& spec)
{
    // QT_QPA_PLATFORM may list fallbacks ("wayland;xcb") and options ("xcb:option=value").
    return spec.split(';').constFirst().split(':').constFirst().trimmed();
}

} // namespace

DisplayEnvironment CurrentDisplayEnvironment()
{
    DisplayEnvironment environment;
    // The cast fails for a missing application and for a plain QCoreApplication alike; neither has
    // a platform name to ask for.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        environment.qtPlatform = QGuiApplication::platformName().toLatin1();
    else
        environment.qtPlatform = FirstPlatformPlugin(qgetenv("QT_QPA_PLATFORM"));
    // Unset, the platform is the window system the session decides (see WindowSystem.h).
    if (environment.qtPlatform.isEmpty())
        environment.qtPlatform = PlatformPlugin(DecideWindowSystem(CurrentSessionVariables()));
    environment.x11Display = qgetenv("DISPLAY");
    environment.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    return environment;
}

std::optional<int> X11RootDepth(const QByteArray& displayName)
{
    const XcbConnection display(displayName.constData());
    if (const xcb_screen_t* screen = display.screen())
        return screen->root_depth;
    return std::nullopt;
}

DisplayProbe ProbeDisplay(const DisplayEnvironment& environment)
{
    DisplayProbe probe{environment, std::nullopt};
    // With no display named no connection is tried, and the empty root depth later makes
    // DisplayReachable answer false.
    if (environment.qtPlatform == "xcb" && !environment.x11Display.isEmpty())
        probe.rootDepth = X11RootDepth(environment.x11Display);
    // The prefix also takes in plugin variants such as "wayland-egl".
    if (environment.qtPlatform.startsWith("wayland"))
        probe.compositorAnswers = WaylandCompositorAnswers(environment.waylandDisplay);
    return probe;
}

bool HasEnoughColours(const DisplayProbe& display)
{
    return !display.rootDepth || *display.rootDepth > kMaxPaletteDepth;
}

bool DisplayReachable(const DisplayProbe& display)
{
    if (display.environment.qtPlatform.startsWith("wayland"))
        return display.compositorAnswers;
    return display.environment.qtPlatform != "xcb" || display.rootDepth.has_value();
}

QByteArray NoDisplayMessage(const DisplayEnvironment& environment)
{
    if (environment.qtPlatform.startsWith("wayland")) {
        if (environment.waylandDisplay.isEmpty())
            return "no Wayland compositor: WAYLAND_DISPLAY is not set and wayland-0 does not "
                   "answer";
        return "cannot reach the Wayland compositor \"" + environment.waylandDisplay +
               "\" named by WAYLAND_DISPLAY";
    }
    if (environment.x11Display.isEmpty())
        return "no X display: DISPLAY is not set; start it inside an X session";
    return "cannot open the X display \"" + environment.x11Display + "\" named by DISPLAY";
}
