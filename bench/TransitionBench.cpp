// Every effect's own step at 1920 x 1080, tick by tick, without a window: the engine's share of
// a tick. The starting tick includes the effect's set-up; the picture's composition is measured
// in CompositionBench, and the step together with the show's real repaint in ShowRepaintBench.
// Counters: the worst and the 99th-percentile step in milliseconds and as a share of the
// effect's step interval.
#include "BenchSupport.h"

#include "transition/TransitionEngine.h"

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

void BM_EffectStep(benchmark::State& state)
{
    const int effect = int(state.range(0));
    BenchSlideshow show(1920, 1080);
    std::vector<double> ticks;
    double interval = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        show.screen.fill(qRgb(0, 0, 0));
        show.finished = false;
        auto begin = Clock::now();
        show.engine.StartEffect(effect, QString());
        interval = show.engine.state().interval;
        while (!show.finished) {
            show.engine.onStepTick(); // the first tick's cost includes the effect's start
            ticks.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            begin = Clock::now();
        }
        benchmark::DoNotOptimize(show.screen.image().constBits());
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

BENCHMARK(BM_EffectStep)->DenseRange(1, kEffectCount)->Unit(benchmark::kMillisecond)->Iterations(5);
