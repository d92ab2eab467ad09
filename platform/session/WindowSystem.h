#pragma once

#include <QByteArray>

// The window system the programs draw on, decided once at the start, before the toolkit starts.
// The show, the setup dialog and the subscription program ask it what they may count on.
enum class WindowSystem {
    X11,     // an X server (XWayland too, when QT_QPA_PLATFORM=xcb asks for it)
    Wayland, // a Wayland compositor, through the toolkit's own Wayland support
    Other,   // another toolkit platform named in QT_QPA_PLATFORM (offscreen, vnc, ...)
};

// The environment variables the decision reads.
struct SessionVariables {
    QByteArray qtPlatform;     // QT_QPA_PLATFORM
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray x11Display;     // DISPLAY
    QByteArray sessionType;    // XDG_SESSION_TYPE
};
SessionVariables CurrentSessionVariables();

// The rule. A platform named in QT_QPA_PLATFORM wins (its first choice: "xcb" is X11, "wayland"
// and its variants Wayland, anything else Other). Otherwise a named compositor (WAYLAND_DISPLAY)
// or a Wayland session (XDG_SESSION_TYPE) means Wayland, also beside an X display (XWayland),
// unless the program is to draw into another program's X window (a saver daemon's) and an X
// display is named: only X11 reaches that window. X11 everywhere else.
WindowSystem DecideWindowSystem(const SessionVariables& variables, bool drawsIntoXWindow = false);

// The toolkit's platform plugin for a window system: "xcb", "wayland"; empty for Other.
QByteArray PlatformPlugin(WindowSystem system);

// Decides from this process's environment and has the toolkit start on that window system
// (QT_QPA_PLATFORM is set when the user named none; programs started later see the same
// choice). Call it before the application object is made.
WindowSystem ChooseWindowSystem(bool drawsIntoXWindow = false);

// The window system the running application is on; before it exists, the one the toolkit is
// about to start on.
WindowSystem CurrentWindowSystem();

// Whether a program may hold the keyboard and the pointer for itself (grabs), and so keep every
// key and movement to itself: not on Wayland, where the compositor alone decides where input
// goes. A password that guards the end of a show protects nothing without it.
bool ProgramsHoldInput();

// Whether a program can reach another program's window by its id, to draw into it or to stand
// over it (the preview's host, a daemon's window, the password dialog's owner): X11's windows
// only, never on Wayland.
bool ForeignWindowsReachable();

// Whether a window covers an output by asking the compositor for full screen on it (Wayland:
// the compositor places every window) rather than by placing itself over it (X11).
bool CompositorPlacesWindows();
