// Every available effect at 1920 x 1080, tick by tick, as the show window lives it: the engine's
// step and then the repaint that step causes, that is its damage turned into the window's update
// region (one bounding rectangle above 64 rectangles, as the show window does) and the pixels of
// that region copied from the visible image into a window-sized image (the window's backing
// store). The starting tick includes the effect's set-up; the picture's composition is measured
// in CompositionBench. Counters: the worst and the 99th-percentile tick in milliseconds and as a
// share of the effect's step interval (goal: p99 <= 1 ms and <= 10 % of the interval).
#include "BenchSupport.h"

#include "transition/Families.h"
#include "transition/TransitionEngine.h"

#include <QPainter>
#include <QRegion>
#include <benchmark/benchmark.h>

namespace {

// The composed picture is made once.
class BenchSlideshow : public SlideshowHost {
public:
    BenchSlideshow(int w, int h) : engine(*this, screen, nextScreen, timer, rng, {})
    {
        screen.resize(w, h);
        nextScreen.resize(w, h);
        nextScreen.fill(qRgb(90, 140, 200));
    }
    void AdvanceSlideshow() override { finished = true; }
    void PreparePicture(const QString&) override {}

    Bitmap screen, nextScreen;
    IdleTimer timer;
    RandomGenerator rng{42};
    TransitionEngine engine;
    bool finished = false;
};

// The show window's repaint of one tick's damage, into a window-sized image.
void Repaint(Bitmap& visible, QImage& window)
{
    constexpr size_t kMaxDamageRects = 64;
    const std::vector<QRect> damage = visible.takeDamage();
    if (damage.empty())
        return;
    QRegion region;
    if (damage.size() > kMaxDamageRects) {
        QRect bounds;
        for (const QRect& r : damage)
            bounds |= r;
        region = bounds;
    } else {
        for (const QRect& r : damage)
            region += r;
    }
    QPainter painter(&window);
    for (const QRect& r : region)
        painter.drawImage(r, visible.image(), r);
}

void BM_EffectTickWithRepaint(benchmark::State& state)
{
    const int effect = int(state.range(0));
    BenchSlideshow show(1920, 1080);
    QImage window(1920, 1080, QImage::Format_RGB32);
    std::vector<double> ticks;
    double interval = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        show.screen.fill(qRgb(0, 0, 0));
        window.fill(Qt::black);
        show.screen.setDamageTracking(true);
        show.finished = false;
        auto begin = Clock::now();
        show.engine.StartEffect(effect, QString());
        interval = show.engine.state().interval;
        while (!show.finished) {
            show.engine.onStepTick(); // the first tick's cost includes the effect's start
            Repaint(show.screen, window);
            ticks.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            begin = Clock::now();
        }
        benchmark::DoNotOptimize(window.constBits());
    }
    const double worst = Percentile(ticks, 1.0), p99 = Percentile(ticks, 0.99);
    interval = std::max(interval, 1.0);
    state.counters["worst_ms"] = worst;
    state.counters["p99_ms"] = p99;
    state.counters["interval_ms"] = interval;
    state.counters["worst_share"] = worst / interval;
    state.counters["p99_share"] = p99 / interval;
    state.counters["ticks"] = double(ticks.size()) / double(state.iterations());
}
} // namespace

BENCHMARK(BM_EffectTickWithRepaint)
    ->DenseRange(1, kEffectCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
