#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>
#include <optional>

// Another program's X window (the desktop saver daemon's), reached through the Qt
// application's own X connection.

// Its size as the X server reports it; nothing when the window does not exist or the
// application is not on X11.
std::optional<QSize> ForeignWindowSize(unsigned long window);

// True while a window of that id exists on the application's X display. False for an id that
// names no window, and where the application is not on X11.
bool ForeignWindowExists(unsigned long window);

// Reports once when the window stops existing (destroyed by its owner, or its owner gone).
// It asks the server a few times a second; the X server tells a client nothing about windows
// it did not select events on, and selecting them would change what the owner's own event
// mask has to live with.
class ForeignWindowWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 200;

    explicit ForeignWindowWatcher(unsigned long window, QObject* parent = nullptr);

signals:
    void gone();

private:
    unsigned long window_;
    QTimer timer_;
};
