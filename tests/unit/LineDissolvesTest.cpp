#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

namespace {
EffectParams Lines(int amount, int interval = 17)
{
    EffectParams p;
    p.amount = amount;
    p.interval = interval;
    return p;
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

constexpr StepCode Rows = StepCode::RowDissolve, Columns = StepCode::ColumnDissolve,
                   Cross = StepCode::CrossLineDissolve;

// The lines number v stands for on a width x height screen, as copied and clipped: the
// column v for the column and cross-line dissolves, then the row v for the row and cross-line
// dissolves; lines off the screen copy nothing.
std::vector<QRect> LinesOfNumber(StepCode code, int v, int width, int height)
{
    std::vector<QRect> lines;
    if (code != Rows && v < width)
        lines.emplace_back(v, 0, 1, height);
    if (code != Columns && v < height)
        lines.emplace_back(0, v, width, 1);
    return lines;
}

// The run with each tick's damage as single lines in ascending order: columns copied
// together are recorded as one rectangle per run of neighbours, and the order within a tick
// shows nothing on the screen.
TransitionRecord AsSingleLines(TransitionRecord run, int width, int height)
{
    for (auto& tick : run.damage) {
        std::vector<QRect> lines;
        for (const QRect& r : tick) {
            if (r.top() == 0 && r.height() == height && r.width() > 1)
                for (int x = r.left(); x <= r.right(); ++x)
                    lines.emplace_back(x, 0, 1, height);
            else if (r.left() == 0 && r.width() == width && r.height() > 1)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    lines.emplace_back(0, y, width, 1);
            else
                lines.push_back(r);
        }
        std::sort(lines.begin(), lines.end(), [](const QRect& a, const QRect& b) {
            return std::tuple(a.x(), a.y(), a.width(), a.height()) <
                   std::tuple(b.x(), b.y(), b.width(), b.height());
        });
        tick = lines;
    }
    return run;
}

// How often each full column and each full row was copied over a run; any other rectangle
// counts as a stray.
struct LineCounts {
    std::vector<int> columns, rows;
    int strays = 0;
};

LineCounts CountLines(const TransitionRecord& run, int width, int height)
{
    LineCounts counts{std::vector<int>(size_t(width)), std::vector<int>(size_t(height)), 0};
    for (const auto& tick : run.damage)
        for (const QRect& r : tick) {
            if (r.width() == 1 && r.top() == 0 && r.height() == height)
                ++counts.columns[size_t(r.left())];
            else if (r.height() == 1 && r.left() == 0 && r.width() == width)
                ++counts.rows[size_t(r.top())];
            else
                ++counts.strays;
        }
    return counts;
}

bool AllEqual(const std::vector<int>& values, int expected)
{
    return std::all_of(values.begin(), values.end(), [&](int v) { return v == expected; });
}

// Follows a cross-line run tick by tick: a tick's damage lies on the lines of its numbers, and
// the pixels it covers that no earlier tick covered are as many as the screen newly shows (so
// every changed pixel is repainted). Returns the first tick that breaks either, or -1.
int FirstTickOffItsLines(const TransitionRecord& run, const std::vector<int>& order, int amount,
                         int width, int height)
{
    std::vector<char> covered(size_t(width) * size_t(height), 0);
    std::vector<int> columnTick(size_t(width), -1), rowTick(size_t(height), -1);
    for (size_t k = 0; k < order.size(); ++k) {
        const int v = order[k], tick = int(k) / amount;
        if (v < width)
            columnTick[size_t(v)] = tick;
        if (v < height)
            rowTick[size_t(v)] = tick;
    }
    long before = 0;
    for (int tick = 0; tick < run.drawingTicks; ++tick) {
        long newlyCovered = 0;
        for (const QRect& r : run.damage[size_t(tick)])
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    if (columnTick[size_t(x)] != tick && rowTick[size_t(y)] != tick)
                        return tick;
                    char& c = covered[size_t(y) * size_t(width) + size_t(x)];
                    newlyCovered += c == 0;
                    c = 1;
                }
        if (newlyCovered != run.revealed[size_t(tick)] - before)
            return tick;
        before = run.revealed[size_t(tick)];
    }
    return -1;
}
} // namespace

