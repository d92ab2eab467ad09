#pragma once

// Pixels put on an X window by the program itself, without the toolkit's backing store: the
// image a window shows can live in memory the X server reads directly (a memfd shared through
// MIT-SHM), so a changed rectangle reaches the screen with no copy on our side and without
// waiting for the server.

#include "common/DamageCover.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

// How rectangles of memory shared with the server go to a window: the way measured cheaper, or
// one of the two whatever it costs (where the server offers it).
enum class SharedPutWay : int { Cheaper, Requests, Fill };

// A black RGB32 image in memory that can be shared with the X server; made on any thread. An
// ordinary image when no such memory can be had.
QImage MakeShareableImage(int width, int height);

// Puts rectangles of RGB32 images on one X window of the running application: from shared
// memory when the image was made by MakeShareableImage and the server takes it, else in plain
// requests. From shared memory there are two ways, one request per rectangle, or a pixmap over
// the same memory as the tile of a fill that carries thousands of rectangles in one request;
// which one is cheaper depends on the server, so both are timed once and the cheaper kept.
// Requests are sent at once and never waited for.
class WindowPixels {
public:
    // Null when the application does not run on X11, or the window cannot take RGB32 pixels as
    // they are (its visual is no true-colour one of 8-bit channels in that byte layout).
    static std::unique_ptr<WindowPixels> For(unsigned long window);
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // What putting rectangles of image on the window costs, the way put() will send them.
    CopyCost copyCost(const QImage& image);
    // What one more rectangle costs the server, in nanoseconds, the way put() sends them for
    // image: as measured for memory shared with the server, else a plain request's price.
    double rectangleCost(const QImage& image);

    // The rectangles of image (device pixels, clipped to it) at the same place on the window.
    void put(const QImage& image, const std::vector<QRect>& rects);
    // How rectangles of shared memory go.
    void setSharedPutWay(SharedPutWay way) { way_ = way; }
    // Whether the last put of shared memory went as one fill.
    bool lastPutFilled() const { return lastPutFilled_; }
    // The rectangles filled black on the window.
    void fillBlack(const std::vector<QRect>& rects);

private:
    WindowPixels(struct xcb_connection_t* connection, uint32_t window, uint8_t depth);
    // The server's segment for the image's memory, attached when new; 0 when it cannot be.
    uint32_t segmentFor(const QImage& image);
    void putPlain(const QImage& image, const QRect& rect);
    // The pixmap over the attached memory and the fill that tiles the window with it; false
    // when the server makes no such pixmap.
    bool makeTile(const QImage& image);
    // Times both ways for a spread of small rectangles of image, and keeps the cheaper one.
    void measureWays(const QImage& image);
    void putRequests(const QImage& image, uint32_t segment, const std::vector<QRect>& rects);
    void fillFromTile(const QImage& image, const std::vector<QRect>& rects);
    // Shared memory goes as fills (the tile is there, and measured or set to be used).
    bool fills() const;
    void detach();

    struct xcb_connection_t* connection_;
    uint32_t window_;
    uint32_t gc_ = 0;
    uint8_t depth_;
    bool shmUsable_ = false;
    const uchar* attachedMemory_ = nullptr;
    uint32_t segment_ = 0;
    bool sharedPixmaps_ = false; // the server makes pixmaps over shared memory
    uint32_t tile_ = 0;          // such a pixmap over the attached memory
    uint32_t tileGc_ = 0;        // fills with it, at the window's origin
    bool fillFromTile_ = false;  // the fill measured cheaper than one request per rectangle
    SharedPutWay way_ = SharedPutWay::Cheaper;
    bool lastPutFilled_ = false;
    double requestNs_ = 400;  // what a rectangle cost as a request of its own, measured
    double fillNs_ = 400;     // ... and in a fill
    std::vector<uchar> rows_; // the rows of one plain request
    std::vector<struct xcb_rectangle_t> boxes_; // the rectangles of one fill
};
