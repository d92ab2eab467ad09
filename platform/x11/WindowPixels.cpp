#include "platform/x11/WindowPixels.h"

#include "platform/x11/Xcb.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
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

// True when 32-bit pixels 0xffRRGGBB in this machine's byte order are what the visual reads.
bool TakesRgb32(xcb_connection_t* connection, const xcb_visualtype_t& visual, uint8_t depth)
{
    if (visual._class != XCB_VISUAL_CLASS_TRUE_COLOR || visual.red_mask != 0xff0000u ||
        visual.green_mask != 0xff00u || visual.blue_mask != 0xffu || (depth != 24 && depth != 32))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const uint8_t order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                        : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order)
        return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32;
    return false;
}

const xcb_visualtype_t* FindVisual(xcb_connection_t* connection, xcb_visualid_t id,
                                   uint8_t* depthOut)
{
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0;
             xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id) {
                    *depthOut = depths.data->depth;
                    return visuals.data;
                }
    return nullptr;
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
    const auto attributes = Owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(window)), nullptr));
    if (!attributes)
        return nullptr;
    uint8_t depth = 0;
    const xcb_visualtype_t* visual = FindVisual(connection, attributes->visual, &depth);
    if (!visual || !TakesRgb32(connection, *visual, depth))
        return nullptr;
    return std::unique_ptr<WindowPixels>(new WindowPixels(connection, uint32_t(window), depth));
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

void WindowPixels::put(const QImage& image, const std::vector<QRect>& rects)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const uint32_t segment = segmentFor(image);
    lastPutShared_ = segment != 0;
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
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(connection_)) * 4 - 64;
    const size_t rowBytes = size_t(r.width()) * 4;
    const int bandRows = int(std::max<size_t>(1, maxBytes / rowBytes));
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
