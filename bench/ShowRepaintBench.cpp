// A tick of an effect as the user sees it: the engine's step, then the repaint of what the
// step drew through the show's own canvas widget, at 1920 x 1080, until the pixels are on the
// screen (on X11: until the server has handled the requests). Reports the worst tick and the
// 99th percentile against the effect's interval. Runs on whatever platform QT_QPA_PLATFORM
// names (offscreen when unset). The second argument picks the canvas's way to the screen:
// 0 the toolkit's backing store, 1 its own puts from memory shared with the X server (the
// show's way on X11; elsewhere the same as 0). Beside each effect, two floors measured in the
// same run: an empty round trip to the window system, and the cheapest tick that changes the
// whole screen (one copy of the next screen over the screen, repainted): a tick whose changes
// touch every row of the screen can hardly cost less. Also the pixels sent per picture, the
// rectangles (requests) per tick, and each tick against its own picture's interval.
#include "BenchSupport.h"
#include "platform/session/WindowSystem.h"
#include "platform/x11/WindowPixels.h"
#include "platform/x11/Xcb.h"
#include "saver/ScreenCanvas.h"
#include "transition/TransitionEngine.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
// A widget application for the whole run, left to the process's end (other benchmarks of the
// same run may have made a plainer application first: then this one is skipped).
bool WidgetApplication()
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

// The slideshow's two screens, the engine, and the canvas that shows the screen.
class RepaintShow : public SlideshowHost {
public:
    RepaintShow(int w, int h, bool direct) : engine(*this, screen, nextScreen, timer, rng, {})
    {
        canvas.setGeometry(0, 0, w, h);
        direct = direct && canvas.putPixelsDirectly();
        screen = direct ? Bitmap(MakeShareableImage(w, h)) : Bitmap(w, h);
        nextScreen.resize(w, h);
        for (int y = 0; y < h; ++y) // a picture whose every pixel differs from black
            std::fill_n(reinterpret_cast<QRgb*>(nextScreen.image().scanLine(y)), w,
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

    // Delivers the pending paint and the flush now, and on X11 waits until the server has put
    // the pixels on the screen. On Wayland the toolkit has then handed its buffer to the
    // compositor, which shows it at its next frame.
    void flush()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (xcb_connection_t* connection = QtXcbConnection())
            WaitForServer(connection);
    }

    Bitmap screen, nextScreen;
    IdleTimer timer;
    RandomGenerator rng{42};
    TransitionEngine engine;
    ScreenCanvas canvas;
    bool finished = false;
};

void BM_ShowRepaint(benchmark::State& state)
{
    if (!WidgetApplication()) {
        state.SkipWithError("needs a widget application: run with --benchmark_filter=ShowRepaint");
        return;
    }
    const int effect = int(state.range(0));
    RepaintShow show(1920, 1080, state.range(1) != 0);
    std::vector<double> ticksMs;
    // The floor: a round trip to the window system with nothing to draw, after each tick.
    std::vector<double> floorMs;
    std::vector<double> wholeScreenMs;
    double interval = 0, stepMs = 0, repaintMs = 0, putMs = 0;
    // Each tick against its own picture's interval (the effect draws one for every picture).
    std::vector<double> tickShares;
    qint64 rectsSent = 0, mostRects = 0; // rectangles handed to the window system: requests
    qint64 pixelsSent = 0;               // by the effects' ticks, not by the floors
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        show.screen.setDamageTracking(false);
        show.screen.fill(qRgb(0, 0, 0));
        show.canvas.update();
        show.flush();
        show.screen.setDamageTracking(true);
        show.finished = false;
        const qint64 sentBefore = show.canvas.pixelsSent();
        show.engine.StartEffect(effect, QString());
        interval = show.engine.state().interval;
        while (!show.finished) {
            const auto begin = Clock::now();
            show.engine.onStepTick(); // the first tick includes the effect's start
            const auto stepped = Clock::now();
            const qint64 rectsBefore = show.canvas.rectanglesSent();
            show.canvas.repaintChanges();
            const auto handedOver = Clock::now();
            const qint64 rects = show.canvas.rectanglesSent() - rectsBefore;
            show.flush();
            const auto end = Clock::now();
            stepMs += std::chrono::duration<double, std::milli>(stepped - begin).count();
            repaintMs += std::chrono::duration<double, std::milli>(end - stepped).count();
            putMs += std::chrono::duration<double, std::milli>(handedOver - stepped).count();
            ticksMs.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
            tickShares.push_back(ticksMs.back() / std::max(interval, 1.0));
            rectsSent += rects;
            mostRects = std::max(mostRects, rects);
            show.flush();
            floorMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - end).count());
        }
        pixelsSent += show.canvas.pixelsSent() - sentBefore;
        for (int i = 0; i < 10; ++i) {
            const auto begin = Clock::now();
            show.screen.copyFrom(show.nextScreen, show.screen.bounds());
            show.canvas.repaintChanges();
            show.flush();
            wholeScreenMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
    }
    const double p99 = Percentile(ticksMs, 0.99);
    const double worst = Percentile(ticksMs, 1.0);
    // Where a tick's time goes on average: the engine's own step, and the repaint it causes.
    const double count = std::max<double>(double(ticksMs.size()), 1.0);
    state.counters["mean_step_ms"] = stepMs / count;
    state.counters["mean_repaint_ms"] = repaintMs / count;
    // The canvas's own part of the repaint: choosing the rectangles and handing them over (which
    // waits for the server where many requests fill the connection's buffer).
    state.counters["mean_put_ms"] = putMs / count;
    state.counters["worst_ms"] = worst;
    state.counters["p99_ms"] = p99;
    state.counters["median_ms"] = Percentile(ticksMs, 0.5);
    state.counters["p99_floor_ms"] = Percentile(floorMs, 0.99);
    const double wholeScreen = Percentile(wholeScreenMs, 0.99);
    state.counters["p99_whole_screen_ms"] = wholeScreen;
    state.counters["median_whole_screen_ms"] = Percentile(wholeScreenMs, 0.5);
    state.counters["p99_per_whole_screen"] = p99 / std::max(wholeScreen, 1e-6);
    state.counters["interval_ms"] = interval;
    state.counters["p99_per_interval"] = p99 / std::max(interval, 1.0); // the last picture's
    state.counters["p99_tick_share"] = Percentile(tickShares, 0.99);
    state.counters["worst_per_interval"] = worst / std::max(interval, 1.0);
    state.counters["ticks"] = double(ticksMs.size()) / double(state.iterations());
    state.counters["rects_per_tick"] = double(rectsSent) / count;
    state.counters["most_rects_per_tick"] = double(mostRects);
    // Pixels handed to the window system for one picture, in whole screens: an effect that
    // only reveals needs one, a move-in sends what slides.
    state.counters["screens_sent"] =
        double(pixelsSent) / double(state.iterations()) / (1920.0 * 1080.0);
}
} // namespace

BENCHMARK(BM_ShowRepaint)
    ->ArgsProduct({benchmark::CreateDenseRange(1, kEffectCount, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
