#pragma once

#include "common/Bitmap.h"
#include "common/Random.h"
#include "transition/EffectState.h"
#include "transition/EffectTable.h"
#include "transition/SlideshowHost.h"
#include "transition/StepTimer.h"

#include <QString>
#include <cstdint>

// Reveals each composed picture on the visible image, one timer tick at a time, by one of the
// thirty transition effects; between pictures the same timer measures the pause. One engine
// serves one slideshow; all of it runs on the user-interface thread.
class TransitionEngine {
public:
    struct Options {
        // The side panel of the subscription program counts the curtains' cells from the
        // height instead of the width.
        bool curtainLimitFromHeight = false;
    };

    TransitionEngine(SlideshowHost& host, Bitmap& image1, Bitmap& copypic, StepTimer& timer1,
                     RandomGenerator& rng, Options options);

    // One tick of Timer1: ends a pause (and runs the new transition's first step at once), or
    // runs one step of the running transition; the tick that finds it finished starts the pause.
    void Timer1Timer();

    // Starts the pause after a transition.
    void StartPause(int seconds);

    // Draws an effect uniformly among those transEffects enables: position n enables effect n
    // unless it holds '0'. Positions beyond the thirty effects and effects whose family is not
    // available count as disabled; when nothing is enabled, every available effect is.
    int ChooseEffect(const QString& transEffects);

    // The start of effect number: draws its parameters and calls its family's start, which
    // composes the picture (PreparePicture may throw) and begins the transition.
    void StartEffect(int number, const QString& fileName);

    // Whether effect number can be started in this build.
    static bool IsAvailable(int number);

    // The protocol every effect family follows. A start begins with PrepareTransition (the
    // picture composed; Width, Height, Amount and Interval set) and ends with BeginTransition; a step
    // begins with TransitionOver(end test), which on true ends the transition (step code 0)
    // and the step returns without drawing; on false the step draws and the transition goes on.
    void PrepareTransition(const QString& fileName, const EffectParams& params);
    void BeginTransition(std::uint8_t stepCode, int interval);
    bool TransitionOver(bool endTest);

    // Stops the ticks for good (the slideshow is closing).
    void Halt();
    bool IsHalted() const { return halted_; }

    // The engine's shared state.
    EffectState State;
    std::uint8_t StepCode = 0;
    bool TransitionRunning = false;
    bool PauseActive = false;

    // For the effect families.
    Bitmap& Image1() { return image1_; }
    Bitmap& copypic() { return copypic_; }
    StepTimer& Timer1() { return timer1_; }
    int Random(int n) { return rng_.Random(n); }
    const Options& Settings() const { return options_; }
    void PreparePicture(const QString& fileName) { host_.PreparePicture(fileName); }
    // Copies the rectangle r of copypic to the same place on Image1 (swapped edges allowed).
    void Reveal(const Rect& r) { image1_.copyFrom(copypic_, r); }

private:
    SlideshowHost& host_;
    Bitmap& image1_;
    Bitmap& copypic_;
    StepTimer& timer1_;
    RandomGenerator& rng_;
    Options options_;
    bool halted_ = false;
};
