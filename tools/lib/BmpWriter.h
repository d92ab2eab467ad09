#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace artwork {

// A picture of palette indices, rows top-down, one byte per pixel.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<QRgb> palette;   // at most 256 entries
    std::vector<uint8_t> pixels; // width * height indices into palette
};

// Writers for uncompressed Windows bitmaps (BITMAPINFOHEADER, bottom-up rows, each row
// padded to a multiple of four bytes). The result is the complete file.
QByteArray encodeBmp24(const QImage& image);
// 16 bits per pixel, BI_RGB: 5 bits each of red, green and blue, top bit unused.
QByteArray encodeBmp16(const QImage& image);
// 8 bits per pixel with the image's palette (biClrUsed = palette size).
QByteArray encodeBmp8(const IndexedImage& image);

// Reduces an image to at most maxColours colours by median cut; each pixel takes the nearest
// palette colour. Deterministic: the same image always gives the same palette and indices.
IndexedImage quantize(const QImage& image, int maxColours = 256);

} // namespace artwork
