#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

namespace {
struct Cell {
    int c, r;
    auto operator<=>(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cell& cell)
{
    return out << "(" << cell.c << ", " << cell.r << ")";
}

// The grid the running effect uses, taken from its state, and where its cells lie on screen.
struct Grid {
    int n, cellWidth, cellHeight, width, height;

    static Grid Of(TestSlideshow& show)
    {
        const EffectState& s = show.engine.state();
        return {s.amount, s.blockDissolve.cellWidth, s.blockDissolve.cellHeight,
                show.screen.width(), show.screen.height()};
    }
    bool Visible(Cell cell) const
    {
        return cell.c >= 1 && cell.r >= 1 && (cell.c - 1) * cellWidth < width &&
               (cell.r - 1) * cellHeight < height;
    }
    // The part of the cell on screen, as the damage of copying it records it.
    QRect OnScreen(Cell cell) const
    {
        const int left = (cell.c - 1) * cellWidth, top = (cell.r - 1) * cellHeight;
        return QRect(left, top, std::min(cellWidth, width - left),
                     std::min(cellHeight, height - top));
    }
    Cell At(const QRect& r) const { return {r.left() / cellWidth + 1, r.top() / cellHeight + 1}; }
};

// One transition, tick by tick: the cells each tick recorded as shown and what it drew.
struct CellRun {
    int drawingTicks = 0;
    std::vector<int> intervals;
    std::vector<std::vector<Cell>> shown;
    std::vector<std::vector<QRect>> damage;
    bool flagsOnlyGrew = true;
};

// Runs the started transition to its end; flags are watched over the lines -1 .. N + 2.
CellRun RunCells(TestSlideshow& show, bool trackDamage = true)
{
    CellRun run;
    const EffectState& s = show.engine.state();
    const int lo = ShownFlagGrid::Lowest, hi = std::min(s.amount + 2, ShownFlagGrid::Highest);
    const int side = hi - lo + 1;
    std::vector<char> seen(size_t(side * side), 0);
    show.screen.setDamageTracking(trackDamage);
    const int advancesBefore = show.advances;
    while (show.advances == advancesBefore && run.intervals.size() < 20000) {
        show.engine.onStepTick();
        run.intervals.push_back(show.timer.interval());
        run.damage.push_back(show.screen.takeDamage());
        std::vector<Cell> fresh;
        for (int c = lo; c <= hi; ++c)
            for (int r = lo; r <= hi; ++r) {
                char& was = seen[size_t((c - lo) * side + (r - lo))];
                const bool now = s.blockDissolve.shown(c, r);
                if (now && !was)
                    fresh.push_back({c, r});
                run.flagsOnlyGrew = run.flagsOnlyGrew && (now || !was);
                was = now;
            }
        run.shown.push_back(std::move(fresh));
    }
    run.drawingTicks = int(run.intervals.size()) - 1;
    show.screen.setDamageTracking(false);
    return run;
}

// What every block dissolve must do: each tick draws exactly the visible cells it records as
// shown, each drawn as the whole cell clipped to the screen; the grid's N x N cells are all
// recorded, each once; the finishing tick records and draws nothing; the screen ends up as the
// composed picture; the interval stays the effect's.
void ExpectEveryCellCopiedOnce(TestSlideshow& show, const CellRun& run, int interval)
{
    const Grid g = Grid::Of(show);
    std::map<Cell, int> recorded;
    for (size_t t = 0; t < run.shown.size(); ++t) {
        std::vector<Cell> visible, drawn;
        for (const Cell& cell : run.shown[t]) {
            ++recorded[cell];
            if (g.Visible(cell))
                visible.push_back(cell);
        }
        for (const QRect& r : run.damage[t]) {
            const Cell cell = g.At(r);
            if (r != g.OnScreen(cell)) {
                ADD_FAILURE() << "tick " << t + 1 << " drew " << r.x() << "," << r.y() << " "
                              << r.width() << "x" << r.height() << ", not a whole cell";
                return;
            }
            drawn.push_back(cell);
        }
        std::sort(visible.begin(), visible.end());
        std::sort(drawn.begin(), drawn.end());
        if (visible != drawn) {
            ADD_FAILURE() << "tick " << t + 1 << " drew " << drawn.size()
                          << " cells but newly recorded " << visible.size() << " visible ones";
            return;
        }
    }
    for (int c = 1; c <= g.n; ++c)
        for (int r = 1; r <= g.n; ++r)
            if (recorded[{c, r}] != 1) {
                ADD_FAILURE() << "cell " << Cell{c, r} << " recorded " << recorded[{c, r}]
                              << " times";
                return;
            }
    EXPECT_TRUE(run.flagsOnlyGrew);
    EXPECT_TRUE(run.shown.back().empty());
    EXPECT_TRUE(run.damage.back().empty());
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Idle);
    EXPECT_TRUE(show.FullyRevealed());
    EXPECT_TRUE(std::all_of(run.intervals.begin(), run.intervals.end(),
                            [interval](int i) { return i == interval; }));
}

EffectParams Params(int n, int interval, int variant = 0)
{
    EffectParams p;
    p.amount = n;
    p.interval = interval;
    p.variant = variant;
    return p;
}

struct ScreenSize {
    int width, height;
};
constexpr std::array<ScreenSize, 3> screens{{{1024, 768}, {1920, 1080}, {800, 600}}};

// Step codes of the fronts with their effect number and direction: forward fronts start at
// line 1.
struct FrontCase {
    StepCode code;
    int effect;
    bool columns;
    bool forward;
};
constexpr std::array<FrontCase, 4> fronts{{{StepCode::BlockDissolveRight, 27, true, true},
                                           {StepCode::BlockDissolveLeft, 28, true, false},
                                           {StepCode::BlockDissolveDown, 29, false, true},
                                           {StepCode::BlockDissolveUp, 30, false, false}}};

// The line of the front a cell belongs to, and its place across the line.
int LineOf(const FrontCase& f, Cell cell) { return f.columns ? cell.c : cell.r; }
int AcrossOf(const FrontCase& f, Cell cell) { return f.columns ? cell.r : cell.c; }

// Chi-square statistic of observed counts against a uniform expectation.
double ChiSquare(const std::vector<int>& counts)
{
    long total = 0;
    for (int n : counts)
        total += n;
    const double expected = double(total) / double(counts.size());
    double chi = 0;
    for (int n : counts)
        chi += (n - expected) * (n - expected) / expected;
    return chi;
}
} // namespace

