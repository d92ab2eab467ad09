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

// A black RGB32 image in memory that can be shared with the X server; made on any thread. An
// ordinary image when no such memory can be had.
QImage MakeShareableImage(int width, int height);

// Puts rectangles of RGB32 images on one X window of the running application: from shared
// memory when the image was made by MakeShareableImage and the server takes it, else in plain
// requests. Requests are sent at once and never waited for.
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

    // The rectangles of image (device pixels, clipped to it) at the same place on the window.
    void put(const QImage& image, const std::vector<QRect>& rects);
    // The rectangles filled black on the window.
    void fillBlack(const std::vector<QRect>& rects);

private:
    WindowPixels(struct xcb_connection_t* connection, uint32_t window, uint8_t depth);
    // The server's segment for the image's memory, attached when new; 0 when it cannot be.
    uint32_t segmentFor(const QImage& image);
    void putPlain(const QImage& image, const QRect& rect);
    void detach();

    struct xcb_connection_t* connection_;
    uint32_t window_;
    uint32_t gc_ = 0;
    uint8_t depth_;
    bool shmUsable_ = false;
    const uchar* attachedMemory_ = nullptr;
    uint32_t segment_ = 0;
    std::vector<uchar> rows_; // the rows of one plain request
};
