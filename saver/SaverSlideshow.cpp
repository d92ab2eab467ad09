/*
 * Takes the show's pictures from choice to finished image. Begin sets up the images and, when
 * photographs are wanted, the supply that prepares them ahead; cycle_ is given NextCardReady,
 * NextCard and RevealCard to choose a card and start a random effect towards it. PreparePicture
 * composes the card in nextScreen_, while screen_ holds what is shown. A photograph travels in
 * dealt_, filled by NextCard and emptied by PreparePicture; a built-in picture is decoded from its
 * file.
 */
#include "saver/SaverSlideshow.h"

#include "common/JpegDecoder.h"
#include "photos/PhotoCaption.h"
#include "photos/PhotoFolders.h"
#include "photos/SharedPhotoLibrary.h"

#include <exception>

SaverSlideshow::SaverSlideshow(SaverSettings& settings, StepTimer& stepTimer, RandomGenerator& rng,
                               std::function<QString(int)> pictureFile, std::function<void()> fatal)
    : settings_(settings), rng_(rng), pictureFile_(std::move(pictureFile)),
      fatal_(std::move(fatal)), engine_(*this, screen_, nextScreen_, stepTimer, rng, {}),
      cycle_(engine_, {[this](int current) { return NextCard(current); },
                       [this](int number) { RevealCard(number); },
                       [this] { return settings_.WaitBetweenFrames; }, [this] { fatal_(); },
                       [this] { return NextCardReady(); },
                       [this] {
                           if (photos_)
                               photos_->PrepareNext(nextScreen_.width(), nextScreen_.height());
                       }})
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
    // The async policy forces a real thread; the default one could put the work off until get(). A
    // future from std::async also waits for its thread when destroyed, so dropping an unused one
    // can block.
    return std::async(std::launch::async, [width, height, maker = std::move(maker)] {
        return BlackImage(width, height, maker);
    });
}

// Takes the prepared image when there is one of the size, else makes it here.
void TakeBlackImage(std::future<Bitmap>& prepared, Bitmap& image, int width, int height,
                    const SaverSlideshow::ImageMaker& maker = {})
{
    // Not valid when PrepareImages was not called or the image was taken already, since get()
    // empties the future. get() waits for the thread and passes on its exception. An image
    // prepared for 1920x1080 is dropped when the show begins at 1280x1024.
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
    // Only the screen's image comes from makeScreenImage_, which has to be set before this call
    // and is run on the helper thread here.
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
    if (settings_.PhotoSource != kBuiltInPictures && !photos_) {
        // NextPicture asked from n - 1 answers n just when n is selected: with only picture 2
        // selected, n = 2 gives 2, but n = 3 wraps round to 2 and is left out. With nothing
        // selected the fallback 1 puts picture 1 in the list.
        QList<int> builtIns;
        if (settings_.PhotoSource == kBothSources)
            for (int n = 1; n <= kPictureCount; ++n)
                if (NextPicture(settings_.ShowPictures, n - 1) == n)
                    builtIns.append(n);
        // One library for the process: every monitor's show deals from it.
        auto library = SharedPhotoLibrary(SplitPhotoFolders(settings_.PhotoFolders),
                                          settings_.PhotoSubfolders, builtIns);
        library->Start();
        photos_ = std::make_unique<PhotoSupply>(settings_, std::move(library));
    }
    if (photos_)
        photos_->PrepareNext(screenWidth, screenHeight);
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
    // photos_ is set here, because NextCard returns kPhotographNumber only when there is a supply.
    if (cycle_.pictureNumber() == kPhotographNumber) {
        // Framing a photograph anew is a helper thread's work: the screen stays black until
        // the next card, which is made ready for the new size.
        photos_->PrepareNext(screenWidth, screenHeight);
        return;
    }
    try {
        PreparePicture(pictureFile_(cycle_.pictureNumber()));
    } catch (const std::exception&) {
        engine_.Halt();
        fatal_();
        return;
    }
    // Shown without a transition. With RandomImagePosition the redrawn picture also lands in a new
    // place, as PreparePicture draws fresh random numbers.
    screen_.copyFrom(nextScreen_, screen_.bounds());
}

