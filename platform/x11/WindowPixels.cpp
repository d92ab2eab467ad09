#include "platform/x11/WindowPixels.h"

#include "platform/x11/PixelFormat.h"
#include "platform/x11/Xcb.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>

namespace {

// The memfd behind each live shareable image, by the address of its pixels.
std::mutex registryMutex;
std::map<const uchar*, int>& Registry()
{
    static std::map<const uchar*, int> registry;
    return registry;
}

struct SharedMemory {
    uchar* pixels;
    size_t bytes;
    int fd;
};

void ReleaseSharedMemory(void* info)
{
    auto* memory = static_cast<SharedMemory*>(info);
    {
        const std::lock_guard lock(registryMutex);
        Registry().erase(memory->pixels);
    }
    munmap(memory->pixels, memory->bytes);
    close(memory->fd);
    delete memory;
}

int SharedFdOf(const uchar* pixels)
{
    const std::lock_guard lock(registryMutex);
    const auto found = Registry().find(pixels);
    return found == Registry().end() ? -1 : found->second;
}

// What the server's MIT-SHM offers on this connection.
struct SharedMemorySupport {
    bool fds = false;     // version 1.2: memory passed as a file descriptor
    bool pixmaps = false; // pixmaps over shared memory, in the layout of our images
};

SharedMemorySupport ServerSharedMemory(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return {};
    const auto version =
        Owned(xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    if (!version)
        return {};
    SharedMemorySupport support;
    support.fds =
        version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
    support.pixmaps = support.fds && version->shared_pixmaps &&
                      version->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    return support;
}

// Rectangles one fill request can carry on the connection.
size_t RectanglesPerFill(xcb_connection_t* connection)
{
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(connection)) * 4;
    const size_t header = sizeof(xcb_poly_fill_rectangle_request_t);
    return maxBytes > header ? (maxBytes - header) / sizeof(xcb_rectangle_t) : 0;
}

} // namespace

QImage MakeShareableImage(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    const size_t bytes = size_t(width) * size_t(height) * 4;
    const int fd = memfd_create("halverin-screen", MFD_CLOEXEC);
    void* pixels = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, off_t(bytes)) == 0)
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        if (fd >= 0)
            close(fd);
        QImage plain(width, height, QImage::Format_RGB32);
        plain.fill(qRgb(0, 0, 0));
        return plain;
    }
    auto* memory = new SharedMemory{static_cast<uchar*>(pixels), bytes, fd};
    {
        const std::lock_guard lock(registryMutex);
        Registry()[memory->pixels] = fd;
    }
    QImage image(memory->pixels, width, height, width * 4, QImage::Format_RGB32,
                 &ReleaseSharedMemory, memory);
    image.fill(qRgb(0, 0, 0));
    return image;
}

