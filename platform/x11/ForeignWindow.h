#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSize>
#include <optional>

// Another program's X window (a saver daemon's, a settings dialog's), reached through the Qt
// application's own X connection.

// Its size as the X server reports it; nothing when the window does not exist or the
// application is not on X11.
std::optional<QSize> ForeignWindowSize(unsigned long window);

// True while a window of that id exists on the application's X display. False for an id that
// names no window, and where the application is not on X11.
bool ForeignWindowExists(unsigned long window);

// Reports once when the window stops existing (destroyed by its owner, or its owner gone),
// and each time its size changes. It listens for the window's structure events on the
// application's X connection; a window that is gone already, or an application not on X11,
// is reported gone at once (from the event loop).
class ForeignWindowWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ForeignWindowWatcher(unsigned long window, QObject* parent = nullptr);
    ~ForeignWindowWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void gone();
    // The window's new size; several changes in a row are reported once, from the event loop.
    void resized(QSize size);

private:
    void reportGone();
    void reportSize();

    unsigned long window_;
    bool reported_ = false;
    std::optional<QSize> size_;    // the last size reported or first seen
    std::optional<QSize> newSize_; // a change not yet reported
};
