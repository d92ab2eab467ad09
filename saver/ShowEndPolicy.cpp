#include "saver/ShowEndPolicy.h"

#include <Qt>
#include <cmath>
#include <cstdlib>

void ShowEndPolicy::keyPressed(int qtKey)
{
    if (!rules_.userInputEnds || ended_)
        return;
    if (qtKey == Qt::Key_Right) {
        host_.skipSong();
        return;
    }
    requestEnd();
}

void ShowEndPolicy::buttonPressed()
{
    if (rules_.userInputEnds)
        requestEnd();
}

void ShowEndPolicy::pointerMoved(QPointF position, double devicePixelRatio)
{
    if (!rules_.userInputEnds || ended_)
        return;
    if (movesToIgnore_ > 0) {
        --movesToIgnore_;
        return;
    }
    // Counted in device pixels: on a screen of ratio 2 a 3-pixel jolt of the mouse moves
    // the pointer 1.5 logical pixels.
    const QPoint device(int(std::lround(position.x() * devicePixelRatio)),
                        int(std::lround(position.y() * devicePixelRatio)));
    if (!anchor_) {
        anchor_ = device;
        return;
    }
    if (std::abs(device.x() - anchor_->x()) > kJitterPixels &&
        std::abs(device.y() - anchor_->y()) > kJitterPixels) {
        anchor_ = device;
        requestEnd();
    }
}

void ShowEndPolicy::closeRequested() { requestEnd(); }

void ShowEndPolicy::requestEnd()
{
    // A request while the gate is open (the dialog runs its own event loop) is already
    // being answered.
    if (ended_ || gateOpen_)
        return;
    if (rules_.asksPassword) {
        movesToIgnore_ = kMovesIgnoredAfterGate;
        gateOpen_ = true;
        const bool accepted = host_.passwordAccepted();
        gateOpen_ = false;
        if (!accepted || ended_)
            return;
    }
    ended_ = true;
    host_.endShow();
}
