#pragma once

// Small helpers for talking to the X server through xcb, shared by everything in platform/x11.

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

// Replies and errors from xcb are malloc'ed: held in a unique_ptr that frees them.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

template <typename T> XcbReply<T> Owned(T* reply) { return XcbReply<T>(reply); }

// The atom of that name, made when missing; XCB_ATOM_NONE when the server does not answer.
inline xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name)
{
    const auto reply = Owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Screen number `number` of the connection's display; nullptr when there is no such screen.
inline xcb_screen_t* ScreenOf(xcb_connection_t* connection, int number)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data : nullptr;
}

// Returns once the X server has handled every request sent so far on the connection.
inline void WaitForServer(xcb_connection_t* connection)
{
    Owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// How many pixel rows of rowBytes each one PutImage request can carry on the connection (the
// server's largest request less the request's header); 0 when not even one fits.
inline int PutImageRowsPerRequest(xcb_connection_t* connection, std::uint64_t rowBytes)
{
    const std::uint64_t maxBytes = std::uint64_t(xcb_get_maximum_request_length(connection)) * 4;
    const std::uint64_t headerBytes = sizeof(xcb_put_image_request_t);
    if (maxBytes <= headerBytes || rowBytes == 0)
        return 0;
    return int(std::min<std::uint64_t>((maxBytes - headerBytes) / rowBytes, INT_MAX));
}

// The xcb connection of the running Qt application; nullptr when there is no Qt application
// or it does not run on X11.
xcb_connection_t* QtXcbConnection();

// Adds `mask` to the events this client hears about on `window`, keeping what it selected
// before. Each client has a mask of its own, so the window's owner notices nothing. False when
// the window does not exist.
bool SelectMoreEvents(xcb_connection_t* connection, xcb_window_t window, uint32_t mask);

// A connection of its own to an X display (nullptr or empty: $DISPLAY), closed on destruction.
class XcbConnection {
public:
    explicit XcbConnection(const char* displayName = nullptr)
        : connection_(
              xcb_connect(displayName != nullptr && *displayName != '\0' ? displayName : nullptr,
                          &screenNumber_))
    {}
    ~XcbConnection() { xcb_disconnect(connection_); }
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    bool usable() const { return xcb_connection_has_error(connection_) == 0; }
    // The display's default screen; nullptr when the connection failed.
    xcb_screen_t* screen() const
    {
        return usable() ? ScreenOf(connection_, screenNumber_) : nullptr;
    }

private:
    int screenNumber_ = 0;
    xcb_connection_t* connection_;
};
