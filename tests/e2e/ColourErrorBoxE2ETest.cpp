// The core-X colour error box on a real X server. These tests run only under
// tests/e2e/run_with_xvfb.sh, which starts Xvfb and names it in HALVERIN_E2E_DISPLAY.

#include "platform/x11/ColourErrorBox.h"
#include "platform/x11/ColourErrorBoxLayout.h"
#include "platform/x11/Xcb.h"

#include "tests/unit/ChildMode.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace {

// SetUp starts the box by this name, so the two strings must stay the same. The box gets a process
// of its own because the test has to act on it from outside while it is open; the 0 returned
// afterwards is the exit code ExpectClosed looks for.
const bool boxRegistered = RegisterChildMode("colour-error-box", [] {
    ShowColourErrorBox();
    return 0;
});

template <typename T> using Reply = XcbReply<T>;

struct Rgb {
    int red, green, blue; // 0..255
};

// The window's contents as colours, read back from the server.
struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    // Counts the pixels of r that satisfy the predicate. The rectangle is cut off at the image's
    // right and bottom edges but not at the left and top, so r.x and r.y must not be negative. An
    // image of size 0, which Grab returns on failure, counts as 0 for every rectangle.
    template <typename Predicate> int count(const BoxRect& r, Predicate predicate) const
    {
        int n = 0;
        for (int y = r.y; y < r.y + r.height && y < height; ++y)
            for (int x = r.x; x < r.x + r.width && x < width; ++x)
                n += predicate(pixels[static_cast<size_t>(y * width + x)]) ? 1 : 0;
        return n;
    }
};

// The three tests leave gaps between them, so that blended shades count for none: a grey of (128,
// 128, 128) is neither dark, red nor white.
bool IsDark(const Rgb& c) { return c.red < 64 && c.green < 64 && c.blue < 64; }
bool IsRed(const Rgb& c) { return c.red > 160 && c.green < 80 && c.blue < 80; }
bool IsWhite(const Rgb& c) { return c.red > 230 && c.green > 230 && c.blue > 230; }

