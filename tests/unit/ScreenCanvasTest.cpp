#include "saver/ScreenCanvas.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A canvas showing a black screen, and a picture whose every pixel differs from black and
// from its neighbours.
class ScreenCanvasTest : public ::testing::Test {
protected:
    ScreenCanvasTest() : screen_(kWidth, kHeight), next_(kWidth, kHeight)
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                next_.image().setPixel(x, y, qRgb(x & 255, y & 255, 1 + (x + y) % 200));
        canvas_.setScreen(&screen_);
        canvas_.setGeometry(0, 0, kWidth, kHeight);
        canvas_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas_));
        QCoreApplication::processEvents();
        screen_.setDamageTracking(true);
    }

    // What the window's backing store holds now.
    QImage onWindow() const
    {
        QImage* image = static_cast<QImage*>(canvas_.backingStore()->paintDevice());
        return image->copy(0, 0, kWidth, kHeight).convertToFormat(QImage::Format_RGB32);
    }

    // A tick: the changes recorded since the last one are repainted and flushed.
    void tick()
    {
        canvas_.repaintChanges();
        QCoreApplication::processEvents();
    }

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    Bitmap screen_, next_;
    ScreenCanvas canvas_;
};

} // namespace

// Ticks that reveal crossing lines, scattered columns and blocks: after each, the window
// holds exactly the screen's pixels, through the backing store and through grab() alike.
TEST_F(ScreenCanvasTest, WindowShowsExactlyTheScreenAfterEveryTick)
{
    const std::vector<std::vector<Rect>> ticks{
        {{10, 0, 11, kHeight}, {0, 30, kWidth, 31}, {200, 0, 201, kHeight}, {0, 150, kWidth, 151}},
        {{50, 0, 51, kHeight}, {51, 0, 52, kHeight}, {90, 0, 91, kHeight}, {300, 0, 301, kHeight}},
        {{20, 40, 60, 80}, {250, 100, 290, 140}, {0, 199, kWidth, 200}},
    };
    ASSERT_EQ(onWindow(), screen_.image()) << "the first paint";
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        for (const Rect& r : ticks[i])
            screen_.copyFrom(next_, r);
        tick();
        EXPECT_EQ(onWindow(), screen_.image());
        EXPECT_EQ(canvas_.grab().toImage().convertToFormat(QImage::Format_RGB32), screen_.image());
    }
    EXPECT_NE(screen_.image(), Bitmap(kWidth, kHeight).image()) << "the ticks changed the screen";
}
