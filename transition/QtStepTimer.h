/*
 * Passes each StepTimer call straight to a QTimer, whose timeouts run the callback given at
 * construction.
 */
#pragma once

#include "transition/StepTimer.h"

#include <QTimer>
#include <functional>

// StepTimer on a QTimer of the user-interface thread.
class QtStepTimer : public StepTimer {
public:
    QtStepTimer(int initialInterval, std::function<void()> onTick);

    // On a running timer this begins the interval afresh.
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    void setInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
    int interval() const override { return timer_.interval(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};
