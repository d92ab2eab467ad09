#include "common/Bitmap.h"

#include <gtest/gtest.h>

namespace {
Bitmap patterned(int w, int h)
{
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.image().setPixel(x, y, qRgb(x, y, 7));
    return b;
}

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
    struct Case {
        Rect r;
        int expectedPixels;
    } cases[] = {
        {{2, 3, 5, 6}, 9},       // plain
        {{5, 6, 2, 3}, 9},       // both edges swapped
        {{5, 3, 2, 6}, 9},       // horizontal edges swapped
        {{-4, -4, 3, 2}, 6},     // clipped at the top-left
        {{18, 8, 40, 40}, 4},    // clipped at the bottom-right
        {{4, 0, 4, 10}, 0},      // zero width
        {{30, 0, 40, 10}, 0},    // wholly outside
    };
    for (const auto& c : cases) {
        Bitmap dst(20, 10);
        dst.copyFrom(src, c.r);
        EXPECT_EQ(countChanged(dst), c.expectedPixels) << c.r.left << "," << c.r.top;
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
    dst.drawScaled(src, Rect{2, 2, 8, 6});
    EXPECT_EQ(countChanged(dst), 6 * 4);
    EXPECT_EQ(dst.pixel(5, 3), qRgb(200, 100, 50));
}

TEST(Bitmap, ColumnCopySkipsColumnsOutsideAndDamagesEachRunOfColumns)
{
    const Bitmap src = patterned(20, 10);
    Bitmap dst(20, 10);
    dst.setDamageTracking(true);
    const int xs[] = {7, -1, 3, 25, 19, 8, 7};
    dst.copyColumns(src, xs, 2, 40);
    EXPECT_EQ(countChanged(dst), 4 * 8);
    for (int x : {3, 7, 8, 19})
        for (int y = 2; y < 10; ++y)
            ASSERT_EQ(dst.pixel(x, y), src.pixel(x, y));
    EXPECT_EQ(dst.pixel(3, 1), qRgb(0, 0, 0));
    const auto damage = dst.takeDamage();
    EXPECT_EQ(damage, (std::vector<QRect>{QRect(3, 2, 1, 8), QRect(7, 2, 2, 8), QRect(19, 2, 1, 8)}));
}
