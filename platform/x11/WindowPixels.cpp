#include "platform/x11/WindowPixels.h"

#include "platform/x11/PixelFormat.h"
#include "platform/x11/Xcb.h"

#include <algorithm>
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

// MIT-SHM 1.2 (memory passed as a file descriptor) on this connection.
bool ServerSharesFds(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    const auto version =
        Owned(xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    return version && (version->major_version > 1 ||
                       (version->major_version == 1 && version->minor_version >= 2));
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
    : connection_(connection), window_(window), depth_(depth),
      shmUsable_(ServerSharesFds(connection))
{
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
    const uint32_t segment = xcb_generate_id(connection_);
    xcb_generic_error_t* error =
        xcb_request_check(connection_, xcb_shm_attach_fd_checked(connection_, segment, sent, 1));
    if (error) {
        std::free(error);
        shmUsable_ = false; // the server takes no descriptors from us: plain requests from now on
        return 0;
    }
    segment_ = segment;
    attachedMemory_ = memory;
    return segment_;
}

CopyCost WindowPixels::copyCost(const QImage& image)
{
    CopyCost cost;
    cost.perRequest = 400;
    cost.perRow = 5;
    if (segmentFor(image) != 0) {
        // From shared memory the server copies a rectangle a pixel row at a time. Measured on
        // Xvfb at 1920 x 1080: a request about 0.4 us; a row 5.6 ns for one pixel, 17 ns for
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
    xcb_flush(connection_);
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
