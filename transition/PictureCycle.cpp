/*
 * Alternates between revealing a picture and pausing on it: each Advance that finds the engine in
 * neither phase starts whichever comes next, judged by started_.
 */
#include "transition/PictureCycle.h"

#include <exception>

PictureCycle::PictureCycle(TransitionEngine& engine, Steps steps)
    : engine_(engine), steps_(std::move(steps))
{}

void PictureCycle::Advance()
{
    if (engine_.phase() == TransitionEngine::Phase::Transition ||
        engine_.phase() == TransitionEngine::Phase::Pause)
        return;
    if (started_ == Step::Transition) {
        StartPause();
        return;
    }
    if (steps_.nextReady && !steps_.nextReady()) {
        // started_ stays as it is, so the Advance after this short wait asks nextReady again.
        engine_.StartPauseMilliseconds(kReadyPollMilliseconds);
        return;
    }
    started_ = Step::Transition;
    try {
        pictureNumber_ = steps_.nextPicture(pictureNumber_);
        steps_.revealPicture(pictureNumber_);
    } catch (const std::exception&) {
        engine_.Halt();
        steps_.fatal();
    }
}

void PictureCycle::Reset()
{
    started_ = Step::None;
    pictureNumber_ = 0;
}

// Ends in the same StartPause as a finished transition, so the next picture follows as usual.
void PictureCycle::CutTransitionShort()
{
    if (engine_.phase() == TransitionEngine::Phase::Transition)
        StartPause();
}

void PictureCycle::StartPause()
{
    started_ = Step::Pause;
    engine_.StartPause(steps_.pauseSeconds());
    if (steps_.pauseStarted)
        steps_.pauseStarted();
}
