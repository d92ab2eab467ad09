#include "common/DamageCover.h"
#include "tests/unit/RegionArea.h"

#include <QRegion>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

std::vector<QRect> Columns(std::initializer_list<int> xs, int height)
{
    std::vector<QRect> out;
    for (int x : xs)
        out.emplace_back(x, 0, 1, height);
    return out;
}

std::vector<QRect> Rows(std::initializer_list<int> ys, int width)
{
    std::vector<QRect> out;
    for (int y : ys)
        out.emplace_back(0, y, width, 1);
    return out;
}

std::vector<QRect> Pixels(std::initializer_list<QPoint> points)
{
    std::vector<QRect> out;
    for (const QPoint& p : points)
        out.emplace_back(p, QSize(1, 1));
    return out;
}

std::vector<QRect> Concat(std::vector<QRect> a, const std::vector<QRect>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every few pixels a thin column across the screen, as many as a busy tick reveals.
std::vector<QRect> ManyColumns(int count, int step, int height)
{
    std::vector<QRect> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back((i * 37 % count) * step, 0, 1, height);
    return out;
}

struct Case {
    const char* name;
    std::vector<QRect> damage;
    size_t maxPerPass;
    qint64 slack;
    size_t maxTall, maxWide; // the most rectangles each pass may hold
    qint64 maxOvershoot;     // pixels covered that were not drawn, at most
};

} // namespace

