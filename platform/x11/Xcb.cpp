/*
 * Reaches the X connection Qt already holds, and widens this client's event selection on a window
 * without losing what was selected.
 */
#include "platform/x11/Xcb.h"

#include <QGuiApplication>

xcb_connection_t* QtXcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool SelectMoreEvents(xcb_connection_t* connection, xcb_window_t window, uint32_t mask)
{
    xcb_generic_error_t* error = nullptr;
    const auto attributes = Owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), &error));
    std::free(error);
    if (!attributes)
        return false;
    // Setting the mask replaces the old one whole, so the bits read above must be merged in.
    const uint32_t selected = attributes->your_event_mask | mask;
    return !Owned(xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &selected)));
}
