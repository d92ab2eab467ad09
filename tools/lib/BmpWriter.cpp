/*
 * Encodes images as uncompressed BMP data with 24, 16 or 8 bits per pixel, and reduces a
 * full-colour image to a palette for the 8-bit form. The encoders share one path: headers writes
 * the fixed fields, then encodeRows appends the pixels through a small callback that knows the
 * pixel format. quantize produces the IndexedImage that encodeBmp8 takes, splitting the colours
 * into boxes, averaging each box and then refining the averages.
 */
#include "tools/lib/BmpWriter.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace artwork {
namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int32_t kPixelsPerMetre = 2835; // 72 dots per inch

// BMP fields are little-endian, so the low byte goes first whatever the host's byte order.
void put16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void put32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// Rows are padded to a multiple of 4 bytes. Five pixels at 24 bits take 120 bits, which round up
// to four 32-bit words, or 16 bytes.
int rowStride(int width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

// Both headers; the pixel rows follow the palette (if any).
QByteArray headers(int width, int height, int bitsPerPixel, int paletteEntries)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("bitmap without pixels");
    const uint32_t imageSize = uint32_t(rowStride(width, bitsPerPixel)) * uint32_t(height);
    // Pixels start at byte 54 without a palette and at 1078 with 256 entries of 4 bytes. The
    // caller must append exactly that many palette bytes before the rows.
    const uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + 4 * paletteEntries;
    QByteArray out;
    out.reserve(int(dataOffset + imageSize));
    out.append("BM");
    put32(out, dataOffset + imageSize);
    put16(out, 0);
    put16(out, 0);
    put32(out, dataOffset);
    put32(out, kInfoHeaderSize);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height)); // positive: rows are stored bottom-up
    put16(out, 1);
    put16(out, uint16_t(bitsPerPixel));
    put32(out, 0); // BI_RGB
    put32(out, imageSize);
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, uint32_t(paletteEntries));
    put32(out, 0);
    return out;
}

template <typename WritePixel>
QByteArray encodeRows(QByteArray out, int width, int height, int bitsPerPixel,
                      WritePixel writePixel)
{
    // The division is exact for the 8, 16 and 24 bits used here. The 15 bytes of five 24-bit
    // pixels get 1 byte of padding.
    const int padding = rowStride(width, bitsPerPixel) - width * bitsPerPixel / 8;
    // Starts with the bottom row, as the positive height in the header promises.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            writePixel(out, x, y);
        out.append(padding, '\0');
    }
    return out;
}

uint16_t to555(QRgb c)
{
    // Scales 0..255 to 0..31 with rounding, where a plain shift would cut off: 255 gives 31 and
    // 128 gives 16. The top bit of the packed value stays 0.
    auto five = [](int v) { return uint16_t((v * 31 + 127) / 255); };
    return uint16_t(five(qRed(c)) << 10 | five(qGreen(c)) << 5 | five(qBlue(c)));
}

} // namespace

QByteArray encodeBmp24(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    return encodeRows(headers(img.width(), img.height(), 24, 0), img.width(), img.height(), 24,
                      [&](QByteArray& out, int x, int y) {
                          const QRgb c = img.pixel(x, y);
                          out.append(char(qBlue(c)));
                          out.append(char(qGreen(c)));
                          out.append(char(qRed(c)));
                      });
}

QByteArray encodeBmp16(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    return encodeRows(headers(img.width(), img.height(), 16, 0), img.width(), img.height(), 16,
                      [&](QByteArray& out, int x, int y) { put16(out, to555(img.pixel(x, y))); });
}

QByteArray encodeBmp8(const IndexedImage& image)
{
    if (image.palette.empty() || image.palette.size() > 256)
        throw std::invalid_argument("an 8-bit bitmap needs 1 to 256 palette entries");
    // The pixel lookup below computes y * width + x without a bounds check, so the count has to
    // match first.
    if (image.pixels.size() != size_t(image.width) * size_t(image.height))
        throw std::invalid_argument("pixel count does not match the size");
    QByteArray out = headers(image.width, image.height, 8, int(image.palette.size()));
    for (QRgb c : image.palette) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        // The fourth byte of a palette entry is reserved and keeps the table at the size that
        // headers counted.
        out.append('\0');
    }
    return encodeRows(
        std::move(out), image.width, image.height, 8, [&](QByteArray& o, int x, int y) {
            const uint8_t index = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
            if (index >= image.palette.size())
                throw std::invalid_argument("pixel index outside the palette");
            o.append(char(index));
        });
}

namespace {

struct Box {
    std::vector<QRgb> colours; // one entry per pixel, so averages are weighted by area

    int channel(QRgb c, int axis) const
    {
        return axis == 0 ? qRed(c) : axis == 1 ? qGreen(c) : qBlue(c);
    }
    int range(int axis) const
    {
        int lo = 255, hi = 0;
        for (QRgb c : colours) {
            lo = std::min(lo, channel(c, axis));
            hi = std::max(hi, channel(c, axis));
        }
        // Without this case an empty box would report 0 - 255, a negative range.
        return colours.empty() ? 0 : hi - lo;
    }
    int widestAxis() const
    {
        const std::array<int, 3> r{range(0), range(1), range(2)};
        // max_element returns the first maximum, so ties go to red, then green.
        return int(std::max_element(r.begin(), r.end()) - r.begin());
    }
    QRgb average() const
    {
        uint64_t r = 0, g = 0, b = 0;
        for (QRgb c : colours) {
            r += uint64_t(qRed(c));
            g += uint64_t(qGreen(c));
            b += uint64_t(qBlue(c));
        }
        const uint64_t n = colours.size();
        // Adding n / 2 rounds to the nearest value: 10 and 11 sum to 21 and average to 11. The box
        // must not be empty.
        return qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
    }
};

} // namespace

