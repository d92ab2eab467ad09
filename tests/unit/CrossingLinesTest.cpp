#include "transition/CrossingLines.h"
#include "tests/unit/RegionArea.h"

#include <QRegion>
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {
constexpr int kAnyNumber = std::numeric_limits<int>::max();

struct Tick {
    std::vector<int> columns, rows;
    int maxRects = kAnyNumber;
};

// A screen revealed by crossing lines, and what it should show: a pixel shows the new picture
// once its column or its row has been revealed.
class CrossingScreen {
public:
    CrossingScreen(int width, int height)
        : screen(width, height), next(width, height), columnShown(size_t(width)),
          rowShown(size_t(height))
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                next.image().setPixel(x, y, qRgb(x & 255, y & 255, 1 + (x * 3 + y) % 250));
        lines.reset(width, height);
        screen.setDamageTracking(true);
    }

    // Runs a tick; returns its damage, and in changed what the tick should have changed.
    std::vector<QRect> run(const Tick& tick, QRegion& changed)
    {
        const QRegion before = shownRegion();
        for (int x : tick.columns)
            if (x >= 0 && x < screen.width())
                columnShown[size_t(x)] = true;
        for (int y : tick.rows)
            if (y >= 0 && y < screen.height())
                rowShown[size_t(y)] = true;
        lines.reveal(screen, next, tick.columns, tick.rows, tick.maxRects);
        changed = shownRegion() - before;
        return screen.takeDamage();
    }

    QRegion shownRegion() const
    {
        QRegion shown;
        for (int x = 0; x < screen.width(); ++x)
            if (columnShown[size_t(x)])
                shown += QRect(x, 0, 1, screen.height());
        for (int y = 0; y < screen.height(); ++y)
            if (rowShown[size_t(y)])
                shown += QRect(0, y, screen.width(), 1);
        return shown;
    }

    // The screen shows the new picture exactly where a revealed line lies.
    bool showsExpected() const
    {
        const QRegion shown = shownRegion();
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if ((screen.pixel(x, y) == next.pixel(x, y)) != shown.contains(QPoint(x, y)))
                    return false;
        return true;
    }

    Bitmap screen, next;
    CrossingLines lines;
    std::vector<bool> columnShown, rowShown;
};

} // namespace

// With room for every piece, a tick copies exactly what its lines change, each pixel once: a
// rectangle for each run of neighbouring new columns in each stretch of rows not revealed
// before, and for each new row in each stretch of columns revealed neither before nor now.
TEST(CrossingLines, ATickCopiesExactlyWhatNoEarlierLineRevealed)
{
    struct Case {
        const char* name;
        std::vector<Tick> ticks;
        std::vector<size_t> rects; // each tick's rectangles
    };
    const std::vector<Case> cases{
        {"columns alone go whole, neighbours together", {{{3, 4, 5, 20}, {}}}, {2}},
        {"a column skips the rows revealed before", {{{}, {10}}, {{7}, {}}}, {1, 2}},
        {"a column and a row of one tick cross once", {{{7}, {10}}}, {3}},
        {"rows skip revealed columns, one row at a time",
         {{{0, 7, 8, 39}, {}}, {{}, {12, 13}}},
         {3, 4}},
        {"blocks: columns and rows in both directions",
         {{{4, 5, 14, 15, 24, 25, 34, 35}, {4, 5, 14, 15, 24, 25}},
          {{3, 6, 13, 16}, {3, 6, 13, 16, 23, 26}}},
         // 4 runs of columns, 6 rows in 5 stretches of columns; then 4 runs of columns in 4
         // stretches of rows, 6 rows in 5 stretches of columns.
         {4 + 6 * 5, 4 * 4 + 6 * 5}},
        {"lines outside and lines revealed already change nothing",
         {{{7}, {10}}, {{-1, 40, 99, 7, 7}, {10, 30, -5}}},
         {3, 0}},
        {"a line twice in one tick is copied once", {{{9, 9}, {2, 2}}}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrossingScreen s(40, 30);
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "tick " << i);
            QRegion changed;
            const std::vector<QRect> damage = s.run(c.ticks[i], changed);
            EXPECT_TRUE(s.showsExpected());
            EXPECT_TRUE(Union(damage).xored(changed).isEmpty());
            EXPECT_EQ(Area(damage), Area(changed)) << "a pixel was copied twice";
            EXPECT_EQ(damage.size(), c.rects[i]);
        }
    }
}

