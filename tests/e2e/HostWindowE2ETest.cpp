// Drawing into another client's X window on a real X server (run through
// tests/e2e/run_with_xvfb.sh at several depths): pixels read back from the server must be the
// image's, converted to the window's visual, at (0, 0), clipped by the window.
#include "platform/x11/HostWindow.h"

#include "platform/process/TerminationSignals.h"
#include "tests/unit/ChildMode.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

struct Visual {
    xcb_visualid_t id;
    std::uint8_t depth;
    std::uint32_t masks[3]; // red, green, blue
};

// The window's pixels as the server holds them, one 32-bit value each.
struct Pixels {
    int width = 0;
    std::vector<std::uint32_t> values;
    std::uint32_t at(int x, int y) const { return values[std::size_t(y * width + x)]; }
};

// A test image whose every pixel differs from its neighbours in each channel.
QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x * 7 + y) & 255, (y * 13 + x * 3) & 255, (x * y + 91) & 255));
    return image;
}

// A watched, visible host window, and a termination signal that arrives while the preview waits
// for a change: the wait must end for it (exit code 0), not sleep on to its time-out (1).
int SignalDuringWaitScenario()
{
    const QByteArray display = qgetenv("HALVERIN_E2E_DISPLAY");
    qputenv("DISPLAY", display);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(c) != 0)
        return 2;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    HostWindow host(window);
    if (!host.watchForChanges() || !host.isVisible())
        return 3;
    InstallTerminationHandlers();
    std::thread signaller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let the wait begin
        std::raise(SIGTERM);
    });
    const bool woke = host.waitForChange(60000);
    signaller.join();
    xcb_disconnect(c);
    return woke && TerminationRequested() ? 0 : 1;
}

const bool signalScenarioRegistered =
    RegisterChildMode("host-window-signal", [] { return SignalDuringWaitScenario(); });

