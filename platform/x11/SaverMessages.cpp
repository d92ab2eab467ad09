#include "platform/x11/SaverMessages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {
constexpr char kAtomName[] = "_HALVERIN_SAVER_MESSAGE";

xcb_atom_t InternAtom(xcb_connection_t* connection)
{
    auto cookie = xcb_intern_atom(connection, 0, std::strlen(kAtomName), kAtomName);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_connection_t* ApplicationConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

SaverMessageFilter::SaverMessageFilter(unsigned long window, std::function<void(long)> onMessage)
    : window_(window), onMessage_(std::move(onMessage))
{
    if (xcb_connection_t* connection = ApplicationConnection()) {
        atom_ = InternAtom(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

SaverMessageFilter::~SaverMessageFilter()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool SaverMessageFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (atom_ == XCB_ATOM_NONE || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (client->type != atom_ || client->window != window_ || client->format != 32)
        return false;
    onMessage_(long(client->data.data32[0]));
    return true;
}

bool SendSaverMessage(const QByteArray& displayName, unsigned long window, long number)
{
    xcb_connection_t* connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = InternAtom(connection);
    event.data.data32[0] = uint32_t(number);
    auto cookie = xcb_send_event_checked(connection, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                                         reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    const bool sent = event.type != XCB_ATOM_NONE && !error;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}
