#pragma once

#include "common/Bitmap.h"
#include "common/ProductFacts.h"
#include "common/Random.h"
#include "saver/Flag.h"
#include "saver/PhotoSupply.h"
#include "saver/Settings.h"
#include "transition/PictureCycle.h"
#include "transition/TransitionEngine.h"

#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <optional>

// The screen saver's picture cycle: the pictures in ascending order of the selection, each
// composed on the next screen (black background, scaled or placed, the flag stamped) and
// revealed on the screen by a random enabled effect, then left for the pause. With the user's
// photographs chosen, the cards come from a shuffled deck instead, each made ready on a helper
// thread during the pause before it. Knows nothing of windows: the show window shows screen()
// and feeds the ticks.
class SaverSlideshow : public SlideshowHost {
public:
    // pictureFile names the file of picture n (1..kPictureCount); fatal is called when a
    // picture cannot be shown, after which the show must end.
    SaverSlideshow(SaverSettings& settings, StepTimer& stepTimer, RandomGenerator& rng,
                   std::function<QString(int)> pictureFile, std::function<void()> fatal);

    // Where the visible screen's pixels live: made by this function (any thread; a black
    // RGB32 image of the size) instead of in ordinary memory.
    using ImageMaker = std::function<QImage(int width, int height)>;
    void SetScreenImageMaker(ImageMaker maker) { makeScreenImage_ = std::move(maker); }

    // Device pixels per logical one on the show's monitor: the flag, and the caption's room
    // beside it, keep their logical size (1 unless told).
    void SetPixelRatio(qreal ratio)
    {
        pixelRatio_ = ratio;
        flag_.SetPixelRatio(ratio);
    }

    // Starts making the images for a screen of this size on helper threads. They are large,
    // and the first touch of fresh memory is slow (tens of milliseconds for a full-HD screen):
    // that time can pass while the window is being created. Begin takes them when its size
    // is the same.
    void PrepareImages(int screenWidth, int screenHeight);

    // Sizes the images for a screen (the screen black) and resets the cycle (the first
    // activation).
    void Begin(int screenWidth, int screenHeight);

    // The show's window changed its size (a daemon's window follows its monitor): the images
    // are made again at the new size, the picture being shown is composed anew on both, and
    // the cycle goes on; a transition under way is cut short by the pause, as by an
    // activation. The new screen records no damage until told to.
    void Resize(int screenWidth, int screenHeight);

    // A later activation of the show window: the picture cycle starts again from the lowest
    // selected picture; a transition cut short by the activation is followed by the pause, so
    // the cycle goes on.
    void Reactivate();

    void AdvanceSlideshow() override;
    void PreparePicture(const QString& fileName) override;
    void StartRandomEffect(const QString& fileName);

    // The picture after current in ascending order among those selected ('1') in the first
    // kPictureCount positions of showPictures, wrapping around; picture 1 when none is
    // selected.
    static int NextPicture(const QString& showPictures, int current);

    // One tick of the flag timer.
    void onFlagTick();

    // The visible screen and the composition of the next one.
    Bitmap& screen() { return screen_; }
    const Bitmap& nextScreen() const { return nextScreen_; }
    FlagAnimation& flag() { return flag_; }
    TransitionEngine& engine() { return engine_; }
    const TransitionEngine& engine() const { return engine_; }
    // The picture being shown, 1..kPictureCount, or kPhotographNumber for one of the user's
    // photographs; 0 before the first.
    int pictureNumber() const { return cycle_.pictureNumber(); }
    static constexpr int kPhotographNumber = kPictureCount + 1;
    // The photograph being shown or revealed; empty for a built-in picture.
    QString photographPath() const { return shownPhoto_; }
    // The photographs composed so far.
    int photographsShown() const { return photographsShown_; }

private:
    // The cycle's steps with the user's photographs: the next card (waited for without
    // blocking), and a built-in picture in the selection's order when none is at hand.
    int NextCard(int current);
    bool NextCardReady();
    void RevealCard(int number);
    void ComposePhotograph(PhotoSupply::Ready& ready);

    SaverSettings& settings_;
    RandomGenerator& rng_;
    std::function<QString(int)> pictureFile_;
    std::function<void()> fatal_;
    Bitmap screen_;
    Bitmap nextScreen_;
    Bitmap decodedPicture_;
    // The images PrepareImages is making: the screen, the next screen, the decoded picture.
    std::future<Bitmap> preparedScreen_, preparedNextScreen_, preparedPicture_;
    ImageMaker makeScreenImage_;
    FlagAnimation flag_;
    TransitionEngine engine_;
    PictureCycle cycle_;
    std::unique_ptr<PhotoSupply> photos_;
    std::optional<PhotoSupply::Ready> dealt_; // the photograph the next transition reveals
    QString shownPhoto_;
    qreal pixelRatio_ = 1.0;
    int lastBuiltIn_ = 0;
    int photographsShown_ = 0;
};
