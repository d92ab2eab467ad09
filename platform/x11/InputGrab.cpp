/*
 * Grabs keyboard and pointer through the widget's QWindow, trying again from a timer while the
 * grab is refused. The chain of tries ends on success, when the widget is hidden or deleted, or
 * when the count runs out.
 */
#include "platform/x11/InputGrab.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
constexpr int kRetryMs = 50;
// The first try plus 40 repeats 50 ms apart cover about two seconds.
constexpr int kTries = 40;

void TryGrab(QPointer<QWidget> widget, bool pointerToo, int triesLeft)
{
    if (!widget || !widget->isVisible() || !widget->windowHandle())
        return;
    QWindow* window = widget->windowHandle();
    const bool keyboard = window->setKeyboardGrabEnabled(true);
    const bool pointer = !pointerToo || window->setMouseGrabEnabled(true);
    if ((keyboard && pointer) || triesLeft <= 0)
        return;
    // With the widget as context, Qt drops the timer if the widget is destroyed first.
    QTimer::singleShot(kRetryMs, widget, [widget, pointerToo, triesLeft] {
        TryGrab(widget, pointerToo, triesLeft - 1);
    });
}
} // namespace

void GrabInputWhenMapped(QWidget* widget, bool pointerToo) { TryGrab(widget, pointerToo, kTries); }

void ReleaseInput(QWidget* widget)
{
    if (QWindow* window = widget ? widget->windowHandle() : nullptr) {
        window->setKeyboardGrabEnabled(false);
        window->setMouseGrabEnabled(false);
    }
}
