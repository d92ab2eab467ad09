#pragma once

#include "transition/TransitionEngine.h"

#include <functional>

// The picture cycle a slideshow runs on its engine: a picture's transition, then the pause,
// then the next picture's transition, for as long as the engine runs. The slideshow says which
// picture follows which, how a picture is revealed and how long the pause lasts; a picture that
// cannot be shown halts the engine, and the slideshow hears of it once.
class PictureCycle {
public:
    struct Steps {
        // The picture after current; current is 0 before the first picture.
        std::function<int(int current)> nextPicture;
        // Starts the engine's transition to picture number; throws when the picture cannot be
        // shown.
        std::function<void(int number)> revealPicture;
        // The pause's length, read as each pause starts.
        std::function<int()> pauseSeconds;
        // A picture could not be shown and the engine is halted: the show must end.
        std::function<void()> fatal;
        // Optional: false while the next picture is still being made ready elsewhere; the
        // cycle then waits a moment (kReadyPollMilliseconds) and asks again, so that nothing
        // ever blocks the ticks.
        std::function<bool()> nextReady = {};
        // Optional: a pause has begun (the time to make the next picture ready).
        std::function<void()> pauseStarted = {};
    };

    static constexpr int kReadyPollMilliseconds = 40;

    PictureCycle(TransitionEngine& engine, Steps steps);

    // The host's AdvanceSlideshow: when the engine has nothing running, starts the cycle's next
    // step, the pause after a transition and the next picture's transition at any other time.
    void Advance();

    // Back to before the first picture: the next step is the first picture's transition.
    void Reset();

    // The picture after the pause is the first again (the one after 0).
    void RestartPictures() { pictureNumber_ = 0; }

    // A transition under way gives way to the pause, so that the cycle goes on (it was broken
    // into: the show's window came back or changed its size).
    void CutTransitionShort();

    // The picture being shown or revealed; 0 before the first.
    int pictureNumber() const { return pictureNumber_; }

private:
    // The step of the cycle started last.
    enum class Step { None, Transition, Pause };

    void StartPause();

    TransitionEngine& engine_;
    Steps steps_;
    Step started_ = Step::None;
    int pictureNumber_ = 0;
};
