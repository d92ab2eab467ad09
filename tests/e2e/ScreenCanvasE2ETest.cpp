// The show's canvas putting its pixels on a real X server itself (run through
// tests/e2e/run_with_xvfb.sh): after every tick, and after the window was covered and
// uncovered, the server holds exactly the screen's pixels, whether they live in memory shared
// with the server or in ordinary memory.
#include "platform/x11/WindowPixels.h"
#include "platform/x11/Xcb.h"
#include "saver/ScreenCanvas.h"

#include "tests/unit/ChildMode.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/socket.h>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// The window's pixels as the server holds them (after every request sent so far).
QImage ReadBack(xcb_connection_t* c, xcb_window_t window)
{
    const auto image = Owned(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, kWidth, kHeight, ~0u),
        nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < kWidth * kHeight * 4)
        return {};
    QImage copy(kWidth, kHeight, QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(image.get());
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * kWidth * 4);
        for (int x = 0; x < kWidth; ++x)
            copy.setPixel(x, y, row[x] | 0xff000000u);
    }
    return copy;
}

// The scenario, in a process of its own with an application on the X server. Prints what
// went wrong and returns 1, or returns 0.
int CanvasScenario()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", qgetenv("HALVERIN_E2E_DISPLAY"));
    // Shared memory goes the way measured cheaper, or as requests or fills whatever they cost.
    const QByteArray memory = qgetenv("HALVERIN_CANVAS_MEMORY");
    const bool shared = memory.startsWith("shared");
    int argc = 1;
    char name[] = "e2e_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const auto fail = [](const char* what) {
        std::printf("%s\n", what);
        return 1;
    };

    ScreenCanvas canvas(nullptr,
                        Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    canvas.setGeometry(0, 0, kWidth, kHeight);
    if (!canvas.putPixelsDirectly())
        return fail("the canvas cannot put its pixels on a 24-bit true-colour window");
    if (memory == "shared-requests")
        canvas.setSharedPutWay(SharedPutWay::Requests);
    else if (memory == "shared-fill")
        canvas.setSharedPutWay(SharedPutWay::Fill);
    QImage black(kWidth, kHeight, QImage::Format_RGB32);
    black.fill(qRgb(0, 0, 0));
    Bitmap screen(shared ? MakeShareableImage(kWidth, kHeight) : black);
    Bitmap next(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            next.image().setPixel(x, y, qRgb(x & 255, y & 255, 1 + (x + y) % 200));
    canvas.setScreen(&screen);
    canvas.show();
    if (!QTest::qWaitFor([&] { return canvas.windowHandle()->isExposed(); }, 15000))
        return fail("the canvas was never exposed");
    screen.setDamageTracking(true);

    xcb_connection_t* c = QtXcbConnection();
    const auto window = xcb_window_t(canvas.winId());
    const auto showsScreen = [&] { return ReadBack(c, window) == screen.image(); };
    if (!QTest::qWaitFor(showsScreen, 15000))
        return fail("the first paint does not show the black screen");

    // Ticks that reveal crossing lines, scattered columns and blocks, and a column every third
    // pixel over a stretch of rows crossed by a column of every row.
    std::vector<Rect> denseColumns{{7, 0, 8, kHeight}};
    for (int x = 1; x < kWidth; x += 3)
        denseColumns.push_back({x, 100, x + 1, 160});
    const std::vector<std::vector<Rect>> ticks{
        denseColumns,
        {{10, 0, 11, kHeight}, {0, 30, kWidth, 31}, {200, 0, 201, kHeight}, {0, 150, kWidth, 151}},
        {{50, 0, 51, kHeight}, {51, 0, 52, kHeight}, {90, 0, 91, kHeight}, {300, 0, 301, kHeight}},
        {{20, 40, 60, 80}, {250, 100, 290, 140}, {0, 199, kWidth, 200}},
    };
    for (const auto& tick : ticks) {
        qint64 drawn = 0;
        for (const Rect& r : tick) {
            screen.copyFrom(next, r);
            drawn += qint64(r.width()) * r.height();
        }
        const qint64 sentBefore = canvas.pixelsSent();
        canvas.repaintChanges(); // the requests go out at once; nothing is painted by the toolkit
        if (!showsScreen())
            return fail("after a tick the window does not show the screen");
        // Whole rows and merges may add undrawn pixels, but no more than a fifth.
        if (canvas.pixelsSent() - sentBefore > drawn + drawn / 5)
            return fail("a tick sent more than a fifth more pixels than it drew");
    }

    // Unmapped and mapped again, the window has lost its contents (the server keeps none for an
    // unmapped window): the exposure puts the whole screen back.
    canvas.hide();
    if (!QTest::qWaitFor([&] { return !canvas.windowHandle()->isExposed(); }, 15000))
        return fail("the canvas never went away");
    canvas.show();
    if (!QTest::qWaitFor(showsScreen, 15000))
        return fail("the exposed window was not put back");

    // The X server gone (here: the connection cut under the toolkit, before it has looked):
    // a tick's repaint still returns, so that the toolkit gets to notice and end the program.
    shutdown(xcb_get_file_descriptor(c), SHUT_RDWR);
    Owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c) == 0)
        return fail("the cut connection reports no error");
    screen.copyFrom(next, Rect{0, 0, kWidth, kHeight});
    canvas.repaintChanges();
    std::_Exit(0); // the toolkit's own clean-up would talk to the cut connection
}

const bool scenarioRegistered = RegisterChildMode("screen-canvas", [] { return CanvasScenario(); });

class ScreenCanvasE2E : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (std::getenv("HALVERIN_E2E_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs HALVERIN_E2E_DISPLAY (tests/e2e/run_with_xvfb.sh)";
    }
};

} // namespace

TEST_P(ScreenCanvasE2E, TheServerHoldsTheScreenAfterTicksAndExposures)
{
    QProcess child;
    StartChildMode(child, "screen-canvas",
                   {{QStringLiteral("HALVERIN_CANVAS_MEMORY"), QString::fromLatin1(GetParam())}});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Memory, ScreenCanvasE2E,
                         ::testing::Values("shared", "shared-requests", "shared-fill", "ordinary"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
