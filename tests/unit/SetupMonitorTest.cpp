// The preview monitor, pixel for pixel against frames composed here from the same artwork.
#include "saver/Settings.h"
#include "saver/setup/MonitorFrame.h"
#include "saver/setup/MonitorView.h"
#include "saver/setup/ScreenPage.h"

#include <QCheckBox>
#include <gtest/gtest.h>
#include <set>

namespace {

// The frames' margin colour. The page test sets the same colour as its background, so ExpectFrame
// serves both the composed frames and the page.
constexpr QRgb kMargin = 0xffc0c0c0;

// The braces fill the struct by position, so the order of the four images must follow its fields:
// monitor, full-screen miniature, half-size miniature, flag.
MonitorArtwork Artwork()
{
    return {Bitmap(QImage(QStringLiteral(":/ART/MONITOR"))),
            Bitmap(QImage(QStringLiteral(":/BMP/PREVL"))),
            Bitmap(QImage(QStringLiteral(":/BMP/PREVS"))),
            Bitmap(QImage(QStringLiteral(":/ART/SMALLFLAG")))};
}

// What the frame must show at x,y: the flag over the miniature over the monitor over the margin.
QRgb Expected(const MonitorArtwork& art, const MonitorChoices& c, QPoint half, int x, int y)
{
    // The layers are tried from the top down and the first hit wins. The flag covers x 63 to 81
    // and y 57 to 66, taken from the top left of an image that may be larger.
    if (c.flag && x >= 63 && x < 63 + 19 && y >= 57 && y < 57 + 10)
        return art.flag.pixel(x - 63, y - 57);
    if (c.stretch && x >= 12 && x < 12 + 78 && y >= 10 && y < 10 + 59)
        return art.fullScreen.pixel(x - 12, y - 10);
    // Only 29 of the image's 30 rows are expected. `half` is the top left corner of the miniature
    // and matters only when it is not stretched.
    if (!c.stretch && x >= half.x() && x < half.x() + 39 && y >= half.y() && y < half.y() + 29)
        return art.halfSize.pixel(x - half.x(), y - half.y());
    // The monitor is 100 by 100 in a frame of 105 by 105, which leaves a margin five pixels wide
    // on the right and at the bottom.
    if (x < 100 && y < 100)
        return art.monitor.pixel(x, y);
    return kMargin;
}

void ExpectFrame(const Bitmap& frame, const MonitorArtwork& art, const MonitorChoices& c,
                 QPoint half)
{
    // An ASSERT here leaves only this helper, not the calling test; it keeps the loop below from
    // reading outside a frame of the wrong size.
    ASSERT_EQ(frame.width(), 105);
    ASSERT_EQ(frame.height(), 105);
    // Counts every wrong pixel but reports just the first three, since a misplaced layer would
    // otherwise print thousands of lines.
    int wrong = 0;
    for (int y = 0; y < 105; ++y)
        for (int x = 0; x < 105; ++x)
            if (frame.pixel(x, y) != Expected(art, c, half, x, y) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(wrong, 0);
}

} // namespace

TEST(SetupMonitor, ArtworkHasTheSizesTheFramesAssume)
{
    const MonitorArtwork art = Artwork();
    EXPECT_EQ(QSize(art.monitor.width(), art.monitor.height()), QSize(100, 100));
    EXPECT_EQ(QSize(art.fullScreen.width(), art.fullScreen.height()), QSize(78, 59));
    EXPECT_EQ(QSize(art.halfSize.width(), art.halfSize.height()), QSize(39, 30));
    EXPECT_GE(art.flag.width(), 19);
    EXPECT_GE(art.flag.height(), 10);
    // The dark screen area, so that a misplaced miniature shows.
    EXPECT_EQ(art.monitor.pixel(12, 10), qRgb(0, 51, 51));
    // The last pixel of the screen area: 12 + 78 - 1 = 89 and 10 + 59 - 1 = 68.
    EXPECT_EQ(art.monitor.pixel(89, 68), qRgb(0, 51, 51));
}

TEST(SetupMonitor, StretchedAndFixedFramesWithAndWithoutTheFlag)
{
    const MonitorArtwork art = Artwork();
    const Bitmap clean = CleanMonitor(art.monitor, kMargin);
    // Starts empty and is reused for all four combinations, so composing must give it its size,
    // and a flag or miniature left from the frame before would show as wrong pixels.
    Bitmap work;
    RandomGenerator rng;
    for (const bool stretch : {true, false})
        for (const bool flag : {false, true}) {
            SCOPED_TRACE(testing::Message() << "stretch " << stretch << " flag " << flag);
            const MonitorChoices c{stretch, false, flag};
            ComposeMonitorFrame(work, clean, art, c, rng);
            ExpectFrame(work, art, c, {12, 10});
            // A second repaint shows exactly the same frame: nothing of the last one remains.
            const QImage first = work.image().copy();
            // `first` is a deep copy, so composing into the same bitmap again cannot change what
            // it is compared with.
            ComposeMonitorFrame(work, clean, art, c, rng);
            EXPECT_EQ(work.image(), first);
        }
    // Stretched: no border of screen colour is left in the screen area.
    ComposeMonitorFrame(work, clean, art, {true, false, false}, rng);
    for (int y = 10; y < 69; ++y)
        for (int x = 12; x < 90; ++x)
            ASSERT_EQ(work.pixel(x, y), art.fullScreen.pixel(x - 12, y - 10)) << x << "," << y;
}

TEST(SetupMonitor, RandomFramesCoverEveryPlaceInTheScreenAreaAndNoOther)
{
    const MonitorArtwork art = Artwork();
    const Bitmap clean = CleanMonitor(art.monitor, kMargin);
    Bitmap work;
    // Two generators with the same seed: the twin foretells each position. This holds only while
    // composing a frame draws exactly what HalfSizePosition draws; one extra number would put them
    // out of step.
    RandomGenerator rng(7), twin(7);
    std::set<int> xs, ys;
    for (int i = 0; i < 1500; ++i) {
        // The flag alternates, so drawing it must not use up random numbers either.
        const bool flag = i % 2;
        const MonitorChoices c{false, true, flag};
        ComposeMonitorFrame(work, clean, art, c, rng);
        const QPoint at = HalfSizePosition(true, twin);
        xs.insert(at.x());
        ys.insert(at.y());
        // Comparing every pixel is slow, so 40 frames are checked in full and the rest only add to
        // the sets of positions.
        if (i < 40)
            ExpectFrame(work, art, c, at);
    }
    // 12 to 46 are 35 columns. At the far right the miniature ends at 46 + 38 = 84, inside the
    // screen area that ends at 89.
    EXPECT_EQ(xs.size(), 35u);
    EXPECT_EQ(*xs.begin(), 12);
    EXPECT_EQ(*xs.rbegin(), 46);
    // 12 to 28 are 17 rows. At the lowest one the miniature ends at 28 + 28 = 56, one row above
    // the flag.
    EXPECT_EQ(ys.size(), 17u);
    EXPECT_EQ(*ys.begin(), 12);
    EXPECT_EQ(*ys.rbegin(), 28);
}

TEST(SetupMonitor, TheScreenPageShowsTheComposedFrameAndFollowsItsBoxes)
{
    SaverSettings settings;
    settings.StretchImagesToFit = true;
    // Both start alike, so the twin's first position is the page's first random one, provided that
    // the fixed frames before it draw nothing.
    RandomGenerator rng, twin;
    ScreenPage page(settings, rng, nullptr);
    const MonitorArtwork art = Artwork();
    page.setMiniatures(art.fullScreen.image(), art.halfSize.image());
    page.setBackground(QColor(kMargin));
    page.showPlacement({1280, 1024});
    page.redrawMonitor();
    // The empty point is never read, because a stretched frame has no half-size miniature.
    ExpectFrame(page.monitor()->shown(), art, {true, false, false}, {});
    // Unchecking stretch and checking the flag each repaint at once.
    page.findChild<QCheckBox*>(QStringLiteral("stretchBox"))->click();
    ExpectFrame(page.monitor()->shown(), art, {false, false, false}, {12, 10});
    page.findChild<QCheckBox*>(QStringLiteral("flagBox"))->click();
    EXPECT_TRUE(settings.ShowFlag);
    ExpectFrame(page.monitor()->shown(), art, {false, false, true}, {12, 10});
    page.findChild<QCheckBox*>(QStringLiteral("randomPositionBox"))->click();
    // The twin is asked once, so the click must repaint with a single new position.
    ExpectFrame(page.monitor()->shown(), art, {false, true, true}, HalfSizePosition(true, twin));
}