TEST(BlockDissolves, RandomDissolveRevealsEveryCellOnceInCeilOfCellsOverCellsPerTickTicks)
{
    struct Case {
        int n, variant;
    } cases[] = {
        {4, 1},                                 // effect 20
        {12, 11}, {18, 15}, {26, 19},           // effect 21: N even 12..26, 12..20 cells a tick
        {32, 21}, {46, 33}, {62, 21}, {62, 45}, // effect 22: N even 32..62, 22..46 cells a tick
    };
    for (const ScreenSize& screen : screens) {
        // One engine for all runs, so each start must reset what the run before left.
        TestSlideshow show(screen.width, screen.height);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height << " N=" << c.n
                                            << " cells/tick=" << c.variant + 1);
            show.screen.fill(qRgb(0, 0, 0));
            show.StartFamily(StepCode::RandomBlockDissolve, Params(c.n, 33, c.variant));
            EXPECT_EQ(show.engine.state().blockDissolve.cellWidth, screen.width / c.n + 1);
            EXPECT_EQ(show.engine.state().blockDissolve.cellHeight, screen.height / c.n + 1);
            const CellRun run = RunCells(show);
            const int cells = c.n * c.n, perTick = c.variant + 1;
            EXPECT_EQ(run.drawingTicks, (cells + perTick - 1) / perTick);
            for (int t = 0; t < run.drawingTicks; ++t)
                ASSERT_EQ(int(run.shown[size_t(t)].size()), std::min(perTick, cells - t * perTick))
                    << "tick " << t + 1;
            ExpectEveryCellCopiedOnce(show, run, 33);
        }
    }
}

TEST(BlockDissolves, FrontsFillEachLineInThirdsOverThreeTicksAndRevealEveryCellOnce)
{
    for (const ScreenSize& screen : screens) {
        TestSlideshow show(screen.width, screen.height);
        for (const FrontCase& f : fronts)
            for (int n : {72, 75, 78, 81}) {
                SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height
                                                << " effect " << f.effect << " N=" << n);
                show.screen.fill(qRgb(0, 0, 0));
                show.StartFamily(f.code, Params(n, 27));
                const CellRun run = RunCells(show);
                ASSERT_EQ(run.drawingTicks, n + 2);
                // On tick t the front's leading line is t (forward) or N + 1 - t (backward);
                // it and the two lines behind it each receive a third of a line.
                for (int t = 1; t <= run.drawingTicks; ++t) {
                    const int leading = f.forward ? t : n + 1 - t;
                    const int behind = f.forward ? -1 : 1;
                    std::map<int, int> perLine;
                    for (const Cell& cell : run.shown[size_t(t - 1)]) {
                        ++perLine[LineOf(f, cell)];
                        const int across = AcrossOf(f, cell);
                        ASSERT_TRUE(across >= 1 && across <= n) << cell;
                    }
                    const std::map<int, int> expected{{leading, n / 3},
                                                      {leading + behind, n / 3},
                                                      {leading + 2 * behind, n / 3}};
                    ASSERT_EQ(perLine, expected) << "tick " << t;
                    // The leading line is drawn first, the trailing one last.
                    const Grid g = Grid::Of(show);
                    int previousDistance = 0;
                    for (const QRect& r : run.damage[size_t(t - 1)]) {
                        const int distance = (LineOf(f, g.At(r)) - leading) * behind;
                        ASSERT_GE(distance, previousDistance) << "tick " << t;
                        previousDistance = distance;
                    }
                }
                ExpectEveryCellCopiedOnce(show, run, 27);
            }
    }
}