// The cover of a tick's damage: every drawn pixel in it, few rectangles in each pass, and
// only a bounded number of pixels repainted that were not drawn.
TEST(DamageCover, CoversEveryDrawnPixelWithFewRectanglesAndBoundedOvershoot)
{
    const std::vector<Case> cases{
        {"nothing", {}, 32, 4096, 0, 0, 0},
        {"empty rectangles are dropped",
         {QRect(5, 5, 0, 10), QRect(3, 3, 4, 0)},
         32,
         4096,
         0,
         0,
         0},
        {"one block", {QRect(10, 20, 30, 40)}, 32, 4096, 1, 0, 0},
        {"overlapping blocks merge",
         {QRect(0, 0, 40, 40), QRect(20, 20, 40, 40)},
         32,
         4096,
         1,
         0,
         800},
        {"neighbouring columns become one", Columns({100, 101, 102, 103}, 1080), 32, 4096, 1, 0, 0},
        {"distant columns stay apart", Columns({100, 130, 160, 190, 220}, 1080), 32, 4096, 5, 0, 0},
        {"crossing columns and rows go to separate passes",
         Concat(Columns({100, 300, 500}, 1080), Rows({50, 250, 450, 650}, 1920)), 32, 4096, 3, 4,
         0},
        {"too many columns are merged with the smallest gaps first",
         Columns({0, 10, 20, 1000, 1010, 1020, 1900}, 1080), 3, 0, 3, 0, 40 * 1080},
        {"a busy tick fits the limit", ManyColumns(200, 9, 1080), 32, 4096, 32, 0, 1920 * 1080},
        {"a limit of one bounds everything", Concat(Columns({5, 900}, 100), Rows({7}, 50)), 1, 0, 1,
         1, 894 * 100},
        // Single pixels are as wide as they are high: each joins the pass of its line.
        {"single pixels of a row merge with the rows",
         Concat(Pixels({{10, 500}, {50, 500}, {90, 500}}), Columns({300, 600}, 1080)), 2, 4096, 2,
         1, 78},
        {"single pixels of a column merge with the columns",
         Concat(Pixels({{700, 10}, {700, 50}, {700, 90}}), Rows({300, 600}, 1920)), 2, 4096, 1, 2,
         78},
        {"larger squares join the pass of the line of their size",
         Concat({QRect(10, 500, 2, 2), QRect(50, 500, 2, 2), QRect(90, 500, 2, 2),
                 QRect(120, 500, 300, 2)},
                Columns({300, 600}, 1080)),
         2, 4096, 2, 1, 208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DamagePasses passes = CoverDamage(c.damage, c.maxPerPass, c.slack);
        EXPECT_LE(passes.tall.size(), c.maxTall);
        EXPECT_LE(passes.wide.size(), c.maxWide);
        const QRegion drawn = Union(c.damage);
        const QRegion cover = Union(passes.tall) + Union(passes.wide);
        EXPECT_TRUE((drawn - cover).isEmpty()) << "a drawn pixel is left out";
        EXPECT_LE(Area(cover - drawn), c.maxOvershoot);
        for (const QRect& r : passes.tall)
            EXPECT_FALSE(r.isEmpty());
        for (const QRect& r : passes.wide)
            EXPECT_FALSE(r.isEmpty());
    }
}

TEST(DamageCover, OvershootCountsOnlyUndrawnPixels)
{
    EXPECT_EQ(MergeOvershoot(QRect(0, 0, 1, 10), QRect(1, 0, 1, 10)), 0);    // side by side
    EXPECT_EQ(MergeOvershoot(QRect(0, 0, 1, 10), QRect(3, 0, 1, 10)), 20);   // a gap of two
    EXPECT_EQ(MergeOvershoot(QRect(0, 0, 10, 10), QRect(5, 5, 10, 10)), 50); // overlap counted once
    EXPECT_EQ(MergeOvershoot(QRect(0, 0, 10, 10), QRect(2, 2, 3, 3)), 0);    // one inside the other
}

namespace {
// The X server's costs as the show uses them at 1920 pixels: a request 400, a row 5 + 0.3 a
// pixel, a whole row 317.
CopyCost ServerLike() { return {400, 5, 0.3, 317}; }

std::vector<QRect> ColumnsEvery(int step, int top, int height, int width = 1920)
{
    std::vector<QRect> out;
    for (int x = 0; x < width; x += step)
        out.emplace_back(x, top, 1, height);
    return out;
}

struct BandCase {
    const char* name;
    std::vector<QRect> damage;
    std::vector<QRect> bands; // exactly these
    size_t maxRest;           // the rest holds at most this many rectangles
};
} // namespace

// Dense rows go out whole, and nothing damaged inside the screen is lost on the way.
TEST(DamageCover, DenseRowsBecomeWholeWidthBands)
{
    const QRect screen(0, 0, 1920, 1080);
    const std::vector<BandCase> cases{
        {"nothing", {}, {}, 0},
        {"a few distant columns stay as they are", Columns({100, 700, 1300}, 1080), {}, 3},
        {"one wide block costs less than whole rows", {QRect(0, 0, 1000, 1080)}, {}, 1},
        {"a column every third pixel is the whole screen", ColumnsEvery(3, 0, 1080), {screen}, 0},
        {"dense only where the columns run: the long column is cut around the band",
         Concat(ColumnsEvery(4, 100, 100), {QRect(1, 0, 1, 1080)}),
         {QRect(0, 100, 1920, 100)},
         2},
        {"whole rows side by side make one band; a lone one stays as it was drawn",
         Rows({10, 11, 12, 50}, 1920),
         {QRect(0, 10, 1920, 3)},
         1},
        {"a column crossed by thin bands stays in one piece",
         Concat(Columns({100}, 1080), Rows({10, 400, 401, 900}, 1920)),
         {QRect(0, 400, 1920, 2)},
         3},
        {"a column starting and ending in bands loses their rows",
         Concat({QRect(100, 10, 1, 500)}, Rows({10, 11, 509}, 1920)),
         {QRect(0, 10, 1920, 2), QRect(0, 509, 1920, 1)},
         1},
        {"damage past the screen's edge is clipped",
         Concat(ColumnsEvery(3, 1000, 200, 2000), {QRect(-50, -50, 60, 60)}),
         {QRect(0, 1000, 1920, 80)},
         1},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 budget = std::numeric_limits<qint64>::max();
        const BandedDamage out = BandDenseRows(c.damage, screen, ServerLike(), budget);
        EXPECT_EQ(out.bands, c.bands);
        EXPECT_LE(out.rest.size(), c.maxRest);
        const QRegion bands = Union(out.bands);
        const QRegion rest = Union(out.rest);
        EXPECT_TRUE(((Union(c.damage) & screen) - bands - rest).isEmpty())
            << "a damaged pixel is left out";
        for (const QRect& r : out.rest) // a band's rows are left out at a rectangle's ends
            EXPECT_FALSE(bands.contains(QPoint(r.left(), r.top())) ||
                         bands.contains(QPoint(r.left(), r.bottom())))
                << "the rest repeats rows of a band at an end";
        EXPECT_TRUE((rest - Union(c.damage)).isEmpty()) << "the rest grew past the damage";
        EXPECT_TRUE((rest - screen).isEmpty());
    }
}

// Whole rows add pixels that were not drawn: only as many as the budget allows, the rows
// that save the most for each added pixel first, and what they use is taken off the budget.
TEST(DamageCover, BandsStayWithinTheBudgetOfAddedPixels)
{
    const QRect screen(0, 0, 1920, 1080);
    const auto added = [&](const std::vector<QRect>& damage, const BandedDamage& out) {
        return Area(Union(out.bands) + Union(out.rest) - Union(damage));
    };
    struct Case {
        const char* name;
        std::vector<QRect> damage;
        qint64 budget;
        std::vector<QRect> bands;
        qint64 left; // of the budget
    };
    const std::vector<QRect> thirds = ColumnsEvery(3, 0, 1080); // 1280 added per row
    const std::vector<Case> cases{
        {"no budget: the columns go as they are", thirds, 0, {}, 0},
        {"a fifth of the drawn pixels: the first 108 rows",
         thirds,
         640 * 1080 / 5,
         {QRect(0, 0, 1920, 108)},
         640 * 1080 / 5 - 108 * 1280},
        {"whole rows already drawn cost nothing",
         Rows({10, 11, 12}, 1920),
         0,
         {QRect(0, 10, 1920, 3)},
         0},
        {"the densest rows first: every second pixel before every third",
         Concat(ColumnsEvery(2, 0, 10), ColumnsEvery(3, 500, 10)),
         10 * 960,
         {QRect(0, 0, 1920, 10)},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 budget = c.budget;
        const BandedDamage out = BandDenseRows(c.damage, screen, ServerLike(), budget);
        EXPECT_EQ(out.bands, c.bands);
        EXPECT_EQ(budget, c.left);
        EXPECT_LE(added(c.damage, out), c.budget);
        EXPECT_TRUE(((Union(c.damage) & screen) - Union(out.bands) - Union(out.rest)).isEmpty());
    }
}

TEST(DamageCover, MergesStayWithinTheBudgetOfAddedPixels)
{
    // Ten columns two pixels apart: each merge adds 2 x 100 pixels.
    std::vector<QRect> damage;
    for (int i = 0; i < 10; ++i)
        damage.emplace_back(i * 3, 0, 1, 100);
    for (const qint64 budget : {qint64(0), qint64(450), qint64(100000)}) {
        SCOPED_TRACE(budget);
        qint64 left = budget;
        const DamagePasses passes =
            CoverDamage(damage, std::numeric_limits<size_t>::max(), 4096, left);
        const QRegion cover = Union(passes.tall) + Union(passes.wide);
        EXPECT_TRUE((Union(damage) - cover).isEmpty());
        EXPECT_LE(Area(cover - Union(damage)), budget);
        EXPECT_EQ(budget - left, Area(cover - Union(damage)));
        EXPECT_EQ(passes.tall.size(), budget == 0 ? 10u : budget == 450 ? 8u : 1u);
    }
}

namespace {
// Pixels put beyond the drawn ones, counted as often as they are put.
qint64 PutBeyondDrawn(const std::vector<QRect>& damage, const std::vector<QRect>& put)
{
    qint64 area = 0;
    for (const QRect& r : put)
        area += qint64(r.width()) * r.height();
    return area - Area(Union(damage));
}
} // namespace

// What a band really does decides: rows of a rectangle kept whole across a band are put twice
// and paid from the budget, and a band that saves less than it costs goes.
TEST(DamageCover, BandsPayForWhatTheyPutTwiceAndForTheirRequest)
{
    const QRect screen(0, 0, 1920, 1080);
    // A column every fourth pixel over 50 rows, crossed by a column of every row: a band over
    // those rows adds 1439 pixels a row, and cutting the long column around it would cost more
    // than putting its 50 rows twice.
    const std::vector<QRect> crossed = Concat(ColumnsEvery(4, 100, 50), {QRect(1, 0, 1, 1080)});
    const CopyCost freePixels{400, 5, 0.3, 317, 0};
    struct Case {
        const char* name;
        std::vector<QRect> damage;
        CopyCost cost;
        qint64 budget;
        std::vector<QRect> bands;
    } cases[] = {
        {"the rows put twice are paid", crossed, ServerLike(), 1000000, {QRect(0, 100, 1920, 50)}},
        {"a budget for the added pixels alone is not enough", crossed, ServerLike(), 1439 * 50, {}},
        {"a block short of the width is not widened however cheap pixels are",
         {QRect(0, 0, 1800, 1080)},
         freePixels,
         1000000,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 budget = c.budget;
        const BandedDamage out = BandDenseRows(c.damage, screen, c.cost, budget);
        EXPECT_EQ(out.bands, c.bands);
        EXPECT_EQ(PutBeyondDrawn(c.damage, Concat(out.bands, out.rest)), c.budget - budget);
        EXPECT_TRUE((Union(c.damage) - Union(out.bands) - Union(out.rest)).isEmpty());
    }
}

// The direct puts add at most a fifth of what a tick changed, counting the pixels the tick
// already copied along without changing them (gaps it closed between its pieces).
TEST(DamageCover, DirectPutsShareTheFifthWithWhatTheTickCopiedAlong)
{
    const QRect screen(0, 0, 1920, 1080);
    const std::vector<QRect> damage = ColumnsEvery(3, 0, 1080); // 640 x 1080 drawn
    const qint64 drawn = 640 * 1080;
    for (const qint64 unchanged : {qint64(0), drawn / 12, drawn / 6, drawn / 2}) {
        SCOPED_TRACE(unchanged);
        const std::vector<QRect> put = DirectPuts(damage, screen, ServerLike(), unchanged);
        EXPECT_TRUE((Union(damage) - Union(put)).isEmpty());
        const qint64 allowed = std::max<qint64>((drawn - unchanged) / 5 - unchanged, 0);
        EXPECT_LE(PutBeyondDrawn(damage, put), allowed);
        if (allowed == 0) {
            EXPECT_EQ(put.size(), damage.size());
        } else {
            EXPECT_GT(PutBeyondDrawn(damage, put), 0) << "whole rows save the server work";
        }
    }
}
