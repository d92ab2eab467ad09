#include "saver/ScreenCanvas.h"
#include "tests/unit/ChildMode.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QScreen>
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

namespace {

// The same ticks on a screen of device pixel ratio QT_SCALE_FACTOR, in a process of its own
// (the ratio is fixed when the application starts). The bitmap is in device pixels, the widget
// in its own units: lines at device positions that fall between two units must still reach
// the window exactly. 0 when the backing store holds the screen after every tick.
int CanvasAtRatio()
{
    int argc = 1;
    char name[] = "unit_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    constexpr int w = 330, h = 210; // whole units at both 1.5 and 2
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (ratio <= 1.0)
        return 2;
    Bitmap screen(w, h), next(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            next.image().setPixel(x, y, qRgb(x & 255, y & 255, 1 + (x + y) % 200));
    ScreenCanvas canvas;
    canvas.setScreen(&screen);
    canvas.setPixelRatio(ratio);
    canvas.setGeometry(0, 0, qRound(w / ratio), qRound(h / ratio));
    canvas.show();
    if (!QTest::qWaitForWindowExposed(&canvas))
        return 3;
    QCoreApplication::processEvents();
    screen.setDamageTracking(true);
    const auto onWindow = [&] {
        const QImage* image = static_cast<QImage*>(canvas.backingStore()->paintDevice());
        return image->copy(0, 0, w, h).convertToFormat(QImage::Format_RGB32);
    };
    const std::vector<std::vector<Rect>> ticks{
        {{11, 0, 12, h}, {0, 31, w, 32}, {201, 0, 202, h}, {0, 151, w, 152}},
        {{51, 0, 52, h}, {52, 0, 53, h}, {91, 0, 92, h}, {301, 0, 302, h}},
        {{21, 41, 60, 80}, {251, 101, 290, 141}, {0, 209, w, 210}, {329, 0, 330, h}},
    };
    for (const auto& tick : ticks) {
        for (const Rect& r : tick)
            screen.copyFrom(next, r);
        canvas.repaintChanges();
        QCoreApplication::processEvents();
        if (onWindow() != screen.image())
            return 1;
    }
    return 0;
}

const bool canvasAtRatioRegistered = RegisterChildMode("canvas-at-ratio", CanvasAtRatio);

} // namespace

TEST(ScreenCanvasRatio, WindowShowsExactlyTheScreenAtFractionalAndDoubleRatios)
{
    for (const char* ratio : {"1.5", "2"}) {
        SCOPED_TRACE(ratio);
        QProcess child;
        StartChildMode(child, "canvas-at-ratio",
                       {{QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(ratio)},
                        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    }
}