TEST(LineDissolves, EveryLineAppearsOnceInTheShuffledOrderAndTheTicksFollowIt)
{
    struct Case {
        StepCode code;
        int width, height, amount;
    } cases[] = {
        {Rows, 1024, 768, 25},
        {Rows, 1920, 1080, 49},
        {Rows, 800, 600, 37},
        {Rows, 161, 313, 25},
        {Rows, 40, 5000, 49}, // more rows than the list's usual 4096
                              // entries
        {Columns, 1024, 768, 25},
        {Columns, 1920, 1080, 37},
        {Columns, 800, 600, 49},
        {Columns, 161, 313, 30},
        {Columns, 5000, 40, 25}, // more columns than 4096
        {Cross, 1024, 768, 49},
        {Cross, 1920, 1080, 25},
        {Cross, 800, 600, 33},
        {Cross, 161, 313, 49},
        {Cross, 5000, 40, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " on " << c.width << "x"
                                        << c.height << " n=" << c.amount);
        TestSlideshow show(c.width, c.height);
        show.StartFamily(c.code, Lines(c.amount));
        const EffectState& s = show.engine.state();
        const int limit = c.code == Rows      ? c.height
                          : c.code == Columns ? c.width
                                              : std::max(c.width, c.height);
        ASSERT_EQ(s.lineDissolve.lineCount, limit);
        ASSERT_GE(int(s.lineDissolve.order.size()), limit);
        const std::vector<int> order(s.lineDissolve.order.begin(),
                                     s.lineDissolve.order.begin() + limit);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> identity(static_cast<size_t>(limit));
        std::iota(identity.begin(), identity.end(), 0);
        ASSERT_EQ(sorted, identity) << "the order is not a permutation of the lines";
        const int* listBeforeSteps = s.lineDissolve.order.data();

        const TransitionRecord run = AsSingleLines(RunToEnd(show), c.width, c.height);
        EXPECT_EQ(run.drawingTicks, CeilDiv(limit, c.amount));
        EXPECT_TRUE(run.damage.back().empty());
        EXPECT_TRUE(show.FullyRevealed());
        EXPECT_TRUE(run.revealedOnlyGrew);
        EXPECT_EQ(s.lineDissolve.order.data(), listBeforeSteps) << "a step reallocated the list";
        for (int tick = 0; tick < run.drawingTicks; ++tick)
            EXPECT_EQ(run.intervals[size_t(tick)], 17);
        if (c.code == Cross) {
            // Where rows and columns cross, a line copies only what no earlier line revealed
            // (the shortest gaps between those pieces go along when a tick would send too many
            // rectangles): a pixel is written at least once, and at most once by its column
            // and once by its row.
            EXPECT_EQ(FirstTickOffItsLines(run, order, c.amount, c.width, c.height), -1);
            const std::vector<int> counts = CopyCounts(run, c.width, c.height);
            EXPECT_EQ(*std::min_element(counts.begin(), counts.end()), 1);
            EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 2);
            continue;
        }
        for (int tick = 0; tick < run.drawingTicks; ++tick) {
            TransitionRecord expected;
            expected.damage.emplace_back();
            for (int k = tick * c.amount; k < std::min(limit, (tick + 1) * c.amount); ++k)
                for (const QRect& line : LinesOfNumber(c.code, order[size_t(k)], c.width, c.height))
                    expected.damage.back().push_back(line);
            ASSERT_EQ(run.damage[size_t(tick)],
                      AsSingleLines(expected, c.width, c.height).damage.front())
                << "tick " << tick;
        }

        // Each line exactly once, and so every pixel.
        const LineCounts lines = CountLines(run, c.width, c.height);
        EXPECT_EQ(lines.strays, 0);
        EXPECT_TRUE(AllEqual(lines.columns, c.code == Rows ? 0 : 1));
        EXPECT_TRUE(AllEqual(lines.rows, c.code == Columns ? 0 : 1));
        EXPECT_TRUE(AllEqual(CopyCounts(run, c.width, c.height), 1));
    }
}

TEST(LineDissolves, ColumnsOnA1024WideScreenWith25PerTickTake41TicksAndColumnZeroTakesPart)
{
    TestSlideshow show(1024, 768);
    show.StartFamily(Columns, Lines(25));
    const auto& order = show.engine.state().lineDissolve.order;
    const int zeroAt = int(std::find(order.begin(), order.begin() + 1024, 0) - order.begin());
    ASSERT_LT(zeroAt, 1024);
    const TransitionRecord run = AsSingleLines(RunToEnd(show), 1024, 768);
    ASSERT_EQ(run.drawingTicks, 41);
    EXPECT_EQ(run.damage[40].size(), 24u);
    for (int tick = 0; tick < 41; ++tick)
        EXPECT_EQ(std::count(run.damage[size_t(tick)].begin(), run.damage[size_t(tick)].end(),
                             QRect(0, 0, 1, 768)),
                  tick == zeroAt / 25 ? 1 : 0)
            << "tick " << tick;
    for (int y = 0; y < 768; ++y)
        ASSERT_EQ(show.screen.pixel(0, y), show.nextScreen.pixel(0, y)) << y;
}

