#include "platform/x11/DisplayCheck.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

constexpr int kMaxPaletteDepth = 8;

QByteArray FirstPlatformPlugin(const QByteArray& spec)
{
    // QT_QPA_PLATFORM may list fallbacks ("wayland;xcb") and options ("xcb:option=value").
    return spec.split(';').constFirst().split(':').constFirst().trimmed();
}

} // namespace

DisplayEnvironment CurrentDisplayEnvironment()
{
    DisplayEnvironment environment;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        environment.qtPlatform = QGuiApplication::platformName().toLatin1();
    else
        environment.qtPlatform = FirstPlatformPlugin(qgetenv("QT_QPA_PLATFORM"));
    if (environment.qtPlatform.isEmpty())
        environment.qtPlatform = "xcb";
    environment.x11Display = qgetenv("DISPLAY");
    return environment;
}

std::optional<int> X11RootDepth(const QByteArray& displayName)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName.constData(), &screenNumber);
    std::optional<int> depth;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem > 0)
            depth = screens.data->root_depth;
    }
    xcb_disconnect(connection);
    return depth;
}

bool PassesColourTest(const DisplayEnvironment& environment)
{
    if (environment.qtPlatform != "xcb" || environment.x11Display.isEmpty())
        return true;
    const std::optional<int> depth = X11RootDepth(environment.x11Display);
    return !depth || *depth > kMaxPaletteDepth;
}
