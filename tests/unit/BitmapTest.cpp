/*
 * Draws onto small bitmaps that start out black and checks both the resulting pixels and the
 * recorded damage. Copies mostly start from a patterned source whose colours encode the
 * coordinates, so a shifted or wrongly clipped copy shows up as a wrong colour, while counting the
 * pixels that are no longer black shows whether too much or too little was drawn. Tests of the
 * damage switch tracking on before drawing and take the list afterwards, which also empties it.
 */
#include "common/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Red is the column and green the row, so each pixel is unique as long as neither side exceeds
// 256. The constant blue keeps even pixel (0, 0) different from black, which countChanged() relies
// on.
Bitmap patterned(int w, int h)
{
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.image().setPixel(x, y, qRgb(x, y, 7));
    return b;
}

// Counts pixels that are not black, so it is only meaningful for a target that started black and a
// source without black pixels.
int countChanged(const Bitmap& b)
{
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            n += b.pixel(x, y) != qRgb(0, 0, 0);
    return n;
}
} // namespace

TEST(Bitmap, CopyClipsSwapsEdgesAndIgnoresEmptyRectangles)
{
    const Bitmap src = patterned(20, 10);
    // Right and bottom are exclusive: {2, 3, 5, 6} covers 3 x 3 = 9 pixels, and {-4, -4, 3, 2}
    // keeps 3 x 2 = 6 of its own.
    struct Case {
        Rect r;
        int expectedPixels;
    } cases[] = {
        {{2, 3, 5, 6}, 9},    // plain
        {{5, 6, 2, 3}, 9},    // both edges swapped
        {{5, 3, 2, 6}, 9},    // horizontal edges swapped
        {{-4, -4, 3, 2}, 6},  // clipped at the top-left
        {{18, 8, 40, 40}, 4}, // clipped at the bottom-right
        {{4, 0, 4, 10}, 0},   // zero width
        {{30, 0, 40, 10}, 0}, // wholly outside
    };
    for (const auto& c : cases) {
        Bitmap dst(20, 10);
        dst.copyFrom(src, c.r);
        EXPECT_EQ(countChanged(dst), c.expectedPixels) << c.r.left << "," << c.r.top;
        // The count shows that nothing extra was drawn, this loop that the right pixels were.
        const Rect n = c.r.normalized().intersected(dst.bounds());
        for (int y = n.top; y < n.bottom; ++y)
            for (int x = n.left; x < n.right; ++x)
                ASSERT_EQ(dst.pixel(x, y), src.pixel(x, y));
    }
}

TEST(Bitmap, MovingCopyKeepsPixelCorrespondenceWhenClipped)
{
    const Bitmap src = patterned(20, 10);
    Bitmap dst(20, 10);
    // Source columns 15..19 to destination columns 0..4, then a copy hanging off the right.
    dst.copyFrom(src, Rect{15, 0, 20, 10}, Rect{0, 0, 5, 10});
    EXPECT_EQ(dst.pixel(0, 4), src.pixel(15, 4));
    EXPECT_EQ(dst.pixel(4, 9), src.pixel(19, 9));
    Bitmap dst2(20, 10);
    // Eight columns aimed at 16..23 of a bitmap 20 wide: only four fit. Source column 0 must still
    // land on 16, so the source has to be clipped on the same side by the same amount.
    dst2.copyFrom(src, Rect{0, 0, 8, 10}, Rect{16, 0, 24, 10});
    EXPECT_EQ(countChanged(dst2), 4 * 10);
    EXPECT_EQ(dst2.pixel(16, 2), src.pixel(0, 2));
    EXPECT_EQ(dst2.pixel(19, 2), src.pixel(3, 2));
}

TEST(Bitmap, DamageRecordsOnlyWhatChanged)
{
    const Bitmap src = patterned(20, 10);
    Bitmap dst(20, 10);
    dst.setDamageTracking(true);
    // The swapped edges must be recorded in normalized form, as x 2, y 3 and 3 x 3 pixels. The
    // second copy lies wholly outside and must add no entry, not even an empty one.
    dst.copyFrom(src, Rect{5, 6, 2, 3});
    dst.copyFrom(src, Rect{30, 0, 40, 10});
    const auto damage = dst.takeDamage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0], QRect(2, 3, 3, 3));
    EXPECT_TRUE(dst.takeDamage().empty());
}

TEST(Bitmap, ScaledDrawingFillsTheTargetOnly)
{
    Bitmap src(4, 4);
    src.fill(qRgb(200, 100, 50));
    Bitmap dst(10, 10);
    // The source has a single colour, so smoothing cannot alter it and the 6 x 4 target must hold
    // it exactly.
    dst.drawScaled(src, Rect{2, 2, 8, 6});
    EXPECT_EQ(countChanged(dst), 6 * 4);
    EXPECT_EQ(dst.pixel(5, 3), qRgb(200, 100, 50));
}

