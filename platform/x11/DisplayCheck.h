#pragma once

#include <QByteArray>
#include <optional>

// The display the program is about to draw on, as far as the colour test cares.
struct DisplayEnvironment {
    QByteArray qtPlatform;          // Qt platform plugin name ("xcb", "offscreen", "wayland", ...)
    QByteArray x11Display;          // the X display name ($DISPLAY); empty when there is none
    QByteArray waylandDisplay = {}; // the compositor's socket ($WAYLAND_DISPLAY); may be empty
};

// The current environment: the running Qt application's platform when one exists, otherwise
// the first plugin named in QT_QPA_PLATFORM, otherwise the plugin of the window system the
// session decides (DecideWindowSystem: "wayland" where a compositor is named, "xcb" elsewhere).
DisplayEnvironment CurrentDisplayEnvironment();

// Root window depth of the default screen of an X display; nullopt when it cannot be reached.
std::optional<int> X11RootDepth(const QByteArray& displayName);

// What the start needs of the display, read with one connection: the environment and, for the
// X11 platform, the root depth (nothing when the display cannot be reached); for Wayland,
// whether the compositor answers.
struct DisplayProbe {
    DisplayEnvironment environment;
    std::optional<int> rootDepth;
    bool compositorAnswers = false;
};
DisplayProbe ProbeDisplay(const DisplayEnvironment& environment);
inline DisplayProbe ProbeDisplay() { return ProbeDisplay(CurrentDisplayEnvironment()); }

// The colour test (HasEnoughColours on a display already probed). Palette displays (root
// depth of 8 bits or fewer) fail it. A display that is
// not X11 (another Qt platform, or no X display named) passes, and so does an X display that
// cannot be reached: there is nothing to judge (DisplayReachable says so).
bool HasEnoughColours(const DisplayProbe& display);
inline bool PassesColourTest(const DisplayEnvironment& environment)
{
    return HasEnoughColours(ProbeDisplay(environment));
}
inline bool PassesColourTest() { return HasEnoughColours(ProbeDisplay()); }

// Whether the toolkit will find the display it needs: for the X11 platform, an X display named
// by DISPLAY that accepts a connection; for Wayland, a compositor on the socket WAYLAND_DISPLAY
// names. Other platforms answer for themselves (true).
bool DisplayReachable(const DisplayProbe& display);

// The one line that says why DisplayReachable() failed, naming DISPLAY (or WAYLAND_DISPLAY),
// without a line break.
QByteArray NoDisplayMessage(const DisplayEnvironment& environment);
