#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
EffectParams Bands(int amount, int interval = 23)
{
    EffectParams p;
    p.amount = amount;
    p.interval = interval;
    return p;
}

constexpr StepCode Down = StepCode::InterlaceDown, Up = StepCode::InterlaceUp,
                   Right = StepCode::InterlaceRight, Left = StepCode::InterlaceLeft;

bool Forward(StepCode code) { return code == Down || code == Right; }
bool Columns(StepCode code) { return code == Right || code == Left; }

// The band positions of one pass over `lines` lines, in the order they come: a forward pass p
// takes every line 0 <= y < lines with y mod 6 == 2p, upward; a backward pass every line
// -1 <= y <= lines congruent to lines - 2p modulo 6, downward (the band at `lines` lies off
// the screen, and a band at -1 still shows line 0).
std::vector<int> PassBands(StepCode code, int pass, int lines)
{
    std::vector<int> bands;
    for (int y = -1; y <= lines; ++y) {
        const int offset = Forward(code) ? 2 * pass : lines - 2 * pass;
        const bool inRange = Forward(code) ? y >= 0 && y < lines : true;
        if (inRange && ((y - offset) % 6 + 6) % 6 == 0)
            bands.push_back(y);
    }
    if (!Forward(code))
        std::reverse(bands.begin(), bands.end());
    return bands;
}

// The part of the band at pos that lies on a width x height screen (empty when none does).
QRect ShownBand(StepCode code, int pos, int width, int height)
{
    const QRect screen(0, 0, width, height);
    return (Columns(code) ? QRect(pos, 0, 2, height) : QRect(0, pos, width, 2)).intersected(screen);
}

// What each drawing tick copies: the bands of each pass in groups of n, a pass never sharing
// a tick with the next one.
std::vector<std::vector<QRect>> ExpectedTicks(StepCode code, int width, int height, int n)
{
    std::vector<std::vector<QRect>> ticks;
    const int lines = Columns(code) ? width : height;
    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<int> bands = PassBands(code, pass, lines);
        for (size_t i = 0; i < bands.size(); ++i) {
            if (i % size_t(n) == 0)
                ticks.emplace_back();
            const QRect shown = ShownBand(code, bands[i], width, height);
            if (!shown.isEmpty())
                ticks.back().push_back(shown);
        }
    }
    return ticks;
}
} // namespace

TEST(Interlaces, ThreePassesOfBandsEverySixthLineRevealEveryPixelOnce)
{
    struct Case {
        StepCode code;
        int width, height, amount;
    } cases[] = {
        {Down, 1024, 768, 10},   {Down, 1920, 1080, 24}, {Down, 800, 600, 17},
        {Down, 161, 313, 10},    {Up, 1024, 768, 10},    {Up, 1920, 1080, 17},
        {Up, 800, 600, 24},      {Up, 161, 313, 13},     {Right, 1024, 768, 24},
        {Right, 1920, 1080, 10}, {Right, 800, 600, 13},  {Right, 161, 313, 24},
        {Left, 1024, 768, 17},   {Left, 1920, 1080, 24}, {Left, 800, 600, 10},
        {Left, 161, 313, 10},    {Up, 200, 7, 10},       {Left, 9, 50, 10}, // a handful of lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " on " << c.width << "x"
                                        << c.height << " n=" << c.amount);
        TestSlideshow show(c.width, c.height);
        show.StartFamily(c.code, Bands(c.amount));
        EXPECT_EQ(show.engine.state().interlace.lineCount, Columns(c.code) ? c.width : c.height);
        EXPECT_EQ(show.timer.interval(), 23);
        const TransitionRecord run = RunToEnd(show);
        const auto expected = ExpectedTicks(c.code, c.width, c.height, c.amount);
        ASSERT_EQ(run.drawingTicks, int(expected.size()));
        for (size_t tick = 0; tick < expected.size(); ++tick) {
            ASSERT_EQ(run.damage[tick], expected[tick]) << "tick " << tick;
            EXPECT_EQ(run.intervals[tick], 23);
        }
        EXPECT_TRUE(run.damage.back().empty());
        EXPECT_TRUE(show.FullyRevealed());
        const std::vector<int> counts = CopyCounts(run, c.width, c.height);
        EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](int n) { return n == 1; }));
    }
}

