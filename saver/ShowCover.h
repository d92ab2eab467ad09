#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>

// A black window over a screen that the slideshow does not use. Where the show holds the input
// (X11) nothing reaches it; where the compositor gives input to whichever surface the user is
// on (Wayland), it hands keys, clicks and pointer movements on to the show's end rules.
class ShowCover : public QWidget {
public:
    struct Input {
        std::function<void(int qtKey)> keyPressed;
        std::function<void()> buttonPressed;
        // The position in the desktop's logical pixels; device pixels per logical one.
        std::function<void(QPointF desktopPosition, double devicePixelRatio)> pointerMoved;
    };

    ShowCover(Qt::WindowFlags flags, Input input);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Input input_;
};
