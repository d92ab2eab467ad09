/*
 * Sets up a precise, repeating QTimer that calls onTick, idle until start().
 */
#include "transition/QtStepTimer.h"

QtStepTimer::QtStepTimer(int initialInterval, std::function<void()> onTick)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(initialInterval);
    QObject::connect(&timer_, &QTimer::timeout, std::move(onTick));
}