class HostWindowE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("HALVERIN_E2E_DISPLAY");
        if (display == nullptr)
            GTEST_SKIP() << "needs HALVERIN_E2E_DISPLAY (tests/e2e/run_with_xvfb.sh)";
        display_.emplace("DISPLAY", QByteArray(display));
        int screenNumber = 0;
        c_ = xcb_connect(display, &screenNumber);
        ASSERT_EQ(xcb_connection_has_error(c_), 0);
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        screen_ = screens.data;
    }
    void TearDown() override
    {
        if (c_ != nullptr)
            xcb_disconnect(c_); // the server destroys this client's windows
    }

    std::optional<Visual> findVisual(std::uint8_t depth, xcb_visualid_t wanted = 0) const
    {
        for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem;
             xcb_depth_next(&depths)) {
            if (depths.data->depth != depth)
                continue;
            for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                    (wanted == 0 || v.data->visual_id == wanted))
                    return Visual{v.data->visual_id,
                                  depth,
                                  {v.data->red_mask, v.data->green_mask, v.data->blue_mask}};
        }
        return std::nullopt;
    }
    Visual rootVisual() const { return *findVisual(screen_->root_depth, screen_->root_visual); }
    std::optional<Visual> argbVisual() const { return findVisual(32); }

    // An unmapped window with a black background (all pixel bits clear).
    xcb_window_t createWindow(xcb_window_t parent, int x, int y, int width, int height,
                              const Visual& visual)
    {
        const xcb_colormap_t colormap = xcb_generate_id(c_);
        xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual.id);
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {0, 0, colormap};
        xcb_create_window(c_, visual.depth, window, parent, std::int16_t(x), std::int16_t(y),
                          std::uint16_t(width), std::uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual.id,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
        xcb_flush(c_);
        return window;
    }

    std::uint8_t mapState(xcb_window_t window)
    {
        auto* reply =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        const std::uint8_t state =
            reply != nullptr ? reply->map_state : std::uint8_t(XCB_MAP_STATE_UNMAPPED);
        std::free(reply);
        return state;
    }

    void mapAndWait(xcb_window_t window)
    {
        xcb_map_window(c_, window);
        xcb_flush(c_);
        QElapsedTimer timer;
        timer.start();
        while (mapState(window) != XCB_MAP_STATE_VIEWABLE && timer.elapsed() < 3000)
            QThread::msleep(10);
        // Let the server paint the background before anything is drawn over it.
        xcb_clear_area(c_, 0, window, 0, 0, 0, 0);
        sync();
    }

    // Waits until the server has carried out this client's requests, so that another
    // connection sees their effect.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    Pixels readBack(xcb_window_t window, int width, int height, std::uint8_t depth)
    {
        Pixels pixels;
        auto* reply =
            xcb_get_image_reply(c_,
                                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              std::uint16_t(width), std::uint16_t(height), ~0u),
                                nullptr);
        if (reply == nullptr) {
            ADD_FAILURE() << "the window's pixels cannot be read";
            return pixels;
        }
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
        int bytesPerPixel = 0, pad = 32;
        for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i)
            if (formats[i].depth == depth) {
                bytesPerPixel = formats[i].bits_per_pixel / 8;
                pad = formats[i].scanline_pad;
            }
        const int rowBytes = (width * bytesPerPixel * 8 + pad - 1) / pad * pad / 8;
        const std::uint8_t* data = xcb_get_image_data(reply);
        const bool msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        pixels.width = width;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint32_t value = 0;
                for (int b = 0; b < bytesPerPixel; ++b) {
                    const std::uint8_t byte = data[y * rowBytes + x * bytesPerPixel + b];
                    value |= std::uint32_t(byte) << (8 * (msbFirst ? bytesPerPixel - 1 - b : b));
                }
                pixels.values.push_back(value);
            }
        std::free(reply);
        return pixels;
    }

    // True when the pixel holds the colour as closely as the visual's channels can, and every
    // bit that carries no colour (the alpha of a 32-bit visual) is set.
    static bool Matches(std::uint32_t pixel, QRgb colour, const Visual& visual)
    {
        const int wanted[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
        std::uint32_t colourBits = 0;
        for (int channel = 0; channel < 3; ++channel) {
            const std::uint32_t mask = visual.masks[channel];
            colourBits |= mask;
            const std::uint32_t max = mask >> std::countr_zero(mask);
            const double shown = double((pixel & mask) >> std::countr_zero(mask)) * 255.0 / max;
            if (std::abs(shown - wanted[channel]) > 255.0 / (2 * max) + 0.01)
                return false;
        }
        const std::uint32_t depthBits = visual.depth >= 32 ? ~0u : (1u << visual.depth) - 1;
        const std::uint32_t filler = depthBits & ~colourBits;
        return (pixel & filler) == filler;
    }

    // Counts the pixels of the window's top-left (width x height) that differ from the image,
    // and those outside the image (but inside the window) that are not black.
    void expectImageAtTopLeft(const Pixels& pixels, int width, int height, const QImage& image,
                              const Visual& visual)
    {
        int wrong = 0, notBackground = 0;
        const std::uint32_t colourBits = visual.masks[0] | visual.masks[1] | visual.masks[2];
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (x < image.width() && y < image.height())
                    wrong += !Matches(pixels.at(x, y), image.pixel(x, y), visual);
                else
                    notBackground += (pixels.at(x, y) & colourBits) != 0;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(notBackground, 0);
    }

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::optional<ScopedEnv> display_;
};

} // namespace

TEST_F(HostWindowE2E, DrawsTheImageUnscaledAtTheTopLeftClippedByTheWindow)
{
    std::vector<Visual> visuals = {rootVisual()};
    if (const auto argb = argbVisual())
        visuals.push_back(*argb);
    const QImage image = Pattern(153, 115);
    // Wider and lower than the image, smaller in both, larger in both.
    const QSize sizes[] = {{200, 80}, {100, 60}, {240, 160}};
    for (const Visual& visual : visuals) {
        for (const QSize size : sizes) {
            SCOPED_TRACE(testing::Message() << "depth " << int(visual.depth) << ", window "
                                            << size.width() << "x" << size.height());
            const xcb_window_t window =
                createWindow(screen_->root, 30, 40, size.width(), size.height(), visual);
            mapAndWait(window);
            HostWindow host(window);
            ASSERT_TRUE(host.draw(image));
            expectImageAtTopLeft(readBack(window, size.width(), size.height(), visual.depth),
                                 size.width(), size.height(), image, visual);
            xcb_destroy_window(c_, window);
        }
    }
}

TEST_F(HostWindowE2E, DrawsOverTheHostsChildWindows)
{
    const Visual visual = rootVisual();
    const xcb_window_t window = createWindow(screen_->root, 10, 10, 160, 120, visual);
    const xcb_window_t child = createWindow(window, 20, 20, 100, 60, visual);
    xcb_map_window(c_, child);
    mapAndWait(window);
    HostWindow host(window);
    const QImage image = Pattern(153, 115);
    ASSERT_TRUE(host.draw(image));
    expectImageAtTopLeft(readBack(window, 160, 120, visual.depth), 160, 120, image, visual);
}

