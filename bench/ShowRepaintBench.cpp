// A tick of an effect as the user sees it: the engine's step, then the repaint of what the
// step drew through the show's own canvas widget, at 1920 x 1080 logical pixels in the
// screen's device pixels (3840 x 2160 at QT_SCALE_FACTOR=2), until the pixels are on the
// screen (on X11: until the server has handled the requests). Reports the worst tick and the
// 99th percentile against each tick's own interval. Runs on whatever platform QT_QPA_PLATFORM
// names (offscreen when unset). The second argument picks the canvas's way to the screen:
// 0 the toolkit's backing store, 1 its own puts from memory shared with the X server (the
// show's way on X11; elsewhere the same as 0). Beside each effect, two floors measured in the
// same run: an empty round trip to the window system, and the cheapest tick that changes the
// whole screen (one copy of the next screen over the screen, repainted): a tick whose changes
// touch every row of the screen can hardly cost less. Also the pixels sent per picture, the
// rectangles (requests) per tick, and each tick against its own picture's interval.
#include "RepaintShow.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {
void BM_ShowRepaint(benchmark::State& state)
{
    if (!WidgetApplication()) {
        state.SkipWithError("needs a widget application: run with --benchmark_filter=ShowRepaint");
        return;
    }
    const int effect = int(state.range(0));
    RepaintShow show(QRect(0, 0, 1920, 1080), state.range(1) != 0);
    if (!show.windowMatchesScreens()) {
        state.SkipWithError("the canvas's window is not of the screens' device pixels");
        return;
    }
    std::vector<double> ticksMs;
    // The floor: a round trip to the window system with nothing to draw, after each tick.
    std::vector<double> floorMs;
    std::vector<double> wholeScreenMs;
    double interval = 0, stepMs = 0, repaintMs = 0, putMs = 0;
    // Each tick against its own picture's interval: the effect draws one for every picture, and
    // the engine ticks that picture at it (its timer starts again as each step ends).
    double intervalSum = 0, shortestInterval = 0;
    std::vector<double> tickShares;
    qint64 rectsSent = 0, mostRects = 0; // rectangles handed to the window system: requests
    qint64 pixelsSent = 0;               // by the effects' ticks, not by the floors
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        show.clear();
        const qint64 sentBefore = show.canvas.pixelsSent();
        show.engine.StartEffect(effect, QString());
        interval = show.engine.state().interval;
        intervalSum += interval;
        shortestInterval = shortestInterval > 0 ? std::min(shortestInterval, interval) : interval;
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
    // The pictures' intervals, and the ticks' time against their own picture's interval (a tick
    // of a 20 ms picture measured against another picture's 40 ms would look half as costly).
    state.counters["mean_interval_ms"] = intervalSum / double(state.iterations());
    state.counters["shortest_interval_ms"] = shortestInterval;
    state.counters["p99_tick_share"] = Percentile(tickShares, 0.99);
    state.counters["worst_tick_share"] = Percentile(tickShares, 1.0);
    // What a rectangle cost at the end, as the canvas measured it (the tick's cap follows it).
    state.counters["rectangle_cost_ns"] = show.screen.rectangleCost();
    state.counters["ticks"] = double(ticksMs.size()) / double(state.iterations());
    state.counters["rects_per_tick"] = double(rectsSent) / count;
    state.counters["most_rects_per_tick"] = double(mostRects);
    // Pixels handed to the window system for one picture, in whole screens: an effect that
    // only reveals needs one, a move-in sends what slides.
    state.counters["screens_sent"] =
        double(pixelsSent) / double(state.iterations()) / (double(show.width) * show.height);
    // The screen measured: its device pixels and their ratio to the logical ones.
    state.counters["device_width"] = show.width;
    state.counters["device_height"] = show.height;
    state.counters["pixel_ratio"] = show.ratio;
}
} // namespace

BENCHMARK(BM_ShowRepaint)
    ->ArgsProduct({benchmark::CreateDenseRange(1, kEffectCount, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
