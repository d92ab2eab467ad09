#include "saver/setup/PhotoCounter.h"

#include "photos/PhotoCacheFile.h"
#include "photos/PhotoLibrary.h"
#include "platform/audio/DetachedTeardown.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace {
// How often the counting thread reads the library's figures.
constexpr std::chrono::milliseconds kPublishInterval{50};
} // namespace

// What the counting thread and the dialog share; the thread keeps it alive after a stop.
struct PhotoCounter::Run {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false; // under mutex
    std::atomic<qint64> count = 0;
    std::atomic<bool> finished = false;
};

PhotoCounter::PhotoCounter(QString cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

PhotoCounter::~PhotoCounter() { stop(); }

void PhotoCounter::start(const QStringList& folders, bool subfolders)
{
    stop();
    auto run = std::make_shared<Run>();
    run_ = run;
    const QString cache = cacheFolder_.isEmpty() ? DefaultPhotoCacheFolder() : cacheFolder_;
    auto count = [run, folders, subfolders, cache, gate = gate_] {
        try {
            if (gate)
                gate();
            // No built-in cards: only the photographs are counted.
            PhotoLibrary library(folders, subfolders, {}, cache);
            library.Start(); // reads the index: already off the dialog's thread
            std::unique_lock lock(run->mutex);
            while (!run->stop) {
                // Finished first: once the walk is over, the count that follows is its last.
                const bool finished = library.Finished();
                run->count = library.PhotoCount();
                if (finished) {
                    run->finished = true;
                    break;
                }
                run->wake.wait_for(lock, kPublishInterval);
            }
            // Leaving, the library stops its walk and waits for it.
        } catch (...) {
            // The count stays unfinished; the dialog goes on without it.
        }
    };
    try {
        thread_ = std::thread(std::move(count));
    } catch (const std::system_error&) {
        run_.reset(); // no thread to be had: no count
    }
}

void PhotoCounter::stop()
{
    if (!run_)
        return;
    {
        std::lock_guard lock(run_->mutex);
        run_->stop = true;
    }
    run_->wake.notify_all();
    run_.reset();
    auto counting = std::make_shared<std::thread>(std::move(thread_));
    RunDetachedTeardown([counting] { counting->join(); });
}

PhotoCounter::State PhotoCounter::state() const
{
    if (!run_)
        return {};
    return {true, run_->finished.load(), run_->count.load()};
}