class ColourErrorBoxE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("HALVERIN_E2E_DISPLAY");
        if (display == nullptr)
            GTEST_SKIP()
                << "needs an X server in HALVERIN_E2E_DISPLAY (tests/e2e/run_with_xvfb.sh)";
        display_ = display;
        displayEnv_.emplace("DISPLAY", display_); // for xdotool
        connection_ = xcb_connect(display_.constData(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0) << "cannot reach " << display;
        // FindWindow searches below this first screen's root, and the centring is checked against
        // this screen's size.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // The expected window size, the rectangles searched for ink and the click positions all
        // come from this layout, so the metrics must be those of the font the box draws with.
        layout_ = LayOutColourErrorBox(kColourErrorText, FontMetrics());

        // The window of the previous test's box may outlive its process for a moment.
        ASSERT_TRUE(WaitUntilNoWindow("Error")) << "an earlier box is still on the screen";
        StartChildMode(box_, "colour-error-box",
                       {{QStringLiteral("DISPLAY"), QString::fromLatin1(display_)}});
        ASSERT_TRUE(box_.waitForStarted(10000));
        window_ = WaitForWindow("Error");
        ASSERT_NE(window_, 0u) << "no window named Error appeared; the box process is "
                               << (box_.waitForFinished(200) ? "gone" : "running") << ", exit code "
                               << box_.exitCode()
                               << ", stderr: " << box_.readAllStandardError().toStdString();
        ASSERT_TRUE(WaitUntilDrawn()) << "the box was never drawn";
    }

    // GoogleTest also calls this after SetUp was skipped or stopped at a failed assertion, hence
    // the checks for a box that never ran and a connection never made. A box left open by a failed
    // test is killed here, as its window would hold up the next SetUp.
    void TearDown() override
    {
        if (box_.state() != QProcess::NotRunning) {
            box_.kill();
            box_.waitForFinished(5000);
        }
        if (connection_ != nullptr)
            xcb_disconnect(connection_);
    }

    // Metrics of the font the box uses first.
    BoxFontMetrics FontMetrics()
    {
        const xcb_font_t font = xcb_generate_id(connection_);
        // X takes the name with its length and without a terminating null; 5 is the length of
        // "fixed". A missing font is not noticed here: it shows as the empty reply to the query
        // that follows.
        xcb_open_font(connection_, font, 5, "fixed");
        Reply<xcb_query_font_reply_t> info(
            xcb_query_font_reply(connection_, xcb_query_font(connection_, font), nullptr));
        xcb_close_font(connection_, font);
        if (!info) {
            // ADD_FAILURE marks the test as failed but does not leave the function, so some usable
            // metrics must still be returned.
            ADD_FAILURE() << "no font 'fixed' on the server";
            return {6, 11, 2};
        }
        return {info->max_bounds.character_width, info->font_ascent, info->font_descent};
    }

    // Returns the property's raw bytes, whatever its type. A property that is not set gives an
    // empty string, just as a failed request does.
    std::string Property(xcb_window_t window, const char* name)
    {
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr));
        if (!atom)
            return {};
        // The length 256 is in units of four bytes, so up to 1024 bytes are fetched.
        Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr));
        if (!value)
            return {};
        // This length is in bytes for each property format: a single atom, stored as one 32-bit
        // item, gives 4. The value has no terminating null to rely on.
        const int bytes = xcb_get_property_value_length(value.get());
        return std::string(static_cast<const char*>(xcb_get_property_value(value.get())),
                           static_cast<size_t>(bytes));
    }

    xcb_atom_t Atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr));
        return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // A top-level window on view with that WM_NAME, or 0.
    xcb_window_t FindWindow(const char* name)
    {
        // Only the root's direct children are listed. That is where a program's window stays when
        // no window manager puts it into a frame.
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr));
        if (!tree)
            return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            // A window can be destroyed between the listing and this request; the reply is then
            // empty and the window is passed over.
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                Property(children[i], "WM_NAME") == name)
                return children[i];
        }
        return 0;
    }

    // Asks every 50 ms for up to 10 seconds, and returns 0 when the time is up.
    xcb_window_t WaitForWindow(const char* name)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (const xcb_window_t window = FindWindow(name))
                return window;
            QThread::msleep(50);
        }
        return 0;
    }

    bool WaitUntilNoWindow(const char* name)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (FindWindow(name) == 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Reads the window's raw pixel values, then has the server translate them into colours. The
    // server refuses to read a window that is not on view, so an early call simply gives an empty
    // image, and WaitUntilDrawn tries again.
    WindowImage Grab()
    {
        WindowImage image;
        Reply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0,
                                              static_cast<uint16_t>(layout_.width),
                                              static_cast<uint16_t>(layout_.height), ~0u),
                                nullptr));
        if (!reply)
            return image;
        int bitsPerPixel = 0;
        int pad = 32;
        // The bits a pixel takes in memory can exceed its depth (depth 24 is commonly stored in 32
        // bits), so both the size and the row padding are looked up in the server's list.
        for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(connection_));
             formats.rem > 0; xcb_format_next(&formats))
            if (formats.data->depth == reply->depth) {
                bitsPerPixel = formats.data->bits_per_pixel;
                pad = formats.data->scanline_pad;
            }
        if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 32) {
            ADD_FAILURE() << "unexpected pixel size " << bitsPerPixel;
            return image;
        }
        const uint8_t* data = xcb_get_image_data(reply.get());
        // Rows are filled up to a multiple of pad bits. With 101 pixels of 16 bits and a pad of
        // 32, 1616 bits become 1632, which is 204 bytes.
        const int stride = (layout_.width * bitsPerPixel + pad - 1) / pad * pad / 8;
        std::vector<uint32_t> values;
        std::map<uint32_t, Rgb> colours;
        for (int y = 0; y < layout_.height; ++y)
            for (int x = 0; x < layout_.width; ++x) {
                const uint8_t* p = data + y * stride + x * bitsPerPixel / 8;
                // Must start at zero, because with 8 or 16 bits per pixel only the low one or two
                // bytes are copied in.
                uint32_t value = 0;
                std::memcpy(&value, p,
                            static_cast<size_t>(
                                bitsPerPixel / 8)); // the server and we are both little-endian here
                values.push_back(value);
                // The map keeps each pixel value once, so the colour request grows with the number
                // of different colours and not with the window's area.
                colours[value] = {};
            }
        std::vector<uint32_t> distinct;
        for (const auto& entry : colours)
            distinct.push_back(entry.first);
        // Answers come in the order of the request, so answers[i] belongs to distinct[i]. The
        // lookup goes through the screen's default colormap, so it holds for a window that uses
        // that one.
        Reply<xcb_query_colors_reply_t> rgb(xcb_query_colors_reply(
            connection_,
            xcb_query_colors(connection_, screen_->default_colormap,
                             static_cast<uint32_t>(distinct.size()), distinct.data()),
            nullptr));
        if (!rgb || xcb_query_colors_colors_length(rgb.get()) != static_cast<int>(distinct.size()))
            return image;
        const xcb_rgb_t* answers = xcb_query_colors_colors(rgb.get());
        // The server gives 16 bits per channel; dropping the low 8 turns 65535 into 255, the range
        // the colour tests expect.
        for (size_t i = 0; i < distinct.size(); ++i)
            colours[distinct[i]] = {answers[i].red >> 8, answers[i].green >> 8,
                                    answers[i].blue >> 8};
        // The size is set only after every request has succeeded, so a width of 0 tells callers
        // that the grab failed.
        image.width = layout_.width;
        image.height = layout_.height;
        for (uint32_t value : values)
            image.pixels.push_back(colours[value]);
        return image;
    }

    // A window can be on view before its contents are painted, so red pixels in the icon's place
    // serve as the sign of drawing.
    bool WaitUntilDrawn()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (Grab().count(layout_.icon, IsRed) > 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // A failed ASSERT_TRUE leaves only this helper, not the test that called it.
    void Xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(tool.waitForFinished(10000)) << "xdotool did not finish";
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    // Typed as on a real keyboard (XTEST, press and release): it reaches the box only if the
    // box took the keyboard focus itself, as it must without a window manager. (Keys sent with
    // xdotool's --window can leave the key held, which then auto-repeats into the next box.)
    void Type(const QStringList& keys) { Xdotool(QStringList{QStringLiteral("key")} + keys); }

    QString WindowId() const { return QString::number(window_); }
    QString At(int value) const { return QString::number(value); }

    // The position is relative to the box's window, like the rectangles in layout_, so it needs no
    // conversion to screen coordinates.
    void ClickAt(int x, int y)
    {
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), WindowId(), At(x), At(y),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    // Takes the full time only if the box stays open; the wait ends early when the process does.
    bool StillOpenAfter(int milliseconds) { return !box_.waitForFinished(milliseconds); }

    // Call it once, as the last step: waitForFinished returns false for a process already known to
    // have ended. The exit status is checked apart from the code to tell a crash from an orderly
    // end.
    void ExpectClosed()
    {
        ASSERT_TRUE(box_.waitForFinished(10000)) << "the box did not close";
        EXPECT_EQ(box_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(box_.exitCode(), 0);
        EXPECT_TRUE(WaitUntilNoWindow("Error")) << "the box's window stayed";
    }

    QByteArray display_;
    // Stays empty in a skipped test, where there is no display to name.
    std::optional<ScopedEnv> displayEnv_;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    ColourErrorBoxLayout layout_;
    QProcess box_;
    xcb_window_t window_ = 0;
};

TEST_F(ColourErrorBoxE2E, ShowsACentredDialogWithIconTextAndButton)
{
    EXPECT_EQ(Property(window_, "_NET_WM_NAME"), "Error");
    const std::string type = Property(window_, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dialog = Atom("_NET_WM_WINDOW_TYPE_DIALOG");
    // The property must hold exactly one atom. This check comes first so that memcmp does not read
    // past the end of a shorter value.
    ASSERT_EQ(type.size(), sizeof dialog);
    EXPECT_EQ(std::memcmp(type.data(), &dialog, sizeof dialog), 0);

    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, layout_.width);
    EXPECT_EQ(geometry->height, layout_.height);
    // Integer division rounds down: on a screen 1280 wide, a box 401 wide is expected at x = 439.
    EXPECT_EQ(geometry->x, (screen_->width_in_pixels - layout_.width) / 2);
    EXPECT_EQ(geometry->y, (screen_->height_in_pixels - layout_.height) / 2);

    const WindowImage image = Grab();
    ASSERT_EQ(image.width, layout_.width);
    // A third is enough, as the white cross takes up part of the rectangle; a 32 by 32 icon needs
    // more than 341 red pixels.
    EXPECT_GT(image.count(layout_.icon, IsRed), layout_.icon.width * layout_.icon.height / 3);
    EXPECT_GT(image.count(layout_.icon, IsWhite), 20) << "the white cross";
    // Every line of text has ink, in proportion to its length.
    for (size_t i = 0; i < layout_.lines.size(); ++i) {
        // Line i starts i line heights below the top of the text: with a height of 13, the third
        // line begins 26 pixels down.
        const BoxRect line{layout_.text.x,
                           layout_.text.y + static_cast<int>(i) * layout_.lineHeight,
                           layout_.text.width, layout_.lineHeight};
        // Five dark pixels are asked for per character, so a line of 40 needs more than 200. An
        // empty line would fail, as 0 is not greater than 0.
        EXPECT_GT(image.count(line, IsDark), static_cast<int>(layout_.lines[i].size()) * 5)
            << "line " << i;
    }
    // Three pixels are taken off each side, which keeps the button's edge out of the count.
    const BoxRect label{layout_.button.x + 3, layout_.button.y + 3, layout_.button.width - 6,
                        layout_.button.height - 6};
    EXPECT_GT(image.count(label, IsDark), 10) << "the OK label";
    const BoxRect gap{0, layout_.height - 8, layout_.width, 8};
    EXPECT_EQ(image.count(gap, IsDark), 0) << "nothing below the button";

    // The picture is written only when the variable is set, and saving it has no effect on the
    // test's result.
    if (const char* dir = std::getenv("HALVERIN_E2E_SCREENSHOT_DIR")) {
        QImage shot(image.width, image.height, QImage::Format_RGB32);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const Rgb& c = image.pixels[static_cast<size_t>(y * image.width + x)];
                shot.setPixel(x, y, qRgb(c.red, c.green, c.blue));
            }
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/colour_error_box.png"));
    }

    Type({QStringLiteral("Return")});
    ExpectClosed();
}