TEST(Interlaces, DownwardOn768RowsWithTenBandsAPassTakes13TicksAndTheNextStartsAtOnce)
{
    TestSlideshow show(1024, 768);
    show.StartFamily(Down, Bands(10));
    const EffectState& s = show.engine.state();
    show.screen.setDamageTracking(true);
    for (int tick = 1; tick <= 13; ++tick) {
        show.engine.onStepTick();
        const auto damage = show.screen.takeDamage();
        ASSERT_EQ(damage.size(), tick < 13 ? 10u : 8u) << "tick " << tick;
        EXPECT_EQ(damage.front(), QRect(0, (tick - 1) * 60, 1024, 2));
        EXPECT_EQ(s.interlace.pass, 0);
    }
    EXPECT_EQ(s.interlace.band, 768);
    // The tick that finds pass 0 exhausted draws pass 1's first ten bands, from row 2.
    show.engine.onStepTick();
    const auto damage = show.screen.takeDamage();
    ASSERT_EQ(damage.size(), 10u);
    EXPECT_EQ(damage.front(), QRect(0, 2, 1024, 2));
    EXPECT_EQ(s.interlace.pass, 1);
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Transition);
    const TransitionRecord rest = RunToEnd(show);
    EXPECT_EQ(14 + rest.drawingTicks, 3 * 13);
    EXPECT_TRUE(show.FullyRevealed());
}

TEST(Interlaces, UpwardOn768RowsStartsOffScreenAndThePassesEndAtRows0And4And2)
{
    TestSlideshow show(1024, 768);
    show.StartFamily(Up, Bands(10));
    const TransitionRecord run = RunToEnd(show);
    // Pass 0 has 129 bands (768 down to 0) in 13 ticks, passes 1 and 2 have 128 each.
    ASSERT_EQ(run.drawingTicks, 13 + 13 + 13);
    const auto band = [](int row) { return QRect(0, row, 1024, 2); };
    EXPECT_EQ(run.damage[0].size(), 9u) << "the first band, at row 768, shows nothing";
    EXPECT_EQ(run.damage[0].front(), band(762));
    EXPECT_EQ(run.damage[12].back(), band(0));
    EXPECT_EQ(run.damage[13].front(), band(766));
    EXPECT_EQ(run.damage[25].back(), band(4));
    EXPECT_EQ(run.damage[26].front(), band(764));
    EXPECT_EQ(run.damage[38].back(), band(2));
    EXPECT_TRUE(show.FullyRevealed());
}

TEST(Interlaces, BackwardPassesOverAnOddNumberOfLinesStillRevealLineZero)
{
    // The side panel is 161 x 313: the backward bands sit on odd lines, and the band at -1
    // is the one that shows line 0.
    for (StepCode code : {Up, Left}) {
        SCOPED_TRACE(int(code));
        TestSlideshow show(161, 313);
        show.StartFamily(code, Bands(10));
        const TransitionRecord run = RunToEnd(show);
        const QRect lineZero = Columns(code) ? QRect(0, 0, 1, 313) : QRect(0, 0, 161, 1);
        int copies = 0;
        for (const auto& tick : run.damage)
            copies += int(std::count(tick.begin(), tick.end(), lineZero));
        EXPECT_EQ(copies, 1);
        EXPECT_TRUE(show.FullyRevealed());
    }
}

TEST(Interlaces, TheEffectsDrawTheirPaceFromTheTableAndFinishOnTheSidePanel)
{
    const std::pair<int, StepCode> effects[] = {{23, Down}, {24, Up}, {25, Right}, {26, Left}};
    for (const auto& [effect, code] : effects) {
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "effect " << effect << " seed " << seed);
            TestSlideshow show(161, 313, {}, seed);
            show.engine.StartEffect(effect, QStringLiteral("panel.jpg"));
            const EffectState& s = show.engine.state();
            ASSERT_EQ(show.engine.stepCode(), code);
            EXPECT_GE(s.amount, 10);
            EXPECT_LE(s.amount, 24);
            EXPECT_GE(s.interval, 10);
            EXPECT_LE(s.interval, 29);
            EXPECT_EQ(show.timer.interval(), s.interval);
            const auto expected = ExpectedTicks(code, 161, 313, s.amount);
            const TransitionRecord run = RunToEnd(show);
            EXPECT_EQ(run.drawingTicks, int(expected.size()));
            EXPECT_TRUE(show.FullyRevealed());
        }
    }
}
