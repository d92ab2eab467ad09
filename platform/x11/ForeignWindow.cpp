/*
 * Follows a window of another program over Qt's own X connection. The watcher filters the
 * application's native events, notes what concerns its window, and emits its signals later through
 * zero timers, so listeners never run inside the event filter. Once gone() has been emitted,
 * reported_ silences both signals.
 */
#include "platform/x11/ForeignWindow.h"

#include "platform/x11/Xcb.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

std::optional<QSize> ForeignWindowSize(unsigned long window)
{
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection)
        return std::nullopt;
    const auto reply = Owned(xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, xcb_drawable_t(window)), nullptr));
    if (!reply)
        return std::nullopt;
    return QSize(reply->width, reply->height);
}

bool ForeignWindowExists(unsigned long window)
{
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection || window == 0)
        return false;
    // A window that does not exist is an expected answer here, so the error is collected and freed
    // and only the missing reply counts.
    xcb_generic_error_t* error = nullptr;
    const auto reply = Owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window)), &error));
    std::free(error);
    return reply != nullptr;
}

ForeignWindowWatcher::ForeignWindowWatcher(unsigned long window, QObject* parent)
    : QObject(parent), window_(window)
{
    // The filter is in place before the structure events are selected, so the first of them cannot
    // slip past it.
    QCoreApplication::instance()->installNativeEventFilter(this);
    size_ = ForeignWindowSize(window);
    xcb_connection_t* connection = QtXcbConnection();
    // The timer delays the report until the event loop runs, which gives the creator time to
    // connect to gone().
    if (!connection || window == 0 ||
        !SelectMoreEvents(connection, xcb_window_t(window), XCB_EVENT_MASK_STRUCTURE_NOTIFY))
        QTimer::singleShot(0, this, &ForeignWindowWatcher::reportGone);
}

ForeignWindowWatcher::~ForeignWindowWatcher()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ForeignWindowWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit of response_type marks events made by SendEvent; masking it off treats those
    // like the server's own.
    if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
        reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == xcb_window_t(window_))
        // Whoever listens may close windows: that waits until the toolkit has seen the event.
        QTimer::singleShot(0, this, &ForeignWindowWatcher::reportGone);
    if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
        const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (configure->window == xcb_window_t(window_)) {
            // Only the first change of a burst starts a timer; later ones just overwrite newSize_.
            // Changes to 640x480 and then 800x600 before the loop runs give one signal, with
            // 800x600.
            const bool pending = newSize_.has_value();
            newSize_ = QSize(configure->width, configure->height);
            if (!pending)
                QTimer::singleShot(0, this, &ForeignWindowWatcher::reportSize);
        }
    }
    return false;
}

void ForeignWindowWatcher::reportSize()
{
    // Emptying newSize_ lets the next change start a timer again. Configure events also come for
    // plain moves, which the comparison with size_ drops.
    const std::optional<QSize> size = std::exchange(newSize_, std::nullopt);
    if (!size || size == size_ || reported_)
        return;
    size_ = size;
    emit resized(*size);
}

void ForeignWindowWatcher::reportGone()
{
    if (reported_)
        return;
    // Several timers may be queued for the same window; setting the flag before the signal lets
    // only the first one through.
    reported_ = true;
    emit gone();
}