IndexedImage quantize(const QImage& image, int maxColours)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    IndexedImage out;
    out.width = img.width();
    out.height = img.height();

    std::vector<Box> boxes(1);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            boxes[0].colours.push_back(img.pixel(x, y) | 0xff000000u);

    // Split the box with the widest spread (weighted by its pixel count) at its median until
    // there are enough boxes or no box has two different colours left.
    while (int(boxes.size()) < maxColours) {
        int best = -1;
        int64_t bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // Pixel count matters as much as spread: a range of 30 over 100 pixels scores 3000 and
            // is split before a range of 200 over 10 pixels, which scores 2000.
            const int64_t score =
                int64_t(boxes[i].range(boxes[i].widestAxis())) * int64_t(boxes[i].colours.size());
            if (score > bestScore) {
                bestScore = score;
                best = int(i);
            }
        }
        // No score above 0 means that each box holds a single colour, so the palette may end up
        // smaller than maxColours.
        if (best < 0)
            break;
        Box& box = boxes[size_t(best)];
        const int axis = box.widestAxis();
        std::stable_sort(box.colours.begin(), box.colours.end(), [&](QRgb a, QRgb b) {
            return box.channel(a, axis) < box.channel(b, axis);
        });
        // Split where the channel changes value nearest the median, so equal colours stay together.
        const size_t n = box.colours.size();
        size_t cut = n / 2;
        const int medianValue = box.channel(box.colours[cut], axis);
        size_t lower = cut, upper = cut;
        while (lower > 0 && box.channel(box.colours[lower - 1], axis) == medianValue)
            --lower;
        while (upper < n && box.channel(box.colours[upper], axis) == medianValue)
            ++upper;
        // Takes the nearer edge of the run of median values. For 10, 10, 20, 20, 20, 90 the middle
        // is 3 and the run spans 2 to 5, so the cut is 2. For 20, 20, 20, 90 the run starts at 0,
        // so the cut is 3. A chosen box has a range above 0, so the run never fills it and both
        // halves keep pixels.
        cut = (lower > 0 && (cut - lower <= upper - cut || upper == n)) ? lower : upper;
        Box second;
        second.colours.assign(box.colours.begin() + long(cut), box.colours.end());
        box.colours.resize(cut);
        // This comes last because push_back may move the vector's storage, which would leave the
        // reference box dangling.
        boxes.push_back(std::move(second));
    }

    for (const Box& box : boxes)
        out.palette.push_back(box.average());

    // Collected row by row, the order in which encodeBmp8 looks the indices up.
    std::vector<QRgb> pixels;
    pixels.reserve(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            pixels.push_back(img.pixel(x, y));
    auto nearest = [&](QRgb c) {
        int bestIndex = 0;
        int bestDistance = 1 << 30;
        for (size_t i = 0; i < out.palette.size(); ++i) {
            const int dr = qRed(c) - qRed(out.palette[i]);
            const int dg = qGreen(c) - qGreen(out.palette[i]);
            const int db = qBlue(c) - qBlue(out.palette[i]);
            // Weighted squared distance: a difference of 10 costs 400 in green, 300 in red and 200
            // in blue. The largest possible sum, 9 * 255 * 255 = 585225, stays below the starting
            // value of 1 << 30. Ties keep the lower index.
            const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < bestDistance) {
                bestDistance = d;
                bestIndex = int(i);
            }
        }
        return uint8_t(bestIndex);
    };

    // A few rounds of refinement: each palette colour moves to the mean of the pixels that
    // chose it, which lowers the error the boxes' straight cuts leave.
    for (int round = 0; round < 6; ++round) {
        // Sums of red, green and blue, then the pixel count. The palette moves only after the
        // whole pass, so all pixels of a round choose among the same colours.
        std::vector<std::array<uint64_t, 4>> sums(out.palette.size(), {0, 0, 0, 0});
        for (QRgb c : pixels) {
            auto& sum = sums[nearest(c)];
            sum[0] += uint64_t(qRed(c));
            sum[1] += uint64_t(qGreen(c));
            sum[2] += uint64_t(qBlue(c));
            ++sum[3];
        }
        for (size_t i = 0; i < sums.size(); ++i) {
            const uint64_t n = sums[i][3];
            // A colour that no pixel chose stays where it is, which also avoids dividing by zero.
            if (n > 0)
                out.palette[i] = qRgb(int((sums[i][0] + n / 2) / n), int((sums[i][1] + n / 2) / n),
                                      int((sums[i][2] + n / 2) / n));
        }
    }

    // The last round moved the palette after the pixels had chosen, so the final indices are
    // looked up afresh.
    for (QRgb c : pixels)
        out.pixels.push_back(nearest(c));
    return out;
}

} // namespace artwork