void SaverSlideshow::Reactivate()
{
    cycle_.RestartPictures();
    cycle_.CutTransitionShort();
}

// Searches after current first, then from 1 again up to and including current, so a lone selected
// picture follows itself. With "101", 1 leads to 3 and 3 back to 1. Places beyond the end of the
// text count as not selected, and with none selected the answer is 1.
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

int SaverSlideshow::NextCard(int current)
{
    if (!photos_)
        return NextPicture(settings_.ShowPictures, current);
    std::optional<PhotoSupply::Ready> ready = photos_->TakeNext();
    if (ready && ready->builtIn == 0) {
        dealt_ = std::move(ready);
        return kPhotographNumber;
    }
    // Continues from lastBuiltIn_, not from current, which may be kPhotographNumber. If built-in 3
    // was followed by a photograph and no card is ready now, the next is 4 when all are selected.
    lastBuiltIn_ = ready ? ready->builtIn : NextPicture(settings_.ShowPictures, lastBuiltIn_);
    return lastBuiltIn_;
}

bool SaverSlideshow::NextCardReady()
{
    if (!photos_)
        return true;
    // Does nothing while a card of this size is in preparation. After a card was taken it starts
    // the next one, and after a resize it replaces the preparation made for the old size.
    photos_->PrepareNext(nextScreen_.width(), nextScreen_.height());
    return photos_->NextReady();
}

void SaverSlideshow::RevealCard(int number)
{
    // The path also serves as the key by which PreparePicture recognises the dealt photograph, so
    // dealt_ must stay filled until then.
    StartRandomEffect(number == kPhotographNumber ? dealt_->path : pictureFile_(number));
}

void SaverSlideshow::StartRandomEffect(const QString& fileName)
{
    engine_.StartEffect(engine_.ChooseEffect(settings_.TransEffects), fileName);
}

void SaverSlideshow::ComposePhotograph(PhotoSupply::Ready& ready)
{
    // Swapped, so no pixels are copied; the caller has checked that the sizes match and throws the
    // old image away with dealt_.
    std::swap(nextScreen_, ready.screen);
    if (!ready.caption.isEmpty()) {
        const QRect flag =
            settings_.ShowFlag
                ? FlagAnimation::AreaOn(nextScreen_.width(), nextScreen_.height(), pixelRatio_)
                : QRect();
        DrawCaption(nextScreen_, ready.caption, photographsShown_, flag);
    }
    ++photographsShown_;
    shownPhoto_ = ready.path;
}

void SaverSlideshow::PreparePicture(const QString& fileName)
{
    // The framed image is usable only for this very file and at the present size; otherwise the
    // name is decoded as a picture file below.
    if (dealt_ && fileName == dealt_->path && dealt_->screen.width() == nextScreen_.width() &&
        dealt_->screen.height() == nextScreen_.height()) {
        ComposePhotograph(*dealt_);
        dealt_.reset();
        if (settings_.ShowFlag)
            flag_.StampFlag(nextScreen_);
        return;
    }
    dealt_.reset();
    shownPhoto_.clear();
    // The picture is decoded and scaled straight into the images the show keeps, and only what
    // it leaves uncovered is filled black: no screen-sized temporaries, no pixel written twice.
    const int w = nextScreen_.width(), h = nextScreen_.height();
    // Decoded before nextScreen_ is touched, so a failure leaves that image as it was.
    DecodeJpegInto(fileName, decodedPicture_);
    const Rect picture{0, 0, kPictureWidth, kPictureHeight};
    // A random position overrules stretching. With neither, the picture keeps its own size in the
    // top left corner.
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
    // Stamped last, so that the picture does not cover the flag.
    if (settings_.ShowFlag)
        flag_.StampFlag(nextScreen_);
}

void SaverSlideshow::onFlagTick()
{
    // The tick is passed on even with the flag off or a transition running; flag_ is told both.
    flag_.onFlagTick(screen_, settings_.ShowFlag,
                     engine_.phase() == TransitionEngine::Phase::Pause);
}
