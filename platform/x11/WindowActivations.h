#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Reports each activation of a top-level window. The first comes when the window is first
// shown, from the event loop, whether or not anything activates the window: without a window
// manager nothing may. A later one comes each time the window becomes the active window again
// after it lost that place (to a dialog of the program, say). The activation that a window
// manager gives the window right after it is shown is the first one, not reported again.
class WindowActivations : public QObject {
public:
    WindowActivations(QWidget* window, std::function<void()> activated);

    // The activations reported so far.
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();

    std::function<void()> activated_;
    int count_ = 0;
    bool inactiveSinceLast_ = false;
};