std::unique_ptr<WindowPixels> WindowPixels::For(unsigned long window)
{
    xcb_connection_t* connection = QtXcbConnection();
    if (!connection)
        return nullptr;
    const auto id = xcb_window_t(window);
    const auto geometryCookie = xcb_get_geometry(connection, id);
    const auto attributesCookie = xcb_get_window_attributes(connection, id);
    const auto geometry = Owned(xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    const auto attributes =
        Owned(xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    if (!geometry || !attributes)
        return nullptr;
    const std::optional<PixelFormat> format =
        FormatFor(connection, attributes->visual, geometry->depth);
    if (!format || !format->takesRgb32AsIs())
        return nullptr;
    return std::unique_ptr<WindowPixels>(
        new WindowPixels(connection, uint32_t(window), geometry->depth));
}

WindowPixels::WindowPixels(xcb_connection_t* connection, uint32_t window, uint8_t depth)
    : connection_(connection), window_(window), depth_(depth)
{
    const SharedMemorySupport support = ServerSharedMemory(connection);
    shmUsable_ = support.fds;
    sharedPixmaps_ = support.pixmaps;
    gc_ = xcb_generate_id(connection_);
    const uint32_t values[] = {0 /* foreground: black */, 0 /* no exposure events */};
    xcb_create_gc(connection_, gc_, window_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
}

WindowPixels::~WindowPixels()
{
    detach();
    xcb_free_gc(connection_, gc_);
    xcb_flush(connection_);
}

void WindowPixels::detach()
{
    if (tileGc_ != 0)
        xcb_free_gc(connection_, tileGc_);
    if (tile_ != 0)
        xcb_free_pixmap(connection_, tile_);
    tileGc_ = tile_ = 0;
    fillFromTile_ = false;
    if (segment_ != 0)
        xcb_shm_detach(connection_, segment_);
    segment_ = 0;
    attachedMemory_ = nullptr;
}

uint32_t WindowPixels::segmentFor(const QImage& image)
{
    if (!shmUsable_)
        return 0;
    const uchar* memory = image.constBits();
    if (memory == attachedMemory_ && segment_ != 0)
        return segment_;
    const int fd = SharedFdOf(memory);
    if (fd < 0 || image.bytesPerLine() != image.width() * 4)
        return 0;
    detach();
    // The request carries a copy of the descriptor, which xcb closes once it is sent.
    const int sent = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (sent < 0)
        return 0;
    // A pixmap needs the memory attached writable; we never draw into it.
    const uint32_t segment = xcb_generate_id(connection_);
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_shm_attach_fd_checked(connection_, segment, sent, !sharedPixmaps_));
    if (error) {
        std::free(error);
        shmUsable_ = false; // the server takes no descriptors from us: plain requests from now on
        return 0;
    }
    segment_ = segment;
    attachedMemory_ = memory;
    if (makeTile(image))
        measureWays(image);
    return segment_;
}

bool WindowPixels::makeTile(const QImage& image)
{
    if (!sharedPixmaps_ || RectanglesPerFill(connection_) == 0)
        return false;
    const uint32_t pixmap = xcb_generate_id(connection_);
    xcb_generic_error_t* error = xcb_request_check(
        connection_,
        xcb_shm_create_pixmap_checked(connection_, pixmap, window_, uint16_t(image.width()),
                                      uint16_t(image.height()), depth_, segment_, 0));
    if (error) {
        std::free(error);
        sharedPixmaps_ = false;
        return false;
    }
    tile_ = pixmap;
    tileGc_ = xcb_generate_id(connection_);
    // The tile's origin at the window's: each rectangle gets the image's pixels of its place.
    const uint32_t values[] = {XCB_FILL_STYLE_TILED, tile_, 0, 0, 0 /* no exposure events */};
    xcb_create_gc(connection_, tileGc_, window_,
                  XCB_GC_FILL_STYLE | XCB_GC_TILE | XCB_GC_TILE_STIPPLE_ORIGIN_X |
                      XCB_GC_TILE_STIPPLE_ORIGIN_Y | XCB_GC_GRAPHICS_EXPOSURES,
                  values);
    return true;
}

void WindowPixels::measureWays(const QImage& image)
{
    // Single pixels spread over the whole image: what a rectangle costs beyond its pixels,
    // and a server that would read the whole window back for a fill shows it here. They put
    // the image's own pixels, which the window is about to show anyway.
    constexpr int kSample = 2048;
    std::vector<QRect> sample;
    sample.reserve(kSample);
    for (int i = 0; i < kSample; ++i)
        sample.emplace_back(int((qint64(i) * 7919) % image.width()),
                            int((qint64(i) * 104729) % image.height()), 1, 1);
    using Clock = std::chrono::steady_clock;
    const auto timed = [&](auto&& send) {
        const auto begin = Clock::now();
        send();
        WaitForServer(connection_);
        return std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
    };
    double roundTrip = 1e18, requests = 1e18, fill = 1e18;
    // The least of a few tries: a busy machine only ever adds time.
    for (int round = 0; round < 3; ++round) {
        roundTrip = std::min(roundTrip, timed([] {}));
        requests = std::min(requests, timed([&] { putRequests(image, segment_, sample); }));
        fill = std::min(fill, timed([&] { fillFromTile(image, sample); }));
    }
    requestNs_ = std::max((requests - roundTrip) / kSample, 1.0);
    fillNs_ = std::max((fill - roundTrip) / kSample, 1.0);
    fillFromTile_ = fillNs_ < requestNs_;
}

bool WindowPixels::fills() const
{
    return tile_ != 0 &&
           (way_ == SharedPutWay::Cheaper ? fillFromTile_ : way_ == SharedPutWay::Fill);
}

double WindowPixels::rectangleCost(const QImage& image)
{
    if (segmentFor(image) == 0)
        return 400;
    return fills() ? fillNs_ : requestNs_;
}

CopyCost WindowPixels::copyCost(const QImage& image)
{
    CopyCost cost;
    cost.perRequest = rectangleCost(image);
    cost.perRow = 5;
    if (segmentFor(image) != 0) {
        // From shared memory the server copies a rectangle a pixel row at a time. Measured on
        // Xvfb at 1920 x 1080: a rectangle 0.4 us as a request of its own, 0.1 us in a fill
        // (measureWays); a row 5.6 ns for one pixel, 17 ns for
        // 16, 41 ns for 64, 260 ns for 1000; a row of the whole width is one stretch of memory
        // and takes only 0.16 ns a pixel (0.32 ms for the whole screen, as long as 640
        // one-pixel columns of 70 rows each).
        cost.perPixel = 0.3;
        cost.fullRow = 10 + 0.16 * image.width();
    } else {
        // Plain requests carry their pixels through the connection: every pixel sent costs
        // about a nanosecond more, whole rows included.
        cost.perPixel = 1.3;
        cost.fullRow = cost.perRow + cost.perPixel * image.width();
    }
    return cost;
}

void WindowPixels::put(const QImage& image, const std::vector<QRect>& rects)
{
    if (image.format() != QImage::Format_RGB32)
        return;
    const uint32_t segment = segmentFor(image);
    const bool fill = segment != 0 && fills();
    if (fill)
        fillFromTile(image, rects);
    else
        putRequests(image, segment, rects);
    lastPutFilled_ = fill;
    xcb_flush(connection_);
}

void WindowPixels::putRequests(const QImage& image, uint32_t segment,
                               const std::vector<QRect>& rects)
{
    for (const QRect& wanted : rects) {
        const QRect r = wanted & image.rect();
        if (r.isEmpty())
            continue;
        if (segment != 0)
            xcb_shm_put_image(connection_, window_, gc_, uint16_t(image.width()),
                              uint16_t(image.height()), uint16_t(r.x()), uint16_t(r.y()),
                              uint16_t(r.width()), uint16_t(r.height()), int16_t(r.x()),
                              int16_t(r.y()), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
        else
            putPlain(image, r);
    }
}

void WindowPixels::fillFromTile(const QImage& image, const std::vector<QRect>& rects)
{
    boxes_.clear();
    for (const QRect& wanted : rects) {
        const QRect r = wanted & image.rect();
        if (!r.isEmpty())
            boxes_.push_back(
                {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    }
    // A connection that has failed answers a maximum request length of 0: nothing can be sent
    // (and a step of 0 would never end the loop below).
    const size_t perRequest = RectanglesPerFill(connection_);
    if (perRequest == 0)
        return;
    for (size_t first = 0; first < boxes_.size(); first += perRequest)
        xcb_poly_fill_rectangle(connection_, window_, tileGc_,
                                uint32_t(std::min(perRequest, boxes_.size() - first)),
                                boxes_.data() + first);
}

void WindowPixels::putPlain(const QImage& image, const QRect& r)
{
    // A request holds at most the server's maximum length; taller rectangles go in bands.
    const size_t rowBytes = size_t(r.width()) * 4;
    const int bandRows = std::max(1, PutImageRowsPerRequest(connection_, rowBytes));
    for (int top = r.top(); top <= r.bottom(); top += bandRows) {
        const int rows = std::min(bandRows, r.bottom() + 1 - top);
        rows_.resize(rowBytes * size_t(rows));
        for (int y = 0; y < rows; ++y)
            std::memcpy(rows_.data() + rowBytes * size_t(y),
                        image.constScanLine(top + y) + size_t(r.x()) * 4, rowBytes);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(r.width()),
                      uint16_t(rows), int16_t(r.x()), int16_t(top), 0, depth_,
                      uint32_t(rows_.size()), rows_.data());
    }
}

void WindowPixels::fillBlack(const std::vector<QRect>& rects)
{
    std::vector<xcb_rectangle_t> boxes;
    for (const QRect& r : rects)
        if (!r.isEmpty())
            boxes.push_back(
                {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    if (!boxes.empty())
        xcb_poly_fill_rectangle(connection_, window_, gc_, uint32_t(boxes.size()), boxes.data());
    xcb_flush(connection_);
}
