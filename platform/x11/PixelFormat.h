#pragma once

// How an X window's visual wants its pixels: the colour channels' places, bytes per pixel,
// row padding and byte order, read from the server's setup.

#include <xcb/xcb.h>

#include <bit>
#include <cstdint>
#include <optional>

// One colour channel of a TrueColor visual: where it sits in the pixel and its largest value.
struct Channel {
    unsigned shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t mask)
    {
        if (mask != 0) {
            shift = static_cast<unsigned>(std::countr_zero(mask));
            max = mask >> shift;
        }
    }
    std::uint32_t place(int value8) const
    {
        return ((static_cast<std::uint32_t>(value8) * max + 127) / 255) << shift;
    }
};

// How the server wants the pixels of a window in a PutImage request.
struct PixelFormat {
    Channel red, green, blue;
    std::uint32_t filler; // bits of the depth that carry no colour (alpha): set, so opaque
    int bytesPerPixel;
    int scanlinePad; // in bits
    bool msbFirst;
    std::uint8_t depth;

    int rowBytes(int width) const
    {
        const int bits = width * bytesPerPixel * 8;
        return (bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
    }

    // True when QImage::Format_RGB32 pixels (0xffRRGGBB in this machine's byte order) are
    // exactly what the server wants, so rows can go to it as they are.
    bool takesRgb32AsIs() const;
};

// The pixel format of a TrueColor visual of the given depth (8, 16, 24 or 32 bits per pixel);
// nothing for any other visual.
std::optional<PixelFormat> FormatFor(xcb_connection_t* connection, xcb_visualid_t visualId,
                                     std::uint8_t depth);
