/*
 * Draws images into another program's window and waits for changes to that window, over a separate
 * xcb connection that lives as long as the object. Each draw asks for the window's current size
 * and visual, converts the visible part of the image and sends it in strips. A caller runs
 * watchForChanges() before waitForChange(), since the server sends no structure events that were
 * not selected. Failures of the connection or the window come back as return values: Gone from
 * state(), false from draw() and watchForChanges(), true from waitForChange() so that the caller
 * looks again.
 */
#include "platform/x11/HostWindow.h"

#include "platform/process/TerminationSignals.h"
#include "platform/x11/PixelFormat.h"
#include "platform/x11/Xcb.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Rows [top, top + rows) of an RGB32 image, first `width` pixels of each, in the server's
// ZPixmap layout.
QByteArray PackRows(const QImage& image, int top, int rows, int width, const PixelFormat& format)
{
    // The row length includes the server's padding, which stays zero from the fill below. Three
    // pixels of 16 bits with a 32-bit pad take 48 bits, rounded up to 64, so 8 bytes with the last
    // 2 unused.
    const int rowBytes = format.rowBytes(width);
    QByteArray data(rowBytes * rows, '\0');
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(top + y));
        // The start is computed afresh for each row, because the inner loops stop at the last
        // pixel and not at the end of the padding.
        auto* out = reinterpret_cast<std::uint8_t*>(data.data()) + y * rowBytes;
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = line[x];
            const std::uint32_t pixel = format.red.place(qRed(rgb)) |
                                        format.green.place(qGreen(rgb)) |
                                        format.blue.place(qBlue(rgb)) | format.filler;
            // Bytes are picked by shifting, so this machine's own byte order does not matter. A
            // 4-byte pixel 0x00112233 goes out as 33 22 11 00 for an LSB-first server and as 00 11
            // 22 33 for an MSB-first one.
            for (int b = 0; b < format.bytesPerPixel; ++b) {
                const int byteIndex = format.msbFirst ? format.bytesPerPixel - 1 - b : b;
                *out++ = static_cast<std::uint8_t>(pixel >> (8 * byteIndex));
            }
        }
    }
    return data;
}

} // namespace

struct HostWindow::Connection {
    XcbConnection display;
    // Must stay declared after display: members are initialised in that order, and this one reads
    // it.
    xcb_connection_t* xcb = display.get();
    xcb_gcontext_t gc = 0; // made at the first drawing and kept for all later ones

    ~Connection()
    {
        // The body of the destructor runs before display is destroyed, so the connection still
        // exists here.
        if (gc != 0 && usable())
            xcb_free_gc(xcb, gc);
    }
    bool usable() const { return display.usable(); }
};

HostWindow::HostWindow(unsigned long window)
    : connection_(std::make_unique<Connection>()), window_(window)
{}

HostWindow::~HostWindow() = default;

HostWindow::State HostWindow::state()
{
    xcb_connection_t* c = connection_->xcb;
    if (!connection_->usable())
        return State::Gone;
    xcb_generic_error_t* error = nullptr;
    auto attributes = Owned(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window_)), &error));
    std::free(error);
    if (!attributes)
        return State::Gone;
    // The server tells unmapped, mapped below an unmapped ancestor, and viewable apart; the first
    // two both count as Hidden.
    return attributes->map_state == XCB_MAP_STATE_VIEWABLE ? State::Visible : State::Hidden;
}

