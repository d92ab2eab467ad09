#pragma once

#include "common/Bitmap.h"

#include <QWidget>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

class QPainter;
class WindowPixels;
enum class SharedPutWay : int;

// A widget that shows a Bitmap whose changes are recorded as damage: repaintChanges() takes
// what the last tick drew and asks for a repaint of just that, paintEvent puts those pixels
// on the window. The bitmap is measured in device pixels, the widget in its own units.
class ScreenCanvas : public QWidget {
public:
    explicit ScreenCanvas(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~ScreenCanvas() override;

    // From now on the canvas puts the bitmap's pixels on its window itself, with no backing
    // store in between (no second full-screen copy, no wait for the window system): only for
    // a top-level window, before it is first shown. False when the window system cannot take
    // the pixels that way; the toolkit's painting then goes on as before.
    bool putPixelsDirectly();
    // Which way puts from memory shared with the server go (the cheaper one unless told).
    void setSharedPutWay(SharedPutWay way);

    // The bitmap shown; it must outlive the canvas or be replaced first.
    void setScreen(Bitmap* screen) { screen_ = screen; }
    // Device pixels per widget unit.
    void setPixelRatio(qreal ratio) { pixelRatio_ = ratio; }
    qreal pixelRatio() const { return pixelRatio_; }

    // Schedules a repaint of everything the bitmap recorded since the last call.
    void repaintChanges();
    // The device pixels repaintChanges() has handed to the window system so far, counted
    // twice where two rectangles cover them: what the show costs the server.
    qint64 pixelsSent() const { return pixelsSent_; }
    // The rectangles repaintChanges() has handed to the window system so far.
    qint64 rectanglesSent() const { return rectanglesSent_; }

    QPaintEngine* paintEngine() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect toWidget(const QRect& devicePixels) const;
    QRegion toWidget(const std::vector<QRect>& devicePixels) const;
    QRectF toDevice(const QRect& widgetUnits) const;
    // Copies the region's pixels into the window's backing store without a painter; false
    // when the backing store is no image of the screen's layout and scale.
    bool copyToBackingStore(QPainter& painter, const QRegion& region);

    // Our own time for each rectangle of damage (choosing what to put, handing it over): the
    // median over the last busy ticks, so that a tick the system held up now and then does
    // not count as the price of every rectangle.
    class RectangleTime {
    public:
        static constexpr size_t kBusyTick = 256;
        void add(double ns, size_t count)
        {
            recent_[next_++ % recent_.size()] = ns / double(count);
            seen_ = std::min(seen_ + 1, recent_.size());
        }
        bool measured() const { return seen_ > 0; }
        double perRectangle() const
        {
            std::array<double, 15> sorted = recent_;
            std::sort(sorted.begin(), sorted.begin() + qsizetype(seen_));
            return sorted[seen_ / 2];
        }

    private:
        std::array<double, 15> recent_{};
        size_t next_ = 0;
        size_t seen_ = 0;
    };

    Bitmap* screen_ = nullptr;
    std::vector<QRect> damage_; // the last tick's damage; its storage serves the next
    RectangleTime rectangleTime_;
    qreal pixelRatio_ = 1.0;
    qint64 pixelsSent_ = 0;
    qint64 rectanglesSent_ = 0;
    std::unique_ptr<WindowPixels> pixels_;
};
