#include "saver/PhotoSupply.h"

#include "photos/PhotoCaption.h"
#include "photos/PhotoDecoder.h"
#include "photos/PhotoFraming.h"
#include "photos/PhotoLibrary.h"
#include "platform/audio/DetachedTeardown.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Ready = PhotoSupply::Ready;

// Cards dealt in a row before a preparation gives up for this picture: a folder of broken
// files must not keep the show from its next picture.
constexpr int kAttempts = 6;
// How long the first card may wait for a walk that has found nothing yet: a photograph found
// within this time is the show's first picture, else the show begins with a built-in one.
constexpr auto kFirstFindWait = std::chrono::milliseconds(400);

std::optional<PhotoCard> DealWaiting(PhotoLibrary& library)
{
    const auto deadline = std::chrono::steady_clock::now() + kFirstFindWait;
    for (;;) {
        const bool finished = library.Finished(); // before dealing: what it found is in the deck
        if (std::optional<PhotoCard> card = library.Deal())
            return card;
        if (finished || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Ready Frame(const SaverSettings& settings, const QString& path, int width, int height,
            std::minstd_rand& random)
{
    const auto fit = static_cast<PhotoFit>(settings.PhotoFit);
    const DecodedPhoto photo =
        DecodePhoto(path, QSize(width, height), PhotoSupply::kDecodeLimitBytes, fit);
    Ready ready;
    ready.path = path;
    ready.screen = Bitmap(width, height);
    SaverSettings placement = settings;
    ApplyScreenPlacementRules(placement, width, height, photo.image.width(), photo.image.height());
    FramePhoto(photo.image, ready.screen, fit, settings.PhotoBackdrop, placement.StretchImagesToFit,
               placement.RandomImagePosition, [&random](int n) {
                   return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(random);
               });
    if (settings.PhotoCaptions) {
        const QFileInfo file(path);
        ready.caption = CaptionText(photo.taken, file.lastModified(), file.dir().dirName());
    }
    return ready;
}

std::optional<Ready> MakeReady(const SaverSettings& settings, PhotoLibrary& library, int width,
                               int height, unsigned seed)
{
    std::minstd_rand random(seed);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<PhotoCard> card = DealWaiting(library);
        if (!card)
            return std::nullopt;
        if (card->builtIn > 0)
            return Ready{card->builtIn, {}, {}, {}};
        try {
            return Frame(settings, card->path, width, height, random);
        } catch (const std::exception&) {
            library.Forget(card->path); // broken, too large or gone: passed over
        }
    }
    return std::nullopt;
}

} // namespace

// One preparation on its helper thread; the supply may give it up, the thread never waits
// for the supply.
struct PhotoSupply::Job {
    int width = 0, height = 0;
    std::chrono::steady_clock::time_point started;
    std::mutex mutex;
    bool done = false;
    std::optional<Ready> result;
};

PhotoSupply::PhotoSupply(const SaverSettings& settings, std::shared_ptr<PhotoLibrary> library)
    : settings_(settings), library_(std::move(library)), seed_(std::random_device{}())
{}

PhotoSupply::~PhotoSupply() = default;

void PhotoSupply::PrepareNext(int width, int height)
{
    if (job_ && job_->width == width && job_->height == height)
        return;
    auto job = std::make_shared<Job>();
    job->width = width;
    job->height = height;
    job->started = std::chrono::steady_clock::now();
    job_ = job;
    // Runs detached: an end of the show never waits for a decoder; at exit the process waits
    // for it a moment, as for the music's teardowns.
    RunDetachedTeardown([job, settings = settings_, library = library_, seed = ++seed_] {
        std::optional<Ready> ready = MakeReady(settings, *library, job->width, job->height, seed);
        std::lock_guard lock(job->mutex);
        job->result = std::move(ready);
        job->done = true;
    });
}

bool PhotoSupply::NextReady()
{
    if (!job_)
        return true;
    {
        std::lock_guard lock(job_->mutex);
        if (job_->done)
            return true;
    }
    return std::chrono::steady_clock::now() - job_->started >=
           std::chrono::milliseconds(kGiveUpMilliseconds);
}

std::optional<PhotoSupply::Ready> PhotoSupply::TakeNext()
{
    const std::shared_ptr<Job> job = std::move(job_);
    if (!job)
        return std::nullopt;
    std::lock_guard lock(job->mutex);
    return job->done ? std::move(job->result) : std::nullopt;
}
