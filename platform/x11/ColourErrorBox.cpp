/*
 * Shows an error message about the colour mode by the first way that works: a window drawn with
 * core X requests, then a Qt message box, then stderr. For the X window the order of setup
 * matters: the font is measured before the layout is computed, the colours are allocated before
 * the window and its graphics context take them, and the keyboard table is fetched before a key
 * press can be judged. One event loop then does the painting and decides when the box ends,
 * working from the layout, colours and button state kept in the object. A false result from the X
 * path sends control on to the next way.
 */
#include "platform/x11/ColourErrorBox.h"

#include "platform/process/TerminationSignals.h"
#include "platform/x11/ColourErrorBoxLayout.h"
#include "platform/x11/Xcb.h"

#include <QApplication>
#include <QMessageBox>

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Tried in order. The first is the short alias, the second a full font name pattern for servers
// that lack the alias.
constexpr std::array<std::string_view, 2> kFontNames = {
    "fixed",
    "-misc-fixed-medium-r-*-*-13-*-*-*-*-*-iso8859-1",
};

// Key symbols that dismiss the box, from X11/keysymdef.h.
constexpr std::array<xcb_keysym_t, 4> kDismissKeys = {
    0xff0d, // Return
    0xff8d, // KP_Enter
    0xff1b, // Escape
    0x0020, // space (presses the focused OK button)
};

// Channels use the 16-bit range of X colour requests, so an 8-bit value is repeated in both bytes:
// 0xd4 becomes 0xd4d4 and full intensity is 0xffff.
struct Rgb {
    uint16_t red, green, blue;
};

// Good for one run() only. The font, colours and graphics context in use are not freed one by one,
// because the X server releases a client's resources when its connection closes.
class CoreXBox {
public:
    // Members are initialised in their declaration order, so display_ must stay declared before
    // the two pointers taken from it.
    explicit CoreXBox(const QByteArray& displayName)
        : display_(displayName.constData()), connection_(display_.get()), screen_(display_.screen())
    {}

    // A copy would share the same connection and server-side ids, so copying is ruled out.
    CoreXBox(const CoreXBox&) = delete;
    CoreXBox& operator=(const CoreXBox&) = delete;

    bool run()
    {
        // The screen is tested first, so no request goes out on a display that gave none.
        if (screen_ == nullptr || !openFont())
            return false;
        allocateColours();
        loadKeyboardMapping();
        if (!createWindow())
            return false;
        eventLoop();
        // Also true when the loop ended through a lost connection or a termination request, so
        // that the caller does not follow up with a second box.
        return true;
    }

private:
    bool openFont()
    {
        for (std::string_view name : kFontNames) {
            const xcb_font_t font = xcb_generate_id(connection_);
            // The check waits for the server's answer, so a missing font is noticed here and the
            // next name gets its turn. The error belongs to the caller and must be freed.
            xcb_generic_error_t* error = xcb_request_check(
                connection_,
                xcb_open_font_checked(connection_, font, static_cast<uint16_t>(name.size()),
                                      name.data()));
            if (error != nullptr) {
                std::free(error);
                continue;
            }
            XcbReply<xcb_query_font_reply_t> info(
                xcb_query_font_reply(connection_, xcb_query_font(connection_, font), nullptr));
            // The layout multiplies character counts by this width, so a font reporting zero or
            // less is closed again and passed over.
            if (info && info->max_bounds.character_width > 0) {
                font_ = font;
                metrics_ = {info->max_bounds.character_width, info->font_ascent,
                            info->font_descent};
                return true;
            }
            xcb_close_font(connection_, font);
        }
        return false;
    }

    // xcb_alloc_color gives a read-only cell on palette displays and the nearest pixel on
    // true-colour ones; when the palette is full the fallback pixel is used.
    uint32_t colour(Rgb rgb, uint32_t fallback)
    {
        XcbReply<xcb_alloc_color_reply_t> reply(xcb_alloc_color_reply(
            connection_,
            xcb_alloc_color(connection_, screen_->default_colormap, rgb.red, rgb.green, rgb.blue),
            nullptr));
        return reply ? reply->pixel : fallback;
    }

    // Light colours fall back to white and dark ones to black. Even on a full palette the text
    // stays black on white and the icon keeps a white cross on a black disc.
    void allocateColours()
    {
        black_ = colour({0, 0, 0}, screen_->black_pixel);
        white_ = colour({0xffff, 0xffff, 0xffff}, screen_->white_pixel);
        face_ = colour({0xd4d4, 0xd0d0, 0xc8c8}, screen_->white_pixel);
        shadow_ = colour({0x8080, 0x8080, 0x8080}, screen_->black_pixel);
        red_ = colour({0xdddd, 0x1111, 0x1111}, screen_->black_pixel);
    }

