/*
 * Carries a number from one program to a window of another as an X client message.
 * SendSaverMessage opens its own connection and needs no Qt application, while SaverMessageFilter
 * picks the message out of the running application's native events. Both sides intern the same
 * atom name, which is how they recognise each other's messages.
 */
#include "platform/x11/SaverMessages.h"

#include "platform/x11/Xcb.h"

#include <QCoreApplication>

namespace {
constexpr char kAtomName[] = "_HALVERIN_SAVER_MESSAGE";
} // namespace

SaverMessageFilter::SaverMessageFilter(unsigned long window, std::function<void(long)> onMessage)
    : window_(window), onMessage_(std::move(onMessage))
{
    // Off X11 the filter is never installed and atom_ stays 0.
    if (xcb_connection_t* connection = QtXcbConnection()) {
        atom_ = InternAtom(connection, kAtomName);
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
    // The format must be 32 for data32 to be the right view of the data.
    if (client->type != atom_ || client->window != window_ || client->format != 32)
        return false;
    onMessage_(long(client->data.data32[0]));
    // The message is consumed here, so Qt does not process it further.
    return true;
}

bool SendSaverMessage(const QByteArray& displayName, unsigned long window, long number)
{
    const XcbConnection display(displayName.constData());
    if (!display.usable())
        return false;
    xcb_connection_t* connection = display.get();
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = InternAtom(connection, kAtomName);
    // Only the low 32 bits of the number travel.
    event.data.data32[0] = uint32_t(number);
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it has selected.
    auto cookie =
        xcb_send_event_checked(connection, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&event));
    // Waiting for the check makes sure the server has handled the request before the function
    // returns.
    const auto error = Owned(xcb_request_check(connection, cookie));
    return event.type != XCB_ATOM_NONE && !error;
}
