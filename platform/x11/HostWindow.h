#pragma once

#include <QImage>
#include <memory>

// Another program's X window that the saver draws into (the preview host), reached through a
// connection of its own to the X display in $DISPLAY. Nothing here needs a Qt application.
class HostWindow
{
public:
    explicit HostWindow(unsigned long window);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // True while the window exists and is viewable (it and all its ancestors are mapped).
    // A destroyed window, or a display that cannot be reached, counts as not visible.
    bool isVisible();

    // Draws the image unscaled with its top-left corner at (0, 0) of the window, over the
    // window's children too; whatever falls outside the window is clipped. The image is
    // converted to the pixel format of the window's visual (any TrueColor visual of 8, 16, 24
    // or 32 bits per pixel). False when the window is gone, its visual cannot be drawn on, or
    // the server refused the drawing.
    bool draw(const QImage& image);

    // Reads and drops whatever the server has sent this connection (errors of earlier
    // requests, for instance), so nothing piles up while the caller polls.
    void dispatchPending();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    unsigned long window_;
};