bool HostWindow::draw(const QImage& image)
{
    xcb_connection_t* c = connection_->xcb;
    if (!connection_->usable() || image.isNull())
        return false;
    const auto window = static_cast<xcb_window_t>(window_);

    // Both questions go out before either answer is awaited.
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    xcb_generic_error_t* error = nullptr;
    auto geometry = Owned(xcb_get_geometry_reply(c, geometryCookie, &error));
    std::free(error);
    // Cleared so that the second free cannot meet the pointer already freed above.
    error = nullptr;
    auto attributes = Owned(xcb_get_window_attributes_reply(c, attributesCookie, &error));
    std::free(error);
    // An input-only window has no pixels, and the server refuses drawing on it.
    if (!geometry || !attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
        return false;
    const std::optional<PixelFormat> format = FormatFor(c, attributes->visual, geometry->depth);
    if (!format)
        return false;

    // The id is stored only after the server has accepted the context, so a refusal leaves gc at 0
    // and the next draw tries again.
    if (connection_->gc == 0) {
        // Drawing over the window's children too: a host made of widgets shows the picture
        // across its whole area, as a plain host window does.
        const xcb_gcontext_t gc = xcb_generate_id(c);
        const std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
        auto gcError = Owned(xcb_request_check(
            c, xcb_create_gc_checked(c, gc, window, XCB_GC_SUBWINDOW_MODE, values)));
        if (gcError)
            return false;
        connection_->gc = gc;
    }

    // Only the part inside the window travels; the server clips nothing more.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = std::min(rgb.width(), int(geometry->width));
    const int height = std::min(rgb.height(), int(geometry->height));
    const int rowBytes = format->rowBytes(width);
    // One request can carry only so many bytes, so the picture is cut into strips. With 600 rows
    // and room for 256, the strips start at 0, 256 and 512 and hold 256, 256 and 88 rows.
    const int rowsPerStrip = std::min(PutImageRowsPerRequest(c, std::uint64_t(rowBytes)), height);
    // A strip of no rows would leave the loop below at the same top for ever.
    if (rowsPerStrip < 1)
        return false;

    // The answers are collected after all strips are sent, which saves a round trip to the server
    // per strip.
    std::vector<xcb_void_cookie_t> cookies;
    for (int top = 0; top < height; top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, height - top);
        const QByteArray data = PackRows(rgb, top, rows, width, *format);
        cookies.push_back(xcb_put_image_checked(
            c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, connection_->gc, std::uint16_t(width),
            std::uint16_t(rows), 0, std::int16_t(top), 0, format->depth, std::uint32_t(data.size()),
            reinterpret_cast<const std::uint8_t*>(data.constData())));
    }
    bool drawn = true;
    // Goes on after a failure, so that every cookie is answered and no error stays queued on the
    // connection.
    for (const xcb_void_cookie_t cookie : cookies)
        if (Owned(xcb_request_check(c, cookie)))
            drawn = false;
    return drawn && connection_->usable();
}

bool HostWindow::watchForChanges()
{
    xcb_connection_t* c = connection_->xcb;
    if (!connection_->usable())
        return false;
    // The window and every ancestor below the root: hiding any of them hides the window, and only
    // the window itself hears of its own unmapping.
    const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // Climbs from the window towards the root. For a window inside a window manager's frame it
    // selects events on the window, then on the frame, and stops because the frame's parent is the
    // root.
    auto window = static_cast<xcb_window_t>(window_);
    bool watched = false;
    while (window != XCB_WINDOW_NONE) {
        const auto treeCookie = xcb_query_tree(c, window);
        // An event mask belongs to one client, so this leaves the selections of the window's owner
        // and the window manager alone.
        const auto selectCookie =
            xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, mask);
        xcb_generic_error_t* error = nullptr;
        auto tree = Owned(xcb_query_tree_reply(c, treeCookie, &error));
        std::free(error);
        // Failing on the window itself gives false. If an ancestor vanishes during the climb, the
        // windows already selected still report, so the answer stays true while the connection
        // works.
        if (Owned(xcb_request_check(c, selectCookie)) || !tree)
            return watched && connection_->usable();
        watched = true;
        if (tree->parent == tree->root)
            break;
        window = tree->parent;
    }
    return watched && connection_->usable();
}

bool HostWindow::waitForChange(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so events of no interest cannot lengthen the wait. A negative
    // time counts as zero, which still reads the events already there.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    xcb_connection_t* c = connection_->xcb;
    for (;;) {
        if (!connection_->usable() || TerminationRequested())
            return true;
        bool changed = false, reparented = false;
        // The queue is emptied before sleeping: xcb may already have read events into memory, and
        // poll() would not wake for those.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
            case XCB_REPARENT_NOTIFY:
                reparented = true;
                [[fallthrough]];
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_DESTROY_NOTIFY:
                changed = true;
                break;
            default: // moves, resizes, stacking, errors of earlier requests
                break;
            }
            std::free(event);
        }
        // The return value is not needed, because a reparenting has also set changed and the
        // caller is told either way.
        if (reparented) // new ancestors to watch (a window manager framed the window, say)
            watchForChanges();
        if (changed || !connection_->usable())
            return true;
        // Rounding up turns a remaining 0.3 ms into 1; rounding down would give 0 and end the wait
        // before its deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        // Requests still in the output buffer must leave before the sleep, or their effects could
        // not wake it.
        xcb_flush(c);
        // A termination signal wakes the wait too (its pipe), so that it ends the preview at once.
        pollfd waits[2] = {{xcb_get_file_descriptor(c), POLLIN, 0},
                           {TerminationWakeFd(), POLLIN, 0}};
        // Without a wake descriptor only the X connection is polled. An interrupted poll returns
        // to the top of the loop, where the termination flag is read; another failure is reported
        // as a change.
        if (::poll(waits, waits[1].fd >= 0 ? 2 : 1, int(left)) < 0 && errno != EINTR)
            return true;
    }
}