TEST(LineDissolves, CrossLinesBeyondTheScreenHeightRevealOnlyTheirColumns)
{
    TestSlideshow show(1024, 768);
    // A long interval: every piece of a tick may go out on its own.
    show.StartFamily(Cross, Lines(40, 1000));
    const std::vector<int> order(show.engine.state().lineDissolve.order.begin(),
                                 show.engine.state().lineDissolve.order.begin() + 1024);
    const TransitionRecord run = RunToEnd(show);
    EXPECT_TRUE(show.FullyRevealed());
    EXPECT_TRUE(AllEqual(CopyCounts(run, 1024, 768), 1));
    // Follow one high number to its tick: it copied the rest of its column and no row.
    const int highAt = int(
        std::find_if(order.begin(), order.end(), [](int v) { return v >= 768; }) - order.begin());
    const int v = order[size_t(highAt)];
    const auto& tick = run.damage[size_t(highAt / 40)];
    EXPECT_TRUE(std::any_of(tick.begin(), tick.end(),
                            [&](const QRect& r) { return r.left() <= v && r.right() >= v; }));
    for (int y = 0; y < 768; ++y)
        ASSERT_EQ(show.screen.pixel(v, y), show.nextScreen.pixel(v, y)) << y;
    EXPECT_EQ(FirstTickOffItsLines(run, order, 40, 1024, 768), -1);
}

TEST(LineDissolves, TheShuffleIsAUniformPermutation)
{
    // Many shuffles of four lines: each of the 24 orders and each number in each slot must
    // come about equally often (a biased swap or a skipped slot shows here at once).
    const int lines = 4, shuffles = 24000;
    TestSlideshow show(lines, 3, {}, 2024);
    std::map<std::vector<int>, int> orders;
    std::array<std::array<int, lines>, lines> inSlot{};
    for (int i = 0; i < shuffles; ++i) {
        show.StartFamily(Columns, Lines(25));
        const auto& list = show.engine.state().lineDissolve.order;
        std::vector<int> order(list.begin(), list.begin() + lines);
        ++orders[order];
        for (int slot = 0; slot < lines; ++slot)
            ++inSlot[size_t(slot)][size_t(order[size_t(slot)])];
    }
    ASSERT_EQ(orders.size(), 24u);
    const double expected = shuffles / 24.0;
    double chiSquare = 0;
    for (const auto& [order, count] : orders)
        chiSquare += (count - expected) * (count - expected) / expected;
    // 23 degrees of freedom: 60 lies far beyond the 99.99th percentile (about 54).
    EXPECT_LT(chiSquare, 60.0);
    const double perSlot = shuffles / double(lines);
    const double sigma = std::sqrt(shuffles * 0.25 * 0.75);
    for (const auto& slot : inSlot)
        for (int count : slot)
            EXPECT_NEAR(count, perSlot, 5 * sigma);
}

TEST(LineDissolves, TheEffectsDrawTheirPaceFromTheTableAndFinishOnTheSidePanel)
{
    const std::pair<int, StepCode> effects[] = {{17, Rows}, {18, Columns}, {19, Cross}};
    for (const auto& [effect, code] : effects) {
        for (unsigned seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(testing::Message() << "effect " << effect << " seed " << seed);
            TestSlideshow show(161, 313, {}, seed);
            show.engine.StartEffect(effect, QStringLiteral("panel.jpg"));
            const EffectState& s = show.engine.state();
            ASSERT_EQ(show.engine.stepCode(), code);
            EXPECT_GE(s.amount, 25);
            EXPECT_LE(s.amount, 49);
            EXPECT_GE(s.interval, 10);
            EXPECT_LE(s.interval, 29);
            EXPECT_EQ(show.timer.interval(), s.interval);
            const int amount = s.amount, limit = s.lineDissolve.lineCount;
            const TransitionRecord run = RunToEnd(show);
            EXPECT_EQ(run.drawingTicks, CeilDiv(limit, amount));
            EXPECT_TRUE(show.FullyRevealed());
        }
    }
}
