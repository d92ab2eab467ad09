#include "platform/x11/WindowWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {
xcb_connection_t* ApplicationConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

WindowWatch::WindowWatch(QWidget* widget, Handlers handlers)
    : widget_(widget), handlers_(std::move(handlers))
{
    xcb_connection_t* connection = ApplicationConnection();
    if (!connection || !widget)
        return;
    window_ = widget->winId();
    // Being covered is reported only to clients that ask for it.
    auto* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window_)), nullptr);
    if (attributes) {
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                              XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, xcb_window_t(window_), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        std::free(attributes);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowWatch::~WindowWatch()
{
    if (window_ != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (window_ == 0 || eventType != "xcb_generic_event_t" || !widget_ || !widget_->isVisible())
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    std::function<void()> handler;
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
    xcb_connection_t* connection = ApplicationConnection();
    if (!connection || !widget || !widget->windowHandle())
        return;
    xcb_map_window(connection, xcb_window_t(widget->winId()));
    xcb_flush(connection);
}
