// The second monitor's cost to the first: the show on every monitor runs a slideshow per monitor
// in one thread, each with its step timer, so when both monitors' ticks fall due together one
// waits for the other. One effect on one head, then the same effect on two heads side by side
// (each the show's canvas over its own slideshow, as a monitor's show has them), their ticks
// due together, one after the other as the event loop runs them. For each head: its own tick
// (step and repaint until its pixels are on the screen) and its tick's end counted from the
// moment both fell due, each at the 99th percentile and against the effect's interval.
// Heads of HALVERIN_BENCH_HEAD logical pixels (WxH, 1920x1080 when unset), side by side from
// the screen's top-left corner: run on an X display at least that many heads wide. The second
// argument is the number of heads (1 or 2); the canvases put their pixels themselves where they
// can (the show's way on X11).
#include "RepaintShow.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

QSize HeadSize()
{
    const QStringList parts = qEnvironmentVariable("HALVERIN_BENCH_HEAD").split(QLatin1Char('x'));
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return {parts[0].toInt(), parts[1].toInt()};
    return {1920, 1080};
}

void BM_MonitorsRepaint(benchmark::State& state)
{
    if (!WidgetApplication()) {
        state.SkipWithError("needs a widget application: run with --benchmark_filter=Monitors");
        return;
    }
    const int effect = int(state.range(0));
    const int heads = int(state.range(1));
    const QSize head = HeadSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->geometry().width() < heads * head.width() ||
        screen->geometry().height() < head.height()) {
        state.SkipWithError("the screen is narrower than the heads side by side");
        return;
    }
    std::vector<std::unique_ptr<RepaintShow>> shows;
    for (int h = 0; h < heads; ++h) {
        shows.push_back(std::make_unique<RepaintShow>(QRect(QPoint(h * head.width(), 0), head),
                                                      /*direct=*/true));
        if (!shows.back()->windowMatchesScreens()) {
            state.SkipWithError("a canvas's window is not of its screens' device pixels");
            return;
        }
    }
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    // Each tick's end since it fell due against its own picture's interval (drawn anew for
    // every picture).
    std::vector<std::vector<double>> ownMs(heads), sinceDueMs(heads), sinceDueShares(heads);
    double interval = 0;
    for (auto _ : state) {
        for (auto& show : shows) {
            show->clear();
            show->engine.StartEffect(effect, QString());
        }
        interval = shows.front()->engine.state().interval;
        // The same effect and seed on every head: the ticks keep falling due together.
        for (bool running = true; running;) {
            running = false;
            const auto due = Clock::now();
            for (int h = 0; h < heads; ++h) {
                RepaintShow& show = *shows[size_t(h)];
                if (show.finished)
                    continue;
                const auto begin = Clock::now();
                show.engine.onStepTick();
                show.canvas.repaintChanges();
                show.flush();
                const auto end = Clock::now();
                ownMs[size_t(h)].push_back(ms(end - begin));
                sinceDueMs[size_t(h)].push_back(ms(end - due));
                sinceDueShares[size_t(h)].push_back(ms(end - due) / std::max(interval, 1.0));
                running = running || !show.finished;
            }
        }
    }
    for (int h = 0; h < heads; ++h) {
        const std::string name = "head" + std::to_string(h + 1);
        state.counters[name + "_p99_ms"] = Percentile(ownMs[size_t(h)], 0.99);
        state.counters[name + "_p99_since_due_ms"] = Percentile(sinceDueMs[size_t(h)], 0.99);
        state.counters[name + "_p99_since_due_share"] = Percentile(sinceDueShares[size_t(h)], 0.99);
    }
    state.counters["interval_ms"] = interval; // the last picture's
    state.counters["device_width"] = shows.front()->width;
    state.counters["device_height"] = shows.front()->height;
}
} // namespace

BENCHMARK(BM_MonitorsRepaint)
    ->ArgsProduct({benchmark::CreateDenseRange(1, kEffectCount, 1), {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