TEST(Bitmap, ScalingFollowsTheSourceSmoothlyAndClipsWithoutShiftingIt)
{
    // A smooth gradient enlarged 1.875 x 1.40625 (1024 x 768 onto 1920 x 1080) and shrunk: every
    // output pixel lies within a step or two of the gradient's value at its place.
    const Bitmap src = patterned(64, 48);
    for (const QSize size : {QSize(120, 67), QSize(40, 30)}) {
        Bitmap dst(size.width(), size.height());
        dst.drawScaled(src, dst.bounds());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Maps the centre of an output pixel back to the source. At width 120, x = 60
                // gives 60.5 * 64 / 120 - 0.5 = 31.77, and x = 0 gives -0.23, which is clamped to
                // the first column.
                const double sx = (x + 0.5) * 64 / size.width() - 0.5,
                             sy = (y + 0.5) * 48 / size.height() - 0.5;
                ASSERT_NEAR(qRed(dst.pixel(x, y)), std::clamp(sx, 0.0, 63.0), 1.6) << x << "," << y;
                ASSERT_NEAR(qGreen(dst.pixel(x, y)), std::clamp(sy, 0.0, 47.0), 1.6)
                    << x << "," << y;
                ASSERT_EQ(qBlue(dst.pixel(x, y)), 7);
            }
    }
    // A target hanging over any edge shows exactly its part of the whole scaled picture, and
    // nothing outside the target changes.
    Bitmap whole(100, 80);
    whole.drawScaled(src, Rect{0, 0, 100, 80});
    // All three targets are 100 x 80 like the whole picture, so the scale is the same and only the
    // offset differs. With the first one, pixel (0, 0) of the part must equal (30, 20) of the
    // whole.
    for (const Rect to : {Rect{-30, -20, 70, 60}, Rect{50, 40, 150, 120}, Rect{-10, 30, 90, 110}}) {
        Bitmap part(60, 50);
        part.drawScaled(src, to);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
                ASSERT_EQ(part.pixel(x, y),
                          inside ? whole.pixel(x - to.left, y - to.top) : qRgb(0, 0, 0))
                    << to.left << "," << to.top << " at " << x << "," << y;
            }
    }
}

TEST(Bitmap, FillOutsideLeavesTheKeptRectangleAlone)
{
    // The kept rectangles lie inside, across three edges, over the whole bitmap and wholly
    // outside. Of the 108 pixels these leave 83, 72, 0 and 108 to be filled.
    for (const Rect keep :
         {Rect{3, 2, 8, 7}, Rect{-5, -5, 4, 20}, Rect{0, 0, 12, 9}, Rect{20, 20, 30, 30}}) {
        Bitmap b = patterned(12, 9);
        b.setDamageTracking(true);
        b.fillOutside(keep, qRgb(1, 2, 3));
        // Adds up areas, so margins that overlap at a corner would be counted twice and exceed the
        // number of filled pixels.
        int damaged = 0;
        for (const QRect& r : b.takeDamage())
            damaged += r.width() * r.height();
        int filled = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool kept =
                    x >= keep.left && x < keep.right && y >= keep.top && y < keep.bottom;
                ASSERT_EQ(b.pixel(x, y), kept ? qRgb(x, y, 7) : qRgb(1, 2, 3)) << x << "," << y;
                filled += !kept;
            }
        EXPECT_EQ(damaged, filled); // the damage covers the filled margins once each
    }
}

TEST(Bitmap, ColumnCopySkipsColumnsOutsideAndDamagesEachRunOfColumns)
{
    const Bitmap src = patterned(20, 10);
    Bitmap dst(20, 10);
    dst.setDamageTracking(true);
    // Unsorted on purpose of the checks below: -1 and 25 lie outside and 7 occurs twice, which
    // leaves columns 3, 7, 8 and 19. Rows are cut at the bottom edge to 2..9, so 4 * 8 pixels
    // change.
    const int xs[] = {7, -1, 3, 25, 19, 8, 7};
    dst.copyColumns(src, xs, 2, 40);
    EXPECT_EQ(countChanged(dst), 4 * 8);
    for (int x : {3, 7, 8, 19})
        for (int y = 2; y < 10; ++y)
            ASSERT_EQ(dst.pixel(x, y), src.pixel(x, y));
    EXPECT_EQ(dst.pixel(3, 1), qRgb(0, 0, 0));
    const auto damage = dst.takeDamage();
    // Neighbouring columns 7 and 8 form one rectangle of width 2, and the runs come from left to
    // right whatever the order of the input.
    EXPECT_EQ(damage,
              (std::vector<QRect>{QRect(3, 2, 1, 8), QRect(7, 2, 2, 8), QRect(19, 2, 1, 8)}));
}