TEST_F(ColourErrorBoxE2E, OtherKeysAndClicksBesideOKKeepItOpen)
{
    Type({QStringLiteral("a"), QStringLiteral("Tab"), QStringLiteral("F1")});
    ClickAt(layout_.text.x + 5, layout_.text.y + 5);
    // Pressed on OK but released away from it: no click.
    const int bx = layout_.button.x + layout_.button.width / 2,
              by = layout_.button.y + layout_.button.height / 2;
    // One xdotool run does the whole drag, so the button is up again before the next step.
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), WindowId(), At(bx), At(by),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QStringLiteral("--window"), WindowId(), At(layout_.icon.x), At(layout_.icon.y),
             QStringLiteral("mouseup"), QStringLiteral("1")});
    // Half a second gives a box that wrongly reacts time to close. Escape then shows that it was
    // still listening.
    EXPECT_TRUE(StillOpenAfter(500));

    Type({QStringLiteral("Escape")});
    ExpectClosed();
}

TEST_F(ColourErrorBoxE2E, ClosesOnKeypadEnter)
{
    // The keypad's Enter has a key symbol of its own, different from Return, so the box must
    // accept it separately.
    Type({QStringLiteral("KP_Enter")});
    ExpectClosed();
}

TEST_F(ColourErrorBoxE2E, ClosesOnAClickOnOK)
{
    ClickAt(layout_.button.x + layout_.button.width / 2,
            layout_.button.y + layout_.button.height / 2);
    ExpectClosed();
}

TEST_F(ColourErrorBoxE2E, ClosesWhenTheWindowManagerAsksToClose)
{
    // The test plays the window manager's part and sends the message by which one asks a window to
    // close.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = Atom("WM_PROTOCOLS");
    message.data.data32[0] = Atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask, X delivers the event to the client that created the window,
    // whichever events it selected.
    xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // xcb only queues the request. Without the flush it could stay in the buffer while
    // ExpectClosed waits for the process to end.
    xcb_flush(connection_);
    ExpectClosed();
}

} // namespace
