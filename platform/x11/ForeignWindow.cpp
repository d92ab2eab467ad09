#include "platform/x11/ForeignWindow.h"

#include "platform/x11/Xcb.h"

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
    xcb_generic_error_t* error = nullptr;
    const auto reply = Owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window)), &error));
    std::free(error);
    return reply != nullptr;
}

ForeignWindowWatcher::ForeignWindowWatcher(unsigned long window, QObject* parent)
    : QObject(parent), window_(window)
{
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (ForeignWindowExists(window_))
            return;
        timer_.stop();
        emit gone();
    });
    timer_.start();
}
