#pragma once

// A headless slideshow for engine and effect tests: in-memory images, a timer that records
// what the engine asks of it, and a host whose pictures are a pattern that differs from the
// black start screen at every pixel.
#include "transition/TransitionEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

class RecordingTimer : public StepTimer {
public:
    void start() override
    {
        active = true;
        ++starts;
    }
    void stop() override { active = false; }
    void setInterval(int ms) override { currentInterval = ms; }
    int interval() const override { return currentInterval; }
    bool isActive() const override { return active; }

    int currentInterval = 250;
    bool active = true;
    int starts = 0;
};

inline QRgb NewPictureColour(int x, int y) { return qRgb(x & 255, y & 255, 1 + ((x + y) & 127)); }

class TestSlideshow : public SlideshowHost {
public:
    TestSlideshow(int width, int height, TransitionEngine::Options options = {}, unsigned seed = 7)
        : rng(seed), engine(*this, screen, nextScreen, timer, rng, options)
    {
        screen.resize(width, height);
        nextScreen.resize(width, height);
    }

    void AdvanceSlideshow() override
    {
        ++advances;
        if (onAdvance)
            onAdvance();
    }

    void PreparePicture(const QString& fileName) override
    {
        if (onPrepare)
            onPrepare();
        preparedFiles.push_back(fileName);
        QImage& img = nextScreen.image();
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = NewPictureColour(x, y);
        }
    }

    // Starts the family of code with the given parameters, as an effect's start would.
    void StartFamily(StepCode code, const EffectParams& params)
    {
        engine.StartTransition(code, params, QStringLiteral("picture.jpg"));
    }

    // Counts the pixels of the screen that show the new picture.
    long RevealedPixels() const
    {
        long n = 0;
        for (int y = 0; y < screen.height(); ++y) {
            const auto* shown = reinterpret_cast<const QRgb*>(screen.image().constScanLine(y));
            const auto* next = reinterpret_cast<const QRgb*>(nextScreen.image().constScanLine(y));
            for (int x = 0; x < screen.width(); ++x)
                n += shown[x] == next[x];
        }
        return n;
    }
    bool FullyRevealed() const { return screen.image() == nextScreen.image(); }

    Bitmap screen;
    Bitmap nextScreen;
    RecordingTimer timer;
    RandomGenerator rng;
    TransitionEngine engine;
    int advances = 0;
    std::function<void()> onAdvance;
    std::function<void()> onPrepare; // may throw, as an unreadable picture does
    std::vector<QString> preparedFiles;
};

// What one transition did, tick by tick, when run to its end by onStepTick.
struct TransitionRecord {
    int steps = 0;              // ticks that ran the family step, the finishing tick included
    int drawingTicks = 0;       // steps before the finishing tick
    std::vector<int> intervals; // the timer interval in force after each tick
    std::vector<long> revealed; // pixels showing the new picture after each tick
    std::vector<std::vector<QRect>> damage; // rectangles each tick changed
    bool revealedOnlyGrew = true;
};

// Runs the transition already started on slideshow until the engine calls AdvanceSlideshow
// at its end (at most maxTicks ticks).
inline TransitionRecord RunToEnd(TestSlideshow& show, int maxTicks = 100000)
{
    TransitionRecord record;
    show.screen.setDamageTracking(true);
    const int advancesBefore = show.advances;
    long previous = show.RevealedPixels();
    while (show.advances == advancesBefore && record.steps < maxTicks) {
        show.engine.onStepTick();
        ++record.steps;
        record.intervals.push_back(show.timer.interval());
        record.damage.push_back(show.screen.takeDamage());
        const long now = show.RevealedPixels();
        record.revealedOnlyGrew = record.revealedOnlyGrew && now >= previous;
        record.revealed.push_back(now);
        previous = now;
    }
    record.drawingTicks = record.steps - 1;
    show.screen.setDamageTracking(false);
    return record;
}

// How many times each pixel was written over a run, from the recorded damage.
inline std::vector<int> CopyCounts(const TransitionRecord& record, int width, int height)
{
    std::vector<int> counts(size_t(width) * size_t(height), 0);
    for (const auto& tick : record.damage)
        for (const QRect& r : tick)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ++counts[size_t(y) * size_t(width) + size_t(x)];
    return counts;
}
