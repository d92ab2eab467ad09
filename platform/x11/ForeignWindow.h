#pragma once

#include <QSize>
#include <optional>

// The size of another program's X window (the desktop saver daemon's), as the X server
// reports it; nothing when the window does not exist or the application is not on X11.
std::optional<QSize> ForeignWindowSize(unsigned long window);
