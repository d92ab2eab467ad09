// A helper for the end-to-end tests, run as `HALVERIN_TEST_CHILD=send-close-request
// HALVERIN_E2E_WINDOW=ID unit_tests`: sends the window manager's close request
// (WM_PROTOCOLS / WM_DELETE_WINDOW) to the window ID on $DISPLAY, as any X client can.
#include "tests/unit/ChildMode.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

int SendCloseRequest()
{
    const char* window = std::getenv("HALVERIN_E2E_WINDOW");
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!window || xcb_connection_has_error(connection))
        return 2;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(std::strtoul(window, nullptr, 0));
    event.type = Atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char*>(&event)));
    const int result = error ? 1 : 0;
    std::free(error);
    xcb_disconnect(connection);
    return result;
}

const bool registered = RegisterChildMode("send-close-request", SendCloseRequest);
} // namespace
