/*
 * Finds the desktop areas that a given rectangle leaves uncovered. Qt's screens and the heads
 * reported by Xinerama are merged into one candidate list in Qt's coordinates, then those already
 * covered are dropped.
 */
#include "platform/x11/DesktopHeads.h"

#include "platform/x11/Xcb.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <xcb/xinerama.h>

namespace {

// Every failed step returns an empty list, so the caller simply carries on with Qt's screens.
std::vector<QRect> XineramaHeads()
{
    std::vector<QRect> heads;
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection)
        return heads;
    // This reply belongs to xcb's own cache and must not be freed, unlike the two below.
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_xinerama_id);
    if (!extension || !extension->present)
        return heads;
    const auto active = Owned(
        xcb_xinerama_is_active_reply(connection, xcb_xinerama_is_active(connection), nullptr));
    if (!active || active->state == 0)
        return heads;
    const auto screens = Owned(xcb_xinerama_query_screens_reply(
        connection, xcb_xinerama_query_screens(connection), nullptr));
    if (!screens)
        return heads;
    const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(screens.get());
    const int count = xcb_xinerama_query_screens_screen_info_length(screens.get());
    for (int i = 0; i < count; ++i)
        heads.emplace_back(info[i].x_org, info[i].y_org, info[i].width, info[i].height);
    return heads;
}

} // namespace

std::vector<QRect> HeadsToCover(const QRect& shown, const std::vector<QRect>& screens,
                                const std::vector<QRect>& xHeads, double pixelRatio)
{
    std::vector<QRect> candidates = screens;
    const double ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    for (const QRect& head : xHeads) {
        // Rounds outward so that no pixel row is lost. At ratio 1.5 a head at x 1920, 1366 wide,
        // becomes 1280 to 2191, since 3286 / 1.5 is 2190.67.
        const QPoint topLeft(int(std::floor(head.x() / ratio)), int(std::floor(head.y() / ratio)));
        const QPoint bottomRight(int(std::ceil((head.x() + head.width()) / ratio)),
                                 int(std::ceil((head.y() + head.height()) / ratio)));
        candidates.emplace_back(
            topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
    }
    std::vector<QRect> cover;
    for (const QRect& candidate : candidates) {
        if (candidate.isEmpty() || shown.contains(candidate))
            continue;
        // Only earlier entries are compared, so duplicates vanish, but a larger area arriving
        // later is added beside the smaller one.
        if (std::any_of(cover.begin(), cover.end(),
                        [&](const QRect& r) { return r.contains(candidate); }))
            continue;
        cover.push_back(candidate);
    }
    return cover;
}

std::vector<QRect> HeadsBeside(const QRect& shown)
{
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(screen->geometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The primary screen's ratio is applied to all Xinerama heads.
    return HeadsToCover(shown, screens, XineramaHeads(),
                        primary ? primary->devicePixelRatio() : 1.0);
}