TEST_F(HostWindowE2E, VisibleOnlyWhileTheWindowAndItsAncestorsAreMapped)
{
    const Visual visual = rootVisual();
    const xcb_window_t parent = createWindow(screen_->root, 10, 10, 200, 150, visual);
    const xcb_window_t window = createWindow(parent, 5, 5, 100, 80, visual);
    HostWindow host(window);
    EXPECT_FALSE(host.isVisible()) << "never mapped";
    EXPECT_EQ(host.state(), HostWindow::State::Hidden) << "never mapped, but there";
    xcb_map_window(c_, window);
    sync();
    EXPECT_FALSE(host.isVisible()) << "mapped inside an unmapped parent";
    mapAndWait(parent);
    EXPECT_TRUE(host.isVisible());
    xcb_unmap_window(c_, window);
    sync();
    EXPECT_FALSE(host.isVisible()) << "unmapped";
    mapAndWait(window);
    EXPECT_TRUE(host.isVisible());
    xcb_destroy_window(c_, parent);
    sync();
    EXPECT_FALSE(host.isVisible()) << "destroyed with its parent";
    EXPECT_EQ(host.state(), HostWindow::State::Gone) << "destroyed with its parent";
    EXPECT_FALSE(host.draw(Pattern(20, 20)));

    HostWindow nothing(xcb_generate_id(c_)); // an id of this client that names no window
    EXPECT_EQ(nothing.state(), HostWindow::State::Gone);
    EXPECT_FALSE(nothing.draw(Pattern(20, 20)));
}

// The preview sleeps on the connection instead of asking the server every few milliseconds: each
// change that can hide the window, of the window or of an ancestor, wakes it; moves do not.
TEST_F(HostWindowE2E, ReportsEveryChangeThatCanHideTheWindow)
{
    const Visual visual = rootVisual();
    const xcb_window_t parent = createWindow(screen_->root, 10, 10, 200, 150, visual);
    const xcb_window_t window = createWindow(parent, 5, 5, 100, 80, visual);
    xcb_map_window(c_, window);
    mapAndWait(parent);
    HostWindow host(window);
    ASSERT_TRUE(host.watchForChanges());
    ASSERT_TRUE(host.isVisible());
    EXPECT_FALSE(host.waitForChange(50)) << "nothing happened";

    const std::uint32_t position[] = {30, 40};
    xcb_configure_window(c_, parent, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    sync();
    EXPECT_FALSE(host.waitForChange(50)) << "a move hides nothing";

    // Generous deadlines: the report comes at once, but the machine may be loaded.
    const std::function<void()> changes[] = {
        [&] { xcb_unmap_window(c_, parent); },   [&] { xcb_map_window(c_, parent); },
        [&] { xcb_unmap_window(c_, window); },   [&] { xcb_map_window(c_, window); },
        [&] { xcb_destroy_window(c_, parent); },
    };
    const bool visibleAfter[] = {false, true, false, true, false};
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(testing::Message() << "change " << i + 1);
        changes[i]();
        sync();
        EXPECT_TRUE(host.waitForChange(15000));
        EXPECT_EQ(host.isVisible(), visibleAfter[i]);
    }
    EXPECT_FALSE(host.watchForChanges()) << "a destroyed window cannot be watched";
}

TEST_F(HostWindowE2E, ATerminationSignalEndsTheWaitForAChange)
{
    QProcess child;
    StartChildMode(child, "host-window-signal");
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << "1: the wait slept on to its time-out";
}

TEST_F(HostWindowE2E, AnImageLargerThanOneRequestTravelsInStrips)
{
    // A 32-bit window as large as the screen: its pixels exceed the server's largest request.
    const std::optional<Visual> visual = argbVisual();
    ASSERT_TRUE(visual.has_value()) << "the server offers no 32-bit TrueColor visual";
    const int width = screen_->width_in_pixels, height = screen_->height_in_pixels;
    const std::uint64_t maxRequestBytes = std::uint64_t(xcb_get_maximum_request_length(c_)) * 4;
    ASSERT_GT(std::uint64_t(width) * std::uint64_t(height) * 4, maxRequestBytes)
        << "the screen is too small to need more than one request (run with --size 2200x2200)";
    const xcb_window_t window = createWindow(screen_->root, 0, 0, width, height, *visual);
    mapAndWait(window);
    HostWindow host(window);
    const QImage image = Pattern(width, height);
    ASSERT_TRUE(host.draw(image));
    expectImageAtTopLeft(readBack(window, width, height, visual->depth), width, height, image,
                         *visual);
}
