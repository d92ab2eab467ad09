// What the end-to-end scripts ask of the X server beside the programs under test, one
// subcommand each, on the display named by $DISPLAY:
//   message WINDOW NUMBER   sends the saver's private message NUMBER to WINDOW
//   close-request WINDOW    sends the window manager's close request (WM_DELETE_WINDOW)
//   grab-keyboard           tries to grab the keyboard for a moment: exit 0 when it could,
//                           3 when another client holds it (AlreadyGrabbed)
//   cursor-hidden           exit 0 when the pointer's cursor is blank, 3 when it shows
//   wait-image WINDOW IMAGE SECONDS [MAX_RMSE]
//                           reads the window's top-left corner again and again until it shows
//                           IMAGE (cut to the window's size; RMSE at most MAX_RMSE, by default
//                           0.05, 0 for the exact pixels), then prints the time it was seen
//                           (nanoseconds since the epoch, as date +%s%N) and exits 0; 1 when
//                           SECONDS pass first. WINDOW may be name=TITLE: the first viewable
//                           window of that title, waited for too. Started before the program
//                           under test, one such client misses nothing that stays a moment on
//                           the screen, however loaded the machine.
//   watch-images WINDOW SECONDS MAX_RMSE IMAGE...
//                           reads the window as wait-image does and prints "seen N" (N from 1,
//                           in the order the IMAGEs are given) each time the image it shows
//                           becomes another of them; frames that match none (a transition
//                           under way) are passed over. Ends with exit 0 when the window,
//                           once found, is gone, or SECONDS pass.
//   watch-colours SECONDS X,Y...
//                           reads the root window's pixel at each point every 10 ms and prints
//                           "P RRGGBB" (P from 1, in the order given) each time the colour at
//                           point P changes; ends with exit 0 when SECONDS pass
// Window ids in decimal or hex (0x...). Exit 2 for a usage error or no display.
#include "platform/x11/SaverMessages.h"
#include "platform/x11/Xcb.h"
#include "tests/e2e/GrabProbe.h"

#include <QImage>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int kUsage = 2;
constexpr int kRefused = 3;

int SendCloseRequest(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = InternAtom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = InternAtom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    const auto error = Owned(xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char*>(&event))));
    return error ? 1 : 0;
}

int GrabKeyboard(xcb_connection_t* connection, xcb_window_t root)
{
    switch (ProbeKeyboard(connection, root)) {
    case GrabProbe::Free:
        return 0;
    case GrabProbe::HeldElsewhere:
        return kRefused;
    case GrabProbe::NoAnswer:
        break;
    }
    return 1;
}

int CursorHidden(xcb_connection_t* connection)
{
    const auto version = Owned(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
    if (!version)
        return 1;
    const auto image = Owned(xcb_xfixes_get_cursor_image_reply(
        connection, xcb_xfixes_get_cursor_image(connection), nullptr));
    if (!image)
        return 1;
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(image.get());
    for (int i = 0; i < count; ++i)
        if ((pixels[i] >> 24) != 0)
            return kRefused; // a pixel that is not transparent
    return 0;
}

// The window's pixels in its top-left w x h as RGB32; null when they cannot be read (the
// window is not viewable, not of a 24- or 32-bit depth, or gone).
QImage ReadCorner(xcb_connection_t* connection, xcb_window_t window, int w, int h)
{
    const auto reply =
        Owned(xcb_get_image_reply(connection,
                                  xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                uint16_t(w), uint16_t(h), ~0u),
                                  nullptr));
    if (!reply || (reply->depth != 24 && reply->depth != 32) ||
        xcb_get_image_data_length(reply.get()) < w * h * 4)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(reply.get());
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), data + size_t(y) * size_t(w) * 4, size_t(w) * 4);
    return image;
}

// The root-mean-square difference of two images of one size, 0..1 (as ImageMagick's RMSE).
double Rmse(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            for (const int shift : {16, 8, 0}) {
                const double d =
                    (int((p[x] >> shift) & 0xff) - int((q[x] >> shift) & 0xff)) / 255.0;
                sum += d * d;
            }
    }
    return std::sqrt(sum / (3.0 * a.width() * a.height()));
}

