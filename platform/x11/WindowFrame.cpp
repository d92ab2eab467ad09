#include "platform/x11/WindowFrame.h"

#include "platform/x11/Xcb.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {
// The Motif hints: flags saying which fields count, the functions, the decorations.
constexpr uint32_t kMwmHintsFunctions = 1u << 0;
constexpr uint32_t kMwmHintsDecorations = 1u << 1;
constexpr uint32_t kMwmFunctionMove = 1u << 2;
constexpr uint32_t kMwmDecorationBorder = 1u << 1;

// How long the window manager's estimate of the frame is waited for; without it, the window
// itself is centred.
constexpr int kFrameAnswerMs = 1000;

std::optional<std::vector<uint32_t>> PropertyValues(xcb_connection_t* connection,
                                                    xcb_window_t window, xcb_atom_t property,
                                                    xcb_atom_t type)
{
    const auto reply = Owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// Whether a window manager runs that promises to estimate a window's frame before it is mapped.
bool WindowManagerEstimatesFrames(xcb_connection_t* connection, xcb_window_t root)
{
    // The check window of a window manager that has gone may be left on the root.
    const xcb_atom_t check = InternAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const auto rootCheck = PropertyValues(connection, root, check, XCB_ATOM_WINDOW);
    if (!rootCheck || rootCheck->size() != 1)
        return false;
    const auto ownCheck = PropertyValues(connection, rootCheck->front(), check, XCB_ATOM_WINDOW);
    if (!ownCheck || *ownCheck != *rootCheck)
        return false;
    const auto supported =
        PropertyValues(connection, root, InternAtom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const xcb_atom_t request = InternAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    return supported &&
           std::find(supported->begin(), supported->end(), request) != supported->end();
}

// The frame the window manager will put around the unmapped window, in device pixels; zero
// margins when no window manager says.
QMargins EstimatedFrame(xcb_connection_t* connection, xcb_window_t window)
{
    const auto tree =
        Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree || !WindowManagerEstimatesFrames(connection, tree->root))
        return {};
    // A value left from an earlier mapping is no answer to this request.
    const xcb_atom_t extents = InternAtom(connection, "_NET_FRAME_EXTENTS");
    xcb_delete_property(connection, window, extents);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = InternAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    // The answer is a property on the window; the application's own connection delivers its
    // events to Qt, so the property is read until it is there.
    QElapsedTimer waited;
    waited.start();
    while (true) {
        const auto answer = PropertyValues(connection, window, extents, XCB_ATOM_CARDINAL);
        if (answer && answer->size() == 4) // left, right, top, bottom
            return QMargins(int((*answer)[0]), int((*answer)[2]), int((*answer)[1]),
                            int((*answer)[3]));
        if (waited.elapsed() >= kFrameAnswerMs)
            return {};
        QThread::msleep(2);
    }
}
} // namespace

void AskForFrameWithoutButtons(QWidget* window)
{
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection)
        return;
    const xcb_atom_t hints = InternAtom(connection, "_MOTIF_WM_HINTS");
    // flags, functions, decorations, input mode, status
    const std::array<uint32_t, 5> values{kMwmHintsFunctions | kMwmHintsDecorations,
                                         kMwmFunctionMove, kMwmDecorationBorder, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), hints,
                        hints, 32, uint32_t(values.size()), values.data());
    xcb_flush(connection);
}

void CentreWithFrame(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QMargins frame;
    if (xcb_connection_t* connection = QtXcbConnection()) {
        // The window manager counts device pixels, the widget device-independent ones.
        const QMargins pixels = EstimatedFrame(connection, xcb_window_t(window->winId()));
        const qreal ratio = window->devicePixelRatioF();
        frame = QMargins(qRound(pixels.left() / ratio), qRound(pixels.top() / ratio),
                         qRound(pixels.right() / ratio), qRound(pixels.bottom() / ratio));
    }
    const QRect area = screen->availableGeometry();
    const QSize outer = window->size().grownBy(frame);
    const QPoint frameTopLeft(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2);
    window->move(frameTopLeft + QPoint(frame.left(), frame.top()));
}
