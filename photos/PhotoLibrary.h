#pragma once

#include "photos/PhotoDeck.h"
#include "photos/PhotoFinder.h"
#include "photos/PhotoIndex.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The user's photographs for a show or the setup dialog: what the index remembers at once, then
// what a walk of the folders finds on a helper thread, dealt as one deck with the built-in
// pictures given. The deck is kept in the cache folder beside the index, so that the next run
// continues the round and two shows at once share it. Every member may be called from any
// thread; none waits for the walk. The index is read on the walk's thread too (at 100,000
// photographs it takes tens of milliseconds, which a show's start need not wait for): Deal and
// PhotoCount wait until it is read, Start does not.
class PhotoLibrary {
public:
    // builtInCards are the built-in picture numbers dealt with the photographs (none when only
    // photographs are shown); cacheFolder empty means DefaultPhotoCacheFolder().
    PhotoLibrary(QStringList folders, bool subfolders, QList<int> builtInCards,
                 QString cacheFolder = {});
    // Stops the walk and waits for it, which takes a moment even in the middle of a huge tree.
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    // Reads the index, then walks the folders, on a helper thread. Once only.
    void Start();

    // The next card; nothing when there are no built-in cards and no photograph is known (yet).
    // Once started, waits for the index to be read.
    std::optional<PhotoCard> Deal();

    // A photograph turned out broken or vanished: not dealt again this run.
    void Forget(const QString& path);

    // The photographs known so far (once started, the index read).
    qint64 PhotoCount() const;

    // Whether the walk is over (at once when there are no folders).
    bool Finished() const { return finished_.load(); }

private:
    void readIndex();
    void waitForIndex(std::unique_lock<std::mutex>& lock) const;
    void walk();
    void addFound(const QList<PhotoRecord>& batch, std::vector<bool>& seen, bool& learned);
    void endWalk(const QList<PhotoRecord>& found, const std::vector<bool>& seen, bool whole,
                 bool learned);
    void forgetLocked(const QString& path);
    QList<PhotoCard> cards() const;

    const QStringList folders_;
    const bool subfolders_;
    const QList<int> builtIns_;
    const QString cacheFolder_;
    const PhotoIndex index_;
    const QString deckFile_;

    // The photographs known and what changed them; held by the walk only between batches. The
    // index's records are set once, by the walk's thread before it walks (which then reads them
    // without the lock); others read them under the lock once indexRead_ is set.
    mutable std::mutex mutex_;
    mutable std::condition_variable indexReadChanged_;
    bool indexRead_ = false;
    PhotoRecordTable indexed_;
    std::vector<bool> indexedGone_; // removed since, or forgotten
    QList<PhotoRecord> added_;      // found by the walk, not in the index
    QSet<QString> forgotten_;
    qint64 count_ = 0;
    bool cardsChanged_ = true;
    bool started_ = false;
    std::atomic<bool> finished_ = false;

    // The deck and its file; taken before mutex_ when both are needed.
    std::mutex dealMutex_;
    PhotoDeck deck_;

    std::atomic<bool> cancel_ = false;
    std::thread walker_;
};
