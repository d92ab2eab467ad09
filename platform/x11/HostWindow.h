#pragma once

#include <QImage>
#include <memory>

// Another program's X window that the saver draws into (the preview host), reached through a
// connection of its own to the X display in $DISPLAY. Nothing here needs a Qt application.
class HostWindow {
public:
    explicit HostWindow(unsigned long window);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    enum class State {
        Gone,    // no window has that id (any more), or the display cannot be reached
        Hidden,  // the window exists but is not viewable
        Visible, // the window exists and is viewable (it and all its ancestors are mapped)
    };
    // One question to the server.
    State state();

    // True while the window exists and is viewable.
    bool isVisible() { return state() == State::Visible; }

    // Draws the image unscaled with its top-left corner at (0, 0) of the window, over the
    // window's children too; whatever falls outside the window is clipped. The image is
    // converted to the pixel format of the window's visual (any TrueColor visual of 8, 16, 24
    // or 32 bits per pixel). False when the window is gone, its visual cannot be drawn on, or
    // the server refused the drawing.
    bool draw(const QImage& image);

    // Asks the server to report every change that can hide the window: the window or one of its
    // ancestors being mapped, unmapped, reparented or destroyed. False when the window cannot be
    // watched (it is gone, or the display cannot be reached).
    bool watchForChanges();

    // Waits up to `milliseconds` for such a report, reading whatever the server has sent: true
    // when one came (or the connection broke, or a termination signal arrived), and the caller
    // should ask isVisible() again;
    // false when the time passed without one. Costs no request while nothing happens.
    bool waitForChange(int milliseconds);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    unsigned long window_;
};