    void loadKeyboardMapping()
    {
        // The whole keycode range is fetched in one request. With keycodes 8 to 255 the count is
        // 255 - 8 + 1 = 248, which fits the request's 8-bit field.
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        minKeycode_ = setup->min_keycode;
        keyboard_.reset(xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(
                connection_, setup->min_keycode,
                static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
            nullptr));
    }

    // The table holds one row of symbols per keycode, and only the first, unmodified symbol is
    // looked at. With a minimum keycode of 8 and 7 symbols per row, keycode 36 reads index (36 -
    // 8) * 7 = 196. Without a table no key dismisses the box, but the mouse and the window manager
    // still can.
    bool isDismissKey(xcb_keycode_t keycode) const
    {
        if (!keyboard_ || keycode < minKeycode_)
            return false;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(keyboard_.get());
        const int perKeycode = keyboard_->keysyms_per_keycode;
        const int index = (keycode - minKeycode_) * perKeycode;
        // Guards the read below against an empty row and against a keycode beyond the end of the
        // table.
        if (perKeycode == 0 || index >= xcb_get_keyboard_mapping_keysyms_length(keyboard_.get()))
            return false;
        const xcb_keysym_t symbol = symbols[index];
        return std::find(kDismissKeys.begin(), kDismissKeys.end(), symbol) != kDismissKeys.end();
    }

    xcb_atom_t atom(std::string_view name) { return InternAtom(connection_, name); }