TEST(BlockDissolves, EffectStartsDrawTheirParametersAndEveryRunCompletes)
{
    struct Range {
        int effect, minN, maxN, nStep, minVariant, maxVariant, minInterval, maxInterval;
        bool random;
    } ranges[] = {
        {20, 4, 4, 1, 1, 1, 100, 149, true},   {21, 12, 26, 2, 11, 19, 10, 49, true},
        {22, 32, 62, 2, 21, 45, 10, 49, true}, {27, 72, 81, 3, 0, 0, 20, 39, false},
        {28, 72, 81, 3, 0, 0, 20, 39, false},  {29, 72, 81, 3, 0, 0, 20, 39, false},
        {30, 72, 81, 3, 0, 0, 20, 39, false},
    };
    TestSlideshow show(800, 600, {}, 2024);
    for (const Range& range : ranges)
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(testing::Message() << "effect " << range.effect << " run " << run);
            show.screen.fill(qRgb(0, 0, 0));
            show.engine.StartEffect(range.effect, QStringLiteral("next.jpg"));
            const EffectState& s = show.engine.state();
            const int n = s.amount, interval = s.interval,
                      variant = s.blockDissolve.cellsPerTick - 1;
            EXPECT_TRUE(n >= range.minN && n <= range.maxN && (n - range.minN) % range.nStep == 0)
                << n;
            EXPECT_TRUE(interval >= range.minInterval && interval <= range.maxInterval) << interval;
            if (range.random) {
                EXPECT_TRUE(variant >= range.minVariant && variant <= range.maxVariant &&
                            variant % 2 == 1)
                    << variant;
            }
            EXPECT_EQ(show.timer.interval(), interval);
            const CellRun cells = RunCells(show);
            EXPECT_EQ(cells.drawingTicks, range.random ? (n * n + variant) / (variant + 1) : n + 2);
            ExpectEveryCellCopiedOnce(show, cells, interval);
        }
}

TEST(BlockDissolves, LargeRandomDissolveOn1024x768CopiesSixteenCellsInEightTicksOfTwo)
{
    TestSlideshow show(1024, 768);
    show.engine.StartEffect(20, QStringLiteral("next.jpg"));
    const EffectState& s = show.engine.state();
    EXPECT_EQ(s.amount, 4);
    EXPECT_EQ(s.blockDissolve.cellWidth, 257);
    EXPECT_EQ(s.blockDissolve.cellHeight, 193);
    EXPECT_EQ(4 * s.blockDissolve.cellWidth, 1028);
    EXPECT_EQ(4 * s.blockDissolve.cellHeight, 772);
    const CellRun run = RunCells(show);
    EXPECT_EQ(run.drawingTicks, 8);
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(run.shown[size_t(t)].size(), 2u) << "tick " << t + 1;
        EXPECT_EQ(run.damage[size_t(t)].size(), 2u) << "tick " << t + 1; // all cells visible
    }
    ExpectEveryCellCopiedOnce(show, run, s.interval);
}

TEST(BlockDissolves, FrontToTheRightWith81CellsOn1024x768)
{
    TestSlideshow show(1024, 768);
    show.StartFamily(StepCode::BlockDissolveRight, Params(81, 25));
    const Grid g = Grid::Of(show);
    EXPECT_EQ(g.cellWidth, 13);
    EXPECT_EQ(g.cellHeight, 10);
    const CellRun run = RunCells(show);
    EXPECT_EQ(run.drawingTicks, 83);
    // The first tick records 27 cells in each of columns 1, 0 and -1; only column 1 is on
    // screen, and of its cells those in rows 1..77 (rows 78..81 start below the bottom edge).
    std::map<int, int> perColumn;
    int visible = 0;
    for (const Cell& cell : run.shown[0]) {
        ++perColumn[cell.c];
        visible += g.Visible(cell);
    }
    EXPECT_EQ(perColumn, (std::map<int, int>{{-1, 27}, {0, 27}, {1, 27}}));
    EXPECT_EQ(int(run.damage[0].size()), visible);
    EXPECT_GE(visible, 27 - 4);
    for (const QRect& r : run.damage[0])
        EXPECT_TRUE(r.left() == 0 && r.right() < 13) << r.left();
    ExpectEveryCellCopiedOnce(show, run, 25);
}