// The title of a window (WM_NAME); empty when it has none.
std::string TitleOf(xcb_connection_t* connection, xcb_window_t window)
{
    const auto reply = Owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024), nullptr));
    if (!reply || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

// The first viewable window titled title among the root's children and theirs (a window
// manager puts a frame between); 0 when there is none yet.
xcb_window_t FindWindow(xcb_connection_t* connection, xcb_window_t parent, const std::string& title,
                        int depth = 2)
{
    const auto tree =
        Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto attributes = Owned(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (TitleOf(connection, children[i]) == title)
            return children[i];
        if (depth > 1)
            if (const xcb_window_t found = FindWindow(connection, children[i], title, depth - 1))
                return found;
    }
    return 0;
}

// A window named by its id, or by name=TITLE: the first viewable window of that title, looked
// up until there is one.
struct WatchedWindow {
    std::string title;
    xcb_window_t id = 0;

    explicit WatchedWindow(std::string_view text)
    {
        if (text.starts_with("name="))
            title = std::string(text.substr(5));
        else
            id = xcb_window_t(std::strtoul(std::string(text).c_str(), nullptr, 0));
    }

    xcb_window_t find(xcb_connection_t* connection)
    {
        if (id == 0)
            id = FindWindow(connection, ScreenOf(connection, 0)->root, title);
        return id;
    }
};

int WaitImage(xcb_connection_t* connection, std::string_view windowText, const char* file,
              double seconds, double maxRmse)
{
    const QImage reference =
        QImage(QString::fromLocal8Bit(file)).convertToFormat(QImage::Format_RGB32);
    if (reference.isNull())
        return kUsage;
    WatchedWindow watched(windowText);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const xcb_window_t window = watched.find(connection);
        const auto geometry = Owned(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        if (window != 0 && geometry) {
            const int w = std::min<int>(geometry->width, reference.width());
            const int h = std::min<int>(geometry->height, reference.height());
            const QImage shown = ReadCorner(connection, window, w, h);
            if (!shown.isNull() && Rmse(shown, reference.copy(0, 0, w, h)) <= maxRmse) {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("%lld\n",
                            static_cast<long long>(
                                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 1;
}

int WatchImages(xcb_connection_t* connection, std::string_view windowText, double seconds,
                double maxRmse, char** files, int count)
{
    std::vector<QImage> references;
    for (int i = 0; i < count; ++i) {
        references.push_back(
            QImage(QString::fromLocal8Bit(files[i])).convertToFormat(QImage::Format_RGB32));
        if (references.back().isNull())
            return kUsage;
    }
    WatchedWindow watched(windowText);
    bool found = false;
    int last = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const xcb_window_t window = watched.find(connection);
        const auto geometry = Owned(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        if (window != 0 && !geometry && found)
            return 0;
        if (window != 0 && geometry) {
            found = true;
            const QImage shown = ReadCorner(connection, window, geometry->width, geometry->height);
            for (int i = 0; i < count && !shown.isNull(); ++i) {
                const int w = std::min(shown.width(), references[size_t(i)].width());
                const int h = std::min(shown.height(), references[size_t(i)].height());
                if (Rmse(shown.copy(0, 0, w, h), references[size_t(i)].copy(0, 0, w, h)) <=
                    maxRmse) {
                    if (i != last) {
                        std::printf("seen %d\n", i + 1);
                        std::fflush(stdout);
                        last = i;
                    }
                    break;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int WatchColours(xcb_connection_t* connection, double seconds, char** points, int count)
{
    std::vector<std::pair<int16_t, int16_t>> places;
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0;
        if (std::sscanf(points[i], "%d,%d", &x, &y) != 2)
            return kUsage;
        places.emplace_back(int16_t(x), int16_t(y));
    }
    const xcb_window_t root = ScreenOf(connection, 0)->root;
    std::vector<long> last(places.size(), -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (size_t i = 0; i < places.size(); ++i) {
            const auto reply = Owned(
                xcb_get_image_reply(connection,
                                    xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                                  places[i].first, places[i].second, 1, 1, ~0u),
                                    nullptr));
            if (!reply || xcb_get_image_data_length(reply.get()) < 4)
                continue;
            const uint8_t* bgrx = xcb_get_image_data(reply.get());
            const long colour = long(bgrx[2]) << 16 | long(bgrx[1]) << 8 | long(bgrx[0]);
            if (colour != last[i]) {
                std::printf("%zu %06lX\n", i + 1, colour);
                std::fflush(stdout);
                last[i] = colour;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    const auto windowArgument = [&](int i) {
        return argc > i ? xcb_window_t(std::strtoul(argv[i], nullptr, 0)) : xcb_window_t(0);
    };
    if (command == "message") {
        if (argc != 4)
            return kUsage;
        return SendSaverMessage(qgetenv("DISPLAY"), windowArgument(2),
                                std::strtol(argv[3], nullptr, 0))
                   ? 0
                   : 1;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "e2e_tool: no X display\n");
        return kUsage;
    }
    int result = kUsage;
    if (command == "close-request" && argc == 3)
        result = SendCloseRequest(connection, windowArgument(2));
    else if (command == "grab-keyboard" && argc == 2)
        result = GrabKeyboard(connection, ScreenOf(connection, 0)->root);
    else if (command == "cursor-hidden" && argc == 2)
        result = CursorHidden(connection);
    else if (command == "wait-image" && (argc == 5 || argc == 6))
        result = WaitImage(connection, argv[2], argv[3], std::strtod(argv[4], nullptr),
                           argc == 6 ? std::strtod(argv[5], nullptr) : 0.05);
    else if (command == "watch-images" && argc >= 6)
        result = WatchImages(connection, argv[2], std::strtod(argv[3], nullptr),
                             std::strtod(argv[4], nullptr), argv + 5, argc - 5);
    else if (command == "watch-colours" && argc >= 4)
        result = WatchColours(connection, std::strtod(argv[2], nullptr), argv + 3, argc - 3);
    else
        std::fprintf(
            stderr,
            "usage: e2e_tool message WINDOW NUMBER | close-request WINDOW | "
            "grab-keyboard | cursor-hidden | wait-image WINDOW IMAGE SECONDS [MAX_RMSE] | "
            "watch-images WINDOW SECONDS MAX_RMSE IMAGE... | watch-colours SECONDS X,Y...\n");
    xcb_disconnect(connection);
    return result;
}
