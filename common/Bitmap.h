#pragma once

#include "common/Rect.h"

#include <QImage>
#include <QRect>
#include <span>
#include <utility>
#include <vector>

// An off-screen or visible image in 32-bit RGB (0xffRRGGBB), with the few operations the
// slideshows need: fill, rectangle copy with clipping, a copy that moves a rectangle, and
// scaled drawing. Every change can be recorded as damage so that a window repaints only
// what a tick drew.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height);
    explicit Bitmap(const QImage& image);

    // Resizes to width x height with black contents.
    void resize(int width, int height);

    int width() const { return img_.width(); }
    int height() const { return img_.height(); }
    Rect bounds() const { return {0, 0, width(), height()}; }
    const QImage& image() const { return img_; }
    QImage& image() { return img_; }
    QRgb pixel(int x, int y) const { return img_.pixel(x, y); }

    void fill(QRgb colour);

    // Copies the pixels of src inside r to the same place here. A rectangle with swapped
    // edges stands for the rectangle between them; r is clipped to both images.
    void copyFrom(const Bitmap& src, const Rect& r);

    // Copies the rectangle from of src to the rectangle of the same size at to.left/to.top
    // here; both are clipped together so that pixels keep their correspondence.
    void copyFrom(const Bitmap& src, const Rect& from, const Rect& to);

    // Copies the one-pixel columns at xs (any order; outside columns are skipped), rows top to
    // bottom, from src to the same place here, row by row, so that a tick that reveals many
    // thin columns reads and writes each line of the images once. Each run of neighbouring
    // columns is its own damage rectangle.
    void copyColumns(const Bitmap& src, std::span<const int> xs, int top, int bottom);

    // Draws the whole of src scaled onto the rectangle to, with a smooth filter, straight into
    // this image's pixels.
    void drawScaled(const Bitmap& src, const Rect& to);

    // Fills everything but the rectangle keep with colour: the margins around a picture that
    // is about to be drawn over keep.
    void fillOutside(const Rect& keep, QRgb colour);

    // Damage recording: when on, every change appends the rectangle it touched.
    void setDamageTracking(bool on)
    {
        trackDamage_ = on;
        damage_.clear();
        unchanged_ = 0;
    }
    std::vector<QRect> takeDamage();
    // The same into a buffer the caller keeps (its contents are dropped): the recording goes on
    // in the buffer's old storage, so that busy ticks allocate nothing once both have grown.
    void takeDamage(std::vector<QRect>& into)
    {
        into.clear();
        into.swap(damage_);
    }
    // Pixels of the damage that were copied along without changing (a gap between two changes
    // closed so that one rectangle covers both), as the code that closed it counts them; taken
    // with the damage.
    void markUnchanged(qint64 pixels)
    {
        if (trackDamage_)
            unchanged_ += pixels;
    }
    qint64 takeUnchanged() { return std::exchange(unchanged_, 0); }
    // Records r (clipped to the image) as changed, for code that writes the pixels itself.
    void markDamaged(const Rect& r) { addDamage(r.normalized().intersected(bounds())); }
    // What one rectangle of damage costs to show, in nanoseconds from choosing it to the window
    // system's copy: the window that shows this bitmap sets what it measured, changes that
    // choose how many rectangles to make read it. Until then, what a request of its own costs
    // on Xvfb (0.7 us at 1920 x 1080).
    static constexpr double kRequestCost = 700;
    void setRectangleCost(double ns) { rectangleCost_ = ns; }
    double rectangleCost() const { return rectangleCost_; }

private:
    void addDamage(const Rect& r);

    QImage img_;
    bool trackDamage_ = false;
    std::vector<QRect> damage_;
    qint64 unchanged_ = 0;
    double rectangleCost_ = kRequestCost;
};
