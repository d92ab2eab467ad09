#pragma once

#include "common/Bitmap.h"
#include "common/Random.h"
#include "transition/EffectState.h"
#include "transition/EffectTable.h"
#include "transition/SlideshowHost.h"
#include "transition/StepCode.h"
#include "transition/StepTimer.h"
#include "transition/Transition.h"

#include <QString>

// Reveals each composed picture on the visible screen, one timer tick at a time, by one of the
// transition effects; between pictures the same timer measures the pause. One engine serves
// one slideshow; all of it runs on the user-interface thread.
class TransitionEngine {
public:
    using Options = TransitionOptions;

    // What the step timer's ticks do: nothing (before the first picture, and between the end
    // of a transition or pause and the host's next start), a step of the running transition,
    // or the end of the pause; after Halt nothing ever again.
    enum class Phase { Idle, Transition, Pause, Halted };

    // The engine draws on screen from nextScreen, which the host composes; stepTimer is the
    // slideshow's timer, whose ticks the host passes to onStepTick.
    TransitionEngine(SlideshowHost& host, Bitmap& screen, const Bitmap& nextScreen,
                     StepTimer& stepTimer, RandomGenerator& rng, Options options = {});

    // One tick of the step timer: ends a pause (and runs the new transition's first step at
    // once), or runs one step of the running transition; the tick that finds it finished
    // hands over to the host, which starts the pause. The timer is stopped while the tick runs.
    void onStepTick();

    // Starts the pause after a transition; a running transition is abandoned.
    void StartPause(int seconds) { StartPauseMilliseconds(seconds * 1000); }
    void StartPauseMilliseconds(int milliseconds);

    // Draws an effect uniformly among those transEffects enables: position n enables effect n
    // unless it holds '0'; positions beyond the effects are not read. When nothing is enabled,
    // every effect is.
    int ChooseEffect(const QString& transEffects);

    // Starts effect number (1..kEffectCount) on the picture in fileName: draws the effect's
    // parameters and starts its family's transition. Throws std::out_of_range for any other
    // number.
    void StartEffect(int number, const QString& fileName);

    // Starts a transition of the family of code with the given parameters: the host composes
    // the picture (PreparePicture, which may throw; nothing changes then), the family sets up
    // its working values, and the timer takes the transition's interval.
    void StartTransition(StepCode code, const EffectParams& params, const QString& fileName);

    // Makes the next tick start the host's next picture, as the end of a pause does, at the
    // timer's present interval. Only an idle engine changes: a running transition or pause
    // goes on as it is.
    void ResumeAtNextTick()
    {
        if (phase_ == Phase::Idle)
            phase_ = Phase::Pause;
    }

    // Stops the ticks for good (the slideshow is closing).
    void Halt();

    Phase phase() const { return phase_; }
    // The step code of the running transition, or of the last one.
    StepCode stepCode() const { return transition_.code; }
    // The working values of the running transition, or of the last one.
    const EffectState& state() const { return transition_.state; }

private:
    SlideshowHost& host_;
    StepTimer& stepTimer_;
    RandomGenerator& rng_;
    Transition transition_;
    Phase phase_ = Phase::Idle;
};
