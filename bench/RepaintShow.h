#pragma once

// A slideshow's screen shown through the show's own canvas widget, for the benchmarks that time
// a tick until its pixels are on the screen: the two screens, the engine, the canvas.
#include "BenchSupport.h"
#include "platform/session/WindowSystem.h"
#include "platform/x11/WindowPixels.h"
#include "platform/x11/Xcb.h"
#include "saver/ScreenCanvas.h"
#include "transition/TransitionEngine.h"

#include <QApplication>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <cmath>

// A widget application for the whole run, left to the process's end (other benchmarks of the
// same run may have made a plainer application first: then this one is skipped).
inline bool WidgetApplication()
{
    static int argc = 1;
    static char name[] = "halverin_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The primary screen's device pixels per logical one (QT_SCALE_FACTOR, the monitor's own).
inline qreal ScreenPixelRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

class RepaintShow : public SlideshowHost {
public:
    // A canvas over area (logical pixels) at the screen's pixel ratio, its screens in device
    // pixels as the show makes them; direct: the canvas puts its pixels itself where it can.
    RepaintShow(const QRect& area, bool direct)
        : ratio(ScreenPixelRatio()), width(int(std::lround(area.width() * ratio))),
          height(int(std::lround(area.height() * ratio))),
          engine(*this, screen, nextScreen, timer, rng, {})
    {
        canvas.setGeometry(area);
        canvas.setPixelRatio(ratio);
        direct = direct && canvas.putPixelsDirectly();
        screen = direct ? Bitmap(MakeShareableImage(width, height)) : Bitmap(width, height);
        nextScreen.resize(width, height);
        for (int y = 0; y < height; ++y) // a picture whose every pixel differs from black
            std::fill_n(reinterpret_cast<QRgb*>(nextScreen.image().scanLine(y)), width,
                        qRgb(90, 140, (y * 7) & 255));
        canvas.setScreen(&screen);
        // Where the compositor places windows (Wayland), only full screen keeps the size asked
        // for (and no frame), as the show has it.
        if (CompositorPlacesWindows())
            canvas.showFullScreen();
        else
            canvas.show();
        flush();
    }
    void AdvanceSlideshow() override { finished = true; }
    void PreparePicture(const QString&) override {}

    // The canvas's window really has the device pixels of the screens (a scale factor the
    // toolkit applied elsewhere, or a window the window system sized otherwise, would make
    // the figures those of another screen).
    bool windowMatchesScreens() const
    {
        const qreal windowRatio = canvas.devicePixelRatioF();
        return windowRatio == ratio && std::lround(canvas.width() * windowRatio) == width &&
               std::lround(canvas.height() * windowRatio) == height;
    }

    // Delivers the pending paint and the flush now, and on X11 waits until the server has put
    // the pixels on the screen. On Wayland the toolkit has then handed its buffer to the
    // compositor, which shows it at its next frame.
    void flush()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (xcb_connection_t* connection = QtXcbConnection())
            WaitForServer(connection);
    }

    // Black on both the screen and the window, damage recorded from now on.
    void clear()
    {
        screen.setDamageTracking(false);
        screen.fill(qRgb(0, 0, 0));
        canvas.update();
        flush();
        screen.setDamageTracking(true);
        finished = false;
    }

    const qreal ratio;
    const int width, height; // device pixels
    Bitmap screen, nextScreen;
    IdleTimer timer;
    RandomGenerator rng{42};
    TransitionEngine engine;
    ScreenCanvas canvas;
    bool finished = false;
};
