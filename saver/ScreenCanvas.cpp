#include "saver/ScreenCanvas.h"

#include "common/DamageCover.h"
#include "platform/x11/WindowPixels.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <chrono>
#include <cstring>
#include <vector>

namespace {
// A merge may add this many undrawn pixels, about what one more rectangle costs to put on the
// screen. Through the toolkit a pass also holds at most this many rectangles (its regions split
// into a rectangle per crossing); the direct puts take any number.
constexpr size_t kMaxRectsPerPass = 32;
constexpr qint64 kMergeSlack = 4096;

qint64 Area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }
} // namespace

ScreenCanvas::ScreenCanvas(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

ScreenCanvas::~ScreenCanvas() = default;

bool ScreenCanvas::putPixelsDirectly()
{
    if (!isWindow())
        return false;
    pixels_ = WindowPixels::For(winId());
    // Painting on the screen: the toolkit makes no backing store and paints with no painter.
    setAttribute(Qt::WA_PaintOnScreen, pixels_ != nullptr);
    return pixels_ != nullptr;
}

void ScreenCanvas::setSharedPutWay(SharedPutWay way)
{
    if (pixels_)
        pixels_->setSharedPutWay(way);
}

QPaintEngine* ScreenCanvas::paintEngine() const
{
    return pixels_ ? nullptr : QWidget::paintEngine();
}

QRect ScreenCanvas::toWidget(const QRect& r) const
{
    if (pixelRatio_ == 1.0)
        return r;
    return QRectF(r.x() / pixelRatio_, r.y() / pixelRatio_, r.width() / pixelRatio_,
                  r.height() / pixelRatio_)
        .toAlignedRect();
}

QRectF ScreenCanvas::toDevice(const QRect& r) const
{
    return {r.x() * pixelRatio_, r.y() * pixelRatio_, r.width() * pixelRatio_,
            r.height() * pixelRatio_};
}

QRegion ScreenCanvas::toWidget(const std::vector<QRect>& devicePixels) const
{
    QRegion region;
    for (const QRect& r : devicePixels)
        region += toWidget(r);
    return region;
}

void ScreenCanvas::repaintChanges()
{
    if (!screen_)
        return;
    screen_->takeDamage(damage_);
    const std::vector<QRect>& damage = damage_;
    const qint64 unchanged = screen_->takeUnchanged();
    if (damage.empty())
        return;
    if (pixels_) {
        // Rows crossed by many changes go out whole; what is left is merged with its
        // neighbours. Both only as far as they add at most a fifth to the pixels the tick
        // drew. Every request goes out at once: what two cover twice is put twice.
        const auto begin = std::chrono::steady_clock::now();
        const QImage& image = screen_->image();
        const std::vector<QRect> rects =
            DirectPuts(damage, image.rect(), pixels_->copyCost(image), unchanged);
        for (const QRect& r : rects)
            pixelsSent_ += Area(r & image.rect());
        rectanglesSent_ += qint64(rects.size());
        pixels_->put(image, rects);
        // Only busy ticks tell what a rectangle costs: in a few, the call's own work weighs more.
        if (damage.size() >= RectangleTime::kBusyTick)
            rectangleTime_.add(
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin)
                    .count(),
                damage.size());
        // What the next ticks' rectangles will cost: the server's part as measured when the
        // memory was attached, and ours as measured in the recent busy ticks, twice: the step
        // that made each rectangle (copying its pixels, recording it) spent about as long again
        // (0.4 ms beside our 0.75 ms in a tick of small contracting blocks). Until there are
        // busy ticks, the bitmap keeps what a request of its own costs.
        if (rectangleTime_.measured())
            screen_->setRectangleCost(pixels_->rectangleCost(image) +
                                      2 * rectangleTime_.perRectangle());
        return;
    }
    const DamagePasses passes = CoverDamage(damage, kMaxRectsPerPass, kMergeSlack);
    const QRegion tall = toWidget(passes.tall);
    const QRegion wide = toWidget(passes.wide);
    for (const QRegion* region : {&tall, &wide})
        for (const QRect& r : *region)
            pixelsSent_ += Area(toDevice(r).toAlignedRect());
    rectanglesSent_ += tall.rectCount() + wide.rectCount();
    if (tall.isEmpty() || wide.isEmpty()) {
        update(tall.isEmpty() ? wide : tall);
        return;
    }
    // Columns and rows that cross would split one region into a rectangle per crossing:
    // each pass goes to the screen on its own.
    repaint(tall);
    repaint(wide);
}

void ScreenCanvas::paintEvent(QPaintEvent* e)
{
    if (pixels_) {
        std::vector<QRect> rects;
        for (const QRect& r : e->region())
            rects.push_back(toDevice(r).toAlignedRect());
        if (screen_ && !screen_->image().isNull())
            pixels_->put(screen_->image(), rects);
        else
            pixels_->fillBlack(rects);
        return;
    }
    QPainter painter(this);
    if (!screen_ || screen_->image().isNull()) {
        painter.fillRect(e->rect(), Qt::black);
        return;
    }
    if (copyToBackingStore(painter, e->region()))
        return;
    const QImage& image = screen_->image();
    for (const QRect& r : e->region()) {
        painter.drawImage(QRectF(r), image, toDevice(r));
    }
}

bool ScreenCanvas::copyToBackingStore(QPainter& painter, const QRegion& region)
{
    // A top-level window's raster backing store is an image in device pixels. Through a
    // painter, a one-pixel column is clipped and blended one row at a time (and such work is
    // even split over a thread pool), so pixels of the same layout are copied row by row.
    // Only when this paint goes to that image unmoved (not when the widget is rendered
    // elsewhere, as grab() does).
    QBackingStore* store = isWindow() ? backingStore() : nullptr;
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!store || !device || device != store->paintDevice() ||
        device->devType() != QInternal::Image)
        return false;
    if (painter.deviceTransform() != QTransform::fromScale(pixelRatio_, pixelRatio_))
        return false;
    QImage& target = *static_cast<QImage*>(device);
    // Opaque 0xffRRGGBB pixels are the same in both formats.
    if (target.format() != QImage::Format_RGB32 &&
        target.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (target.devicePixelRatio() != pixelRatio_)
        return false;
    const QImage& image = screen_->image();
    const QRect limit = image.rect() & target.rect();
    std::vector<QRect> rects;
    for (const QRect& r : region) {
        const QRect d = toDevice(r).toAlignedRect() & limit;
        if (!d.isEmpty())
            rects.push_back(d);
    }
    // A region lists its rectangles in bands of equal rows: each band is copied a whole
    // pixel row at a time, so that thin columns side by side read and write each line once.
    constexpr qsizetype pixel = sizeof(QRgb);
    for (size_t first = 0; first < rects.size();) {
        size_t end = first + 1;
        while (end < rects.size() && rects[end].top() == rects[first].top() &&
               rects[end].bottom() == rects[first].bottom())
            ++end;
        for (int y = rects[first].top(); y <= rects[first].bottom(); ++y) {
            uchar* out = target.scanLine(y);
            const uchar* in = image.constScanLine(y);
            for (size_t i = first; i < end; ++i) {
                const qsizetype at = rects[i].left() * pixel;
                if (rects[i].width() == 1) // one-pixel columns: no library call per pixel
                    std::memcpy(out + at, in + at, sizeof(QRgb));
                else
                    std::memcpy(out + at, in + at, size_t(rects[i].width()) * sizeof(QRgb));
            }
        }
        first = end;
    }
    return true;
}
