#pragma once

// The timer that drives a slideshow's ticks. The engine stops it while a tick runs and starts
// it again at the end, so every interval counts from the end of the previous tick.
class StepTimer {
public:
    virtual ~StepTimer() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setInterval(int milliseconds) = 0;
    virtual int interval() const = 0;
    virtual bool isActive() const = 0;
};
