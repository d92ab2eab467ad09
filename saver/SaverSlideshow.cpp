#include "saver/SaverSlideshow.h"

#include "common/JpegDecoder.h"

#include <exception>

SaverSlideshow::SaverSlideshow(SaverSettings& settings, StepTimer& timer1, RandomGenerator& rng,
                               std::function<QString(int)> pictureFile,
                               std::function<void()> fatal)
    : engine(*this, Image1, copypic, timer1, rng, {}), settings_(settings), rng_(rng),
      pictureFile_(std::move(pictureFile)), fatal_(std::move(fatal))
{
}

void SaverSlideshow::Begin(int screenWidth, int screenHeight)
{
    Image1.resize(screenWidth, screenHeight);
    copypic.resize(screenWidth, screenHeight);
    SlideshowPhase = 0;
    PictureNumber = 0;
    engine.PauseActive = false;
    engine.TransitionRunning = false;
    engine.StepCode = 0;
    PictureWidth = 1024;
    PictureHeight = 768;
}

void SaverSlideshow::Reactivate()
{
    const bool cutShort = engine.TransitionRunning;
    engine.TransitionRunning = false;
    PictureNumber = 0;
    if (cutShort) {
        SlideshowPhase = 2;
        engine.StartPause(settings_.WaitBetweenFrames);
    }
}

int SaverSlideshow::NextPicture(const QString& showPictures, int current)
{
    const auto selected = [&](int n) {
        return n <= showPictures.size() && showPictures[n - 1] == QLatin1Char('1');
    };
    for (int n = current + 1; n <= PictureCount; ++n)
        if (selected(n))
            return n;
    for (int n = 1; n <= PictureCount; ++n)
        if (selected(n))
            return n;
    return 1;
}

void SaverSlideshow::AdvanceSlideshow()
{
    if (engine.TransitionRunning || engine.PauseActive)
        return;
    SlideshowPhase = SlideshowPhase >= 2 ? 1 : SlideshowPhase + 1;
    if (SlideshowPhase == 1) {
        try {
            PictureNumber = NextPicture(settings_.ShowPictures, PictureNumber);
            StartRandomEffect(pictureFile_(PictureNumber));
        } catch (const std::exception&) {
            engine.Halt();
            fatal_();
        }
    } else {
        engine.StartPause(settings_.WaitBetweenFrames);
    }
}

void SaverSlideshow::StartRandomEffect(const QString& fileName)
{
    engine.StartEffect(engine.ChooseEffect(settings_.TransEffects), fileName);
}

void SaverSlideshow::PreparePicture(const QString& fileName)
{
    // The picture is decoded and scaled straight into the images the show keeps, and only what
    // it leaves uncovered is filled black: no screen-sized temporaries, no pixel written twice.
    const int w = copypic.width(), h = copypic.height();
    DecodeJpegInto(fileName, copiedPictureFromJPEG);
    const Rect picture{0, 0, PictureWidth, PictureHeight};
    if (settings_.RandomImagePosition) {
        const int x = rng_.Random(w - PictureWidth), y = rng_.Random(h - PictureHeight);
        copypic.fillOutside(picture.translated(x, y), qRgb(0, 0, 0));
        copypic.copyFrom(copiedPictureFromJPEG, picture, picture.translated(x, y));
    } else if (settings_.StretchImagesToFit) {
        copypic.drawScaled(copiedPictureFromJPEG, Rect{0, 0, w, h});
    } else {
        copypic.fillOutside(picture, qRgb(0, 0, 0));
        copypic.copyFrom(copiedPictureFromJPEG, picture, picture);
    }
    if (settings_.ShowFlag)
        flag.StampFlag(copypic);
}
