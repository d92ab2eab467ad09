#include "photos/PhotoBackdrop.h"

#include "common/Scaler.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kCellPixels = 32;    // screen pixels a cell of the backdrop stands for, each way
constexpr int kSamplesPerSide = 8; // photograph pixels averaged into a cell, at most, each way
constexpr int kBrightness = 115;   // of 256: the backdrop at 45 % of the photograph's brightness

using Sum = std::array<int, 3>;

// The part of the photograph that covers a screen of the given shape, about its centre.
Rect CoverCrop(int pw, int ph, int sw, int sh)
{
    if (qint64(pw) * sh >= qint64(ph) * sw) {
        const int w = std::clamp(int((2 * qint64(ph) * sw + sh) / (2 * qint64(sh))), 1, pw);
        const int x = (pw - w) / 2;
        return {x, 0, x + w, ph};
    }
    const int h = std::clamp(int((2 * qint64(pw) * sh + sw) / (2 * qint64(sw))), 1, ph);
    const int y = (ph - h) / 2;
    return {0, y, pw, y + h};
}

// The crop averaged down to cols x rows cells, from a grid of at most kSamplesPerSide squared
// samples in each: enough for a picture that is blurred afterwards, and cheap on 24 megapixels.
std::vector<Sum> AverageCells(const QImage& photo, const Rect& crop, int cols, int rows)
{
    std::vector<Sum> cells(size_t(cols) * size_t(rows));
    const auto span = [](int from, int length, int parts, int i) {
        const int a = from + int(qint64(length) * i / parts);
        const int b = from + int(qint64(length) * (i + 1) / parts);
        return std::pair{a, std::max(b, a + 1)};
    };
    for (int gy = 0; gy < rows; ++gy) {
        const auto [y0, y1] = span(crop.top, crop.height(), rows, gy);
        const int stepY = std::max(1, (y1 - y0) / kSamplesPerSide);
        for (int gx = 0; gx < cols; ++gx) {
            const auto [x0, x1] = span(crop.left, crop.width(), cols, gx);
            const int stepX = std::max(1, (x1 - x0) / kSamplesPerSide);
            Sum sum{0, 0, 0};
            int count = 0;
            for (int y = y0; y < y1; y += stepY) {
                const auto* line = reinterpret_cast<const QRgb*>(photo.constScanLine(y));
                for (int x = x0; x < x1; x += stepX, ++count) {
                    sum[0] += qRed(line[x]);
                    sum[1] += qGreen(line[x]);
                    sum[2] += qBlue(line[x]);
                }
            }
            for (int& c : sum)
                c /= count;
            cells[size_t(gy) * size_t(cols) + size_t(gx)] = sum;
        }
    }
    return cells;
}

// One pass of the [1 2 1] filter along rows (step 1) or columns (step cols), edges repeated.
void Soften(std::vector<Sum>& cells, int cols, int rows, bool alongRows)
{
    const std::vector<Sum> in = cells;
    const int n = alongRows ? cols : rows;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int i = alongRows ? x : y;
            const auto at = [&](int j) {
                j = std::clamp(j, 0, n - 1);
                return in[alongRows ? size_t(y) * size_t(cols) + size_t(j)
                                    : size_t(j) * size_t(cols) + size_t(x)];
            };
            const Sum a = at(i - 1), b = at(i), c = at(i + 1);
            Sum& out = cells[size_t(y) * size_t(cols) + size_t(x)];
            for (int k = 0; k < 3; ++k)
                out[k] = (a[k] + 2 * b[k] + c[k] + 2) / 4;
        }
}

} // namespace

void DrawBackdrop(const QImage& photo, Bitmap& screen, const Rect& keep)
{
    const int sw = screen.width(), sh = screen.height();
    if (sw <= 0 || sh <= 0)
        return;
    const Rect k = keep.normalized().intersected(screen.bounds());
    const Rect whole = screen.bounds();
    const Rect parts[] = {
        k.isEmpty() ? whole : Rect{0, 0, sw, k.top},
        k.isEmpty() ? Rect{} : Rect{0, k.bottom, sw, sh},
        k.isEmpty() ? Rect{} : Rect{0, k.top, k.left, k.bottom},
        k.isEmpty() ? Rect{} : Rect{k.right, k.top, sw, k.bottom},
    };
    if (std::all_of(std::begin(parts), std::end(parts), [](const Rect& r) { return r.isEmpty(); }))
        return;

    const int cols = std::max(1, (sw + kCellPixels - 1) / kCellPixels);
    const int rows = std::max(1, (sh + kCellPixels - 1) / kCellPixels);
    QImage cells(cols, rows, QImage::Format_RGB32);
    if (photo.isNull() || photo.format() != QImage::Format_RGB32) {
        cells.fill(qRgb(0, 0, 0));
    } else {
        std::vector<Sum> sums =
            AverageCells(photo, CoverCrop(photo.width(), photo.height(), sw, sh), cols, rows);
        for (int pass = 0; pass < 2; ++pass) {
            Soften(sums, cols, rows, true);
            Soften(sums, cols, rows, false);
        }
        for (int y = 0; y < rows; ++y) {
            auto* line = reinterpret_cast<QRgb*>(cells.scanLine(y));
            for (int x = 0; x < cols; ++x) {
                const Sum& s = sums[size_t(y) * size_t(cols) + size_t(x)];
                line[x] = qRgb(s[0] * kBrightness / 256, s[1] * kBrightness / 256,
                               s[2] * kBrightness / 256);
            }
        }
    }

    // Each margin is a view of the screen's pixels onto which the whole backdrop is scaled: the
    // scaler writes only what falls inside the view.
    QImage& image = screen.image();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (const Rect& part : parts) {
        if (part.isEmpty())
            continue;
        QImage view(bits + part.top * stride + part.left * qsizetype(sizeof(QRgb)), part.width(),
                    part.height(), stride, QImage::Format_RGB32);
        ScaleInto(cells, view, whole.translated(-part.left, -part.top));
        screen.markDamaged(part);
    }
}
