#pragma once

#include "common/Bitmap.h"
#include "common/Random.h"
#include "transition/PictureCycle.h"
#include "transition/TransitionEngine.h"

#include <QString>
#include <array>
#include <functional>

// The side panel's picture cycle: ten pictures of exactly the panel's size in fixed order,
// each revealed by one of thirteen effects (the curtains and blocks, the column and cross-line
// dissolves, the interlaces), then shown for three seconds. Knows nothing of windows: the
// subscription window shows screen() and feeds the ticks.
class PanelSlideshow : public SlideshowHost {
public:
    static constexpr int PictureCount = 10;
    static constexpr int PictureWidth = 161;
    static constexpr int PictureHeight = 313;
    static constexpr int PauseSeconds = 3;
    static constexpr int TickInterval = 500;
    // The effects the panel draws from, each with the same chance.
    static constexpr std::array<int, 13> EffectNumbers{1, 2, 3, 4, 5, 6, 7, 18, 19, 23, 24, 25, 26};

    // pictureFile names the file of picture n (1..10); fatal is called when a picture cannot
    // be shown, after which the program must end.
    PanelSlideshow(StepTimer& timer, RandomGenerator& rng, std::function<QString(int)> pictureFile,
                   std::function<void()> fatal);

    // An activation of the window: the next tick goes on with the cycle. During a pause this
    // changes nothing; during a transition the transition goes on; the cycle never restarts.
    void Activate();

    // One tick of the panel's timer.
    void Tick();

    // Stops the ticks for good (the program is ending).
    void Halt();

    void AdvanceSlideshow() override;
    void PreparePicture(const QString& fileName) override;
    void StartRandomEffect(const QString& fileName);

    // Whether a transition is running (false during the pause and before the first picture).
    bool InTransition() const;

    // The effect number StartRandomEffect drew last (0 before the first).
    int LastEffect() const { return lastEffect_; }

    // What the panel shows, and the next picture, complete.
    Bitmap& screen() { return screen_; }
    const Bitmap& nextScreen() const { return nextScreen_; }
    TransitionEngine& engine() { return engine_; }
    // The picture being shown, 1..PictureCount; 0 before the first.
    int pictureNumber() const { return cycle_.pictureNumber(); }

private:
    RandomGenerator& rng_;
    std::function<QString(int)> pictureFile_;
    std::function<void()> fatal_;
    Bitmap screen_{PictureWidth, PictureHeight};
    Bitmap nextScreen_{PictureWidth, PictureHeight};
    Bitmap decodeBuffer_{PictureWidth, PictureHeight}; // the JPEG decoded
    TransitionEngine engine_;
    PictureCycle cycle_;
    int lastEffect_ = 0;
};
