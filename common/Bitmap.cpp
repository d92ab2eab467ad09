/*
 * Draws into one 32-bit image and notes which parts changed. A drawing call clips its rectangle to
 * the image, writes the pixels and passes the touched area to addDamage, which keeps it only while
 * tracking is on. The list grows across calls until takeDamage hands it over and leaves it empty.
 */
#include "common/Bitmap.h"

#include "common/Scaler.h"

#include <algorithm>
#include <cstring>

// Tracking is off in a new bitmap, so this resize records nothing.
Bitmap::Bitmap(int width, int height) { resize(width, height); }

Bitmap::Bitmap(const QImage& image) : img_(image.convertToFormat(QImage::Format_RGB32)) {}

void Bitmap::resize(int width, int height)
{
    // A negative size counts as 0 and gives a null image, whose empty bounds add no damage.
    img_ = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, so the black has to be written.
    img_.fill(qRgb(0, 0, 0));
    addDamage(bounds());
}

void Bitmap::fill(QRgb colour)
{
    img_.fill(colour);
    addDamage(bounds());
}

void Bitmap::copyFrom(const Bitmap& src, const Rect& r)
{
    const Rect n = r.normalized();
    copyFrom(src, n, n);
}

void Bitmap::copyFrom(const Bitmap& src, const Rect& from, const Rect& to)
{
    const Rect f = from.normalized();
    // Only the corner of to counts, not its size. With from.left 10 and to.left 30, dx is 20; a
    // destination 100 wide then spans -20 to 80 in the source, so source columns from 80 on are
    // dropped.
    const int dx = to.normalized().left - f.left;
    const int dy = to.normalized().top - f.top;
    // Clip the source to both images (the destination mapped back into source space).
    const Rect s = f.intersected(src.bounds()).intersected(bounds().translated(-dx, -dy));
    if (s.isEmpty())
        return;
    // Strides are in pixels because the row pointers step in QRgb units.
    const qsizetype inStride = src.img_.bytesPerLine() / qsizetype(sizeof(QRgb));
    const qsizetype outStride = img_.bytesPerLine() / qsizetype(sizeof(QRgb));
    const auto* in = reinterpret_cast<const QRgb*>(src.img_.constScanLine(s.top)) + s.left;
    // The non-const scanLine detaches the image first, so a QImage sharing these pixels keeps its
    // old contents.
    auto* out = reinterpret_cast<QRgb*>(img_.scanLine(s.top + dy)) + s.left + dx;
    const int rows = s.height();
    if (s.width() == 1) {
        // Single columns (curtains, line dissolves) are the common narrow case: a plain
        // strided copy beats one library call per row.
        for (int y = 0; y < rows; ++y, in += inStride, out += outStride)
            *out = *in;
    } else {
        const size_t bytes = size_t(s.width()) * sizeof(QRgb);
        for (int y = 0; y < rows; ++y, in += inStride, out += outStride)
            std::memmove(out, in, bytes);
    }
    addDamage(s.translated(dx, dy));
}

void Bitmap::copyColumns(const Bitmap& src, std::span<const int> xs, int top, int bottom)
{
    const int w = std::min(width(), src.width());
    top = std::max(top, 0);
    bottom = std::min({bottom, height(), src.height()});
    if (xs.empty() || bottom <= top)
        return;
    // The columns inside both images, picked once rather than tested again on every row (in a
    // buffer that keeps its size, so that a transition's step allocates nothing).
    thread_local std::vector<int> columns;
    columns.clear();
    for (int x : xs)
        if (x >= 0 && x < w)
            columns.push_back(x);
    if (columns.empty())
        return;
    for (int y = top; y < bottom; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.img_.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(img_.scanLine(y));
        for (int x : columns)
            out[x] = in[x];
    }
    // Copying works in any order; only the runs below need sorted columns without repeats. Columns
    // 7, 3, 4, 4 become 3, 4, 7 and give two rectangles, 3 to 5 and 7 to 8, right edges exclusive.
    if (!trackDamage_)
        return;
    // One rectangle per run of neighbouring columns: the span of columns far apart would
    // have the window repaint everything between them.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (size_t first = 0; first < columns.size();) {
        size_t last = first;
        while (last + 1 < columns.size() && columns[last + 1] == columns[last] + 1)
            ++last;
        addDamage(Rect{columns[first], top, columns[last] + 1, bottom});
        first = last + 1;
    }
}

void Bitmap::drawScaled(const Bitmap& src, const Rect& to)
{
    const Rect t = to.normalized();
    if (t.isEmpty() || src.img_.isNull())
        return;
    if (t.width() == src.width() && t.height() == src.height()) {
        // At equal size no filter is needed, and copyFrom clips and records the damage itself.
        copyFrom(src, src.bounds(), t);
        return;
    }
    // The scaler gets the unclipped rectangle, which sets the scale; only the damage is clipped.
    ScaleInto(src.img_, img_, t);
    addDamage(t.intersected(bounds()));
}

void Bitmap::fillOutside(const Rect& keep, QRgb colour)
{
    const Rect k = keep.normalized().intersected(bounds());
    if (k.isEmpty()) {
        fill(colour);
        return;
    }
    const auto fillRows = [&](int top, int bottom, int left, int right) {
        if (top >= bottom || left >= right)
            return;
        for (int y = top; y < bottom; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img_.scanLine(y));
            std::fill(line + left, line + right, colour);
        }
        addDamage(Rect{left, top, right, bottom});
    };
    // The side strips span only the rows of k, so no pixel is filled or recorded twice. A margin
    // of no size is skipped by the lambda.
    fillRows(0, k.top, 0, width());
    fillRows(k.top, k.bottom, 0, k.left);
    fillRows(k.top, k.bottom, k.right, width());
    fillRows(k.bottom, height(), 0, width());
}

std::vector<QRect> Bitmap::takeDamage()
{
    std::vector<QRect> out;
    out.swap(damage_);
    return out;
}

void Bitmap::addDamage(const Rect& r)
{
    if (trackDamage_ && !r.isEmpty())
        damage_.emplace_back(r.left, r.top, r.width(), r.height());
}
