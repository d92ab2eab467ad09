#pragma once

#include "common/Bitmap.h"

#include <QWidget>

class QPainter;

// A widget that shows a Bitmap whose changes are recorded as damage: repaintChanges() takes
// what the last tick drew and asks for a repaint of just that, paintEvent puts those pixels
// on the window. The bitmap is measured in device pixels, the widget in its own units.
class ScreenCanvas : public QWidget {
public:
    explicit ScreenCanvas(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The bitmap shown; it must outlive the canvas or be replaced first.
    void setScreen(Bitmap* screen) { screen_ = screen; }
    // Device pixels per widget unit.
    void setPixelRatio(qreal ratio) { pixelRatio_ = ratio; }
    qreal pixelRatio() const { return pixelRatio_; }

    // Schedules a repaint of everything the bitmap recorded since the last call.
    void repaintChanges();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect toWidget(const QRect& devicePixels) const;
    QRegion toWidget(const std::vector<QRect>& devicePixels) const;
    QRectF toDevice(const QRect& widgetUnits) const;
    // Copies the region's pixels into the window's backing store without a painter; false
    // when the backing store is no image of the screen's layout and scale.
    bool copyToBackingStore(QPainter& painter, const QRegion& region);

    Bitmap* screen_ = nullptr;
    qreal pixelRatio_ = 1.0;
};
