/*
 * Filters the X events Qt receives and turns the unmapping, destruction or covering of one window
 * into a deferred callback. The constructor selects the events and installs the filter, which
 * picks a handler per event, and the destructor removes it. MapAgain undoes an outside unmap by
 * asking the server directly.
 */
#include "platform/x11/WindowWatch.h"

#include "platform/x11/Xcb.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

WindowWatch::WindowWatch(QWidget* widget, Handlers handlers)
    : widget_(widget), handlers_(std::move(handlers))
{
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection || !widget)
        return;
    window_ = widget->winId();
    // Being covered is reported only to clients that ask for it.
    SelectMoreEvents(connection, xcb_window_t(window_),
                     XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowWatch::~WindowWatch()
{
    // window_ stays 0 when the constructor returned early, and then no filter was installed.
    if (window_ != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (window_ == 0 || eventType != "xcb_generic_event_t" || !widget_ || !widget_->isVisible())
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Held as a copy, so the queued call outlives this object; with the widget as its context, it
    // is dropped if the widget dies first.
    std::function<void()> handler;
    // The top bit marks events sent by another client: 0x92 & 0x7f is 0x12, UnmapNotify, so sent
    // and real ones are treated alike.
    switch (event->response_type & 0x7f) {
    case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window_)
            handler = handlers_.unmapped;
        break;
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window_)
            handler = handlers_.unmapped;
        break;
    case XCB_VISIBILITY_NOTIFY: {
        auto* visibility = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
        if (visibility->window == window_ && visibility->state != XCB_VISIBILITY_UNOBSCURED)
            handler = handlers_.obscured;
        break;
    }
    default:
        break;
    }
    // The handler may open or close windows: run it after the toolkit has seen the event.
    if (handler)
        QTimer::singleShot(0, widget_.data(), handler);
    return false;
}

void MapAgain(QWidget* widget)
{
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection || !widget || !widget->windowHandle())
        return;
    xcb_map_window(connection, xcb_window_t(widget->winId()));
    xcb_flush(connection);
}