TEST(BlockDissolves, FrontToTheLeftStartsAtTheRightEdgeWithAThirdOfColumnN)
{
    // N = 72 on 1920 x 1080: cells of 27 x 16, so column 72 starts at x = 1917 on screen.
    TestSlideshow show(1920, 1080);
    show.StartFamily(StepCode::BlockDissolveLeft, Params(72, 25));
    const Grid g = Grid::Of(show);
    ASSERT_TRUE(g.Visible({72, 1}));
    ASSERT_FALSE(g.Visible({73, 1}));
    const CellRun run = RunCells(show);
    std::map<int, int> perColumn;
    std::vector<Cell> visibleInColumnN;
    for (const Cell& cell : run.shown[0]) {
        ++perColumn[cell.c];
        if (cell.c == 72 && g.Visible(cell))
            visibleInColumnN.push_back(cell);
    }
    EXPECT_EQ(perColumn, (std::map<int, int>{{72, 24}, {73, 24}, {74, 24}}));
    ASSERT_FALSE(visibleInColumnN.empty());
    ASSERT_EQ(run.damage[0].size(), visibleInColumnN.size());
    for (const QRect& r : run.damage[0])
        EXPECT_EQ(r.left(), 71 * 27);
    EXPECT_EQ(run.drawingTicks, 74);
    ExpectEveryCellCopiedOnce(show, run, 25);
}

TEST(BlockDissolves, RandomDissolvePicksTheFirstAndTheLastCellUniformly)
{
    // A 4 x 4 grid revealed one cell a tick: over many runs every cell is equally likely to
    // come first and to come last. 37.7 is the 0.1% bound of chi-square with 15 degrees.
    TestSlideshow show(40, 40, {}, 99);
    std::vector<int> first(16, 0), last(16, 0);
    for (int run = 0; run < 3200; ++run) {
        show.StartFamily(StepCode::RandomBlockDissolve, Params(4, 10, 0));
        const CellRun cells = RunCells(show, false);
        ASSERT_EQ(cells.drawingTicks, 16);
        const Cell a = cells.shown.front().front(), z = cells.shown[15].front();
        ++first[size_t((a.c - 1) * 4 + a.r - 1)];
        ++last[size_t((z.c - 1) * 4 + z.r - 1)];
    }
    EXPECT_LT(ChiSquare(first), 37.7);
    EXPECT_LT(ChiSquare(last), 37.7);
}

TEST(BlockDissolves, FrontsFillTheirLinesInUniformOrder)
{
    // N = 6: each visit takes two cells of a line. The pairs the front's first line receives on
    // its first and on its second visit are each uniform over the 15 pairs of its six cells.
    // 36.1 is the 0.1% bound of chi-square with 14 degrees.
    for (const FrontCase& f : fronts) {
        SCOPED_TRACE(testing::Message() << "effect " << f.effect);
        TestSlideshow show(60, 60, {}, unsigned(5 + f.effect));
        const int firstLine = f.forward ? 1 : 6;
        std::vector<int> firstVisit(15, 0), secondVisit(15, 0);
        auto pairIndex = [&f, firstLine](const std::vector<Cell>& cells) {
            std::vector<int> across;
            for (const Cell& cell : cells)
                if (LineOf(f, cell) == firstLine)
                    across.push_back(AcrossOf(f, cell) - 1);
            EXPECT_EQ(across.size(), 2u);
            const int a = std::min(across[0], across[1]), b = std::max(across[0], across[1]);
            return a * (11 - a) / 2 + (b - a - 1); // pairs (a, b) with a < b, in order
        };
        for (int run = 0; run < 1500; ++run) {
            show.StartFamily(f.code, Params(6, 20));
            const CellRun cells = RunCells(show, false);
            ASSERT_EQ(cells.drawingTicks, 8);
            ++firstVisit[size_t(pairIndex(cells.shown[0]))];
            ++secondVisit[size_t(pairIndex(cells.shown[1]))];
        }
        EXPECT_LT(ChiSquare(firstVisit), 36.1);
        EXPECT_LT(ChiSquare(secondVisit), 36.1);
    }
}
