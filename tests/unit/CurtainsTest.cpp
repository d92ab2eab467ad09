#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace {
EffectParams Curtain(int amount, std::array<int, 4> directions, int interval = 45)
{
    EffectParams p;
    p.amount = amount;
    p.interval = interval;
    p.directions = directions;
    return p;
}

// The strips exactly as the family describes them, each tick redrawn at its full width.
Rect FullStrip(int code, int e, int s, int w, int h)
{
    switch (code) {
    case 1: return {e, 0, e + s, h};
    case 2: return {e - s, 0, e, h};
    case 3: return {0, e, w, e + s};
    case 4: return {0, e - s, w, e};
    default: return {};
    }
}
} // namespace

TEST(Curtains, EveryRunRevealsTheWholeScreenInAmountPlusOneDrawingTicks)
{
    struct Case {
        int width, height, amount;
        std::array<int, 4> directions;
        bool limitFromHeight;
    } cases[] = {
        {1024, 768, 3, {1, 0, 0, 0}, false},   // four drawing ticks: widths -1, 0, 1, 2
        {1024, 768, 44, {2, 0, 0, 0}, false},  // last edge left of the right margin
        {1024, 768, 62, {2, 0, 0, 0}, false},
        {1024, 768, 17, {1, 2, 0, 0}, false},
        {1024, 768, 40, {4, 0, 0, 0}, false},  // rows although the cells come from the width
        {800, 600, 9, {3, 4, 0, 0}, false},
        {1280, 1024, 5, {2, 4, 1, 3}, false},  // small contracting blocks
        {1920, 1080, 33, {1, 4, 2, 4}, false},
        {768, 1366, 60, {4, 0, 0, 0}, false},  // portrait: rows must reach the bottom
        {1024, 768, 209, {2, 4, 2, 4}, false}, // large blocks growing left and up only
        {161, 313, 3, {1, 3, 0, 0}, true},     // the side panel counts cells from the height
        {161, 313, 44, {4, 2, 0, 0}, true},
        {161, 313, 200, {4, 4, 2, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " A=" << c.amount
                                        << " dirs " << c.directions[0] << c.directions[1]
                                        << c.directions[2] << c.directions[3]);
        TestSlideshow show(c.width, c.height, {.curtainLimitFromHeight = c.limitFromHeight});
        show.StartFamily(1, Curtain(c.amount, c.directions));
        EXPECT_EQ(show.engine.State.Limit,
                  ((c.limitFromHeight ? c.height : c.width) + 30) / c.amount);
        const TransitionRecord run = RunToEnd(show);
        EXPECT_EQ(run.drawingTicks, c.amount + 1);
        EXPECT_TRUE(run.damage.back().empty());
        EXPECT_TRUE(run.revealedOnlyGrew);
        EXPECT_TRUE(show.FullyRevealed());
        for (int i = 0; i < run.drawingTicks; ++i)
            EXPECT_EQ(run.intervals[size_t(i)], 45);
    }
}

TEST(Curtains, EachTickShowsWhatCopyingTheFullStripsWouldShow)
{
    const int w = 300, h = 200;
    for (auto directions : {std::array<int, 4>{1, 0, 0, 0}, {2, 4, 1, 3}, {1, 2, 3, 4}}) {
        TestSlideshow show(w, h);
        show.StartFamily(1, Curtain(7, directions));
        Bitmap reference(w, h);
        const EffectState& s = show.engine.State;
        const int lastCell = std::max(s.Limit, std::max(s.Width, s.Height) / s.Amount) + 1;
        for (int tick = 1; tick <= 8; ++tick) {
            show.engine.Timer1Timer();
            const int width = tick - 2;
            for (int cell = 0; cell <= lastCell; ++cell)
                for (int code : directions)
                    reference.copyFrom(show.copypic,
                                       FullStrip(code, cell * 7, width, s.Width, s.Height));
            ASSERT_EQ(show.image1.image(), reference.image()) << "tick " << tick;
        }
        EXPECT_TRUE(show.FullyRevealed());
    }
}

TEST(Curtains, WidthMinusOneRevealsTheLineBesideEachEdgeAndWidthZeroNothing)
{
    TestSlideshow show(100, 50);
    show.image1.setDamageTracking(true);
    show.StartFamily(1, Curtain(10, {1, 0, 0, 0}));
    show.engine.Timer1Timer();
    // Width -1 of code 1 copies column e - 1 for every edge e = 0, 10, 20, ...
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(show.image1.pixel(x, 25) == show.copypic.pixel(x, 25), x % 10 == 9) << x;
    show.image1.takeDamage();
    show.engine.Timer1Timer();
    EXPECT_TRUE(show.image1.takeDamage().empty());
}
