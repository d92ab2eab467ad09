#include "saver/SaverSlideshow.h"

#include "common/JpegDecoder.h"

#include <exception>

SaverSlideshow::SaverSlideshow(SaverSettings& settings, StepTimer& stepTimer, RandomGenerator& rng,
                               std::function<QString(int)> pictureFile, std::function<void()> fatal)
    : settings_(settings), rng_(rng), pictureFile_(std::move(pictureFile)),
      fatal_(std::move(fatal)), engine_(*this, screen_, nextScreen_, stepTimer, rng, {}),
      cycle_(engine_, {[this](int current) { return NextPicture(settings_.ShowPictures, current); },
                       [this](int number) { StartRandomEffect(pictureFile_(number)); },
                       [this] { return settings_.WaitBetweenFrames; }, [this] { fatal_(); }})
{}

namespace {
// A black image of the size, in ordinary memory or made by maker.
Bitmap BlackImage(int width, int height, const SaverSlideshow::ImageMaker& maker)
{
    return maker ? Bitmap(maker(width, height)) : Bitmap(width, height);
}

// The same made on a thread of its own (each touches its own fresh pages).
std::future<Bitmap> MakeBlackImage(int width, int height, SaverSlideshow::ImageMaker maker = {})
{
    return std::async(std::launch::async, [width, height, maker = std::move(maker)] {
        return BlackImage(width, height, maker);
    });
}

// Takes the prepared image when there is one of the size, else makes it here.
void TakeBlackImage(std::future<Bitmap>& prepared, Bitmap& image, int width, int height,
                    const SaverSlideshow::ImageMaker& maker = {})
{
    if (prepared.valid()) {
        Bitmap made = prepared.get();
        if (made.width() == width && made.height() == height) {
            image = std::move(made);
            return;
        }
    }
    image = BlackImage(width, height, maker);
}
} // namespace

void SaverSlideshow::PrepareImages(int screenWidth, int screenHeight)
{
    preparedScreen_ = MakeBlackImage(screenWidth, screenHeight, makeScreenImage_);
    preparedNextScreen_ = MakeBlackImage(screenWidth, screenHeight);
    preparedPicture_ = MakeBlackImage(kPictureWidth, kPictureHeight);
}

void SaverSlideshow::Begin(int screenWidth, int screenHeight)
{
    TakeBlackImage(preparedScreen_, screen_, screenWidth, screenHeight, makeScreenImage_);
    TakeBlackImage(preparedNextScreen_, nextScreen_, screenWidth, screenHeight);
    TakeBlackImage(preparedPicture_, decodedPicture_, kPictureWidth, kPictureHeight);
    cycle_.Reset();
}

void SaverSlideshow::Resize(int screenWidth, int screenHeight)
{
    if (screenWidth == screen_.width() && screenHeight == screen_.height())
        return;
    screen_ = BlackImage(screenWidth, screenHeight, makeScreenImage_);
    nextScreen_ = BlackImage(screenWidth, screenHeight, {});
    cycle_.CutTransitionShort();
    if (cycle_.pictureNumber() == 0)
        return;
    try {
        PreparePicture(pictureFile_(cycle_.pictureNumber()));
    } catch (const std::exception&) {
        engine_.Halt();
        fatal_();
        return;
    }
    screen_.copyFrom(nextScreen_, screen_.bounds());
}

void SaverSlideshow::Reactivate()
{
    cycle_.RestartPictures();
    cycle_.CutTransitionShort();
}

int SaverSlideshow::NextPicture(const QString& showPictures, int current)
{
    const auto selected = [&](int n) {
        return n <= showPictures.size() && showPictures[n - 1] == QLatin1Char('1');
    };
    for (int n = current + 1; n <= kPictureCount; ++n)
        if (selected(n))
            return n;
    for (int n = 1; n <= kPictureCount; ++n)
        if (selected(n))
            return n;
    return 1;
}

void SaverSlideshow::AdvanceSlideshow() { cycle_.Advance(); }

void SaverSlideshow::StartRandomEffect(const QString& fileName)
{
    engine_.StartEffect(engine_.ChooseEffect(settings_.TransEffects), fileName);
}

void SaverSlideshow::PreparePicture(const QString& fileName)
{
    // The picture is decoded and scaled straight into the images the show keeps, and only what
    // it leaves uncovered is filled black: no screen-sized temporaries, no pixel written twice.
    const int w = nextScreen_.width(), h = nextScreen_.height();
    DecodeJpegInto(fileName, decodedPicture_);
    const Rect picture{0, 0, kPictureWidth, kPictureHeight};
    if (settings_.StretchImagesToFit && !settings_.RandomImagePosition) {
        nextScreen_.drawScaled(decodedPicture_, Rect{0, 0, w, h});
    } else {
        Rect at = picture;
        if (settings_.RandomImagePosition) {
            const int x = rng_.Random(w - kPictureWidth), y = rng_.Random(h - kPictureHeight);
            at = picture.translated(x, y);
        }
        nextScreen_.fillOutside(at, qRgb(0, 0, 0));
        nextScreen_.copyFrom(decodedPicture_, picture, at);
    }
    if (settings_.ShowFlag)
        flag_.StampFlag(nextScreen_);
}

void SaverSlideshow::onFlagTick()
{
    flag_.onFlagTick(screen_, settings_.ShowFlag,
                     engine_.phase() == TransitionEngine::Phase::Pause);
}
