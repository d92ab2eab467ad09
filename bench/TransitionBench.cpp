// The cost of every effect at 1920 x 1080: its most expensive tick (the starting
// tick's set-up included, the picture's composition excluded) and a whole transition.
#include "transition/TransitionEngine.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {
class IdleTimer : public StepTimer {
public:
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    bool isActive() const override { return active_; }

private:
    int interval_ = 250;
    bool active_ = false;
};

// The composed picture is made once; PreparePicture itself is measured elsewhere.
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

void BM_Effect(benchmark::State& state)
{
    const int effect = int(state.range(0));
    BenchSlideshow show(1920, 1080);
    double maxTickMs = 0, ticks = 0, interval = 0, runs = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        show.screen.fill(qRgb(0, 0, 0));
        show.finished = false;
        auto begin = Clock::now();
        show.engine.StartEffect(effect, QString());
        interval = show.engine.state().interval;
        while (!show.finished) {
            show.engine.onStepTick(); // the first tick's cost includes the effect's start
            const auto end = Clock::now();
            maxTickMs = std::max(maxTickMs, std::chrono::duration<double, std::milli>(end - begin).count());
            ++ticks;
            begin = Clock::now();
        }
        ++runs;
    }
    state.counters["max_tick_ms"] = maxTickMs;
    state.counters["ticks"] = ticks / runs;
    state.counters["interval_ms"] = interval;
    state.counters["max_tick_per_interval"] = maxTickMs / std::max(interval, 1.0);
}
} // namespace

BENCHMARK(BM_Effect)->DenseRange(1, kEffectCount)->Unit(benchmark::kMillisecond)->Iterations(5);
