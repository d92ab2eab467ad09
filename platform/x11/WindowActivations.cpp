/*
 * Watches a window's show and activation events and calls back once per activation. The count and
 * the inactive flag together keep repeated events from being reported twice.
 */
#include "platform/x11/WindowActivations.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

WindowActivations::WindowActivations(QWidget* window, std::function<void()> activated)
    : activated_(std::move(activated))
{
    window->installEventFilter(this);
}

bool WindowActivations::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (count_ == 0)
            QTimer::singleShot(0, this, [this] {
                // An activation may have arrived while the timer was pending and been reported as
                // the first one.
                if (count_ == 0)
                    report();
            });
        break;
    case QEvent::WindowActivate:
        if (count_ == 0 || inactiveSinceLast_)
            report();
        break;
    case QEvent::WindowDeactivate:
        // Losing activation before the first report does not count.
        inactiveSinceLast_ = count_ > 0;
        break;
    default:
        break;
    }
    return false;
}

void WindowActivations::report()
{
    ++count_;
    inactiveSinceLast_ = false;
    activated_();
}
