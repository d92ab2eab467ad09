#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>

namespace {
using Directions = std::array<CurtainDirection, 4>;
constexpr CurtainDirection R = CurtainDirection::Right, L = CurtainDirection::Left,
                           D = CurtainDirection::Down, U = CurtainDirection::Up,
                           No = CurtainDirection::None;

EffectParams Curtain(int amount, Directions directions, int interval = 45)
{
    EffectParams p;
    p.amount = amount;
    p.interval = interval;
    p.directions = directions;
    return p;
}

// The strips exactly as the family describes them, each tick redrawn at its full width.
Rect FullStrip(CurtainDirection direction, int e, int s, int w, int h)
{
    switch (direction) {
    case R:
        return {e, 0, e + s, h};
    case L:
        return {e - s, 0, e, h};
    case D:
        return {0, e, w, e + s};
    case U:
        return {0, e - s, w, e};
    case No:
        break;
    }
    return {};
}
} // namespace

TEST(Curtains, EveryRunRevealsTheWholeScreenInAmountPlusOneDrawingTicks)
{
    struct Case {
        int width, height, amount;
        Directions directions;
        bool limitFromHeight;
    } cases[] = {
        {1024, 768, 3, {R, No, No, No}, false},  // four drawing ticks: widths -1, 0, 1, 2
        {1024, 768, 44, {L, No, No, No}, false}, // last edge left of the right margin
        {1024, 768, 62, {L, No, No, No}, false},
        {1024, 768, 17, {R, L, No, No}, false},
        {1024, 768, 40, {U, No, No, No}, false}, // rows although the cells come from the width
        {800, 600, 9, {D, U, No, No}, false},
        {1280, 1024, 5, {L, U, R, D}, false}, // small contracting blocks
        {1920, 1080, 33, {R, U, L, U}, false},
        {768, 1366, 60, {U, No, No, No}, false}, // portrait: rows must reach the bottom
        {1024, 768, 209, {L, U, L, U}, false},   // large blocks growing left and up only
        {161, 313, 3, {R, D, No, No}, true},     // the side panel counts cells from the height
        {161, 313, 44, {U, L, No, No}, true},
        {161, 313, 200, {U, U, L, L}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " A=" << c.amount
                                        << " dirs " << int(c.directions[0]) << int(c.directions[1])
                                        << int(c.directions[2]) << int(c.directions[3]));
        TestSlideshow show(c.width, c.height, {.curtainLimitFromHeight = c.limitFromHeight});
        show.StartFamily(StepCode::Curtains, Curtain(c.amount, c.directions));
        EXPECT_EQ(show.engine.state().curtains.lastEdge,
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
    for (const Directions& directions : {Directions{R, No, No, No}, {L, U, R, D}, {R, L, D, U}}) {
        TestSlideshow show(w, h);
        show.StartFamily(StepCode::Curtains, Curtain(7, directions));
        Bitmap reference(w, h);
        const EffectState& s = show.engine.state();
        const int lastCell =
            std::max(s.curtains.lastEdge, std::max(s.width, s.height) / s.amount) + 1;
        for (int tick = 1; tick <= 8; ++tick) {
            show.engine.onStepTick();
            const int width = tick - 2;
            for (int cell = 0; cell <= lastCell; ++cell)
                for (CurtainDirection direction : directions)
                    reference.copyFrom(show.nextScreen,
                                       FullStrip(direction, cell * 7, width, s.width, s.height));
            ASSERT_EQ(show.screen.image(), reference.image()) << "tick " << tick;
        }
        EXPECT_TRUE(show.FullyRevealed());
    }
}

TEST(Curtains, WidthMinusOneRevealsTheLineBesideEachEdgeAndWidthZeroNothing)
{
    TestSlideshow show(100, 50);
    show.screen.setDamageTracking(true);
    show.StartFamily(StepCode::Curtains, Curtain(10, {R, No, No, No}));
    show.engine.onStepTick();
    // Width -1 growing right copies column e - 1 for every edge e = 0, 10, 20, ...
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(show.screen.pixel(x, 25) == show.nextScreen.pixel(x, 25), x % 10 == 9) << x;
    show.screen.takeDamage();
    show.engine.onStepTick();
    EXPECT_TRUE(show.screen.takeDamage().empty());
}

// Strips in one axis reveal every pixel of the screen exactly once: where strips growing
// towards each other have met, their new lines are on the screen already and are neither
// copied nor sent again.
TEST(Curtains, OneAxisRunsCopyEveryPixelOnce)
{
    const int w = 320, h = 200;
    for (const int amount : {3, 4, 7, 8, 62}) {
        for (const Directions& directions : {Directions{R, L, No, No},
                                             {L, R, No, No},
                                             {D, U, No, No},
                                             {R, No, No, No},
                                             {U, No, No, No},
                                             {R, R, L, No}}) {
            SCOPED_TRACE(testing::Message() << "A=" << amount << " dirs " << int(directions[0])
                                            << int(directions[1]) << int(directions[2]));
            TestSlideshow show(w, h);
            show.StartFamily(StepCode::Curtains, Curtain(amount, directions));
            const TransitionRecord run = RunToEnd(show);
            EXPECT_TRUE(show.FullyRevealed());
            std::vector<int> counts(size_t(w) * h, 0);
            for (const auto& tick : run.damage)
                for (const QRect& r : tick)
                    for (const QRect c = r & QRect(0, 0, w, h);
                         const int y : std::views::iota(c.top(), c.bottom() + 1))
                        for (int x = c.left(); x <= c.right(); ++x)
                            ++counts[size_t(y) * w + size_t(x)];
            const auto most = std::max_element(counts.begin(), counts.end());
            EXPECT_EQ(*most, 1) << "pixel " << (most - counts.begin()) % w << ","
                                << (most - counts.begin()) / w;
        }
    }
}

// Contracting blocks: the columns cross the rows. A column copies only the rows no row has
// revealed, a row only the columns no column has revealed, so with room for every piece (a long
// interval) each pixel is copied once, as on one axis.
TEST(Curtains, CrossingStripsCopyEveryPixelOnceWithRoomForEveryPiece)
{
    const int w = 320, h = 200;
    for (const int amount : {5, 8, 25, 62}) {
        for (const Directions& directions :
             {Directions{R, D, R, D}, {L, U, R, D}, {R, D, L, U}, {L, U, L, U}}) {
            SCOPED_TRACE(testing::Message()
                         << "A=" << amount << " dirs " << int(directions[0]) << int(directions[1])
                         << int(directions[2]) << int(directions[3]));
            TestSlideshow show(w, h);
            show.StartFamily(StepCode::Curtains, Curtain(amount, directions, 1000));
            const TransitionRecord run = RunToEnd(show);
            EXPECT_TRUE(show.FullyRevealed());
            EXPECT_TRUE(run.revealedOnlyGrew);
            const std::vector<int> counts = CopyCounts(run, w, h);
            EXPECT_EQ(*std::min_element(counts.begin(), counts.end()), 1);
            EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 1);
        }
    }
}
