#pragma once

// Whether another X client holds the keyboard or the pointer, asked the only way X offers: by
// trying to grab it for a moment (and letting go at once when that works).
#include "platform/x11/Xcb.h"

enum class GrabProbe { Free, HeldElsewhere, NoAnswer };

inline GrabProbe ProbeStatus(std::uint8_t status)
{
    if (status == XCB_GRAB_STATUS_SUCCESS)
        return GrabProbe::Free;
    return status == XCB_GRAB_STATUS_ALREADY_GRABBED ? GrabProbe::HeldElsewhere
                                                     : GrabProbe::NoAnswer;
}

inline GrabProbe ProbeKeyboard(xcb_connection_t* c, xcb_window_t root)
{
    const auto reply = Owned(xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply)
        return GrabProbe::NoAnswer;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    WaitForServer(c);
    return ProbeStatus(reply->status);
}

inline GrabProbe ProbePointer(xcb_connection_t* c, xcb_window_t root)
{
    const auto reply = Owned(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    if (!reply)
        return GrabProbe::NoAnswer;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    WaitForServer(c);
    return ProbeStatus(reply->status);
}
