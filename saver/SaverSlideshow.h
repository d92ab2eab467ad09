#pragma once

#include "common/Bitmap.h"
#include "common/Random.h"
#include "saver/Flag.h"
#include "saver/Settings.h"
#include "transition/TransitionEngine.h"

#include <QString>
#include <functional>

// The screen saver's picture cycle: the twenty pictures in ascending order of the selection,
// each composed on copypic (black background, scaled or placed, the flag stamped) and
// revealed on Image1 by a random enabled effect, then left for the pause. Knows nothing of
// windows: the slideshow form shows Image1 and feeds the ticks.
class SaverSlideshow : public SlideshowHost {
public:
    static constexpr int PictureCount = 20;

    // pictureFile names the file of picture n (1..20); fatal is called when a picture cannot
    // be shown, after which the show must end.
    SaverSlideshow(SaverSettings& settings, StepTimer& timer1, RandomGenerator& rng,
                   std::function<QString(int)> pictureFile, std::function<void()> fatal);

    // Sizes the images for a screen and resets the cycle (the first activation).
    void Begin(int screenWidth, int screenHeight);

    // A later activation of the form: the picture cycle starts again from the lowest selected
    // picture; a transition cut short by the activation is followed by the pause, so the
    // cycle goes on.
    void Reactivate();

    void AdvanceSlideshow() override;
    void PreparePicture(const QString& fileName) override;
    void StartRandomEffect(const QString& fileName);

    // The picture after current in ascending order among those selected ('1') in the first
    // twenty positions of showPictures, wrapping around; picture 1 when none is selected.
    static int NextPicture(const QString& showPictures, int current);

    void flagTimerTimer() { flag.flagTimerTimer(Image1, settings_.ShowFlag, engine.PauseActive); }

    Bitmap Image1;
    Bitmap copypic;
    Bitmap copiedPictureFromJPEG{1024, 768};
    FlagAnimation flag;
    TransitionEngine engine;
    int SlideshowPhase = 0;
    int PictureNumber = 0;
    int PictureWidth = 1024;
    int PictureHeight = 768;

private:
    SaverSettings& settings_;
    RandomGenerator& rng_;
    std::function<QString(int)> pictureFile_;
    std::function<void()> fatal_;
};
