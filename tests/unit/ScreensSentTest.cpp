#include "EngineHarness.h"
#include "common/DamageCover.h"
#include "transition/CrossingLines.h"
#include "transition/EffectTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
// What the X server's shared-memory puts cost, as the show prices them: one request for each
// rectangle, or (FilledPuts) thousands in one fill, at what each measured on Xvfb at 1920 x 1080.
CopyCost SharedMemoryPuts(int width) { return {400, 5, 0.3, 10 + 0.16 * width, 1}; }
CopyCost FilledPuts(int width) { return {100, 5, 0.3, 10 + 0.16 * width, 1}; }

// What a rectangle costs the show from choosing it to the server's fill, as the canvas measures
// it on Xvfb at 1920 x 1080: the fill's 0.1 us and about as much again for choosing it.
constexpr double kFilledRectangleNs = 250;

struct Sent {
    qint64 pixels = 0;       // put on the screen
    qint64 damaged = 0;      // recorded by the ticks
    bool withinLimit = true; // no tick put more rectangles than its interval allows
    // No tick put more than a fifth beyond what it changed, or, where it closed gaps between
    // its pieces to stay within its rectangles, more than it recorded.
    bool withinFifth = true;
};

// Runs the transition started on show to its end and puts each tick's damage the way the
// show's canvas puts it on an X window.
Sent RunAndPut(TestSlideshow& show, int interval, const CopyCost& cost)
{
    Sent sent;
    const QRect area = show.screen.image().rect();
    show.screen.setDamageTracking(true);
    const int advancesBefore = show.advances;
    while (show.advances == advancesBefore) {
        show.engine.onStepTick();
        const std::vector<QRect> damage = show.screen.takeDamage();
        const qint64 unchanged = show.screen.takeUnchanged();
        qint64 damaged = 0, pixels = 0;
        for (const QRect& r : damage)
            damaged += qint64((r & area).width()) * (r & area).height();
        const std::vector<QRect> rects = DirectPuts(damage, area, cost, unchanged);
        for (const QRect& r : rects)
            pixels += qint64((r & area).width()) * (r & area).height();
        sent.damaged += damaged;
        sent.pixels += pixels;
        sent.withinLimit = sent.withinLimit &&
                           int(rects.size()) <= RectsPerTick(interval, show.screen.rectangleCost());
        sent.withinFifth =
            sent.withinFifth && pixels <= std::max((damaged - unchanged) * 6 / 5 + 1, damaged);
    }
    show.screen.setDamageTracking(false);
    return sent;
}

bool Slides(int effect)
{
    const StepCode code = FindEffect(effect)->stepCode;
    return code == StepCode::MoveIn;
}
} // namespace

// Every effect whose ticks only reveal puts at most 1.2 screens of pixels on the screen for a
// picture, given room for every piece of its ticks (a long interval): a tick records what it
// changes, each pixel once, and the canvas adds at most a fifth. A move-in puts what slides
// and not a pixel more.
TEST(ScreensSent, EachPictureCostsAtMostAFifthMoreThanWhatItsTicksChange)
{
    const int width = 480, height = 270;
    for (const EffectInfo& effect : Effects()) {
        TestSlideshow show(width, height, {}, unsigned(effect.number));
        for (int picture = 0; picture < 4; ++picture) {
            EffectParams params = effect.draw(show.rng);
            SCOPED_TRACE(testing::Message() << "effect " << effect.number << " A=" << params.amount
                                            << " variant " << params.variant);
            params.interval = 1000;
            show.screen.fill(qRgb(0, 0, 0));
            show.engine.StartTransition(effect.stepCode, params, QStringLiteral("p.jpg"));
            const Sent sent = RunAndPut(show, params.interval, SharedMemoryPuts(width));
            EXPECT_TRUE(show.FullyRevealed());
            if (Slides(effect.number)) {
                EXPECT_EQ(sent.pixels, sent.damaged);
            } else {
                EXPECT_LE(sent.damaged, qint64(width) * height) << "a pixel recorded twice";
                EXPECT_LE(sent.pixels, qint64(width) * height * 6 / 5);
            }
        }
    }
}

// With the intervals the effects draw, no tick puts more rectangles than its interval allows:
// crossing lines close gaps between their pieces to stay there, and the canvas adds no pixels
// where those already take the fifth a tick may add.
TEST(ScreensSent, NoTickPutsMoreRectanglesThanItsIntervalAllows)
{
    const int width = 960, height = 540;
    for (const EffectInfo& effect : Effects()) {
        if (Slides(effect.number))
            continue;
        TestSlideshow show(width, height, {}, unsigned(effect.number));
        for (int picture = 0; picture < 2; ++picture) {
            const EffectParams params = effect.draw(show.rng);
            SCOPED_TRACE(testing::Message() << "effect " << effect.number << " A=" << params.amount
                                            << " interval " << params.interval);
            show.screen.fill(qRgb(0, 0, 0));
            show.engine.StartTransition(effect.stepCode, params, QStringLiteral("p.jpg"));
            const Sent sent = RunAndPut(show, params.interval, SharedMemoryPuts(width));
            EXPECT_TRUE(show.FullyRevealed());
            EXPECT_TRUE(sent.withinLimit);
            EXPECT_TRUE(sent.withinFifth);
        }
    }
}

// At the benchmark's screen, with the intervals and sizes the effects draw and rectangles at
// what the show's fills cost, the medium contracting blocks put at most 1.2 screens a picture:
// their ticks may send the pieces their lines leave instead of copying the gaps between them
// along. (The small blocks and the cross-line dissolve leave more pieces than a thirtieth of an
// interval can send; they still copy gaps along.)
TEST(ScreensSent, MediumContractingBlocksAtTheCostOfAFillPutAtMostAFifthMore)
{
    const int width = 1920, height = 1080;
    const EffectInfo& effect = *FindEffect(6);
    TestSlideshow show(width, height, {}, 6);
    show.screen.setRectangleCost(kFilledRectangleNs);
    for (int picture = 0; picture < 3; ++picture) {
        const EffectParams params = effect.draw(show.rng);
        SCOPED_TRACE(testing::Message()
                     << "A=" << params.amount << " interval " << params.interval);
        show.screen.fill(qRgb(0, 0, 0));
        show.engine.StartTransition(effect.stepCode, params, QStringLiteral("p.jpg"));
        const Sent sent = RunAndPut(show, params.interval, FilledPuts(width));
        EXPECT_TRUE(show.FullyRevealed());
        EXPECT_TRUE(sent.withinLimit);
        EXPECT_LE(sent.pixels, qint64(width) * height * 6 / 5);
    }
}
