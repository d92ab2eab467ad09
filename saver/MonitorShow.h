#pragma once

#include "common/Random.h"
#include "saver/SaverSlideshow.h"
#include "saver/ScreenCanvas.h"
#include "saver/Settings.h"
#include "saver/ShowCover.h"
#include "transition/QtStepTimer.h"

#include <QTimer>
#include <functional>

// One monitor's own slideshow in a show that runs on every monitor: a canvas over the monitor
// in its device pixels, with a slideshow, a step timer and a flag timer of its own. With the
// user's photographs it deals from the same deck as the other monitors, so each shows a
// different photograph. It ends nothing itself: keys, clicks and pointer movements go to the
// show's end rules through input, and the show window owns the music and the password.
class MonitorShow : public ScreenCanvas {
public:
    // settings are copied: the placement rules depend on this monitor's size. fatal is called
    // when a picture or the flag cannot be had.
    MonitorShow(const SaverSettings& settings, Qt::WindowFlags flags, ShowCover::Input input,
                std::function<void()> fatal);
    ~MonitorShow() override;

    // Places the canvas over area (the desktop's logical pixels) at this many device pixels
    // per logical one, and starts making the images of that size. Before it is first shown.
    void place(const QRect& area, qreal devicePixelRatio);
    // The first picture's cycle, once the canvas is shown.
    void start();
    // A later activation of the show: the cycle starts again, as on the primary monitor.
    void reactivate();
    // Stops the timers for good.
    void halt();

    // The slideshow's screen size in device pixels (0 x 0 before place).
    QSize devicePixels() const { return pixels_; }
    const SaverSlideshow& slideshow() const { return slideshow_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    SaverSettings settings_;
    ShowCover::Input input_;
    std::function<void()> fatal_;
    RandomGenerator rng_;
    QtStepTimer stepTimer_;
    QTimer flagTimer_;
    SaverSlideshow slideshow_;
    QSize pixels_;
    bool halted_ = false;
};
