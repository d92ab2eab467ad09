#include "common/Bitmap.h"

#include <QPainter>
#include <cstring>

Bitmap::Bitmap(int width, int height) { resize(width, height); }

Bitmap::Bitmap(const QImage& image) : img_(image.convertToFormat(QImage::Format_RGB32)) {}

void Bitmap::resize(int width, int height)
{
    img_ = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    img_.fill(qRgb(0, 0, 0));
    addDamage(bounds());
}

void Bitmap::fill(QRgb colour)
{
    img_.fill(colour);
    addDamage(bounds());
}

void Bitmap::fillRect(const Rect& r, QRgb colour)
{
    const Rect c = r.normalized().intersected(bounds());
    if (c.isEmpty())
        return;
    for (int y = c.top; y < c.bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img_.scanLine(y));
        std::fill(line + c.left, line + c.right, colour);
    }
    addDamage(c);
}

void Bitmap::copyFrom(const Bitmap& src, const Rect& r)
{
    const Rect n = r.normalized();
    copyFrom(src, n, n);
}

void Bitmap::copyFrom(const Bitmap& src, const Rect& from, const Rect& to)
{
    const Rect f = from.normalized();
    const int dx = to.normalized().left - f.left;
    const int dy = to.normalized().top - f.top;
    // Clip the source to both images (the destination mapped back into source space).
    const Rect s = f.intersected(src.bounds()).intersected(bounds().translated(-dx, -dy));
    if (s.isEmpty())
        return;
    const size_t bytes = size_t(s.width()) * sizeof(QRgb);
    for (int y = s.top; y < s.bottom; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.img_.constScanLine(y)) + s.left;
        auto* out = reinterpret_cast<QRgb*>(img_.scanLine(y + dy)) + s.left + dx;
        std::memmove(out, in, bytes);
    }
    addDamage(s.translated(dx, dy));
}

void Bitmap::drawScaled(const Bitmap& src, const Rect& to)
{
    const Rect t = to.normalized();
    if (t.isEmpty() || src.img_.isNull())
        return;
    if (t.width() == src.width() && t.height() == src.height()) {
        copyFrom(src, src.bounds(), t);
        return;
    }
    const QImage scaled =
        src.img_.scaled(t.width(), t.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    copyFrom(Bitmap(scaled), Rect{0, 0, t.width(), t.height()}, t);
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
