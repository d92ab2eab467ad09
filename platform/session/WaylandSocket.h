#pragma once

#include <QByteArray>

// Whether a Wayland compositor accepts connections on the socket that WAYLAND_DISPLAY names
// (`name`): a path when it starts with '/', otherwise a name in XDG_RUNTIME_DIR; no name means
// "wayland-0", as the Wayland library reads it. Connects once and hangs up at once.
bool WaylandCompositorAnswers(const QByteArray& name);