    void setProperty(xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count,
                     const void* data)
    {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property, type, format,
                            count, data);
    }

    // False when the server refused the window: no events would ever come for it.
    bool createWindow()
    {
        layout_ = LayOutColourErrorBox(kColourErrorText, metrics_);
        // Centres the box. A box larger than the screen would get a negative position, for example
        // (600 - 660) / 2 = -30, so it is held at 0 to keep its top left corner visible.
        const int x = std::max(0, (screen_->width_in_pixels - layout_.width) / 2);
        const int y = std::max(0, (screen_->height_in_pixels - layout_.height) / 2);

        window_ = xcb_generate_id(connection_);
        // The values must stand in the order of their mask bits: background, border, event mask.
        // The server paints exposed areas with the background pixel, which is why draw() never
        // clears the window. Structure events are needed for the map notice that triggers the
        // focus request.
        const uint32_t windowValues[] = {
            face_, black_,
            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        const xcb_void_cookie_t created = xcb_create_window_checked(
            connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, static_cast<int16_t>(x),
            static_cast<int16_t>(y), static_cast<uint16_t>(layout_.width),
            static_cast<uint16_t>(layout_.height), 1, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK,
            windowValues);
        if (xcb_generic_error_t* error = xcb_request_check(connection_, created)) {
            std::free(error);
            return false;
        }

        const std::string_view caption = kColourErrorCaption;
        // The caption is plain ASCII, so the same bytes serve both the Latin-1 title and the UTF-8
        // one, and the count in 8-bit units is its length.
        const auto captionLength = static_cast<uint32_t>(caption.size());
        setProperty(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, captionLength, caption.data());
        setProperty(atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, captionLength, caption.data());
        // WM_CLASS is two strings, instance then class, each ending in a zero byte. sizeof counts
        // the literal's own final zero, giving 8 + 1 + 8 + 1 = 18 bytes.
        constexpr char windowClass[] = "halverin\0Halverin";
        setProperty(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof windowClass, windowClass);

        // Both atoms are kept because the event loop compares close requests with them. Announcing
        // WM_DELETE_WINDOW makes the window manager send a message instead of cutting the
        // connection.
        wmProtocols_ = atom("WM_PROTOCOLS");
        wmDeleteWindow_ = atom("WM_DELETE_WINDOW");
        setProperty(wmProtocols_, XCB_ATOM_ATOM, 32, 1, &wmDeleteWindow_);
        const xcb_atom_t dialogType = atom("_NET_WM_WINDOW_TYPE_DIALOG");
        setProperty(atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dialogType);

        // WM_NORMAL_HINTS: user-given position, fixed size (USPosition | PPosition | PMinSize |
        // PMaxSize).
        std::array<uint32_t, 18> sizeHints{};
        const auto width = static_cast<uint32_t>(layout_.width);
        const auto height = static_cast<uint32_t>(layout_.height);
        sizeHints[0] = 1 | 4 | 16 | 32;
        sizeHints[1] = static_cast<uint32_t>(x);
        sizeHints[2] = static_cast<uint32_t>(y);
        // Size, minimum and maximum are all equal, which asks the window manager not to allow
        // resizing; the layout is computed once and could not follow.
        sizeHints[3] = sizeHints[5] = sizeHints[7] = width;
        sizeHints[4] = sizeHints[6] = sizeHints[8] = height;
        setProperty(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, sizeHints.size(),
                    sizeHints.data());
        // WM_HINTS: takes keyboard input (InputHint | StateHint), starts in NormalState.
        std::array<uint32_t, 9> wmHints{};
        wmHints[0] = 1 | 2;
        wmHints[1] = 1;
        wmHints[2] = 1;
        setProperty(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, wmHints.size(), wmHints.data());

        gc_ = xcb_generate_id(connection_);
        // Again in mask bit order: foreground, background, font, graphics exposures off. Image
        // text fills its character cells with the background, so it has to match the face of the
        // box.
        const uint32_t gcValues[] = {black_, face_, font_, 0};
        xcb_create_gc(connection_, gc_, window_,
                      XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT |
                          XCB_GC_GRAPHICS_EXPOSURES,
                      gcValues);

        xcb_map_window(connection_, window_);
        // Requests wait in a client-side buffer, and the event loop sleeps without flushing, so
        // without this the window might never appear.
        xcb_flush(connection_);
        return true;
    }

    void setForeground(uint32_t pixel)
    {
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &pixel);
    }

    void setLineWidth(uint32_t width)
    {
        xcb_change_gc(connection_, gc_, XCB_GC_LINE_WIDTH, &width);
    }

    // Leaves the shared graphics context set to this pixel, so callers choose their colour again
    // before drawing text.
    void fill(const BoxRect& r, uint32_t pixel)
    {
        setForeground(pixel);
        const xcb_rectangle_t rect = {static_cast<int16_t>(r.x), static_cast<int16_t>(r.y),
                                      static_cast<uint16_t>(r.width),
                                      static_cast<uint16_t>(r.height)};
        xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &rect);
    }

    // The request carries the length in one byte, so s may hold at most 255 characters; wrapped
    // lines and the button label stay well below that.
    void text(int x, int baseline, std::string_view s)
    {
        xcb_image_text_8(connection_, static_cast<uint8_t>(s.size()), window_, gc_,
                         static_cast<int16_t>(x), static_cast<int16_t>(baseline), s.data());
    }

    void drawIcon()
    {
        const BoxRect& r = layout_.icon;
        setForeground(red_);
        // Arc angles count in 64ths of a degree, so the extent of 360 * 64 is a full circle.
        const xcb_arc_t disc = {static_cast<int16_t>(r.x),
                                static_cast<int16_t>(r.y),
                                static_cast<uint16_t>(r.width),
                                static_cast<uint16_t>(r.height),
                                0,
                                360 * 64};
        xcb_poly_fill_arc(connection_, window_, gc_, 1, &disc);
        setForeground(white_);
        setLineWidth(4);
        // For a 32 pixel icon at 14 the inset is 32 * 5 / 16 = 10, so the cross runs from 24 to 36
        // in both directions.
        const int inset = r.width * 5 / 16;
        const auto left = static_cast<int16_t>(r.x + inset),
                   right = static_cast<int16_t>(r.x + r.width - inset);
        const auto top = static_cast<int16_t>(r.y + inset),
                   bottom = static_cast<int16_t>(r.y + r.height - inset);
        const xcb_segment_t cross[] = {{left, top, right, bottom}, {left, bottom, right, top}};
        xcb_poly_segment(connection_, window_, gc_, 2, cross);
        setLineWidth(0);
    }

    // The bevel comes from filled rectangles painted over each other, each leaving a thin edge of
    // the one before. The order of the fills therefore matters.
    void drawButton()
    {
        const BoxRect& b = layout_.button;
        // A default button: black frame, then a raised (or, while held, sunken) bevel.
        fill(b, black_);
        const BoxRect inner{b.x + 1, b.y + 1, b.width - 2, b.height - 2};
        fill(inner, buttonHeld_ ? shadow_ : white_);
        // Starts one pixel in from the top left but reaches the right and bottom edges, so the
        // previous fill survives only along the top and left. The face is then one pixel smaller
        // and leaves the shadow on the right and bottom.
        fill({inner.x + 1, inner.y + 1, inner.width - 1, inner.height - 1}, shadow_);
        fill({inner.x + 1, inner.y + 1, inner.width - 2, inner.height - 2}, face_);
        const int shift = buttonHeld_ ? 1 : 0;
        const std::string_view label = "OK";
        const int labelWidth = static_cast<int>(label.size()) * metrics_.charWidth;
        setForeground(black_);
        // Centres the label by its ascent and descent around the baseline. With height 23, ascent
        // 11 and descent 2 the baseline is at (23 + 11 - 2) / 2 = 16, leaving 5 pixels above and
        // below.
        text(b.x + (b.width - labelWidth) / 2 + shift,
             b.y + (b.height + metrics_.ascent - metrics_.descent) / 2 + shift, label);
    }

    void draw()
    {
        drawIcon();
        // The icon leaves the foreground white, so black has to be set again for the text.
        setForeground(black_);
        for (size_t i = 0; i < layout_.lines.size(); ++i)
            text(layout_.text.x,
                 layout_.text.y + metrics_.ascent + static_cast<int>(i) * layout_.lineHeight,
                 layout_.lines[i]);
        drawButton();
        xcb_flush(connection_);
    }

    // The next event from the server; nothing when the connection broke or a termination
    // signal arrived, which must end the box as a dismissal would.
    XcbReply<xcb_generic_event_t> nextEvent()
    {
        for (;;) {
            // The queue is asked before sleeping, because earlier waits for replies may already
            // have read events off the socket, and the descriptor would then not wake poll.
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
                return Owned(event);
            if (xcb_connection_has_error(connection_) != 0 || TerminationRequested())
                return nullptr;
            // Sleeps without a timeout until the server or a termination signal has something. A
            // negative wake descriptor is left out of the wait. The result of poll is not needed,
            // since the loop checks every condition again.
            pollfd waits[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0},
                               {TerminationWakeFd(), POLLIN, 0}};
            ::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
        }
    }

    void eventLoop()
    {
        bool done = false;
        while (!done) {
            XcbReply<xcb_generic_event_t> event = nextEvent();
            if (!event)
                return; // connection lost or the program asked to end: nothing left to show
            // The top bit marks events sent by another client, as the window manager's close
            // message is, so it is masked off before comparing.
            switch (event->response_type & 0x7f) {
            case XCB_EXPOSE:
                // The count tells how many expose events still follow; drawing on the last one
                // paints the whole box once per batch.
                if (reinterpret_cast<xcb_expose_event_t*>(event.get())->count == 0)
                    draw();
                break;
            // Focus can only go to a viewable window, so the request waits for this notice.
            case XCB_MAP_NOTIFY:
                // Without a window manager nobody else gives the box the keyboard.
                xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
                xcb_flush(connection_);
                break;
            case XCB_KEY_PRESS:
                done = isDismissKey(reinterpret_cast<xcb_key_press_event_t*>(event.get())->detail);
                break;
            case XCB_BUTTON_PRESS: {
                const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event.get());
                // A left press on the button only arms it; the decision falls on release.
                if (press->detail == 1 && layout_.button.contains(press->event_x, press->event_y)) {
                    buttonHeld_ = true;
                    drawButton();
                    xcb_flush(connection_);
                }
                break;
            }
            case XCB_BUTTON_RELEASE: {
                const auto* release = reinterpret_cast<xcb_button_release_event_t*>(event.get());
                // A release counts only after a press that began on the button. Letting go outside
                // it cancels the click and paints the button raised again.
                if (release->detail == 1 && buttonHeld_) {
                    buttonHeld_ = false;
                    done = layout_.button.contains(release->event_x, release->event_y);
                    drawButton();
                    xcb_flush(connection_);
                }
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
                done = message->type == wmProtocols_ && message->format == 32 &&
                       message->data.data32[0] == wmDeleteWindow_;
                break;
            }
            default:
                break;
            }
        }
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }

    // Declared first, so it is also destroyed last, after the replies held below.
    XcbConnection display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_font_t font_ = 0;
    BoxFontMetrics metrics_;
    ColourErrorBoxLayout layout_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    xcb_atom_t wmProtocols_ = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow_ = XCB_ATOM_NONE;
    uint32_t black_ = 0, white_ = 0, face_ = 0, shadow_ = 0, red_ = 0;
    XcbReply<xcb_get_keyboard_mapping_reply_t> keyboard_;
    xcb_keycode_t minKeycode_ = 0;
    // True from a left press on the button until its release; selects the sunken look.
    bool buttonHeld_ = false;
};

// QMessageBox is a widget and needs a QApplication, so a missing or non-widget application object
// does not qualify. On the two platforms excluded by name nobody could see the box or dismiss it.
bool HasRealQtDisplay()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

} // namespace

bool ShowColourErrorBoxOnX11(const QByteArray& displayName)
{
    CoreXBox box(displayName);
    return box.run();
}

void ShowColourErrorBox()
{
    const QByteArray display = qgetenv("DISPLAY");
    // An unset and an empty variable are treated alike, and a failed X attempt falls through to
    // Qt.
    if (!display.isEmpty() && ShowColourErrorBoxOnX11(display))
        return;
    if (HasRealQtDisplay()) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kColourErrorCaption),
                        QString::fromLatin1(kColourErrorText), QMessageBox::Ok);
        box.exec();
        return;
    }
    std::fprintf(stderr, "%s: %s\n", kColourErrorCaption, kColourErrorText);
}
