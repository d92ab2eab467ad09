/*
 * Checks the text of a photo's caption and where and how it is painted. The wording is tested
 * alone through CaptionText. The painting tests draw one fixed text with DrawCaption on in-memory
 * bitmaps, then judge the rectangle it returns against the pixels, the recorded damage and the
 * area to avoid. An empty rectangle means that no place was left for the caption.
 */
#include "photos/PhotoCaption.h"

#include <gtest/gtest.h>

namespace {

const QString kText = QStringLiteral("12 August 2024 \u00b7 Holidays");

// Leaves 20 pixels free on the right and 34 below: on 1920 x 1080 the flag covers x 1700 to 1899
// and y 930 to 1045.
QRect FlagOn(int width, int height) { return {width - 220, height - 150, 200, 116}; }

TEST(PhotoCaptionTest, TextIsTheDateTakenElseTheFilesAndTheFolder)
{
    // The locale is passed explicitly, so the expected month names and day order don't depend on
    // the machine running the test.
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime taken(QDate(2024, 8, 12), QTime(14, 30));
    const QDateTime stored(QDate(2025, 1, 2), QTime(3, 4));
    struct Case {
        QDateTime taken, fileTime;
        const char* folder;
        QLocale locale;
        const char* expected;
    };
    // A null QDateTime stands for an unknown date. The separator appears only between two parts
    // that are both there, so a lone date or folder has none.
    const Case cases[] = {
        {taken, stored, "Holidays", english, "12 August 2024 \u00b7 Holidays"},
        {QDateTime(), stored, "Holidays", english, "2 January 2025 \u00b7 Holidays"},
        {QDateTime(), QDateTime(), "Holidays", english, "Holidays"},
        {taken, stored, "", english, "12 August 2024"},
        {QDateTime(), QDateTime(), "", english, ""},
        {taken, stored, "Vacances", QLocale(QLocale::French, QLocale::France),
         "12 ao\u00fbt 2024 \u00b7 Vacances"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionText(c.taken, c.fileTime, QString::fromUtf8(c.folder), c.locale),
                  QString::fromUtf8(c.expected));
}

TEST(PhotoCaptionTest, SmallReadableOnAnyPhotographAndPaintedOnlyInItsBox)
{
    const int w = 1920, h = 1080;
    for (const QRgb background : {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128)}) {
        SCOPED_TRACE(testing::Message() << std::hex << background);
        Bitmap screen(w, h);
        screen.fill(background);
        screen.setDamageTracking(true);
        const QRect box = DrawCaption(screen, kText, 0, FlagOn(w, h));
        // Stops here because an empty box would pass the size limits below without anything having
        // been drawn.
        ASSERT_FALSE(box.isEmpty());
        EXPECT_LE(box.height(), h / 20);
        EXPECT_LE(box.width(), w / 3);
        // Near a corner: the bottom-left, the flag being at the bottom-right.
        EXPECT_LT(box.left(), w / 20);
        EXPECT_GT(box.bottom(), h - h / 20);
        int light = 0, dark = 0, strayPixels = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = screen.pixel(x, y);
                if (!box.contains(x, y)) {
                    strayPixels += c != background;
                    continue;
                }
                // The darkest channel must reach 220, so a strongly coloured pixel is not light.
                // The grey background, at 128, counts as neither light nor dark.
                light += std::min({qRed(c), qGreen(c), qBlue(c)}) >= 220;
                dark += std::max({qRed(c), qGreen(c), qBlue(c)}) <= 40;
            }
        // Light letters inside a dark outline, whatever lies under them.
        EXPECT_GE(light, 100);
        EXPECT_GE(dark, 100);
        EXPECT_EQ(strayPixels, 0);
        const std::vector<QRect> damage = screen.takeDamage();
        // One single damage rectangle has to cover the whole box; several that cover it only
        // together don't pass.
        EXPECT_TRUE(std::any_of(damage.begin(), damage.end(),
                                [&](const QRect& r) { return r.contains(box); }));
    }
}

TEST(PhotoCaptionTest, MovesALittleAtEveryPictureAndNeverOverTheFlag)
{
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 1024), QSize(1080, 1920),
                             QSize(640, 480), QSize(400, 300)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        Bitmap screen(size.width(), size.height());
        const QRect flag = FlagOn(size.width(), size.height());
        QRect previous, spread;
        for (int index = 0; index < 27; ++index) {
            const QRect box = DrawCaption(screen, kText, index, flag);
            ASSERT_FALSE(box.isEmpty());
            EXPECT_TRUE(screen.image().rect().contains(box));
            EXPECT_FALSE(box.intersects(flag));
            if (index > 0) {
                EXPECT_NE(box.left(), previous.left());
                EXPECT_NE(box.top(), previous.top());
            }
            // Only top-left corners are gathered, as 1 x 1 rectangles, so lefts from 10 to 13 give
            // a spread 4 wide.
            spread |= QRect(box.topLeft(), QSize(1, 1));
            previous = box;
        }
        // A few pixels each way, within a small box.
        EXPECT_GE(spread.width(), 4);
        EXPECT_GE(spread.height(), 4);
        EXPECT_LE(spread.width(), 24);
        EXPECT_LE(spread.height(), 24);
    }
    // A rectangle to avoid over the bottom-left corner, or over everything.
    Bitmap screen(640, 480);
    const QRect lowerLeft(0, 240, 320, 240);
    EXPECT_FALSE(DrawCaption(screen, kText, 3, lowerLeft).intersects(lowerLeft));
    // Wipes the caption drawn just before, so the pixel read at the end shows whether this call
    // painted there.
    screen.fill(qRgb(10, 20, 30));
    EXPECT_TRUE(DrawCaption(screen, kText, 3, screen.image().rect()).isEmpty());
    EXPECT_EQ(screen.pixel(10, 470), qRgb(10, 20, 30));
}

} // namespace
