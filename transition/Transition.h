#pragma once

#include "common/Bitmap.h"
#include "common/Random.h"
#include "transition/EffectState.h"
#include "transition/StepCode.h"

// How one slideshow wants its transitions drawn.
struct TransitionOptions {
    // The side panel of the subscription program counts the curtains' cells from the height
    // instead of the width.
    bool curtainLimitFromHeight = false;
};

// What an effect family works with while it runs a transition: the step code it was started
// with, its working values, the visible screen and the next screen that it reveals there.
struct Transition {
    Transition(Bitmap& screen, const Bitmap& nextScreen, RandomGenerator& rng,
               TransitionOptions options)
        : screen(screen), nextScreen(nextScreen), rng(rng), options(options)
    {}

    int Random(int n) { return rng.Random(n); }
    // Copies the rectangle r of the next screen to the same place on the screen (swapped
    // edges allowed).
    void Reveal(const Rect& r) { screen.copyFrom(nextScreen, r); }

    StepCode code = StepCode::Curtains;
    EffectState state;
    Bitmap& screen;
    const Bitmap& nextScreen;
    RandomGenerator& rng;
    const TransitionOptions options;
};