// Too many pieces: the gaps between them that add the fewest pixels for each rectangle saved
// are copied along, until the tick fits its rectangles or no gap is left.
TEST(CrossingLines, TooManyPiecesCloseTheCheapestGapsFirst)
{
    // On 100 x 50: rows 10, 11 and 30 are revealed, then columns 5 and 50 come, each in three
    // pieces with gaps of two rows and of one row between them.
    const Tick rowsFirst{{}, {10, 11, 30}};
    // Columns 20..22 and row 25 are revealed; then column 60 (two pieces, a gap of one row)
    // and row 40 (three pieces, gaps of three columns and of one column).
    const Tick gridFirst{{20, 21, 22}, {25}};
    struct Case {
        const char* name;
        Tick first, second;
        size_t rects;
        qint64 added; // pixels copied beyond what changed
    } cases[] = {
        {"room for all six pieces", rowsFirst, {{5, 50}, {}, 6}, 6, 0},
        {"four: the one-row gap", rowsFirst, {{5, 50}, {}, 4}, 4, 2},
        {"two: both gaps, whole columns", rowsFirst, {{5, 50}, {}, 2}, 2, 6},
        {"none wanted: no gap is left to close", rowsFirst, {{5, 50}, {}, 0}, 2, 6},
        {"four: one pixel, a row's gap before a column's", gridFirst, {{60}, {40}, 4}, 4, 1},
        {"three: then the one-column gap", gridFirst, {{60}, {40}, 3}, 3, 2},
        {"two: the three-column gap last", gridFirst, {{60}, {40}, 2}, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrossingScreen s(100, 50);
        QRegion changed;
        s.run(c.first, changed);
        const std::vector<QRect> damage = s.run(c.second, changed);
        EXPECT_TRUE(s.showsExpected());
        EXPECT_TRUE((changed - Union(damage)).isEmpty()) << "a changed pixel is not repainted";
        EXPECT_EQ(damage.size(), c.rects);
        EXPECT_EQ(Area(damage) - Area(changed), c.added);
    }
}

// Lines in a shuffled order, as the cross-line dissolve reveals them, under limits from one
// rectangle to none: every tick repaints all it changed, within its limit where the gaps
// allow, and never more than copying its whole lines would.
TEST(CrossingLines, ShuffledLinesAreRepaintedWithinTheLimit)
{
    const int width = 64, height = 48, perTick = 9;
    std::vector<int> order(static_cast<size_t>(width));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (const int maxRects : {1, 8, 40, kAnyNumber}) {
        SCOPED_TRACE(maxRects);
        CrossingScreen s(width, height);
        for (size_t first = 0; first < order.size(); first += perTick) {
            SCOPED_TRACE(testing::Message() << "from " << first);
            const std::vector<int> lines(
                order.begin() + std::ptrdiff_t(first),
                order.begin() + std::ptrdiff_t(std::min(first + perTick, order.size())));
            QRegion changed;
            const std::vector<QRect> damage = s.run({lines, lines, maxRects}, changed);
            ASSERT_TRUE(s.showsExpected());
            EXPECT_TRUE((changed - Union(damage)).isEmpty());
            qint64 wholeLines = 0;
            for (int v : lines)
                wholeLines += height + (v < height ? width : 0);
            EXPECT_LE(Area(damage), wholeLines);
            if (maxRects == kAnyNumber) {
                EXPECT_EQ(Area(damage), Area(changed));
            }
            // Closing every gap leaves a rectangle for each run of new columns and each new
            // row, at most one per line.
            EXPECT_LE(damage.size(), std::max(size_t(maxRects), 2 * lines.size()));
        }
        EXPECT_TRUE(s.screen.image() == s.next.image());
    }
}
