#include "saver/ScreenCanvas.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
// More rectangles than this in one tick are repainted as their bounding rectangle.
constexpr size_t kMaxDamageRects = 64;
} // namespace

ScreenCanvas::ScreenCanvas(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

QRect ScreenCanvas::toWidget(const QRect& r) const
{
    if (pixelRatio_ == 1.0)
        return r;
    return QRectF(r.x() / pixelRatio_, r.y() / pixelRatio_, r.width() / pixelRatio_,
                  r.height() / pixelRatio_)
        .toAlignedRect();
}

void ScreenCanvas::repaintChanges()
{
    if (!screen_)
        return;
    const std::vector<QRect> damage = screen_->takeDamage();
    if (damage.empty())
        return;
    if (damage.size() > kMaxDamageRects) {
        QRect bounds;
        for (const QRect& r : damage)
            bounds |= r;
        update(toWidget(bounds));
        return;
    }
    QRegion region;
    for (const QRect& r : damage)
        region += toWidget(r);
    update(region);
}

void ScreenCanvas::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    if (!screen_ || screen_->image().isNull()) {
        painter.fillRect(e->rect(), Qt::black);
        return;
    }
    const QImage& image = screen_->image();
    for (const QRect& r : e->region()) {
        const QRectF source(r.x() * pixelRatio_, r.y() * pixelRatio_, r.width() * pixelRatio_,
                            r.height() * pixelRatio_);
        painter.drawImage(QRectF(r), image, source);
    }
}
